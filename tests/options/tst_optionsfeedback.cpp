#include "optionsfixture.h"
#include "pagedialog.h"
#include "pageui.h"
#include "uitest.h"

#include <closedport.h>
#include <testfiles.h>

#include <clientlimits.h>
#include <downloadservice.h>
#include <examplesdialog.h>
#include <installtracker.h>
#include <optionswidget.h>
#include <plugin.h>
#include <quorletconstants.h>
#include <workfolder.h>

#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QtTest>

using namespace Quorlet::Internal;
using namespace OptionsFixture;
using namespace PageUi;

namespace {

const char ALPHA[] = "alpha";
// The last activity of all three projects. Tests date installed copies and past checks around it:
// a copy from 30 days before (31 January 2024) is outdated, one from a day after (2 March) is
// current.
const QString ACTIVITY = QStringLiteral("2024-03-01T12:00:00Z");
// In milliseconds. It limits the polling and is no fixed delay: a wait ends as soon as its
// condition holds.
constexpr int TIMEOUT = 60000;

// Tests take this file as the sign that an example has reached the disk, and its modification time
// as the age of the installed copy.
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
    void updateNowTriesAFailedInstallAgain();
    void examplesNotFoundTellsTheCause_data();
    void examplesNotFoundTellsTheCause();
    void examplesNotFoundBeforeAListing();
    void retryListsTheRepositoryAtOnce();
    void statusAfterRemovalNamesTheTrash();
    void updateNowDownloadsTheSelection();
    void updateNowRetriesAFailedUpdate();
    void updateNowChecksTheRepository_data();
    void updateNowChecksTheRepository();
    void listingFailureOnThePage_data();
    void listingFailureOnThePage();
    void listNowStartsARepositoryConfiguredLater();
    void listingWaitCountsDown();
    void archiveWaitShowsOnItsRow();
    void changedCopyIsReplacedOnRequest();
    void openingThePageAsksForMovedProjects();
    void conflictingCopyAsksWhichVersions();
    void intervalZeroMeansNever_data();
    void intervalZeroMeansNever();
    void openLocationOfMissingFolder();

private:
    bool provision(const QUrl &url, bool waitForListing = true);
    // Installs widgets through the page, with an update check due daily.
    void installWidgets();
    // Serves widgets with main.cpp as given and runs the update check of the next start, which
    // leaves the copy changed here.
    void checkAfterUpstreamMoved(const QByteArray &mainCpp);

    // Shared by all tests, so its server's request counts are compared with a value taken earlier
    // in the same test wherever another test may have added to them.
    World m_world;
};

void tst_OptionsFeedback::initTestCase()
{
    // Status lines that end in "Examples available online: 3" depend on this number of examples.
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
    // The service is stopped before its data folder is emptied, so that it does not work on files
    // that are being removed.
    m_world.stopService();
    QVERIFY(cleanDataLocation());
    m_world.server()->clearFaults();
}

void tst_OptionsFeedback::cleanup()
{
    // Message boxes do not block, so a test may end with some still open. The loop runs until none
    // is found; one left over could be taken for the next test's box.
    while (QMessageBox *box = shownMessageBox())
        box->close();
    // Cleared before the wait, so that requests still to come are answered normally and the
    // downloads can end.
    m_world.server()->clearFaults();
    // Let downloads of the test end before the next one replaces the service.
    QTRY_VERIFY_WITH_TIMEOUT(pServiceManager.isNull()
                                 || pServiceManager->tracker()->progress(ALPHA).active == 0,
                             TIMEOUT);
}

// Makes ALPHA the only configured repository and restarts the service with it. Tests whose listing
// fails or is held up pass false, as they cannot wait for a listing, and poll for the state they
// need instead. The result has to be checked with QVERIFY by the caller.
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

    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();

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
    options.apply();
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
    QCOMPARE(latestEvent(widget), QString("Installed Charts"));
    // The event's time leads its line.
    const QString time = pServiceManager->tracker()->event(ALPHA).time.toString("HH:mm");
    QCOMPARE(child<QLabel>(widget, "statusLabel")->text().section('\n', 1),
             time + " Installed Charts");
    QCOMPARE(statusSummary(widget), QString("1 installed. Examples available online: 3"));
}

void tst_OptionsFeedback::failedInstallIsMarked()
{
    QVERIFY(provision(m_world.groupUrl()));
    m_world.server()->addFault({"/repository/archive", ExampleServer::Fault::Status, 404});
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));

    addThroughDialog(widget, {"widgets"});
    options.apply();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString("installation failed"), TIMEOUT);
    QListWidgetItem *item = row(widget, "widgets");
    QVERIFY2(item->toolTip().startsWith("Installation failed: Network error: "),
             qPrintable(item->toolTip()));
    QVERIFY2(item->toolTip().contains("Not Found"), qPrintable(item->toolTip()));
    // The server is named, not the address of the request.
    const QString host = m_world.server()->baseUrl().authority();
    QVERIFY2(item->toolTip().contains(" " + host + " ") && !item->toolTip().contains("/api/v4"),
             qPrintable(item->toolTip()));
    QVERIFY2(!latestEvent(widget).contains("/api/v4"), qPrintable(latestEvent(widget)));
    QCOMPARE(item->data(ExampleRow::StateRole).toInt(), int(ExampleRow::Failed));
    // The status line names the example, which the network's message does not.
    QVERIFY2(latestEvent(widget).startsWith(item->text() + ": Network error: "),
             qPrintable(latestEvent(widget)));
    QVERIFY2(item->toolTip().endsWith("\nTo try again, select it and press Update Now."),
             qPrintable(item->toolTip()));
    QCOMPARE(statusSummary(widget), QString("1 failed. Examples available online: 3"));
    QVERIFY(!child<QProgressBar>(widget, "progressBar")->isVisible());

    // The mark stays through a rescan; removing the row and applying dismisses it.
    emit pServiceManager->updated();
    QVERIFY(scanned(widget));
    QCOMPARE(stateOf(widget, "widgets"), QString("installation failed"));
    UiTest::selectRows(listOf(widget), {"widgets"});
    click(widget, "removeButton");
    QCOMPARE(stateOf(widget, "widgets"), QString("to be removed"));
    options.apply();
    QVERIFY(!row(widget, "widgets"));

    // A later attempt that succeeds replaces the mark.
    m_world.server()->clearFaults();
    addThroughDialog(widget, {"widgets"});
    options.apply();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(manifestOf("widgets")), TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString(), TIMEOUT);
}

