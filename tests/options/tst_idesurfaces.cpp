#include "optionsfixture.h"

#include <clientlimits.h>
#include <ideannouncer.h>
#include <optionspage.h>
#include <optionswidget.h>
#include <quorletconstants.h>
#include <plugin.h>

#include <mainwindow.h>
#include <messagespane.h>
#include <notificationdump.h>

#include <testfiles.h>

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <coreplugin/progressmanager/futureprogress.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/infobar.h>
#include <utils/qtcsettings.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace Quorlet::Internal;
using namespace OptionsFixture;

namespace {

const QString TASK_TITLE = QStringLiteral("Installing examples of alpha");
const QString HELD_BACK = QStringLiteral("Updates of alpha were not installed, because these "
                                         "examples were changed here: First Example (one)");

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

// Answers the next message box with the button.
void answerNextQuestion(QMessageBox::StandardButton button)
{
    QTimer::singleShot(0, qApp, [button] {
        if (auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(button)->click();
        else
            answerNextQuestion(button);
    });
}

} // namespace

// The service as the IDE shows it outside the options page: its downloads in the progress
// area, its decisions in the info bar, what happened in General Messages.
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
    void heldBackUpdateRaisesOneEntry();
    void suppressionHoldsAcrossARestart();
    void failedListingOffersRetry();
    void missingWelcomeScreenEntryIsTold();
    void entryGoesWithItsRepository();

private:
    bool startService();
    // A service whose group search the server answers with the status.
    void startWithFailingSearch(int status);
    QString infoLine(const QString &textStart) const;
    QAbstractButton *infoButton(const QString &textStart, const QString &button) const;
    QStringList messages() const;
    // alpha and beta, neither with its entry among the Welcome screen's example sets.
    bool startWithoutWelcomeScreenEntries();
    bool installFirst(const QSet<QString> &examples = {"one"});
    // Installs "one", changes its copy, moves its project on and checks the repository.
    bool checkWithChangedCopy(const QByteArray &mainCpp);
    QImage save(const QString &fileName);

    World m_world;
    std::unique_ptr<Ide::Internal::MainWindow> m_window;
};

void tst_IdeSurfaces::initTestCase()
{
    ClientLimits::setForTesting(ClientLimits::RetryDelayMs, 20);
    QVERIFY(m_world.start({{"one", "First Example", {}},
                           {"two", "Second Example", {}},
                           {"three", "Third Example", {}}}));
}

