#include "optionsfixture.h"
#include "pageui.h"
#include "uitest.h"

#include <downloadservice.h>
#include <examplesdialog.h>
#include <installtracker.h>
#include <optionswidget.h>
#include <plugin.h>
#include <quorletconstants.h>

#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace Quorlet::Internal;
using namespace OptionsFixture;
using namespace PageUi;

namespace {

const char ALPHA[] = "alpha";
const QString ACTIVITY = QStringLiteral("2024-03-01T12:00:00Z");
constexpr int TIMEOUT = 60000;

QString manifestOf(const QString &example)
{
    return repositoryDir(ALPHA) + '/' + example + '/' + Quorlet::Constants::MANIFEST_FILE;
}

// What the page shows of one moment of an installation.
struct Snapshot
{
    QString state;
    bool barVisible = false;
    int value = 0;
    int maximum = 0;
    QString format;
};

} // namespace

// What the options page tells and lets the user do while examples install and when that fails.
class tst_OptionsFeedback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void progressRisesAndEnds();
    void failedInstallIsMarked();
    void examplesNotFoundTellsTheCause_data();
    void examplesNotFoundTellsTheCause();
    void examplesNotFoundBeforeAListing();
    void retryListsTheRepositoryAtOnce();
    void statusAfterRemovalNamesTheTrash();
    void updateNow();
    void updateNowRetriesAFailedUpdate();
    void intervalZeroMeansNever_data();
    void intervalZeroMeansNever();
    void openLocationOfMissingFolder();

private:
    bool provision(const QUrl &url, bool waitForListing = true);

    World m_world;
};

void tst_OptionsFeedback::initTestCase()
{
    QVERIFY(m_world.start({{"qml-demo", "QML Demo", ACTIVITY},
                           {"widgets", "Widgets", ACTIVITY},
                           {"charts", "Charts", ACTIVITY}}));
}

void tst_OptionsFeedback::cleanupTestCase()
{
    m_world.stop();
    QVERIFY(cleanDataLocation());
}

void tst_OptionsFeedback::init()
{
    QVERIFY(cleanDataLocation());
    m_world.server()->clearFaults();
}

void tst_OptionsFeedback::cleanup()
{
    while (QMessageBox *box = shownMessageBox())
        box->close();
    m_world.server()->clearFaults();
    // Let downloads of the test end before the next one replaces the service.
    QTRY_VERIFY_WITH_TIMEOUT(pServiceManager.isNull()
                                 || pServiceManager->tracker()->progress(ALPHA).active == 0,
                             TIMEOUT);
}

bool tst_OptionsFeedback::provision(const QUrl &url, bool waitForListing)
{
    m_world.provision({{ALPHA, url}});
    return m_world.restartService(waitForListing ? ALPHA : "none");
}