// What the failed row's tooltip says to do works: Update Now with the row selected installs it.
void tst_OptionsFeedback::updateNowTriesAFailedInstallAgain()
{
    QVERIFY(provision(m_world.groupUrl()));
    ExampleServer::Fault missing{"/repository/archive", ExampleServer::Fault::Status, 404};
    missing.times = 1;
    m_world.server()->addFault(missing);
    const int archives = m_world.server()->requestCount("/repository/archive");
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    addThroughDialog(widget, {"widgets"});
    options.apply();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString("installation failed"), TIMEOUT);

    UiTest::selectRows(listOf(widget), {"widgets"});
    click(widget, "updateButton");

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(manifestOf("widgets")), TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString(), TIMEOUT);
    QCOMPARE(m_world.server()->requestCount("/repository/archive"), archives + 2);
}

void tst_OptionsFeedback::examplesNotFoundTellsTheCause_data()
{
    QTest::addColumn<QString>("address"); // "SERVER" stands for the example server
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("cause"); // "HOST" stands for its host and port

    // Nothing is expected to listen on port 1 of the local machine, so the connection is refused
    // at once instead of running into a timeout.
    QTest::newRow("server unreachable")
        << "http://127.0.0.1:1/kiv/examples" << "The server of the repository cannot be reached."
        << "The server 127.0.0.1:1 refused the connection";
    QTest::newRow("no such group")
        << "SERVER/kiv/nothing" << "The server has no such group."
        << "The server HOST has no group kiv/nothing";
}

