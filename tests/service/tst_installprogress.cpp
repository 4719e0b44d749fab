/*
 * Drives a download service against a local example server and checks the install states, progress
 * sums, status texts and listing failures that it keeps. A test first serves its projects, then
 * starts the service on the server's address, since that address exists only once the server runs.
 * Faults added to the server make chosen requests fail, hang or trickle. Tests then call save,
 * retry or remove and read the outcome from the service and its tracker, partly right after the
 * call and partly after waiting. The sums are also tested on a tracker alone, without server or
 * service.
 */
#include "servicefixture.h"


#include <closedport.h>

#include <clientlimits.h>
#include <downloadservice.h>
#include <installtracker.h>
#include <repository.h>

#include <exampleserver/server.h>
#include <utils/unarchiver.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace Quorlet::Internal;
using namespace ServiceTest;

Q_DECLARE_METATYPE(ExampleServer::Fault)

namespace {

// Milliseconds, as an upper bound: the waits end as soon as their condition holds, so only a
// failing test takes this long.
constexpr int TIMEOUT = 60000;
const QString REPOSITORY = QStringLiteral("Demo");

// Pseudo-random bytes hardly compress, so the archive stays about as large as its content, and the
// fixed seed gives the same bytes in each run. The buffer starts uninitialized and is filled in
// whole 32-bit words, so size must be a multiple of four; 6 * 1024 * 1024 is.
QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Path and name are the same, so the tests can expect one word both as the tracker's key and in
// status texts such as "Downloading example: small".
Project project(const QString &path, const QHash<QString, QByteArray> &files)
{
    Project result;
    result.path = path;
    result.name = path;
    result.files = files;
    return result;
}

// The smallest project that installs: without its CMakeLists.txt it is refused for having no
// project file, which failedInstallKeepsItsReason() uses.
const QHash<QString, QByteArray> SMALL{{"CMakeLists.txt", "project(small)\n"}, {"main.cpp", "int main() {}\n"}};

} // namespace

// The state that the service keeps for the options page: per example, per repository.
class tst_InstallProgress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void progressRisesAndEnds();
    void progressSumsFollowEveryChange_data();
    void progressSumsFollowEveryChange();
    void failedInstallKeepsItsReason_data();
    void failedInstallKeepsItsReason();
    void listingFailureTellsTheCause_data();
    void listingFailureTellsTheCause();
    void retryListsAtOnce();
    void restartEndsTheDownloadsInFlight();
    void repositoryStatusFollowsTheClient();
    void statusOfAnUnknownRepositoryIsKept();
    void removingAWaitingDownloadEndsIt();

private:
    void startServer(const QList<Project> &projects);
    void startService(const QUrl &url, bool waitForListing = true);
    void waitUntilIdle();

    // Owns the server and the service; the two raw pointers below are valid only from their start
    // until cleanup() resets this.
    std::unique_ptr<ServiceFixture> m_world;
    ExampleServer::Server *m_server = nullptr; // of m_world
    DownloadService *m_service = nullptr;      // of m_world
};

void tst_InstallProgress::init()
{
    // A listing that meets 503 gives up after its retries; how long they wait is not under test.
    ClientLimits::setForTesting(ClientLimits::RetryDelayMs, 20);
    m_world = std::make_unique<ServiceFixture>(REPOSITORY);
    QVERIFY(m_world->isValid());
}

void tst_InstallProgress::cleanup()
{
    ClientLimits::setForTesting(ClientLimits::RetryDelayMs, 0);
    // Both borrowed pointers are cleared before their owner is destroyed, so neither is left
    // dangling.
    m_service = nullptr;
    m_server = nullptr;
    m_world.reset();
}

void tst_InstallProgress::startServer(const QList<Project> &projects)
{
    for (const Project &project : projects)
        QVERIFY(m_world->serve(project));
    m_server = m_world->startServer();
    QVERIFY(m_server);
}

// Needs the address of a running server, so startServer() comes first. Tests that expect the
// listing to fail pass false for waitForListing, because they watch for the failure themselves
// instead of waiting for a listing.
void tst_InstallProgress::startService(const QUrl &url, bool waitForListing)
{
    SettingsFile settings;
    settings.repositories = {{REPOSITORY, url.toString(), {}}};
    settings.updatesCheckTimeoutDays = 0;
    settings.serviceRestartTimeoutSeconds = 3600; // only a retry restarts the client
    m_service = m_world->start(settings, waitForListing ? 1 : 0);
    QVERIFY(m_service);
}

