#include "optionsfixture.h"

#include <apiclient.h>
#include <plugin.h>

#include <mainwindow.h>
#include <messagespane.h>
#include <notificationdump.h>

#include <testfiles.h>

#include <coreplugin/icore.h>
#include <coreplugin/progressmanager/futureprogress.h>
#include <extensionsystem/pluginmanager.h>

#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace Quorlet::Internal;
using namespace OptionsFixture;

namespace {

const QString TASK_TITLE = QStringLiteral("Installing examples of alpha");

QString folderOf(const QString &example)
{
    return repositoryDir("alpha") + '/' + example;
}

ExampleServer::Fault tricklingArchives()
{
    ExampleServer::Fault slow;
    slow.pathPattern = "/repository/archive";
    slow.kind = ExampleServer::Fault::Trickle;
    slow.chunkBytes = 32;
    slow.delayMs = 150;
    return slow;
}

int percentOf(const QString &taskLine)
{
    const QString state = taskLine.section('\t', 2, 2);
    return state.endsWith('%') ? state.chopped(1).toInt() : -1;
}

} // namespace

// The service as the IDE shows it outside the options page: its downloads in the progress
// area, what happened in General Messages.
class tst_IdeSurfaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void checkWithNothingToDoShowsNoTask();
    void downloadsShowAsOneCancellableTask();
    void removalIsWrittenWithItsPlace();
    void failedListingIsWrittenFlashing();

private:
    bool startService();
    QStringList messages() const;
    bool installFirst(const QSet<QString> &examples = {"one"});
    QImage save(const QString &fileName);

    World m_world;
    std::unique_ptr<Ide::Internal::MainWindow> m_window;
};

void tst_IdeSurfaces::initTestCase()
{
    ApiClient::setRetryDelayForTesting(20);
    QVERIFY(m_world.start({{"one", "First Example", {}},
                           {"two", "Second Example", {}},
                           {"three", "Third Example", {}}}));
}