void tst_OptionsFeedback::examplesNotFoundTellsTheCause()
{
    QFETCH(QString, address);
    QFETCH(QString, headline);
    QFETCH(QString, cause);
    const QString server = m_world.server()->baseUrl().toString();
    address.replace("SERVER", server);
    cause.replace("HOST", QUrl(server).authority());

    QVERIFY(provision(QUrl(address), false));
    QTRY_VERIFY_WITH_TIMEOUT(pServiceManager->listingFailure(ALPHA) != Repository::ListingFailure::None,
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
    // The client's own texts are for the log: the summary says that the listing is under way.
    QTRY_VERIFY(statusSummary(widget).contains("Listing the examples of this repository..."));
    QCOMPARE(latestEvent(widget), QString());

    const QList<std::tuple<QString, QString, QString>> cases{
        {ALPHA, "The examples of this repository are not listed yet.",
         "The repository has not listed any examples yet."},
        {"beta", "The repository was configured after the IDE started.",
         "The repository was configured after the IDE started: List Now lists its examples "
         "without a restart."}};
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
                              Repository::ListingFailure::Unreachable, TIMEOUT);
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
    QTRY_COMPARE(statusSummary(widget), QString("Nothing installed. Examples available online: 3"));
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

// Removing several examples asks once with their count, and Cancel marks nothing. Apply's
// removal replaces the status of the last install with one line: the count and the trash
// folder, or a single copy by the name the trash gave it; the next status of the service
// replaces it in turn.
void tst_OptionsFeedback::statusAfterRemovalNamesTheTrash()
{
    QVERIFY(DataLocation::cleanTrash());
    QVERIFY(provision(m_world.groupUrl()));
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    QVERIFY(!installFixture(ALPHA, "qml-demo").isEmpty());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    addThroughDialog(widget, {"charts"});
    options.apply();
    QTRY_COMPARE_WITH_TIMEOUT(latestEvent(widget), QString("Installed Charts"), TIMEOUT);

    UiTest::selectRows(listOf(widget), {"widgets", "qml-demo"});
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    listOf(widget)->setFocus();
    QTest::keyClick(listOf(widget), Qt::Key_Delete);
    QMessageBox *question = shownMessageBox();
    QVERIFY(question);
    QCOMPARE(question->text(), QString("Remove 2 examples? Their folders go to the trash when you "
                                       "apply the changes."));
    question->button(QMessageBox::Cancel)->click();
    QTRY_VERIFY(!shownMessageBox());
    QCOMPARE(stateOf(widget, "widgets"), QString());

    listOf(widget)->setFocus();
    QTest::keyClick(listOf(widget), Qt::Key_Delete);
    question = shownMessageBox();
    QVERIFY(question);
    QVERIFY(clickButton(question, "&Remove"));
    QTRY_COMPARE(stateOf(widget, "widgets"), QString("to be removed"));
    QCOMPARE(stateOf(widget, "qml-demo"), QString("to be removed"));
    options.apply();

    const QString trashFiles = QDir::toNativeSeparators(DataLocation::trashFolder() + "/files");
    QCOMPARE(latestEvent(widget), "Moved 2 examples to the trash (" + trashFiles + ")");
    QVERIFY(QFileInfo::exists(DataLocation::trashFolder() + "/files/widgets"));

    addThroughDialog(widget, {"widgets"});
    options.apply();
    QTRY_COMPARE_WITH_TIMEOUT(latestEvent(widget), QString("Installed Widgets"), TIMEOUT);

    // The trash holds a "widgets" already: it names the second one otherwise.
    UiTest::selectRows(listOf(widget), {"widgets"});
    click(widget, "removeButton");
    QCOMPARE(stateOf(widget, "widgets"), QString("to be removed"));
    options.apply();
    QStringList trashed = QDir(DataLocation::trashFolder() + "/files").entryList(
        QDir::Dirs | QDir::NoDotAndDotDot);
    trashed.removeAll("widgets");
    trashed.removeAll("qml-demo");
    QCOMPARE(trashed.size(), 1);
    QCOMPARE(latestEvent(widget), "Moved widgets to the trash: " + trashFiles
                                      + QDir::separator() + trashed.constFirst());
    QVERIFY(DataLocation::cleanTrash());
}

// With a selection, Update Now downloads the selected installed examples again, update or not.
void tst_OptionsFeedback::updateNowDownloadsTheSelection()
{
    QVERIFY(provision(m_world.groupUrl()));
    const QDateTime activity = QDateTime::fromString(ACTIVITY, Qt::ISODate);
    QVERIFY(!installFixture(ALPHA, "widgets", activity.addDays(-30)).isEmpty());
    QVERIFY(!installFixture(ALPHA, "charts", activity.addDays(1)).isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    // The online project moved after the copy was installed, but nothing says that its files
    // did: no mark until a check learns the commit.
    QCOMPARE(stateOf(widget, "widgets"), QString());
    QCOMPARE(stateOf(widget, "charts"), QString());

    const int widgetsBefore = m_world.archiveRequests("widgets");
    const int chartsBefore = m_world.archiveRequests("charts");
    // The archive arrives a little at a time, so that the row's progress can be seen.
    ExampleServer::Fault slow;
    slow.pathPattern = "/repository/archive";
    slow.kind = ExampleServer::Fault::Trickle;
    slow.chunkBytes = 256;
    slow.delayMs = 100;
    slow.times = 1;
    m_world.server()->addFault(slow);
    UiTest::selectRows(listOf(widget), {"charts"});
    click(widget, "updateButton");
    // The copy is read first, off the main thread, for changes of the user's.
    QTRY_VERIFY_WITH_TIMEOUT(stateOf(widget, "charts").startsWith("installing..."), TIMEOUT);
    QTRY_VERIFY_WITH_TIMEOUT(m_world.archiveRequests("charts") > chartsBefore, TIMEOUT);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(manifestOf("charts")).lastModified()
                                 > activity.addDays(1),
                             TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "charts"), QString(), TIMEOUT);
    QVERIFY(row(widget, "charts")->isSelected());
    QCOMPARE(m_world.archiveRequests("widgets"), widgetsBefore);

    // A selection of nothing installed: the page says so and downloads nothing.
    addThroughDialog(widget, {"qml-demo"});
    UiTest::selectRows(listOf(widget), {"qml-demo"});
    click(widget, "updateButton");
    QMessageBox *box = shownMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("Nothing to Update"));
    box->close();
    QCOMPARE(m_world.archiveRequests("qml-demo"), 0);
    QCOMPARE(stateOf(widget, "qml-demo"), QString("to be installed"));
}

// A check that fails an update leaves the installed copy; selected, the example is downloaded
// again.
void tst_OptionsFeedback::updateNowRetriesAFailedUpdate()
{
    QVERIFY(provision(m_world.groupUrl()));
    const QDateTime activity = QDateTime::fromString(ACTIVITY, Qt::ISODate);
    for (const char *example : {"widgets", "charts", "qml-demo"})
        QVERIFY(!installFixture(ALPHA, example, activity.addDays(-30)).isEmpty());
    // The last check was before the projects changed: the check downloads all three.
    m_world.setLastChecked(ALPHA, activity.date().addDays(-1));
    // The restart comes after fixtures and last check are in place, so that the service starts
    // with them.
    QVERIFY(m_world.restartService());
    // The project's id confines the fault to the archive of widgets. The other two updates
    // succeed, which gives "2 updated, 1 failed" below.
    const QString widgetsArchive = QString("^/api/v4/projects/%1/repository/archive")
                                       .arg(m_world.server()->projectId("widgets"));
    m_world.server()->addFault({widgetsArchive, ExampleServer::Fault::Status, 500, 0, 1});
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));

    click(widget, "updateButton");
    QTRY_COMPARE_WITH_TIMEOUT(latestEvent(widget),
                              QString("Checked for updates: 2 updated, 1 failed"), TIMEOUT);
    QCOMPARE(stateOf(widget, "widgets"), QString("installation failed"));
    // The failed download must leave the old files alone, so the manifest still dates from 31
    // January 2024.
    QVERIFY(QFileInfo(manifestOf("widgets")).lastModified() < activity);

    const int before = m_world.archiveRequests("widgets");
    UiTest::selectRows(listOf(widget), {"widgets"});
    click(widget, "updateButton");
    QTRY_VERIFY_WITH_TIMEOUT(m_world.archiveRequests("widgets") > before, TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString(), TIMEOUT);
    // The second attempt gets through, because the fault was used up by the first, and only now
    // does the copy become newer than the activity.
    QVERIFY(QFileInfo(manifestOf("widgets")).lastModified() > activity);
}