void tst_InstallProgress::waitUntilIdle()
{
    QVERIFY(m_world->waitUntilIdle());
}

// Records a snapshot at each change signal and checks the whole sequence afterwards, so short
// states between two polls are not missed.
void tst_InstallProgress::progressRisesAndEnds()
{
    startServer({project("big", {{"CMakeLists.txt", "project(big)\n"},
                                 {"data.bin", noise(6 * 1024 * 1024)}})});
    startService(m_server->groupUrl());
    // Over loopback the whole archive would come at once: let it arrive over about a second.
    ExampleServer::Fault trickle;
    trickle.pathPattern = "/repository/archive";
    trickle.kind = ExampleServer::Fault::Trickle;
    // 6 MiB in pieces of 256 KiB makes 24 pieces; at 40 ms each they take about 960 ms, which
    // leaves time for reports in mid-download.
    trickle.chunkBytes = 256 * 1024;
    trickle.delayMs = 40;
    m_server->addFault(trickle);

    const InstallTracker *tracker = m_service->tracker();
    QList<ExampleInstall> seen;
    QList<InstallCount> sums;
    connect(tracker, &InstallTracker::installChanged, this,
            [&](const QString &repository, const QString &example) {
                QCOMPARE(repository, REPOSITORY);
                QCOMPARE(example, QString("big"));
                // Read inside the signal handler: the tracker must have updated both the install
                // and the repository's sums before it emits installChanged.
                seen.append(tracker->install(repository, example));
                sums.append(tracker->progress(repository));
            });

    m_service->save(REPOSITORY, {"big"});
    QVERIFY(QTest::qWaitFor(
        [&] { return tracker->install(REPOSITORY, "big").state == ExampleInstall::Installed; },
        TIMEOUT));
    waitUntilIdle();

    // At least one report each for downloading, unpacking and installed.
    QVERIFY(seen.size() >= 3);
    QCOMPARE(seen.first().state, ExampleInstall::Downloading);
    QCOMPARE(seen.first().received, 0);
    QCOMPARE(seen.last().state, ExampleInstall::Installed);

    // Stays -1 unless a report carries a positive length, so the later check on the total also
    // fails if the length was never reported.
    qint64 total = -1;
    qint64 previous = 0;
    bool unpacked = false;
    for (const ExampleInstall &install : std::as_const(seen)) {
        if (install.state == ExampleInstall::Downloading) {
            QVERIFY2(!unpacked, "no download report after unpacking began");
            // Equal values are allowed, since a report may repeat the bytes already counted; only
            // a step back is wrong.
            QVERIFY(install.received >= previous);
            previous = install.received;
            if (install.total > 0)
                total = install.total;
        } else if (install.state == ExampleInstall::Unpacking) {
            unpacked = true;
        }
    }
    QVERIFY(unpacked);
    QVERIFY2(total > 6 * 1024 * 1024, "the server sends the archive's length");
    // previous holds the bytes of the last download report, so the download must report its full
    // length before unpacking starts.
    QCOMPARE(previous, total);

    // The sum over the repository follows the one example and is empty at the end.
    QVERIFY(std::any_of(sums.cbegin(), sums.cend(), [&](const InstallCount &p) {
        // Asks for a sum strictly between nothing and everything, which proves that the
        // repository's figures move during the download and not just at its ends.
        return p.active == 1 && p.total == total && p.received > 0 && p.received < total;
    }));
    QCOMPARE(sums.last().active, 0);
    QCOMPARE(tracker->progress(REPOSITORY).active, 0);
}

