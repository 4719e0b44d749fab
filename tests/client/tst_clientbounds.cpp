#include "clientsuite.h"

#include <stallingbranches.h>

#include <archivefile.h>
#include <clientlimits.h>
#include <example.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <algorithm>

using namespace ClientTest;
using namespace Quorlet::Internal;

// Whatever a server answers, the API client reads a bounded amount, in bounded time, with a
// bounded number of requests in flight.
class tst_ClientBounds : public ClientSuite
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void hostileRepliesAreBounded_data();
    void hostileRepliesAreBounded();
    void requestsInFlightAreBounded_data();
    void requestsInFlightAreBounded();
    void stallingLookupsEndTheLookup_data();
    void stallingLookupsEndTheLookup();
};

void tst_ClientBounds::hostileRepliesAreBounded_data()
{
    QTest::addColumn<QString>("faultPath"); // BAD: the id of the project "bad"
    QTest::addColumn<QString>("faultQuery");
    QTest::addColumn<int>("kind"); // -1: no fault
    QTest::addColumn<bool>("largeAvatar"); // of 5 MiB, with its length in the header
    QTest::addColumn<int>("fillers"); // projects listed after the three, so that the listing is paged
    QTest::addColumn<QString>("cause"); // SERVER: the server's host:port
    QTest::addColumn<int>("failure");
    QTest::addColumn<QStringList>("delivered");
    QTest::addColumn<qint64>("maxBytes"); // what the client may receive in all
    QTest::addColumn<QStringList>("told"); // the examples whose commit the client learns

    // A reply is refused within a megabyte beyond its limit; the good ones are small. A body
    // without end also gets what the network library's thread takes in beyond the reply's read
    // buffer before the client's first look at it, which on a loaded machine with two cores was
    // 12 MB at loopback speed; read on, such a body would never let the client become idle.
    const qint64 mib = 1024 * 1024;
    const qint64 takenIn = 64 * mib;
    const int endless = int(ExampleServer::Fault::Endless);
    const int none = int(Repository::ListingFailure::None);
    const int tooLarge = int(Repository::ListingFailure::TooLarge);
    const QStringList all{"bad", "good1", "good2"};
    const QString avatarTooLarge = "The avatar of example bad is larger than 4 MiB";
    QTest::newRow("endless search")
        << "^/api/v4/groups$" << QString() << endless << false << 0
        << "The answer of SERVER to the group search is larger than 32 MiB" << tooLarge << QStringList()
        << 34 * mib + takenIn << QStringList();
    QTest::newRow("endless group listing")
        << "^/api/v4/groups/\\d+$" << QString() << endless << false << 0
        << "The answer of SERVER to the group listing is larger than 32 MiB" << tooLarge << QStringList()
        << 34 * mib + takenIn << QStringList();
    QTest::newRow("endless listing page")
        << QString(PAGES_PATTERN) << "(^|&)page=2(&|$)" << endless << false << 100
        << "The listing of group examples was cut after 1 pages: The answer of SERVER to the group listing "
           "is larger than 32 MiB"
        << none << all << 34 * mib + takenIn << all;
    QTest::newRow("endless avatar")
        << "^/uploads/.*/BAD/" << QString() << endless << false << 0 << avatarTooLarge << none << all << 6 * mib + takenIn << all;
    QTest::newRow("avatar above the limit") << QString() << QString() << -1 << true << 0 << avatarTooLarge
                                            << none << all << 1 * mib << all;
    // Zeros, read as the end of an empty tar archive: refused as it arrives, and delivered as far
    // as it came for the service to say why it is not unpacked.
    QTest::newRow("endless archive")
        << "^/api/v4/projects/BAD/repository/archive" << QString() << endless << false << 0
        << "The archive holds no folder." << none << all << 4 * mib + takenIn << all;
    // A byte every 100 ms never lets the transfer time-out fire: the reply's deadline does.
    const int trickle = int(ExampleServer::Fault::Trickle);
    QTest::newRow("trickling search")
        << "^/api/v4/groups$" << QString() << trickle << false << 0
        << "Network error: The answer of SERVER did not come whole within 1 s"
        << int(Repository::ListingFailure::TimedOut) << QStringList() << 1 * mib << QStringList();
    // The example does not wait for its avatar for ever: it comes without one.
    QTest::newRow("trickling avatar")
        << "^/uploads/.*/BAD/" << QString() << trickle << false << 0
        << "Unable to download image: " << none << all << 1 * mib << all;
    const QString branchFailed = "Branch request failed: \"bad\" \"The answer of SERVER ";
    const QStringList good{"good1", "good2"};
    QTest::newRow("endless branch")
        << "^/api/v4/projects/BAD/repository/branches/" << QString() << endless << false << 0
        << branchFailed + "to a branch request is larger than 1 MiB" << none << all << 3 * mib + takenIn << good;
    // The deadline, not the transfer time-out, ends it; the others are told all the same.
    QTest::newRow("trickling branch")
        << "^/api/v4/projects/BAD/repository/branches/" << QString() << trickle << false << 0
        << branchFailed + "did not come whole within 1 s" << none << all << 1 * mib << good;
    QTest::newRow("trickling archive")
        << "^/api/v4/projects/BAD/repository/archive" << QString() << int(ExampleServer::Fault::Trickle) << false
        << 0 << "The archive of example bad arrived at less than 4 KiB/s: its download is given up" << none
        << QStringList{"good1", "good2"} << 1 * mib << all;
}