void tst_OptionsFeedback::updateNowChecksTheRepository_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<int>("checkedDaysBefore"); // the last check, in days before the activity
    QTest::addColumn<bool>("listingFailed");    // the group search failed until Update Now
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("archives");

    const QStringList all{"charts", "qml-demo", "widgets"};
    // Checked today, after the projects changed: nothing to download.
    QTest::newRow("up to date") << all << -1 << false << "Checked for updates: 3 up to date" << 0;
    // The last check was on 29 February, a day before the activity, and widgets is from 31
    // January. So widgets is updated, while charts and qml-demo count as new: 1 + 2 = 3 archives.
    QTest::newRow("one installed, changed since")
        << QStringList{"widgets"} << 1 << false << "Checked for updates: 1 updated, 2 new" << 3;
    QTest::newRow("listing failed") << all << -1 << true << "Checked for updates: 3 up to date"
                                    << 0;
}

// Without a selection, Update Now lists the repository again, retrying a failed listing, and
// checks it as if an update were due; the status line says what the check found.
void tst_OptionsFeedback::updateNowChecksTheRepository()
{
    QFETCH(QStringList, installed);
    QFETCH(int, checkedDaysBefore);
    QFETCH(bool, listingFailed);
    QFETCH(QString, report);
    QFETCH(int, archives);

    // Installed before the projects changed when the last check was before that too.
    const QDateTime activity = QDateTime::fromString(ACTIVITY, Qt::ISODate);
    const QDateTime installedAt = activity.addDays(checkedDaysBefore >= 0 ? -30 : 1);
    for (const QString &example : std::as_const(installed))
        QVERIFY(!installFixture(ALPHA, example, installedAt).isEmpty());
    if (listingFailed)
        m_world.server()->addFault({"^/api/v4/groups$", ExampleServer::Fault::Status, 500});
    m_world.provision({{ALPHA, m_world.groupUrl()}});
    if (checkedDaysBefore >= 0)
        m_world.setLastChecked(ALPHA, activity.date().addDays(-checkedDaysBefore));
    QVERIFY(m_world.restartService(listingFailed ? "none" : ALPHA));
    if (listingFailed) {
        QTRY_COMPARE_WITH_TIMEOUT(pServiceManager->listingFailure(ALPHA),
                                  Repository::ListingFailure::Unreachable, TIMEOUT);
    }
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    const QString host = m_world.server()->baseUrl().authority();
    if (listingFailed) {
        QCOMPARE(statusSummary(widget),
                 "3 installed. The request to the server " + host
                     + " failed: 500 Internal Server Error");
        m_world.server()->clearFaults();
    }

    const QString listingPath = "^/api/v4/groups/\\d+$";
    const int searches = m_world.server()->requestCount("^/api/v4/groups$");
    const int listings = m_world.server()->requestCount(listingPath);
    const int archivesBefore = m_world.server()->requestCount("/repository/archive");
    QVERIFY(listOf(widget)->selectedItems().isEmpty());
    click(widget, "updateButton");
    QVERIFY(!shownMessageBox());

    QTRY_COMPARE_WITH_TIMEOUT(latestEvent(widget), report, TIMEOUT);
    QVERIFY(m_world.waitUntilIdle());
    QCOMPARE(m_world.server()->requestCount(listingPath), listings + 1);
    // A repository that listed is listed again by the same client; a failed one starts afresh
    // with the group search.
    QCOMPARE(m_world.server()->requestCount("^/api/v4/groups$"), searches + (listingFailed ? 1 : 0));
    QCOMPARE(m_world.server()->requestCount("/repository/archive") - archivesBefore, archives);
    QTRY_COMPARE_WITH_TIMEOUT(statusSummary(widget),
                              QString("3 installed. Examples available online: 3"), TIMEOUT);
    QVERIFY(!child<QPushButton>(widget, "retryButton")->isVisible());
}

void tst_OptionsFeedback::listingFailureOnThePage_data()
{
    QTest::addColumn<QString>("address"); // SERVER: the example server; CLOSED: a closed port
    QTest::addColumn<int>("fault");       // of the group search; -1: none
    QTest::addColumn<QString>("problem"); // HOST: the host and port of the address
    QTest::addColumn<QString>("afterRetry"); // "listed", "failed again" or "" (no Retry)

    const int none = -1;
    QTest::newRow("configured after the start")
        << "SERVER/later/gamma" << none
        << "The repository was configured after the IDE started: List Now lists its examples "
           "without a restart."
        << "";
    QTest::newRow("no such group") << "SERVER/kiv/nothing" << none
                                   << "The server HOST has no group kiv/nothing"
                                   << "failed again";
    QTest::newRow("no answer") << "SERVER/kiv/examples" << int(ExampleServer::Fault::Hang)
                               << "No answer from HOST for 0.3 s" << "listed";
    QTest::newRow("refused") << "CLOSED/kiv/examples" << none
                             << "The server HOST refused the connection" << "failed again";
}