void tst_InstallProgress::progressSumsFollowEveryChange_data()
{
    // Steps "example:what[:received:total]", applied in order to one tracker.
    QTest::addColumn<QStringList>("steps");
    // After b:progress:5:50 the sums are 15 of 150 bytes with two active. When a unpacks, two stay
    // active but only b's 5 of 50 count; when a is installed, one is active with b's 50 of 50.
    QTest::newRow("lengths known, then one unpacks and one installs")
        << QStringList{"a:download", "b:download", "a:progress:10:100", "b:progress:5:50",
                       "a:unpack", "b:progress:50:50", "a:installed", "b:unpack", "b:installed"};
    // Once b has failed, only a counts again, so the last step must give 20 of 100 bytes; b's 7
    // bytes must not linger in the sum.
    QTest::newRow("a length unknown until that download fails")
        << QStringList{"a:download", "b:download", "a:progress:10:100", "b:progress:7:0",
                       "b:fail", "a:progress:20:100"};
    // At the end two are active, one unpacking and one downloading, and the bytes are b's 1 of 9:
    // the 30 bytes of a left the sum when it began to unpack.
    QTest::newRow("unpacking counts apart from the downloads")
        << QStringList{"a:download", "a:progress:30:0", "a:unpack", "b:download",
                       "b:progress:1:9"};
    // Starting a again while it downloads must not count it twice, and forgetting it twice must
    // not take it off twice; otherwise the sums after c:download would be off.
    QTest::newRow("restarted and forgotten downloads")
        << QStringList{"a:download", "a:progress:40:80", "a:download", "a:progress:2:80",
                       "b:download", "b:progress:3:0", "b:forget", "a:forget", "a:forget",
                       "c:download"};
    QTest::newRow("another repository stays apart")
        << QStringList{"a:download", "a:progress:1:2", "other:download", "other:progress:5:0",
                       "other:fail"};
}

// The sums that the status line shows, kept with each change, equal the sums over the installs.
void tst_InstallProgress::progressSumsFollowEveryChange()
{
    QFETCH(QStringList, steps);
    // A tracker of its own: nothing else changes it, so its sums depend on the listed steps alone.
    InstallTracker tracker;
    const QString elsewhere = QStringLiteral("Elsewhere");
    for (const QString &step : std::as_const(steps)) {
        const QStringList parts = step.split(':');
        const QString example = parts.at(0);
        // The example name "other" selects the second repository; all other names belong to the
        // first.
        const QString repository = example == "other" ? elsewhere : REPOSITORY;
        const QString what = parts.at(1);
        if (what == "download")
            tracker.setState(repository, example, ExampleInstall::Downloading);
        else if (what == "progress")
            tracker.setProgress(repository, example, parts.at(2).toLongLong(), parts.at(3).toLongLong());
        else if (what == "unpack")
            tracker.setState(repository, example, ExampleInstall::Unpacking);
        else if (what == "installed")
            tracker.setState(repository, example, ExampleInstall::Installed);
        else if (what == "fail")
            tracker.fail(repository, example, "broken");
        else if (what == "forget")
            tracker.forget(repository, example);

        // The bytes are those of the downloads alone: an archive that unpacks has arrived.
        for (const QString &name : {REPOSITORY, elsewhere}) {
            // Recomputed from the single installs after each step and for both repositories, so a
            // sum that drifts is caught at the step that broke it, and so is a change that spills
            // over into the other repository.
            int downloading = 0;
            int unpacking = 0;
            qint64 received = 0;
            qint64 total = 0;
            bool known = true;
            for (const ExampleInstall &install : tracker.installs(name)) {
                if (install.state == ExampleInstall::Unpacking)
                    ++unpacking;
                if (install.state != ExampleInstall::Downloading)
                    continue;
                ++downloading;
                received += install.received;
                // One download without a known length, marked by a negative total, makes the
                // length of the whole sum unknown.
                known = known && install.total >= 0;
                // Keeps an unknown length of -1 from lowering the total of the others.
                total += std::max<qint64>(install.total, 0);
            }
            const InstallCount progress = tracker.progress(name);
            const QString where = step + " in " + name;
            QVERIFY2(progress.active == downloading + unpacking, qPrintable(where));
            QVERIFY2(progress.downloading == downloading, qPrintable(where));
            QVERIFY2(progress.unpacking == unpacking, qPrintable(where));
            QVERIFY2(progress.received == received, qPrintable(where));
            // Without a download the total is -1 as well, even while an archive unpacks: no bytes
            // are expected then.
            QVERIFY2(progress.total == (downloading > 0 && known ? total : -1), qPrintable(where));
        }
    }
}

void tst_InstallProgress::failedInstallKeepsItsReason_data()
{
    QTest::addColumn<bool>("withProjectFile");
    QTest::addColumn<int>("faultKind"); // -1: none
    QTest::addColumn<int>("status");
    // Only the beginning of the reason, since the text after it depends on the failure.
    QTest::addColumn<QString>("reason");

    QTest::newRow("archive not found") << true << int(ExampleServer::Fault::Status) << 404
                                       << "Network error: ";
    QTest::newRow("server error") << true << int(ExampleServer::Fault::Status) << 500
                                  << "Network error: ";
    QTest::newRow("empty archive") << true << int(ExampleServer::Fault::EmptyBody) << 0
                                   << "The data is not downloaded for example: small";
    QTest::newRow("not an archive") << true << int(ExampleServer::Fault::GarbageBody) << 0
                                    << "Downloaded file is not an archive";
    // No fault is injected: the archive arrives intact and the install fails because the project
    // lacks CMakeLists.txt.
    QTest::newRow("no project file") << false << -1 << 0 << "The example has no project file";
}