// Whatever a reply does, the client reads a bounded amount of it, says why it stopped, and the
// rest of the group installs.
void tst_ClientBounds::hostileRepliesAreBounded()
{
    QFETCH(QString, faultPath);
    QFETCH(QString, faultQuery);
    QFETCH(int, kind);
    QFETCH(bool, largeAvatar);
    QFETCH(int, fillers);
    QFETCH(QString, cause);
    QFETCH(int, failure);
    QFETCH(QStringList, delivered);
    QFETCH(qint64, maxBytes);
    QFETCH(QStringList, told);

    ClientLimits::setForTesting(ClientLimits::ArchiveStallMs, 200);
    ClientLimits::setForTesting(ClientLimits::ArchiveRateWindowMs, 1000);
    for (const char *path : {"bad", "good1", "good2"})
        addProject(m_served->path(), path, {16, 16});
    if (largeAvatar)
        QVERIFY(writeFile(m_served->filePath("bad/avatar.png"), QByteArray(5 * 1024 * 1024, 'x')));
    for (int i = 0; i < fillers; ++i)
        addProject(m_served->path(), QString("zz%1").arg(i, 3, 10, QChar('0')));
    startServer();
    if (kind >= 0) {
        ExampleServer::Fault fault{faultPath.replace("BAD", QString::number(m_server->projectId("bad"))),
                                   ExampleServer::Fault::Kind(kind)};
        fault.queryPattern = faultQuery;
        if (fault.kind == ExampleServer::Fault::Trickle) {
            fault.chunkBytes = 1;
            fault.delayMs = 100;
            // Others arrive whole at once; an archive has no deadline.
            ClientLimits::setForTesting(ClientLimits::ReplyDeadlineMs, 1000);
        }
        m_server->addFault(fault);
    }
    ListedClient client(m_server->groupUrl());

    QVERIFY(QTest::qWaitFor(
        [&] {
            return !client.fetched.isEmpty()
                   || client->listingState().failure != Repository::ListingFailure::None;
        },
        TIMEOUT_MS));
    if (!client.fetched.isEmpty()) {
        Repository::Examples wanted;
        for (const Repository::ExamplePtr &example : client.examples()) {
            if (!example->name().startsWith("zz"))
                wanted << example;
        }
        QCOMPARE(namesOf(wanted), (QStringList{"bad", "good1", "good2"}));
        client->download(wanted);
        QVERIFY(waitForIdle(*client));
        QSignalSpy commits(&*client, &ApiClient::commitsFound);
        client->findCommits(wanted);
        QVERIFY(commits.wait(TIMEOUT_MS));
        QStringList names = commits.at(0).at(1).value<Commits>().keys();
        names.sort();
        QCOMPARE(names, told);
    }

    QCOMPARE(int(client->listingState().failure), failure);
    QStringList names = client.downloads.names();
    names.sort();
    QCOMPARE(names, delivered);
    // A failed commit lookup reports no status: an update downloads the archive instead.
    QStringList causes = client.status.statuses() + apiLog();
    for (const Repository::ExamplePtr &example : client.downloads.examples())
        if (const ArchiveCheck::Result check = client.downloads.archiveOf(example)->wait().check; !check)
            causes << check.error();
    cause.replace("SERVER", m_server->baseUrl().authority());
    QVERIFY2(std::any_of(causes.cbegin(), causes.cend(), [&](const QString &text) { return text.startsWith(cause); }),
             qPrintable(causes.join('\n')));
    if (failure != int(Repository::ListingFailure::None))
        QCOMPARE(client->listingState().failureText, cause);
    QVERIFY2(client->bytesReceived() <= maxBytes, qPrintable(QString::number(client->bytesReceived())));
    for (const Repository::ExamplePtr &example : client.downloads.examples()) {
        if (example->name().startsWith("good"))
            QCOMPARE(example->image().size(), QSize(128, 128));
    }
}