void tst_OptionsFeedback::progressRisesAndEnds()
{
    QVERIFY(provision(m_world.groupUrl()));
    // The archive arrives a little at a time, so that the page has something to show.
    ExampleServer::Fault slow;
    slow.pathPattern = "/repository/archive";
    slow.kind = ExampleServer::Fault::Trickle;
    slow.chunkBytes = 96;
    slow.delayMs = 150;
    m_world.server()->addFault(slow);

    OptionsWidget widget(Plugin::downloadService());

    QVERIFY(opened(widget));
    auto bar = child<QProgressBar>(widget, "progressBar");
    QVERIFY(!bar->isVisible());

    QList<Snapshot> seen;
    // Connected after the page: each snapshot is taken once the page has shown the change.
    connect(pServiceManager->tracker(), &InstallTracker::installChanged, this, [&] {
        seen.append({stateOf(widget, "charts"), bar->isVisible(), bar->value(), bar->maximum(),
                     bar->format()});
    });

    addThroughDialog(widget, {"charts"});
    QCOMPARE(stateOf(widget, "charts"), QString("to be installed"));
    widget.apply();
    QVERIFY(bar->isVisible());
    QVERIFY(stateOf(widget, "charts").startsWith("installing..."));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(manifestOf("charts")), TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "charts"), QString(), TIMEOUT);
    QTRY_VERIFY_WITH_TIMEOUT(!row(widget, "charts")->data(Qt::UserRole).toString().isEmpty(),
                             TIMEOUT);

    // Rising percentages while the archive arrives, then unpacking, then nothing left to show.
    int lastPercent = -1;
    int lastValue = -1;
    bool between = false;
    bool unpacking = false;
    for (const Snapshot &snapshot : std::as_const(seen)) {
        if (snapshot.state == "unpacking...") {
            unpacking = true;
            // Nothing downloads any more: the bar says what still runs, not "100%".
            QCOMPARE(snapshot.format, QString("Unpacking: 1"));
        }
        if (!snapshot.state.startsWith("installing... ") || !snapshot.state.endsWith('%'))
            continue;
        QCOMPARE(snapshot.format, QString("Downloading: 1 (%p%)"));
        QVERIFY2(!unpacking, qPrintable(snapshot.state));
        const int percent = snapshot.state.mid(14).chopped(1).toInt();
        QVERIFY2(percent >= lastPercent, qPrintable(snapshot.state));
        QVERIFY(snapshot.barVisible);
        QVERIFY(snapshot.value >= lastValue);
        lastPercent = percent;
        lastValue = snapshot.value;
        between = between || (percent > 0 && percent < 100 && snapshot.value > 0
                              && snapshot.value < snapshot.maximum);
    }
    QVERIFY2(between, "a percentage between 0 and 100 was shown");
    QVERIFY(unpacking);
    QVERIFY(!seen.isEmpty() && !seen.last().barVisible);
    QVERIFY(!bar->isVisible());
    QCOMPARE(child<QLabel>(widget, "statusLabel")->text(), QString("Installed example: Charts"));
}

void tst_OptionsFeedback::failedInstallIsMarked()
{
    QVERIFY(provision(m_world.groupUrl()));
    m_world.server()->addFault({"/repository/archive", ExampleServer::Fault::Status, 404});
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));

    addThroughDialog(widget, {"widgets"});
    widget.apply();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString("installation failed"), TIMEOUT);
    QListWidgetItem *item = row(widget, "widgets");
    QVERIFY2(item->toolTip().startsWith("Installation failed: Network error: "),
             qPrintable(item->toolTip()));
    QVERIFY2(item->toolTip().contains("Not Found"), qPrintable(item->toolTip()));
    QCOMPARE(item->data(OptionsWidget::RowStateRole).toInt(), int(OptionsWidget::Failed));
    QVERIFY(child<QLabel>(widget, "statusLabel")->text().startsWith("Network error: "));
    QVERIFY(!child<QProgressBar>(widget, "progressBar")->isVisible());

    // The mark stays through a rescan; removing the row and applying dismisses it.
    emit pServiceManager->updated();
    QVERIFY(scanned(widget));
    QCOMPARE(stateOf(widget, "widgets"), QString("installation failed"));
    UiTest::selectRows(listOf(widget), {"widgets"});
    click(widget, "removeButton");
    QCOMPARE(stateOf(widget, "widgets"), QString("to be removed"));
    widget.apply();
    QVERIFY(!row(widget, "widgets"));

    // A later attempt that succeeds replaces the mark.
    m_world.server()->clearFaults();
    addThroughDialog(widget, {"widgets"});
    widget.apply();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(manifestOf("widgets")), TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString(), TIMEOUT);
}

void tst_OptionsFeedback::examplesNotFoundTellsTheCause_data()
{
    QTest::addColumn<QString>("address"); // "SERVER" stands for the example server
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("cause");

    QTest::newRow("server unreachable")
        << "http://127.0.0.1:1/kiv/examples" << "The server of the repository cannot be reached."
        << "The server 127.0.0.1 could not be reached: Network error: Connection refused";
    QTest::newRow("no such group")
        << "SERVER/kiv/nothing" << "The server has no such group."
        << "The server has no group \"kiv/nothing\". Check the address of the repository: "
           "SERVER/kiv/nothing";
}