// Why a repository has no listing, in words that name its server and group; Retry beside it
// lists it again at once.
void tst_OptionsFeedback::listingFailureOnThePage()
{
    QFETCH(QString, address);
    QFETCH(int, fault);
    QFETCH(QString, problem);
    QFETCH(QString, afterRetry);

    ClientLimits::setForTesting(ClientLimits::TransferTimeoutMs, 300);
    const auto restoreTimeout = qScopeGuard([] { ClientLimits::setForTesting(ClientLimits::TransferTimeoutMs, 0); });
    const ClosedPort closed;
    QVERIFY(closed.isValid());
    QUrl url(address.replace("SERVER", m_world.server()->baseUrl().toString())
                 .replace("CLOSED", closed.url({}).toString()));
    if (fault >= 0)
        m_world.server()->addFault({"^/api/v4/groups$", ExampleServer::Fault::Kind(fault)});
    // A repository configured after the start is one that the service does not hold.
    const bool held = !afterRetry.isEmpty();
    m_world.provision({{held ? ALPHA : "other", url}});
    QVERIFY(m_world.restartService("none"));
    if (held) {
        QTRY_VERIFY_WITH_TIMEOUT(pServiceManager->listingFailure(ALPHA) != Repository::ListingFailure::None,
                                 TIMEOUT);
    } else {
        m_world.provision({{ALPHA, url}});
    }

    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    const QString expected = "Nothing installed. " + problem.replace("HOST", url.authority());
    QCOMPARE(statusSummary(widget), expected);
    const QString shown = child<QLabel>(widget, "statusLabel")->text();
    QVERIFY2(!shown.contains("cancel", Qt::CaseInsensitive), qPrintable(shown));
    QVERIFY2(!shown.contains("%22") && !shown.contains("/api/v4"), qPrintable(shown));
    // The client's own texts ("Search error: request return wrong data - no id field") are for
    // the log: the summary says what went wrong, and no event line repeats it.
    QCOMPARE(latestEvent(widget), QString());

    auto retry = child<QPushButton>(widget, "retryButton");
    QVERIFY(retry->isVisible());
    if (!held) {
        QCOMPARE(retry->text(), QString("&List Now"));
        return;
    }
    QCOMPARE(retry->text(), QString("Re&try"));
    const int searches = m_world.server()->requestCount("^/api/v4/groups$");
    QStringList statuses;
    connect(pServiceManager->tracker(), &InstallTracker::statusChanged, &widget,
            [&statuses] { statuses << pServiceManager->tracker()->status(ALPHA); });
    m_world.server()->clearFaults();
    QTest::mouseClick(retry, Qt::LeftButton);
    if (afterRetry == "listed") {
        QTRY_COMPARE_WITH_TIMEOUT(statusSummary(widget),
                                  QString("Nothing installed. Examples available online: 3"),
                                  TIMEOUT);
        QVERIFY(!retry->isVisible());
        QCOMPARE(m_world.server()->requestCount("^/api/v4/groups$"), searches + 1);
        return;
    }
    // The repository starts afresh and fails as before.
    QVERIFY(!statuses.filter(QRegularExpression("^API client is not ready - restarting")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains("Searching examples"), TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(statusSummary(widget), expected, TIMEOUT);
    QVERIFY(retry->isVisible());
    if (url.port() == m_world.server()->baseUrl().port())
        QCOMPARE(m_world.server()->requestCount("^/api/v4/groups$"), searches + 1);
}

// A repository configured after the start, by hand or by another IDE, is listed from the page
// without a restart.
void tst_OptionsFeedback::listNowStartsARepositoryConfiguredLater()
{
    QUrl other = m_world.server()->baseUrl();
    other.setPath("/kiv/other");
    m_world.provision({{"other", other}});
    QVERIFY(m_world.restartService("none"));
    m_world.provision({{"other", other}, {ALPHA, m_world.groupUrl()}});
    QVERIFY(!pServiceManager->hasRepository(ALPHA));

    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    child<QComboBox>(widget, "repositoryComboBox")->setCurrentText(ALPHA);
    QCOMPARE(statusSummary(widget),
             QString("Nothing installed. The repository was configured after the IDE started: "
                     "List Now lists its examples without a restart."));
    auto listNow = child<QPushButton>(widget, "retryButton");
    QVERIFY(listNow->isVisible());
    QCOMPARE(listNow->text(), QString("&List Now"));

    QTest::mouseClick(listNow, Qt::LeftButton);
    QVERIFY(pServiceManager->hasRepository(ALPHA));
    QTRY_COMPARE_WITH_TIMEOUT(statusSummary(widget),
                              QString("Nothing installed. Examples available online: 3"), TIMEOUT);
    QVERIFY(!listNow->isVisible());
}

// A group search that the server asks to repeat later: the status line counts the wait down.
void tst_OptionsFeedback::listingWaitCountsDown()
{
    ExampleServer::Fault busy{"^/api/v4/groups$", ExampleServer::Fault::Status, 503, 0, 1};
    // The value is sent as the delay in seconds before the client should ask again. It is long
    // enough for the test to see the countdown at least twice before a retry of its own accord.
    busy.retryAfter = "30";
    m_world.server()->addFault(busy);
    QVERIFY(provision(m_world.groupUrl(), false));
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));

    // The host is escaped because its dots would otherwise match any character. The only group
    // captures the seconds left.
    const QRegularExpression waiting("^Nothing installed\\. The server "
                                     + QRegularExpression::escape(m_world.server()->baseUrl().authority())
                                     + " is busy \\(503\\); trying again in (\\d+) s$");
    // Gives -1 whenever the summary is not the waiting text, so callers must test for a positive
    // number before they compare.
    const auto secondsShown = [&] {
        const QRegularExpressionMatch match = waiting.match(statusSummary(widget));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown() > 0, TIMEOUT);
    const int first = secondsShown();
    QVERIFY2(first <= 30, qPrintable(statusSummary(widget)));
    QVERIFY(!child<QProgressBar>(widget, "progressBar")->isVisible());
    // Without the first condition, the -1 of a vanished waiting text would also count as smaller
    // than the first value.
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown() > 0 && secondsShown() < first, TIMEOUT);

    // Listed at once instead of in half a minute; the wait is over.
    pServiceManager->retry(ALPHA);
    QTRY_COMPARE_WITH_TIMEOUT(statusSummary(widget),
                              QString("Nothing installed. Examples available online: 3"), TIMEOUT);
}

