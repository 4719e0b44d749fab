#include "clientfixtures.h"
#include "logcapture.h"

#include <servedfolder.h>

#include <clientlimits.h>
#include <archivefile.h>
#include <example.h>
#include <repository.h>

#include <exampleserver/server.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace ClientTest;
using namespace Quorlet::Internal;

namespace {

const char API_CATEGORY[] = "kiv.quorlet.plugin.api";
// The pattern takes any project number and is open at its end, so requestCount() sums the archive
// requests of all projects, whatever the suffix.
const char ARCHIVE_PATTERN[] = "^/api/v4/projects/\\d+/repository/archive";

} // namespace

class tst_Repository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsOnConstruction();
    void downloadMatchesNamesExactly();
    void sameNameDownloadsFirstRecordOnly();
    void namesWithoutRecordsDownloadNothing_data();
    void namesWithoutRecordsDownloadNothing();
    void downloadBeforeListingDoesNothing();
    void resetKeepsListUntilGroupIsFound();
    void emptyListingReplacesList();
    void unusableAddressNeverBecomesReady();
    void sharedTypesAreKnownByName();
    void tellsItsServerAndGroup_data();
    void tellsItsServerAndGroup();
    void forwardsWaitsForRetries();

private:
    std::unique_ptr<ServedFolder> m_served;
    ExampleServer::Server *m_server = nullptr; // served by m_served
    std::unique_ptr<LogCapture> m_log;

    void startServer(const QStringList &projects);
};

void tst_Repository::init()
{
    // Recording starts before anything else is set up, so that a test can also check messages from
    // its own preparations.
    m_log = std::make_unique<LogCapture>();
    m_served = std::make_unique<ServedFolder>();
    QVERIFY(m_served->isValid());
}

void tst_Repository::cleanup()
{
    ClientLimits::setForTesting(ClientLimits::MaxRetryDelayMs, 0);
    QVERIFY(waitForIdlePool());
    m_server = nullptr;
    m_served.reset();
    m_log.reset();
}

void tst_Repository::startServer(const QStringList &projects)
{
    // The project folders are laid out before the server starts, so the first listing already
    // finds all of them.
    for (const QString &project : projects)
        addProject(m_served->path(), project, {64, 64});
    m_server = m_served->serve("examples");
    QVERIFY(m_server);
}

void tst_Repository::listsOnConstruction()
{
    // The names are given out of order, so the sorted list expected below cannot simply be the
    // order of creation.
    startServer({"gamma", "alpha", "beta"});
    Repository repository(m_server->groupUrl(), nullptr);
    QSignalSpy fetched(&repository, &Repository::fetched);

    QCOMPARE(repository.url(), m_server->groupUrl());
    // The event loop has not run since construction, so no reply can have arrived: the repository
    // is not ready and its list is empty.
    QVERIFY(!repository.isReady());
    QVERIFY(repository.examples().isEmpty());

    QVERIFY(fetched.wait(TIMEOUT_MS));
    QVERIFY(repository.isReady());
    QCOMPARE(namesOf(repository.examples()), (QStringList{"alpha", "beta", "gamma"}));
    QCOMPARE(repository.examples(), repository.examples()); // copies share the records
}

void tst_Repository::downloadMatchesNamesExactly()
{
    startServer({"alpha", "beta", "gamma"});
    Repository repository(m_server->groupUrl(), nullptr);
    QSignalSpy fetched(&repository, &Repository::fetched);
    DownloadRecorder downloads(&repository);
    QVERIFY(fetched.wait(TIMEOUT_MS));

    // Only "beta" names a project: "Gamma" differs in case, "alph" is just the beginning of a name
    // and "missing" has no counterpart.
    repository.download({"beta", "Gamma", "alph", "missing"});

    QVERIFY(downloads.waitForCount(1));
    // The first result alone would not rule out a second download still under way, so the test
    // waits until nothing is in flight before it compares.
    QVERIFY(waitForIdle(repository));
    // The list is alpha, beta, gamma, so index 1 is beta; the recorder must have received that
    // very record.
    QCOMPARE(downloads.examples(), Repository::Examples{repository.examples().at(1)});
    QVERIFY(!downloads.archiveBytes(downloads.examples().first()).isEmpty());
    QCOMPARE(downloads.examples().first()->image().size(), QSize(128, 128));
    // A single request shows that the other names were never asked for, rather than fetched and
    // dropped.
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 1);
}