void tst_OptionsFeedback::examplesNotFoundTellsTheCause()
{
    QFETCH(QString, address);
    QFETCH(QString, headline);
    QFETCH(QString, cause);
    const QString server = m_world.server()->baseUrl().toString();
    address.replace("SERVER", server);
    cause.replace("SERVER", server);

    QVERIFY(provision(QUrl(address), false));
    QTRY_VERIFY_WITH_TIMEOUT(pServiceManager->listingFailure(ALPHA) != Repository::Failure::None,
                             TIMEOUT);
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    QCOMPARE(child<QLabel>(widget, "statusLabel")->text().isEmpty(), false);

    click(widget, "addButton");
    QMessageBox *box = shownMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("Examples Not Found"));
    QCOMPARE(box->text(), headline);
    QCOMPARE(box->informativeText(), cause);
    QVERIFY(box->findChild<QPushButton *>() != nullptr);
}

// No failure yet: the repository is still being listed, or the service does not hold it.
void tst_OptionsFeedback::examplesNotFoundBeforeAListing()
{
    ExampleServer::Fault slow;
    slow.pathPattern = "^/api/v4/groups$";
    slow.kind = ExampleServer::Fault::Slow;
    slow.delayMs = 3000;
    m_world.server()->addFault(slow);
    QVERIFY(provision(m_world.groupUrl(), false));
    QUrl other = m_world.server()->baseUrl();
    other.setPath("/kiv/other");
    m_world.provision({{ALPHA, m_world.groupUrl()}, {"beta", other}});
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    QTRY_COMPARE(child<QLabel>(widget, "statusLabel")->text(), QString("Searching examples"));

    const QList<std::tuple<QString, QString, QString>> cases{
        {ALPHA, "The examples of this repository are not listed yet.",
         "The repository has not listed any examples yet."},
        {"beta", "The repository was configured after the IDE started.",
         "The repository was configured after the IDE started: its examples are listed "
         "at the next start."}};
    for (const auto &[repository, headline, cause] : cases) {
        child<QComboBox>(widget, "repositoryComboBox")->setCurrentText(repository);
        click(widget, "addButton");
        QMessageBox *box = shownMessageBox();
        QVERIFY(box);
        QCOMPARE(box->text(), headline);
        QCOMPARE(box->informativeText(), cause);
        box->close();
        QTRY_VERIFY(!shownMessageBox());
    }
}

void tst_OptionsFeedback::retryListsTheRepositoryAtOnce()
{
    // The search fails until the retry; the restart interval is an hour. A fault for one
    // request only could be taken by a search of the service that the last test left.
    m_world.server()->addFault({"^/api/v4/groups$", ExampleServer::Fault::Status, 500});
    QVERIFY(provision(m_world.groupUrl(), false));
    QTRY_COMPARE_WITH_TIMEOUT(pServiceManager->listingFailure(ALPHA),
                              Repository::Failure::Unreachable, TIMEOUT);
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));

    click(widget, "addButton");
    QMessageBox *box = shownMessageBox();
    QVERIFY(box);
    QVERIFY(box->informativeText().contains("Internal Server Error"));
    QPushButton *retry = nullptr;
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        if (button->text() == "&Retry")
            retry = qobject_cast<QPushButton *>(button);
    }
    QVERIFY(retry);
    m_world.server()->clearFaults();
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(!shownMessageBox());

    QTRY_VERIFY_WITH_TIMEOUT(!pServiceManager->examples(ALPHA).isEmpty(), TIMEOUT);
    QTRY_COMPARE(child<QLabel>(widget, "statusLabel")->text(),
                 QString("Examples available online: 3"));
    // The page tells, once, that Add... can be used now.
    QTRY_VERIFY(shownMessageBox());
    box = shownMessageBox();
    QCOMPARE(box->windowTitle(), QString("Examples Listed"));
    QCOMPARE(box->text(), QString("The examples of alpha are listed now: Add... offers them."));
    box->close();
    QTRY_VERIFY(!shownMessageBox());
    emit pServiceManager->updated();
    QVERIFY(scanned(widget));
    QVERIFY(!shownMessageBox());
    addThroughDialog(widget, {"qml-demo"});
    QCOMPARE(stateOf(widget, "qml-demo"), QString("to be installed"));
}