// An archive that the server asks to request again later shows as waiting, with the time of
// the next attempt, and is no download under way.
void tst_OptionsFeedback::archiveWaitShowsOnItsRow()
{
    QVERIFY(provision(m_world.groupUrl()));
    ExampleServer::Fault busy{"/repository/archive", ExampleServer::Fault::Status, 503, 0, 1};
    busy.retryAfter = "2";
    m_world.server()->addFault(busy);
    // The row shows the wait however long it is: what the server asks for is cut short.
    ClientLimits::setForTesting(ClientLimits::MaxRetryDelayMs, 300);
    const auto restoreDelay = qScopeGuard([] { ClientLimits::setForTesting(ClientLimits::MaxRetryDelayMs, 0); });
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    auto bar = child<QProgressBar>(widget, "progressBar");

    struct Seen
    {
        ExampleInstall::State state;
        QString text;
        QString toolTip;
        QString summary;
        bool barVisible;
    };
    QList<Seen> seen;
    const int requestsBefore = m_world.archiveRequests("charts");
    connect(pServiceManager->tracker(), &InstallTracker::installChanged, this, [&] {
        if (QListWidgetItem *item = row(widget, "charts")) {
            seen.append({pServiceManager->tracker()->install(ALPHA, "charts").state,
                         item->statusTip(), item->toolTip(), statusSummary(widget),
                         bar->isVisible()});
        }
    });
    addThroughDialog(widget, {"charts"});
    options.apply();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(manifestOf("charts")), TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "charts"), QString(), TIMEOUT);

    int waits = 0;
    for (const Seen &snapshot : std::as_const(seen)) {
        if (snapshot.state != ExampleInstall::Waiting) {
            QVERIFY2(snapshot.text != "waiting to retry", qPrintable(snapshot.text));
            continue;
        }
        ++waits;
        QCOMPARE(snapshot.text, QString("waiting to retry"));
        QVERIFY2(snapshot.toolTip.startsWith("The server is busy (503): the download is tried "
                                             "again at "),
                 qPrintable(snapshot.toolTip));
        QVERIFY2(snapshot.summary.startsWith("1 waiting to retry. "), qPrintable(snapshot.summary));
        QVERIFY(!snapshot.barVisible);
    }
    QVERIFY(waits > 0);
    QCOMPARE(m_world.archiveRequests("charts") - requestsBefore, 2);
}

void tst_OptionsFeedback::installWidgets()
{
    QVERIFY(DataLocation::cleanTrash());
    m_world.provision({{ALPHA, m_world.groupUrl()}}, 1);
    QVERIFY(m_world.restartService());
    {
        PageDialog options;
        QVERIFY(options.page());
        OptionsWidget &widget = options.widget();
        QVERIFY(opened(widget));
        addThroughDialog(widget, {"widgets"});
        options.apply();
        QTRY_COMPARE_WITH_TIMEOUT(latestEvent(widget), QString("Installed Widgets"),
                                  TIMEOUT);
    }
    QVERIFY(m_world.waitUntilIdle());
}

void tst_OptionsFeedback::checkAfterUpstreamMoved(const QByteArray &mainCpp)
{
    QVERIFY(m_world.serve({"widgets", "Widgets",
                           QDateTime::currentDateTimeUtc().toString(Qt::ISODate), mainCpp}));
    m_world.setLastChecked(ALPHA, QDate::currentDate().addDays(-2));
    QVERIFY(m_world.restartService());
    QTRY_VERIFY_WITH_TIMEOUT(pServiceManager->tracker()->checkSummary(ALPHA).isValid(), TIMEOUT);
    QVERIFY(m_world.waitUntilIdle());
    QCOMPARE(pServiceManager->tracker()->checkSummary(ALPHA).changedHere, 1);
}