void tst_InstallProgress::failedInstallKeepsItsReason()
{
    QFETCH(bool, withProjectFile);
    QFETCH(int, faultKind);
    QFETCH(int, status);
    QFETCH(QString, reason);

    QHash<QString, QByteArray> files = SMALL;
    if (!withProjectFile)
        files.remove("CMakeLists.txt");
    startServer({project("small", files)});
    startService(m_server->groupUrl());
    if (faultKind >= 0) {
        ExampleServer::Fault fault;
        fault.pathPattern = "/repository/archive";
        fault.kind = ExampleServer::Fault::Kind(faultKind);
        fault.status = status;
        m_server->addFault(fault);
    }

    const InstallTracker *tracker = m_service->tracker();
    QStringList statuses;
    // The tracker holds just one status per repository, so each is collected as it is announced; a
    // later one would hide the failure.
    connect(tracker, &InstallTracker::statusChanged, this,
            [&](const QString &repository) { statuses << tracker->status(repository); });
    m_service->save(REPOSITORY, {"small"});
    QVERIFY(QTest::qWaitFor(
        [&] { return tracker->install(REPOSITORY, "small").state == ExampleInstall::Failed; },
        TIMEOUT));
    waitUntilIdle();

    const ExampleInstall install = tracker->install(REPOSITORY, "small");
    QCOMPARE(install.state, ExampleInstall::Failed);
    QVERIFY(!install.reason.isEmpty());
    QVERIFY2(install.reason.startsWith(reason), qPrintable(install.reason));
    if (status == 404)
        QVERIFY2(install.reason.contains("Not Found"), qPrintable(install.reason));
    // The failures that the download meets are statuses of the repository too, for the page.
    if (faultKind == int(ExampleServer::Fault::Status)
        || faultKind == int(ExampleServer::Fault::EmptyBody)) {
        // Matches at the start of a status; the reason is escaped because it is plain text, not a
        // pattern.
        QVERIFY2(!statuses.filter(QRegularExpression('^' + QRegularExpression::escape(reason)))
                      .isEmpty(),
                 qPrintable(statuses.join('\n')));
    }
    QVERIFY(!QDir(repositoryDir(REPOSITORY) + "/small").exists());
    QCOMPARE(tracker->progress(REPOSITORY).active, 0);

    // A new attempt starts afresh.
    m_server->clearFaults();
    // Clearing the faults does not help here, since the server still serves the project without
    // its project file and a new attempt would fail again.
    if (!withProjectFile)
        return;
    m_service->save(REPOSITORY, {"small"});
    // Checked right after save(), before any event is processed: the call itself must leave the
    // failed state and drop the old reason.
    QCOMPARE(tracker->install(REPOSITORY, "small").state, ExampleInstall::Downloading);
    QVERIFY(tracker->install(REPOSITORY, "small").reason.isEmpty());
    QVERIFY(QTest::qWaitFor(
        [&] { return tracker->install(REPOSITORY, "small").state == ExampleInstall::Installed; },
        TIMEOUT));
    waitUntilIdle();
}

void tst_InstallProgress::listingFailureTellsTheCause_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<int>("searchStatus"); // 0: no fault
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("cause"); // of a network failure, without the request's address

    QTest::newRow("server down") << "/kiv/examples" << true << 0
                                 << int(Repository::ListingFailure::ConnectionRefused)
                                 << "Connection refused";
    QTest::newRow("search answers 503") << "/kiv/examples" << false << 503
                                        << int(Repository::ListingFailure::ServerBusy)
                                        << "503 Service Unavailable";
    QTest::newRow("search answers 500") << "/kiv/examples" << false << 500
                                        << int(Repository::ListingFailure::Unreachable)
                                        << "500 Internal Server Error";
    QTest::newRow("no such group") << "/kiv/nothing-here" << false << 0
                                   << int(Repository::ListingFailure::NoSuchGroup) << "";
    QTest::newRow("address without group") << "/" << false << 0
                                           << int(Repository::ListingFailure::InvalidAddress) << "";
}