void tst_ClientBounds::requestsInFlightAreBounded_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("bound");
    QTest::addColumn<bool>("lookUp"); // commits, else archives and avatars

    // Below the six connections that the network library opens to one server.
    QTest::newRow("commit lookups") << "/repository/branches/" << 4 << true;
    QTest::newRow("avatars") << AVATAR_PATTERN << 2 << false;
}

// Slow answers overlap; the server never answers more of them at once than the client's bound.
void tst_ClientBounds::requestsInFlightAreBounded()
{
    QFETCH(QString, pattern);
    QFETCH(int, bound);
    QFETCH(bool, lookUp);

    for (int i = 0; i < 12; ++i)
        addProject(m_served->path(), QString("p%1").arg(i, 2, 10, QChar('0')), {16, 16});
    startServer();
    // Well within an avatar's stall time, after which its turn would pass to the next.
    ExampleServer::Fault slow{pattern, ExampleServer::Fault::Slow};
    slow.delayMs = 150;
    m_server->addFault(slow);
    ListedClient client(m_server->groupUrl());
    QVERIFY(client.waitForListing());
    const Repository::Examples examples = client.examples();
    QCOMPARE(examples.size(), 12);

    if (lookUp) {
        QSignalSpy commits(&*client, &ApiClient::commitsFound);
        client->findCommits(examples);
        QVERIFY(commits.wait(TIMEOUT_MS));
        QCOMPARE(commits.at(0).at(1).value<Commits>().size(), 12);
    } else {
        client->download(examples);
        QVERIFY(client.downloads.waitForCount(12));
        QVERIFY(waitForIdle(*client));
        for (const Repository::ExamplePtr &example : client.downloads.examples())
            QCOMPARE(example->image().size(), QSize(128, 128));
    }
    QCOMPARE(m_server->requestCount(pattern), 12);
    const int peak = m_server->peakInFlight(pattern);
    QVERIFY2(peak > 1 && peak <= bound, qPrintable(QString::number(peak)));
}

void tst_ClientBounds::stallingLookupsEndTheLookup_data()
{
    StallingBranches::addRows();
}

// Once a commit lookup stalls, the rest of the examples are not asked: the lookup ends after its
// first requests, however many examples it has.
void tst_ClientBounds::stallingLookupsEndTheLookup()
{
    QFETCH(int, kind);
    QFETCH(bool, stalled);

    const int examples = 16;
    addProjects(examples);
    startServer();
    StallingBranches::apply(*m_server, kind);
    ListedClient client(m_server->groupUrl());
    QVERIFY(client.waitForListing());
    const Repository::Examples listing = client.examples();
    QCOMPARE(listing.size(), examples);
    QSignalSpy found(&*client, &ApiClient::commitsFound);

    const int id = client->findCommits(listing);

    QVERIFY(found.wait(TIMEOUT_MS));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).at(0).toInt(), id);
    QCOMPARE(found.at(0).at(2).toBool(), stalled);
    const int requests = m_server->requestCount("/repository/branches/");
    const int told = int(found.at(0).at(1).value<Commits>().size());
    if (!stalled) {
        QCOMPARE(told, examples);
        QCOMPARE(requests, examples);
        return;
    }
    QCOMPARE(told, 0);
    // The first requests, sent together, each once; the others never.
    QVERIFY2(requests >= 1 && requests <= 4, qPrintable(QString::number(requests)));

    // Nor later: the next lookup's one request is sent at once, behind nothing of this one.
    client->findCommits({listing.first()});
    QVERIFY(found.wait(TIMEOUT_MS));
    QCOMPARE(m_server->requestCount("/repository/branches/"), requests + 1);
}

QTEST_GUILESS_MAIN(tst_ClientBounds)

#include "tst_clientbounds.moc"