void tst_IdeSurfaces::init()
{
    QVERIFY(cleanDataLocation());
    m_world.server()->clearFaults();
    m_world.provision({{"alpha", m_world.groupUrl()}});
    Utils::InfoBar::initialize(Core::ICore::settings());
    m_window = std::make_unique<Ide::Internal::MainWindow>();
    m_window->resize(1100, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_IdeSurfaces::cleanup()
{
    m_world.server()->clearFaults();
    m_world.stopService();
    Core::ICore::infoBar()->clear();
    Utils::InfoBar::clearGloballySuppressed();
    Utils::InfoBar::initialize(nullptr);
    m_window.reset();
}

void tst_IdeSurfaces::cleanupTestCase()
{
    ClientLimits::setForTesting(ClientLimits::RetryDelayMs, 0);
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

void tst_IdeSurfaces::startWithFailingSearch(int status)
{
    ExampleServer::Fault broken;
    broken.pathPattern = "^/api/v4/groups";
    broken.kind = ExampleServer::Fault::Status;
    broken.status = status;
    m_world.server()->addFault(broken);
    m_world.stopService();
    pServiceManager.reset(new DownloadService);
    Plugin::attachIdeSurfaces(Plugin::downloadService());
}

QString tst_IdeSurfaces::infoLine(const QString &textStart) const
{
    const QHash<QString, QString> lines = Ide::Internal::NotificationDump::infoLines(m_window.get());
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        if (it.key().startsWith(textStart))
            return it.value();
    }
    return {};
}

QAbstractButton *tst_IdeSurfaces::infoButton(const QString &textStart, const QString &button) const
{
    for (QWidget *entry : m_window->findChildren<QWidget *>("InfoBarEntry")) {
        auto text = entry->findChild<QLabel *>("InfoBarText");
        if (entry->isHidden() || !text || !text->text().startsWith(textStart))
            continue;
        for (QAbstractButton *candidate : entry->findChildren<QAbstractButton *>()) {
            if (candidate->text() == button)
                return candidate;
        }
    }
    return nullptr;
}

QStringList tst_IdeSurfaces::messages() const
{
    return m_window->messagesPane()->textEdit()->toPlainText().split('\n');
}

bool tst_IdeSurfaces::startWithoutWelcomeScreenEntries()
{
    QUrl other = m_world.server()->baseUrl();
    other.setPath("/nowhere/community");
    m_world.provision({{"alpha", m_world.groupUrl()}, {"beta", other}}, 0,
                      World::Registration::None);
    return startService();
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

bool tst_IdeSurfaces::checkWithChangedCopy(const QByteArray &mainCpp)
{
    // The user's edit and the update's change the same file: the update conflicts with it.
    if (!startService() || !installFirst()
        || !TestFiles::writeFile(folderOf("one") + "/main.cpp", "int main() { return 42; } // mine\n")
        || !m_world.serve({"one", "First Example", {}, mainCpp}))
        return false;
    Plugin::downloadService()->checkNow("alpha");
    return true;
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
    startWithFailingSearch(404);

    const QRegularExpression told("^alpha: The request to the server 127\\.0\\.0\\.1:\\d+ failed: 404 Not Found$");
    QTRY_VERIFY_WITH_TIMEOUT(messages().filter(told).size() == 1, 30000);
    QVERIFY(m_window->messagesPane()->isFlashing());
}

void tst_IdeSurfaces::heldBackUpdateRaisesOneEntry()
{
    QVERIFY(checkWithChangedCopy("int main() { return 2; }\n"));
    const QString text = HELD_BACK;
    QTRY_VERIFY_WITH_TIMEOUT(!infoLine(text).isEmpty(), 30000);
    QCOMPARE(infoLine(text).section('\t', 2), QString("Update|Show|Do Not Show Again"));
    QCOMPARE(Ide::Internal::NotificationDump::infoLines(m_window.get()).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        messages().filter(QRegularExpression("^alpha: Checked for updates:.*1 changed here")).size()
            == 1,
        30000);
    QVERIFY(!save("info-bar-held-back.png").isNull());

    // A second check that finds the same says nothing new.
    Plugin::downloadService()->checkNow("alpha");
    QTRY_VERIFY_WITH_TIMEOUT(
        messages().filter(QRegularExpression("^alpha: Checked for updates:.*1 changed here")).size() == 2,
        30000);
    QCOMPARE(Ide::Internal::NotificationDump::infoLines(m_window.get()).size(), 1);

    // "No" leaves everything; "Yes" replaces the copy through the trash.
    answerNextQuestion(QMessageBox::No);
    infoButton(text, "Update")->click();
    QCOMPARE(TestFiles::readFile(folderOf("one") + "/main.cpp"),
             QByteArray("int main() { return 42; } // mine\n"));
    QVERIFY(!infoLine(text).isEmpty());
    answerNextQuestion(QMessageBox::Yes);
    infoButton(text, "Update")->click();
    QTRY_COMPARE_WITH_TIMEOUT(TestFiles::readFile(folderOf("one") + "/main.cpp"),
                              QByteArray("int main() { return 2; }\n"), 60000);
    QTRY_VERIFY(infoLine(text).isEmpty());
    QTRY_VERIFY(!messages().filter(QRegularExpression("^alpha: moved example First Example \\(one\\) "
                                                      "to the trash: .+"))
                     .isEmpty());
}

void tst_IdeSurfaces::suppressionHoldsAcrossARestart()
{
    QVERIFY(checkWithChangedCopy("int main() { return 3; }\n"));
    const QString text = HELD_BACK;
    QTRY_VERIFY_WITH_TIMEOUT(infoButton(text, "Do Not Show Again"), 30000);
    infoButton(text, "Do Not Show Again")->click();
    QTRY_VERIFY(infoLine(text).isEmpty());

    // As at the next start of the IDE: the settings file alone tells.
    m_world.stopService();
    Core::ICore::infoBar()->clear();
    Utils::InfoBar::initialize(nullptr);
    Utils::InfoBar::clearGloballySuppressed();
    Utils::QtcSettings reread(Core::ICore::settings()->fileName());
    QVERIFY(reread.value("SuppressedWarnings").toStringList().contains(
        IdeAnnouncer::heldBackId("alpha").toString()));
    Utils::InfoBar::initialize(&reread);
    QVERIFY(startService());
    const int checks = messages()
                           .filter(QRegularExpression("^alpha: Checked for updates:.*1 changed here"))
                           .size();
    Plugin::downloadService()->checkNow("alpha");
    QTRY_VERIFY_WITH_TIMEOUT(
        messages().filter(QRegularExpression("^alpha: Checked for updates:.*1 changed here")).size()
            > checks,
        30000);
    QTest::qWait(200);
    QVERIFY(infoLine(text).isEmpty());
    QVERIFY(Ide::Internal::NotificationDump::infoLines(m_window.get()).isEmpty());
    Utils::InfoBar::initialize(nullptr);
}

void tst_IdeSurfaces::failedListingOffersRetry()
{
    startWithFailingSearch(500);

    const QString text = "The examples of alpha cannot be listed";
    QTRY_VERIFY_WITH_TIMEOUT(!infoLine(text).isEmpty(), 30000);
    QCOMPARE(infoLine(text).section('\t', 2), QString("Retry|Show|Do Not Show Again"));
    QVERIFY(!messages().filter(QRegularExpression("^alpha: .+")).isEmpty());
    QVERIFY(m_window->messagesPane()->isFlashing());
    QVERIFY(!save("info-bar-listing-failed.png").isNull());
    QVERIFY(Plugin::downloadService()->examples("alpha").isEmpty());

    m_world.server()->clearFaults();
    infoButton(text, "Retry")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Plugin::downloadService()->examples("alpha").isEmpty(), 30000);
    QCOMPARE(Plugin::downloadService()->examples("alpha").size(), 3);
    QTRY_VERIFY(infoLine(text).isEmpty());
}

void tst_IdeSurfaces::missingWelcomeScreenEntryIsTold()
{
    QVERIFY(startWithoutWelcomeScreenEntries());
    const QString text = "The examples of alpha do not show on the Welcome screen";
    QTRY_VERIFY(!infoLine(text).isEmpty());
    QCOMPARE(infoLine(text).section('\t', 2),
             QString("Add to Welcome Screen|Show|Do Not Show Again"));
    QVERIFY(!infoLine("The examples of beta do not show on the Welcome screen").isEmpty());

    // "Show" opens the options at the repository, on the page as the plug-in registers it.
    OptionsPage page("Examples", Quorlet::Constants::OPTIONS_PAGE_ID, [] {
        auto widget = new OptionsWidget(Plugin::downloadService());
        IdeAnnouncer::showRequestedRepository(widget);
        return widget;
    }, nullptr);
    QString shown;
    QTimer::singleShot(0, qApp, [&shown] {
        auto dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto combo = dialog->findChild<QComboBox *>("repositoryComboBox"))
            shown = combo->currentText();
        dialog->reject();
    });
    infoButton("The examples of beta do not show", "Show")->click();
    QCOMPARE(shown, QString("beta"));

    // Once the entry is there, the entry in the info bar goes.
    Core::ICore::settings()->setValue(
        "Help/InstalledExamples",
        QStringList{QStringList{"alpha", repositoryDir("alpha"), repositoryDir("alpha")}.join('|')});
    emit Core::HelpManager::Signals::instance()->documentationChanged();
    QTRY_VERIFY(infoLine(text).isEmpty());

    // "Add to Welcome Screen" writes the entry beside the others, and its info goes.
    QSignalSpy documentation(Core::HelpManager::Signals::instance(),
                             &Core::HelpManager::Signals::documentationChanged);
    QAbstractButton *add = nullptr;
    QTRY_VERIFY((add = infoButton("The examples of beta do not show", "Add to Welcome Screen")));
    add->click();
    QCOMPARE(documentation.count(), 1);
    QCOMPARE(Core::ICore::settings()->value("Help/InstalledExamples").toStringList(),
             QStringList({QStringList{"alpha", repositoryDir("alpha"), repositoryDir("alpha")}.join('|'),
                          QStringList{"beta", repositoryDir("beta"), repositoryDir("beta")}.join('|')}));
    QTRY_VERIFY(infoLine("The examples of beta do not show on the Welcome screen").isEmpty());
}

// A repository that goes while the IDE runs takes its entry with it.
void tst_IdeSurfaces::entryGoesWithItsRepository()
{
    QVERIFY(startWithoutWelcomeScreenEntries());
    const QString alpha = "The examples of alpha do not show on the Welcome screen";
    const QString beta = "The examples of beta do not show on the Welcome screen";
    QTRY_VERIFY(!infoLine(beta).isEmpty() && !infoLine(alpha).isEmpty());

    Plugin::downloadService()->stopRepository("beta");
    emit Core::HelpManager::Signals::instance()->documentationChanged();
    // The info bar shows its entries anew after each change.
    QTRY_VERIFY(infoLine(beta).isEmpty() && !infoLine(alpha).isEmpty());
}

QTEST_MAIN(tst_IdeSurfaces)

#include "tst_idesurfaces.moc"