// The automatic update leaves a copy that was changed here and marks it, also after a restart;
// Update Now on it asks, then installs the new version and keeps the changed copy in the trash.
void tst_OptionsFeedback::changedCopyIsReplacedOnRequest()
{
    installWidgets();
    if (QTest::currentTestFailed())
        return;
    const QString folder = repositoryDir(ALPHA) + "/widgets";
    QVERIFY(TestFiles::writeFile(folder + "/main.cpp", "int main() { return 42; } // mine\n"));
    QVERIFY(TestFiles::writeFile(folder + "/notes.txt", "my notes\n"));
    // Of the first format, the record knows no contents: the changes cannot be brought over
    // file by file.
    QVERIFY(TestFiles::dropContentHashes(WorkFolder::installRecordPath(ALPHA, "widgets")));

    // A newer commit online, and an update check due at the next start.
    const QByteArray newer = "int main() { return 2; }\n";
    checkAfterUpstreamMoved(newer);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(TestFiles::readFile(folder + "/notes.txt"), QByteArray("my notes\n"));

    // A restart forgets this session's events: the page shows what the check stored.
    QVERIFY(m_world.restartService());
    QVERIFY(m_world.waitUntilIdle());
    QVERIFY(!pServiceManager->tracker()->checkSummary(ALPHA).isValid());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    QCOMPARE(stateOf(widget, "widgets"), QString("update available — changed here"));
    const QString toolTip = row(widget, "widgets")->toolTip();
    QVERIFY2(toolTip.contains("this copy was changed here (edited or removed: main.cpp; added: "
                              "notes.txt). Update Now asks before it replaces this copy and moves "
                              "it to the trash."),
             qPrintable(toolTip));
    QVERIFY2(statusSummary(widget).contains("1 changed here"), qPrintable(statusSummary(widget)));

    // Update Now asks first, naming what changed; Cancel leaves everything as it was.
    const int archives = m_world.archiveRequests("widgets");
    const QMap<QString, QByteArray> edited = TestFiles::snapshotOf(folder);
    UiTest::selectRows(listOf(widget), {"widgets"});
    click(widget, "updateButton");
    QTRY_VERIFY_WITH_TIMEOUT(shownMessageBox(), TIMEOUT);
    QMessageBox *question = shownMessageBox();
    QCOMPARE(question->text(), QString("Widgets was changed here. Updating replaces it with the "
                                       "server's version and moves your copy to the trash."));
    QCOMPARE(question->informativeText(),
             QString("Widgets (edited or removed: main.cpp; added: notes.txt)"));
    question->button(QMessageBox::Cancel)->click();
    QTRY_VERIFY(!shownMessageBox());
    QVERIFY(m_world.waitUntilIdle());
    QCOMPARE(TestFiles::snapshotOf(folder), edited);
    QCOMPARE(m_world.archiveRequests("widgets"), archives);
    QVERIFY(DataLocation::trashedFiles().isEmpty());

    click(widget, "updateButton");
    QTRY_VERIFY_WITH_TIMEOUT(shownMessageBox(), TIMEOUT);
    QVERIFY(clickButton(shownMessageBox(), "&Update and Move to Trash"));
    QTRY_COMPARE_WITH_TIMEOUT(TestFiles::readFile(folder + "/main.cpp"), newer, TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString(), TIMEOUT);
    QVERIFY(!QFileInfo::exists(folder + "/notes.txt"));

    const QString trashed = DataLocation::trashFolder() + "/files/widgets";
    QVERIFY(trashed.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + '/'));
    QCOMPARE(TestFiles::readFile(trashed + "/notes.txt"), QByteArray("my notes\n"));
    QCOMPARE(TestFiles::readFile(trashed + "/main.cpp"),
             QByteArray("int main() { return 42; } // mine\n"));
    QTRY_COMPARE_WITH_TIMEOUT(latestEvent(widget),
                              "Moved the changed copy of Widgets to the trash: "
                                  + QDir::toNativeSeparators(trashed),
                              TIMEOUT);
    QVERIFY(DataLocation::cleanTrash());
}

// Activity alone marks nothing: opening the page asks the server for the commits of the projects
// that moved and marks the one whose files did, without downloading anything. After a restart the
// page shows the same marks from what was stored, and asks nothing again.
void tst_OptionsFeedback::openingThePageAsksForMovedProjects()
{
    // Earlier cases served other files: both start from the same ones.
    QVERIFY(m_world.serve({"widgets", "Widgets", ACTIVITY}));
    QVERIFY(m_world.serve({"charts", "Charts", ACTIVITY}));
    m_world.provision({{ALPHA, m_world.groupUrl()}});
    QVERIFY(m_world.restartService());
    Plugin::downloadService()->save(ALPHA, {"widgets", "charts"});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(manifestOf("widgets"))
                                 && QFileInfo::exists(manifestOf("charts")),
                             TIMEOUT);
    QVERIFY(m_world.waitUntilIdle());
    // Installed an hour ago; the projects moved ten minutes ago.
    for (const QString &example : {"widgets", "charts"}) {
        std::optional<ExampleState> state = ExampleState::read(ALPHA, example);
        QVERIFY(state);
        state->lookedUp = QDateTime::currentDateTimeUtc().addSecs(-3600);
        QVERIFY(state->write());
    }
    const QString later = QDateTime::currentDateTimeUtc().addSecs(-600).toString(Qt::ISODate);
    QVERIFY(m_world.serve({"widgets", "Widgets", later}));
    QVERIFY(m_world.serve({"charts", "Charts", later, "int main() { return 2; }\n"}));
    QVERIFY(m_world.restartService());
    const int archives = m_world.server()->requestCount("/repository/archive");
    const int branches = m_world.server()->requestCount("/repository/branches/");

    {
        OptionsWidget widget(Plugin::downloadService());
        QVERIFY(opened(widget));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "charts"), QString("update available"), TIMEOUT);
        QCOMPARE(stateOf(widget, "widgets"), QString());
        QVERIFY(m_world.server()->requestCount("/repository/branches/") > branches);
    }
    QVERIFY(m_world.waitUntilIdle());
    QCOMPARE(m_world.server()->requestCount("/repository/archive"), archives);

    QVERIFY(m_world.restartService());
    const int asked = m_world.server()->requestCount("/repository/branches/");
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    QCOMPARE(stateOf(widget, "charts"), QString("update available"));
    QCOMPARE(stateOf(widget, "widgets"), QString());
    QVERIFY(m_world.waitUntilIdle());
    QCOMPARE(m_world.server()->requestCount("/repository/branches/"), asked);
    QCOMPARE(m_world.server()->requestCount("/repository/archive"), archives);
}