void tst_InstallProgress::listingFailureTellsTheCause()
{
    QFETCH(QString, path);
    QFETCH(bool, serverDown);
    QFETCH(int, searchStatus);
    QFETCH(int, failure);
    QFETCH(QString, cause);

    startServer({project("small", SMALL)});
    const ClosedPort closedPort;
    QVERIFY(closedPort.isValid());
    QUrl url = serverDown ? closedPort.url(path) : m_server->groupUrl();
    // Each row brings its own path, so the group path of the server's address is replaced: "/"
    // names no group at all, and "/kiv/nothing-here" one that is not served.
    url.setPath(path);
    // Anchored at both ends, the pattern hits the group search alone and not requests below it,
    // such as those for a single group by its number.
    if (searchStatus)
        m_server->addFault({"^/api/v4/groups$", ExampleServer::Fault::Status, searchStatus});

    startService(url, false);
    // An invalid address is left out because it can be recognized without asking a server, so the
    // failure may be set already.
    if (failure != int(Repository::ListingFailure::InvalidAddress))
        QCOMPARE(m_service->listingFailure(REPOSITORY), Repository::ListingFailure::None); // still listing
    QVERIFY(QTest::qWaitFor(
        [&] { return m_service->listingFailure(REPOSITORY) != Repository::ListingFailure::None; },
        TIMEOUT));
    QCOMPARE(int(m_service->listingFailure(REPOSITORY)), failure);
    QVERIFY(m_service->examples(REPOSITORY).isEmpty());
    // Only a failed request has a network error to quote; for a missing group or an invalid
    // address the failure kind says it all and the cause stays empty.
    const bool network = failure != int(Repository::ListingFailure::NoSuchGroup)
                         && failure != int(Repository::ListingFailure::InvalidAddress);
    if (network)
        QVERIFY(m_service->listingFailureText(REPOSITORY).startsWith("Network error: "));
    QCOMPARE(m_service->listingFailureCause(REPOSITORY), cause);
    // A name that the service does not hold is answered as an invalid address without a cause, not
    // as "no failure".
    QCOMPARE(m_service->listingFailure("unknown"), Repository::ListingFailure::InvalidAddress);
    QCOMPARE(m_service->listingFailureCause("unknown"), QString());
}

void tst_InstallProgress::retryListsAtOnce()
{
    startServer({project("small", SMALL)});
    // Answers the first search with 500 and lets the next one through, so the listing can succeed
    // on the retry without touching the faults again.
    m_server->addFault({"^/api/v4/groups$", ExampleServer::Fault::Status, 500, 0, 1});
    startService(m_server->groupUrl(), false);
    QVERIFY(QTest::qWaitFor(
        [&] { return m_service->listingFailure(REPOSITORY) == Repository::ListingFailure::Unreachable; },
        TIMEOUT));

    // The restart interval is an hour: only the retry can bring the listing now.
    m_service->retry(REPOSITORY);
    // Read before events are processed: retry() must set the restart status itself, as the new
    // listing soon replaces it.
    QVERIFY(m_service->tracker()->status(REPOSITORY).startsWith("API client is not ready - restarting"));
    QVERIFY(QTest::qWaitFor([&] { return !m_service->examples(REPOSITORY).isEmpty(); }, TIMEOUT));
    QCOMPARE(m_service->listingFailure(REPOSITORY), Repository::ListingFailure::None);
    // One failed search and one after the retry; a third would mean that the client asked again by
    // itself.
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 2);

    m_service->retry("unknown"); // a name the service does not hold changes nothing
    QCOMPARE(m_service->examples(REPOSITORY).size(), 1);
}

void tst_InstallProgress::restartEndsTheDownloadsInFlight()
{
    startServer({project("small", SMALL)});
    m_server->addFault({"/repository/archive", ExampleServer::Fault::Hang});
    startService(m_server->groupUrl());
    const InstallTracker *tracker = m_service->tracker();
    m_service->save(REPOSITORY, {"small"});
    // Waits until the request has reached the server, so that the restart meets a download really
    // in flight and not one still queued.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestCount("/repository/archive") == 1, TIMEOUT);
    QCOMPARE(tracker->install(REPOSITORY, "small").state, ExampleInstall::Downloading);

    // The old client's download never ends: the row must not stay "installing" for good.
    m_service->retry(REPOSITORY);
    // No waiting in between: the hanging request never answers, so retry() itself has to end the
    // install and free its place in the sums.
    QCOMPARE(tracker->install(REPOSITORY, "small").state, ExampleInstall::Failed);
    QCOMPARE(tracker->install(REPOSITORY, "small").reason,
             QString("The download was stopped: the repository was restarted"));
    QCOMPARE(tracker->progress(REPOSITORY).active, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->examples(REPOSITORY).isEmpty(), TIMEOUT);
    m_server->stop(); // lets the hanging connection go
}