void tst_Repository::sameNameDownloadsFirstRecordOnly()
{
    // Two projects with the same path are needed here, which folders on disk cannot provide, so
    // the replies are written out by hand.
    CannedServer server;
    const QString base = server.baseUrl().toString();
    server.setJson("/api/v4/groups", R"([{"id": 5}])");
    server.setJson("/api/v4/groups/5", R"({"projects": [
        {"id": 11, "name": "First", "path": "same", "web_url": "w"},
        {"id": 12, "name": "Second", "path": "same", "web_url": "w"},
        {"id": 13, "name": "Other", "path": "other", "web_url": "w"}]})");
    // Each archive's content carries its project number, so the bytes tell which one was fetched.
    // Projects 12 and 13 get working replies too, so that a wrong download would succeed and be
    // noticed.
    for (const char *id : {"11", "12", "13"})
        server.setReply(QString("/api/v4/projects/%1/repository/archive.tar.gz").arg(id),
                        {200, "application/octet-stream", QByteArray("archive ") + id});
    Repository repository(QUrl(base + "/examples"), nullptr);
    QSignalSpy fetched(&repository, &Repository::fetched);
    DownloadRecorder downloads(&repository);
    QVERIFY(fetched.wait(TIMEOUT_MS));
    // Both records named "same" stay in the list; only the download chooses between them.
    QCOMPARE(namesOf(repository.examples()), (QStringList{"same", "same", "other"}));

    repository.download({"same"});

    QVERIFY(downloads.waitForCount(1));
    QVERIFY(waitForIdle(repository));
    QCOMPARE(downloads.examples(), Repository::Examples{repository.examples().first()});
    QCOMPARE(downloads.archiveBytes(downloads.examples().first()), QByteArray("archive 11"));
    // Project 12 must not even be requested, so the complete list of archive requests is compared.
    QCOMPARE(server.targets().filter("/repository/archive"),
             QStringList{"/api/v4/projects/11/repository/archive.tar.gz"});
}

void tst_Repository::namesWithoutRecordsDownloadNothing_data()
{
    QTest::addColumn<QStringList>("names");

    QTest::newRow("empty set") << QStringList();
    QTest::newRow("no match") << QStringList{"missing", "ALPHA", ""};
}

void tst_Repository::namesWithoutRecordsDownloadNothing()
{
    QFETCH(QStringList, names);

    startServer({"alpha"});
    Repository repository(m_server->groupUrl(), nullptr);
    QSignalSpy fetched(&repository, &Repository::fetched);
    DownloadRecorder downloads(&repository);
    QVERIFY(fetched.wait(TIMEOUT_MS));
    // Messages of the listing are dropped, so that the check at the end sees only what download()
    // logs.
    m_log->clear();

    repository.download(QSet<QString>(names.cbegin(), names.cend()));

    QCOMPARE(repository.downloadsInFlight(), 0);
    // Gives queued signals a chance to arrive before the recorder is checked for being empty.
    QCoreApplication::processEvents();
    QCOMPARE(downloads.examples().size(), 0);
    QCOMPARE(m_log->texts(API_CATEGORY), QStringList());
}