// An update that conflicts with changes made here leaves the copy as it is and marks it with
// its conflicts, also after a restart; Update Now asks which versions to keep, naming the files,
// and keeping the user's puts the update's beside them.
void tst_OptionsFeedback::conflictingCopyAsksWhichVersions()
{
    installWidgets();
    if (QTest::currentTestFailed())
        return;
    const QString folder = repositoryDir(ALPHA) + "/widgets";
    const QByteArray mine = "int main() { return 42; } // mine\n";
    QVERIFY(TestFiles::writeFile(folder + "/main.cpp", mine));
    QVERIFY(TestFiles::writeFile(folder + "/notes.txt", "my notes\n"));
    const QMap<QString, QByteArray> edited = TestFiles::snapshotOf(folder);

    // Another version than any earlier test serves.
    const QByteArray newer = "int main() { return 3; } // conflicting\n";
    checkAfterUpstreamMoved(newer);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(TestFiles::snapshotOf(folder), edited);

    QVERIFY(m_world.restartService());
    QVERIFY(m_world.waitUntilIdle());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    QCOMPARE(stateOf(widget, "widgets"), QString("update available — 1 conflicts"));
    const QString toolTip = row(widget, "widgets")->toolTip();
    QVERIFY2(toolTip.contains("changed here too: main.cpp."), qPrintable(toolTip));

    // Cancel leaves everything as it was.
    const int archives = m_world.archiveRequests("widgets");
    UiTest::selectRows(listOf(widget), {"widgets"});
    click(widget, "updateButton");
    QTRY_VERIFY_WITH_TIMEOUT(shownMessageBox(), TIMEOUT);
    QMessageBox *question = shownMessageBox();
    QCOMPARE(question->text(), QString("The update of Widgets changed files that were changed "
                                       "here too. Which versions do you want to keep?"));
    QVERIFY2(question->informativeText().startsWith("Widgets: main.cpp\n"),
             qPrintable(question->informativeText()));
    question->button(QMessageBox::Cancel)->click();
    QTRY_VERIFY(!shownMessageBox());
    QVERIFY(m_world.waitUntilIdle());
    QCOMPARE(TestFiles::snapshotOf(folder), edited);
    QCOMPARE(m_world.archiveRequests("widgets"), archives);

    click(widget, "updateButton");
    QTRY_VERIFY_WITH_TIMEOUT(shownMessageBox(), TIMEOUT);
    QVERIFY(clickButton(shownMessageBox(), "&Keep My Versions"));
    QTRY_COMPARE_WITH_TIMEOUT(TestFiles::readFile(folder + "/main.cpp.new"), newer, TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), QString(), TIMEOUT);
    QCOMPARE(TestFiles::readFile(folder + "/main.cpp"), mine);
    QCOMPARE(TestFiles::readFile(folder + "/notes.txt"), QByteArray("my notes\n"));
    QCOMPARE(TestFiles::snapshotOf(DataLocation::trashFolder() + "/files/widgets"), edited);
    QVERIFY(DataLocation::cleanTrash());
}

// The rows cover both sides of the border between 0 and 1, since 0 switches the updates off and
// also changes the text and the tooltip.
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

    // The interval is handed over in days. The service is restarted without waiting for a listing,
    // which this test does not need.
    m_world.provision({{ALPHA, m_world.groupUrl()}}, quint32(days));
    QVERIFY(m_world.restartService("none"));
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
    // As the label's buddy, the spin box gets the focus when the user presses the mnemonic of
    // "&updates".
    QCOMPARE(label->buddy(), spin);
    QCOMPARE(spin->text(), shown);
    QCOMPARE(spin->toolTip(), off ? offHint : hint);

    // Turned by the user, the text and the hint follow.
    spin->setValue(off ? 3 : 0);
    // The value crosses the border in every row: "off" becomes 3 days, while 1 and 7 days become
    // 0.
    QCOMPARE(spin->text(), off ? QString("every 3 day(s)") : QString("off"));
    QCOMPARE(spin->toolTip(), off ? hint : offHint);
}

// Opens two selected folders of which one no longer exists: the remaining one must still open, and
// the missing one is named in a message.
void tst_OptionsFeedback::openLocationOfMissingFolder()
{
    // Set up before the menu is used, so that the file addresses which the page opens are
    // collected in its list.
    UiTest::UrlRecorder recorder({"file"});
    QVERIFY(provision(m_world.groupUrl()));
    QVERIFY(!installFixture(ALPHA, "charts").isEmpty());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    UiTest::selectRows(listOf(widget), {"charts", "widgets"});
    // Gone behind the page's back: the other row still opens.
    QVERIFY(QDir(repositoryDir(ALPHA) + "/widgets").removeRecursively());

    // Must exist before the right click, because a context menu can keep control until it is
    // closed. The action is therefore triggered from the callback, while the menu is open.
    const UiTest::PopupWatcher open([](QMenu *menu) { UiTest::clickAction(menu, "Open location..."); });
    // The click lands on a row that is already selected, so both rows stay selected and the action
    // applies to the two of them.
    UiTest::rightClick(listOf(widget), listOf(widget)->visualItemRect(row(widget, "charts")).center());
    QVERIFY(open.seen());

    // The page passes on the canonical path, with symbolic links resolved, so the expected path is
    // built the same way. The list holds exactly one address: the missing folder is not opened.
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