// Apply's removal replaces the status of the last install, and the next status of the service
// replaces it in turn.
void tst_OptionsFeedback::statusAfterRemovalNamesTheTrash()
{
    QVERIFY(DataLocation::cleanTrash());
    QVERIFY(provision(m_world.groupUrl()));
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    QVERIFY(!installFixture(ALPHA, "qml-demo").isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    auto status = child<QLabel>(widget, "statusLabel");
    addThroughDialog(widget, {"charts"});
    widget.apply();
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("Installed example: Charts"), TIMEOUT);

    UiTest::selectRows(listOf(widget), {"widgets", "qml-demo"});
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    listOf(widget)->setFocus();
    QTest::keyClick(listOf(widget), Qt::Key_Delete);
    QCOMPARE(stateOf(widget, "widgets"), QString("to be removed"));
    widget.apply();

    const QString trashFiles = QDir::toNativeSeparators(DataLocation::trashFolder() + "/files");
    QCOMPARE(status->text(), "Moved to the trash (" + trashFiles + "): qml-demo, widgets");
    QVERIFY(QFileInfo::exists(DataLocation::trashFolder() + "/files/widgets"));

    addThroughDialog(widget, {"widgets"});
    widget.apply();
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("Installed example: Widgets"), TIMEOUT);
    QVERIFY(DataLocation::cleanTrash());
}

void tst_OptionsFeedback::updateNow()
{
    QVERIFY(provision(m_world.groupUrl()));
    const QDateTime activity = QDateTime::fromString(ACTIVITY, Qt::ISODate);
    QVERIFY(!installFixture(ALPHA, "widgets", activity.addDays(-30)).isEmpty());
    QVERIFY(!installFixture(ALPHA, "charts", activity.addDays(1)).isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    QCOMPARE(stateOf(widget, "widgets"), QString("update available"));
    QCOMPARE(stateOf(widget, "charts"), QString());

    // Nothing selected: every example with an update, and only those.
    const int widgetsBefore = m_world.archiveRequests("widgets");
    const int chartsBefore = m_world.archiveRequests("charts");
    click(widget, "updateButton");
    QVERIFY(stateOf(widget, "widgets").startsWith("installing..."));
    QTRY_VERIFY_WITH_TIMEOUT(m_world.archiveRequests("widgets") > widgetsBefore, TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString(), TIMEOUT);
    QCOMPARE(m_world.archiveRequests("charts"), chartsBefore);
    QVERIFY(QFileInfo(manifestOf("widgets")).lastModified() > activity);

    // Nothing has an update now and nothing is selected: the page says so.
    click(widget, "updateButton");
    QMessageBox *box = shownMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("Nothing to Update"));
    box->close();

    // A selected example is downloaded again, update or not.
    UiTest::selectRows(listOf(widget), {"charts"});
    click(widget, "updateButton");
    QTRY_VERIFY_WITH_TIMEOUT(m_world.archiveRequests("charts") > chartsBefore, TIMEOUT);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(manifestOf("charts")).lastModified()
                                 > activity.addDays(1),
                             TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "charts"), QString(), TIMEOUT);
    QVERIFY(row(widget, "charts")->isSelected());
}