void tst_Repository::downloadBeforeListingDoesNothing()
{
    startServer({"alpha"});
    Repository repository(m_server->groupUrl(), nullptr);
    QSignalSpy fetched(&repository, &Repository::fetched);
    DownloadRecorder downloads(&repository);

    // The list is still empty at this point, so the name matches no record.
    repository.download({"alpha"});

    QCOMPARE(repository.downloadsInFlight(), 0);
    // Once the listing has arrived, "alpha" exists, yet no archive may be requested: an early call
    // is not remembered for later.
    QVERIFY(fetched.wait(TIMEOUT_MS));
    QCOMPARE(downloads.examples().size(), 0);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 0);
}

void tst_Repository::resetKeepsListUntilGroupIsFound()
{
    startServer({"alpha", "beta"});
    Repository repository(m_server->groupUrl(), nullptr);
    QSignalSpy fetched(&repository, &Repository::fetched);
    QVERIFY(fetched.wait(TIMEOUT_MS));
    // This copy keeps the records of the first listing alive, so that they can be compared after
    // the list has been replaced.
    const Repository::Examples first = repository.examples();

    // A group search that never gets its answer holds the repository between reset() and the new
    // list, where the old one must still be visible.
    m_server->addFault({"^/api/v4/groups$", ExampleServer::Fault::Hang});
    repository.reset();
    QVERIFY(!repository.isReady());
    // The first request came from construction, the second from reset(); a count of 2 means that
    // the search has reached the server and hangs there.
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount("^/api/v4/groups$") == 2; }, TIMEOUT_MS));
    QVERIFY(!repository.isReady());
    QCOMPARE(repository.examples(), first);

    m_server->clearFaults();
    addProject(m_served->path(), "gamma");
    // This reset takes over from the search that still hangs, and its own request is answered
    // because the fault is gone.
    repository.reset();
    QVERIFY(!repository.isReady());
    QCOMPARE(repository.examples(), first);
    // The two signals are those of the first and the last listing; the search that hung adds none.
    QVERIFY(QTest::qWaitFor([&] { return fetched.count() == 2; }, TIMEOUT_MS));

    QVERIFY(repository.isReady());
    const Repository::Examples second = repository.examples();
    QCOMPARE(namesOf(second), (QStringList{"alpha", "beta", "gamma"}));
    // Both lists begin with alpha, but a new listing makes new records even for a project that did
    // not change.
    QVERIFY(second.first() != first.first());
}

void tst_Repository::emptyListingReplacesList()
{
    CannedServer server;
    // Here the group comes as a single object, not in an array as in
    // sameNameDownloadsFirstRecordOnly(); the repository copes with both.
    server.setJson("/api/v4/groups", R"({"id": 5})");
    server.setJson("/api/v4/groups/5", R"({"projects": [{"id": 11, "name": "A", "path": "a", "web_url": "w"}]})");
    Repository repository(QUrl(server.baseUrl().toString() + "/examples"), nullptr);
    QSignalSpy fetched(&repository, &Repository::fetched);
    QVERIFY(fetched.wait(TIMEOUT_MS));
    QCOMPARE(namesOf(repository.examples()), QStringList{"a"});

    // The group is still found and merely has no projects left. That is a valid result, so fetched
    // is emitted, the old list goes and the repository is ready.
    server.setJson("/api/v4/groups/5", R"({"projects": []})");
    repository.reset();

    QVERIFY(QTest::qWaitFor([&] { return fetched.count() == 2; }, TIMEOUT_MS));
    QVERIFY(repository.examples().isEmpty());
    QVERIFY(repository.isReady());
}

void tst_Repository::unusableAddressNeverBecomesReady()
{
    const QUrl address("file:///srv/examples");
    Repository repository(address, nullptr);
    QSignalSpy fetched(&repository, &Repository::fetched);
    // Construction and this call each try the address, which gives the two warnings counted below.
    repository.reset();
    // Runs what was posted up to now, so that a search started late would show in the checks.
    QCoreApplication::sendPostedEvents();

    QVERIFY(!repository.isReady());
    QCOMPARE(fetched.count(), 0);
    QCOMPARE(m_log->count("Provided repository url is not valid: \"file:///srv/examples\"", API_CATEGORY), 2);
}