void tst_InstallProgress::repositoryStatusFollowsTheClient()
{
    startServer({project("small", SMALL)});
    m_server->addFault({"/repository/archive", ExampleServer::Fault::Status, 404});
    startService(m_server->groupUrl());

    QStringList statuses;
    // Connected before save(), so that a status set during that call is heard too.
    connect(m_service->tracker(), &InstallTracker::statusChanged, this,
            [&](const QString &repository) {
                statuses << m_service->tracker()->status(repository);
            });
    m_service->save(REPOSITORY, {"small"});
    QVERIFY(QTest::qWaitFor(
        [&] { return m_service->tracker()->install(REPOSITORY, "small").state == ExampleInstall::Failed; },
        TIMEOUT));
    waitUntilIdle();

    // Looked up anywhere in the list, because other statuses may surround it; the failure, in
    // contrast, must be the status that remains.
    QVERIFY2(statuses.contains("Downloading example: small"), qPrintable(statuses.join('\n')));
    QVERIFY(m_service->tracker()->status(REPOSITORY).startsWith("Network error: "));
    QVERIFY(m_service->tracker()->status("unknown").isEmpty());
}

// A status set again is an event again: its time moves and listeners hear of it.
void tst_InstallProgress::statusOfAnUnknownRepositoryIsKept()
{
    startServer({project("small", SMALL)});
    startService(m_server->groupUrl());
    QSignalSpy statuses(m_service->tracker(), &InstallTracker::statusChanged);
    m_service->save("later", {"small"});
    const QString skipped("Skip downloading examples - unable to find repository for name: later");
    QCOMPARE(m_service->tracker()->status("later"), skipped);
    const QDateTime first = m_service->tracker()->statusTime("later");
    // Lets the clock move past the first time; two calls within the same millisecond would
    // otherwise get equal times and fail the strict comparison below.
    QTRY_VERIFY(QDateTime::currentDateTime() > first);
    m_service->save("later", {"small"});
    // Both calls set the same text, so a count of two shows that an unchanged status is still
    // announced.
    QCOMPARE(statuses.count(), 2);
    QCOMPARE(statuses.at(1).at(0).toString(), QString("later"));
    QVERIFY(m_service->tracker()->statusTime("later") > first);
}

// An archive that waits for the server's retry is a download under way: removing its example
// ends it for good, and its retry fetches nothing.
void tst_InstallProgress::removingAWaitingDownloadEndsIt()
{
    startServer({project("small", SMALL)});
    startService(m_server->groupUrl());
    // A single 503 that asks for a retry after one second: the install has to wait for that time,
    // and a retry that did go out would get the real archive and install it.
    ExampleServer::Fault busy{"/repository/archive", ExampleServer::Fault::Status, 503, 0, 1};
    busy.retryAfter = "1";
    m_server->addFault(busy);
    const InstallTracker *tracker = m_service->tracker();
    m_service->save(REPOSITORY, {"small"});
    QTRY_COMPARE_WITH_TIMEOUT(tracker->install(REPOSITORY, "small").state, ExampleInstall::Waiting,
                              TIMEOUT);

    QVERIFY(m_service->remove(REPOSITORY, "small"));
    // remove() must settle the state before it returns, and the waiting download must leave the
    // active count with it.
    QCOMPARE(tracker->install(REPOSITORY, "small").state, ExampleInstall::Removed);
    QCOMPARE(tracker->progress(REPOSITORY).active, 0);
    // Past the time of the retry, which the server asked for in a second.
    QTest::qWait(1500);
    waitUntilIdle();
    // Still the one request that got the 503; a retry that survived the removal would make it two.
    // The checks after it show that nothing late overwrites the removed state or brings the folder
    // back.
    QCOMPARE(m_server->requestCount("/repository/archive"), 1);
    QCOMPARE(tracker->install(REPOSITORY, "small").state, ExampleInstall::Removed);
    QCOMPARE(tracker->progress(REPOSITORY).active, 0);
    QVERIFY(!QFileInfo::exists(repositoryDir(REPOSITORY) + "/small"));
}

QTEST_GUILESS_MAIN(tst_InstallProgress)

#include "tst_installprogress.moc"