void tst_IdeSurfaces::init()
{
    QVERIFY(cleanDataLocation());
    m_world.server()->clearFaults();
    m_world.provision({{"alpha", m_world.groupUrl()}});
    m_window = std::make_unique<Ide::Internal::MainWindow>();
    m_window->resize(1100, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_IdeSurfaces::cleanup()
{
    m_world.server()->clearFaults();
    m_world.stopService();
    m_window.reset();
}

void tst_IdeSurfaces::cleanupTestCase()
{
    ApiClient::setRetryDelayForTesting(0);
    m_world.stop();
    QVERIFY(cleanDataLocation());
}

bool tst_IdeSurfaces::startService()
{
    if (!m_world.restartService())
        return false;
    Plugin::attachIdeSurfaces(Plugin::downloadService());
    return true;
}

QStringList tst_IdeSurfaces::messages() const
{
    return m_window->messagesPane()->textEdit()->toPlainText().split('\n');
}

bool tst_IdeSurfaces::installFirst(const QSet<QString> &examples)
{
    Plugin::downloadService()->save("alpha", examples);
    return QTest::qWaitFor(
               [&examples] {
                   return std::all_of(examples.cbegin(), examples.cend(), [](const QString &name) {
                       return QFileInfo::exists(folderOf(name) + "/examples-manifest.xml");
                   });
               },
               60000)
           && m_world.waitUntilIdle();
}

QImage tst_IdeSurfaces::save(const QString &fileName)
{
    QCoreApplication::processEvents();
    const QImage image = m_window->grab().toImage();
    QDir().mkpath(QUORLET_SCREENSHOT_DIR);
    if (!image.save(QStringLiteral(QUORLET_SCREENSHOT_DIR) + '/' + fileName))
        return {};
    return image;
}

void tst_IdeSurfaces::checkWithNothingToDoShowsNoTask()
{
    QVERIFY(startService());
    QVERIFY(installFirst({"one", "two", "three"}));
    QTRY_VERIFY_WITH_TIMEOUT(Ide::Internal::NotificationDump::taskLines(m_window.get()).isEmpty(),
                             10000);

    // The copies are of the server's commits: the check downloads nothing.
    Plugin::downloadService()->checkNow("alpha");
    QTRY_VERIFY_WITH_TIMEOUT(
        messages().contains("alpha: Checked for updates: 3 up to date"), 30000);
    QVERIFY(m_world.waitUntilIdle());
    QVERIFY(Ide::Internal::NotificationDump::taskLines(m_window.get()).isEmpty());
    QVERIFY(!m_window->progressArea()->isVisible());
}

void tst_IdeSurfaces::downloadsShowAsOneCancellableTask()
{
    QVERIFY(startService());
    QVERIFY(installFirst());
    // The install's own task has gone.
    QTRY_VERIFY_WITH_TIMEOUT(Ide::Internal::NotificationDump::taskLines(m_window.get()).isEmpty(),
                             10000);
    const QMap<QString, QByteArray> before = TestFiles::snapshotOf(folderOf("one"));
    QVERIFY(!before.isEmpty());
    // The update of the installed copy would replace it, if it came.
    QVERIFY(m_world.serve({"one", "First Example", {}, "int main() { return 1; }\n"}));

    m_world.server()->addFault(tricklingArchives());
    Plugin::downloadService()->save("alpha", {"one", "two", "three"});

    QString line;
    QTRY_VERIFY_WITH_TIMEOUT(!(line = Ide::Internal::NotificationDump::taskLines(m_window.get())
                                          .value(TASK_TITLE))
                                  .isEmpty(),
                             10000);
    QCOMPARE(Ide::Internal::NotificationDump::taskLines(m_window.get()).size(), 1);
    const int first = std::max(percentOf(line), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        percentOf(Ide::Internal::NotificationDump::taskLines(m_window.get()).value(TASK_TITLE)) > first,
        30000);
    QVERIFY(m_window->progressArea()->isVisible());
    QCOMPARE(Ide::Internal::NotificationDump::taskLines(m_window.get())
                 .value(TASK_TITLE)
                 .section('\t', 3),
             QString("0 of 3 examples"));
    QVERIFY(!save("progress-area-downloading.png").isNull());

    const QList<Core::FutureProgress *> tasks
        = m_window->progressArea()->findChildren<Core::FutureProgress *>();
    QCOMPARE(tasks.size(), 1);
    Core::FutureProgress *progress = tasks.first();
    QCOMPARE(progress->title(), TASK_TITLE);
    auto cancel = progress->findChild<QToolButton *>("FutureProgressCancel");
    QVERIFY(cancel && cancel->isVisible());
    const int requested = m_world.archiveRequests("two") + m_world.archiveRequests("three");
    cancel->click();

    QTRY_COMPARE_WITH_TIMEOUT(
        Ide::Internal::NotificationDump::taskLines(m_window.get()).value(TASK_TITLE).section('\t', 2, 2),
        QString("canceled"), 10000);
    QCOMPARE(Plugin::downloadService()->tracker()->progress("alpha").active, 0);
    for (const QString &example : {"one", "two", "three"}) {
        const ExampleInstall install = Plugin::downloadService()->tracker()->install("alpha", example);
        QCOMPARE(install.state, ExampleInstall::Failed);
        QCOMPARE(install.reason, QString("Cancelled"));
    }
    QVERIFY(m_world.waitUntilIdle());
    // Nothing more arrives, nothing is asked again, and the installed copy is as it was.
    QTest::qWait(1000);
    QCOMPARE(m_world.archiveRequests("two") + m_world.archiveRequests("three"), requested);
    QVERIFY(!QFileInfo::exists(folderOf("two")));
    QVERIFY(!QFileInfo::exists(folderOf("three")));
    QCOMPARE(TestFiles::snapshotOf(folderOf("one")), before);
    QTRY_VERIFY_WITH_TIMEOUT(Ide::Internal::NotificationDump::taskLines(m_window.get()).isEmpty(),
                             10000);
    QVERIFY(messages().contains("alpha: example Second Example (two) was not installed: Cancelled"));

    // Asked for again, they install.
    m_world.server()->clearFaults();
    Plugin::downloadService()->save("alpha", {"two"});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folderOf("two") + "/examples-manifest.xml"), 60000);
}

void tst_IdeSurfaces::removalIsWrittenWithItsPlace()
{
    QVERIFY(startService());
    QVERIFY(installFirst());
    const Utils::expected_str<QString> trashed = Plugin::downloadService()->remove("alpha", "one");
    QVERIFY2(trashed, qPrintable(trashed.error()));
    QVERIFY(!trashed->isEmpty());
    QVERIFY(messages().contains("alpha: moved example First Example (one) to the trash: "
                                + QDir::toNativeSeparators(*trashed)));
    QVERIFY(!m_window->messagesPane()->isFlashing());
}

void tst_IdeSurfaces::failedListingIsWrittenFlashing()
{
    ExampleServer::Fault broken;
    broken.pathPattern = "^/api/v4/groups";
    broken.kind = ExampleServer::Fault::Status;
    broken.status = 404;
    m_world.server()->addFault(broken);
    m_world.stopService();
    pServiceManager.reset(new DownloadService);
    Plugin::attachIdeSurfaces(Plugin::downloadService());

    const QRegularExpression told("^alpha: The request to the server 127\\.0\\.0\\.1:\\d+ failed: 404 Not Found$");
    QTRY_VERIFY_WITH_TIMEOUT(messages().filter(told).size() == 1, 30000);
    QVERIFY(m_window->messagesPane()->isFlashing());
}

QTEST_MAIN(tst_IdeSurfaces)

#include "tst_idesurfaces.moc"