void tst_Repository::sharedTypesAreKnownByName()
{
    // A lookup by name succeeds only for a type registered under exactly this spelling; otherwise
    // fromName() returns an invalid type and the comparison fails.
    QCOMPARE(QMetaType::fromName("Repository::ExamplePtr"), QMetaType::fromType<Repository::ExamplePtr>());
    QCOMPARE(QMetaType::fromName("Repository::Examples"), QMetaType::fromType<Repository::Examples>());
    QCOMPARE(QMetaType::fromName("std::shared_ptr<ArchiveFile>"),
             QMetaType::fromType<std::shared_ptr<ArchiveFile>>());
}

void tst_Repository::tellsItsServerAndGroup_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("group");

    QTest::newRow("port given") << "http://127.0.0.1:8080/kiv/examples" << "127.0.0.1:8080" << "kiv/examples";
    // An address without a port gets the default of its scheme: 80 for http and, in the next row,
    // 443 for https.
    QTest::newRow("http") << "http://127.0.0.1/kiv/examples" << "127.0.0.1:80" << "kiv/examples";
    // The group is the decoded path without its outer slashes: %20 becomes a space and the UTF-8
    // bytes %C3%A4 become the single character U+00E4.
    QTest::newRow("https, encoded, trailing slash")
        << "https://127.0.0.1/kiv/my%20examples%C3%A4/" << "127.0.0.1:443" << QString("kiv/my examples\u00e4");
    // The brackets stay around an IPv6 host, as its own colons could not be told from the one
    // before the port.
    QTest::newRow("IPv6") << "http://[::1]:81/kiv" << "[::1]:81" << "kiv";
}

// The search has not started yet: nothing is sent to these addresses.
void tst_Repository::tellsItsServerAndGroup()
{
    QFETCH(QString, address);
    QFETCH(QString, server);
    QFETCH(QString, group);

    const Repository repository(QUrl(address), nullptr);

    QCOMPARE(repository.listingState().server, server);
    QCOMPARE(repository.listingState().group, group);
}

void tst_Repository::forwardsWaitsForRetries()
{
    ClientLimits::setForTesting(ClientLimits::MaxRetryDelayMs, 50);
    addProject(m_served->path(), "alpha");
    m_server = m_served->serve("examples");
    QVERIFY(m_server);
    ExampleServer::Fault busy{"^/api/v4/groups$", ExampleServer::Fault::Status, 503};
    busy.times = 1;
    busy.retryAfter = "120";
    m_server->addFault(busy);
    ExampleServer::Fault limited{ARCHIVE_PATTERN, ExampleServer::Fault::Status, 429};
    limited.times = 1;
    limited.retryAfter = "120";
    m_server->addFault(limited);
    Repository repository(m_server->groupUrl(), nullptr);
    QSignalSpy listingWaiting(&repository, &Repository::listingWaiting);
    QSignalSpy downloadWaiting(&repository, &Repository::downloadWaiting);
    QSignalSpy fetched(&repository, &Repository::fetched);
    DownloadRecorder downloads(&repository);
    QVERIFY(fetched.wait(TIMEOUT_MS));

    repository.download({"alpha"});

    QVERIFY(downloads.waitForCount(1));
    QCOMPARE(listingWaiting.count(), 1);
    QCOMPARE(listingWaiting.at(0), (QList<QVariant>{503, qint64(50)}));
    QCOMPARE(downloadWaiting.count(), 1);
    QCOMPARE(downloadWaiting.at(0).at(0).value<Repository::ExamplePtr>(), repository.examples().first());
    QCOMPARE(downloadWaiting.at(0).at(1).toInt(), 429);
    QCOMPARE(downloadWaiting.at(0).at(2).toLongLong(), 50);
    QVERIFY(!downloads.archiveBytes(repository.examples().first()).isEmpty());
}

QTEST_GUILESS_MAIN(tst_Repository)

#include "tst_repository.moc"