void tst_OptionsFeedback::updateNowRetriesAFailedUpdate()
{
    QVERIFY(provision(m_world.groupUrl()));
    const QDateTime activity = QDateTime::fromString(ACTIVITY, Qt::ISODate);
    QVERIFY(!installFixture(ALPHA, "widgets", activity.addDays(-30)).isEmpty());
    m_world.server()->addFault({"/repository/archive", ExampleServer::Fault::Status, 500, 0, 1});
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));

    click(widget, "updateButton");
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString("installation failed"), TIMEOUT);
    // The installed copy is untouched and still has its update waiting.
    QVERIFY(QFileInfo(manifestOf("widgets")).lastModified() < activity);
    const int before = m_world.archiveRequests("widgets");
    click(widget, "updateButton");
    QTRY_VERIFY_WITH_TIMEOUT(m_world.archiveRequests("widgets") > before, TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString(), TIMEOUT);
    QVERIFY(QFileInfo(manifestOf("widgets")).lastModified() > activity);
}

void tst_OptionsFeedback::intervalZeroMeansNever_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("off");

    QTest::newRow("off") << 0 << "off" << true;
    QTest::newRow("one day") << 1 << "every 1 day(s)" << false;
    QTest::newRow("a week") << 7 << "every 7 day(s)" << false;
}

// The label and the spin box read as one sentence: "Automatic updates: every 7 day(s)", or
// "Automatic updates: off", whose tooltip says how to turn them on again.
void tst_OptionsFeedback::intervalZeroMeansNever()
{
    QFETCH(int, days);
    QFETCH(QString, shown);
    QFETCH(bool, off);

    m_world.provision({{ALPHA, m_world.groupUrl()}}, quint32(days));
    OptionsWidget widget(Plugin::downloadService());
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    auto spin = child<QSpinBox>(widget, "timeoutSpinBox");
    auto label = child<QLabel>(widget, "label");
    const QString hint = "Timeout for checking example updates and downloading new examples.\n"
                         "Set 0 to disable automatic updates.";
    const QString offHint = "Automatic updates are off.\nSet a number of days to check for "
                            "updates and new examples that often.";

    QCOMPARE(label->text(), QString("Automatic &updates:"));
    QCOMPARE(label->buddy(), spin);
    QCOMPARE(spin->text(), shown);
    QCOMPARE(spin->toolTip(), off ? offHint : hint);

    // Turned by the user, the text and the hint follow.
    spin->setValue(off ? 3 : 0);
    QCOMPARE(spin->text(), off ? QString("every 3 day(s)") : QString("off"));
    QCOMPARE(spin->toolTip(), off ? hint : offHint);
}

void tst_OptionsFeedback::openLocationOfMissingFolder()
{
    UiTest::UrlRecorder recorder({"file"});
    QVERIFY(provision(m_world.groupUrl()));
    QVERIFY(!installFixture(ALPHA, "charts").isEmpty());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    UiTest::selectRows(listOf(widget), {"charts", "widgets"});
    // Gone behind the page's back: the other row still opens.
    QVERIFY(QDir(repositoryDir(ALPHA) + "/widgets").removeRecursively());

    const UiTest::PopupWatcher open([](QMenu *menu) { UiTest::clickAction(menu, "Open location..."); });
    UiTest::rightClick(listOf(widget), listOf(widget)->visualItemRect(row(widget, "charts")).center());
    QVERIFY(open.seen());

    QCOMPARE(recorder.urls,
             QList<QUrl>{QUrl::fromLocalFile(QFileInfo(repositoryDir(ALPHA) + "/charts").canonicalFilePath())});
    QMessageBox *box = shownMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("Cannot Open Location"));
    QVERIFY2(box->text().startsWith("The folder ") && box->text().endsWith("widgets does not exist."),
             qPrintable(box->text()));
}

QTEST_MAIN(tst_OptionsFeedback)

#include "tst_optionsfeedback.moc"
