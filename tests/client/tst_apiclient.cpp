#include "clientfixtures.h"
#include "logcapture.h"

#include <closedport.h>

#include <servedfolder.h>
#include <stallingbranches.h>

#include <apiclient.h>
#include <archivefile.h>
#include <example.h>

#include <exampleserver/server.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTranslator>

#include <memory>
#include <optional>

using namespace ClientTest;
using namespace Quorlet::Internal;

namespace {

const char API_CATEGORY[] = "kiv.quorlet.plugin.api";
const char GROUP_ID_PATH[] = "/api/v4/groups/5";
const char SEARCH_API_PATH[] = "/api/v4/groups";
const char ARCHIVE_PATTERN[] = "^/api/v4/projects/\\d+/repository/archive";
const char AVATAR_PATTERN[] = "^/uploads/";
const char PAGES_PATTERN[] = "^/api/v4/groups/\\d+/projects$";

using Commits = QHash<QString, QString>; // by example name

QByteArray project(int id, const QString &path, const QString &webUrl = "http://h/examples/p")
{
    QJsonObject object{{"id", id}, {"name", path.toUpper()}, {"path", path}};
    if (!webUrl.isEmpty())
        object.insert("web_url", webUrl);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray listing(const QList<QByteArray> &projects)
{
    return R"({"id": 5, "projects": [)" + projects.toList().join(',') + "]}";
}

// Projects p<first> to p<last> as a JSON array, or as the projects of a group listing.
QList<QByteArray> projectRange(int first, int last)
{
    QList<QByteArray> projects;
    for (int id = first; id <= last; ++id)
        projects << project(id, QString("p%1").arg(id));
    return projects;
}

QStringList rangeNames(int first, int last)
{
    QStringList names;
    for (int id = first; id <= last; ++id)
        names << QString("p%1").arg(id);
    return names;
}

QByteArray page(const QList<QByteArray> &projects)
{
    return "[" + projects.toList().join(',') + "]";
}

const QString PAGE_PATH = "/api/v4/groups/5/projects?per_page=100&page=";

// Group 5, found by its search, whose listing pages 1 to pages each hold what body gives for
// their number and name the following page as the next.
void serveChainedPages(CannedServer &server, int pages, const std::function<QByteArray(int)> &body)
{
    server.setJson(SEARCH_API_PATH, R"([{"id": 5}])");
    server.setJson(GROUP_ID_PATH, listing(projectRange(1, 100)));
    for (int number = 1; number <= pages; ++number) {
        server.setReply(PAGE_PATH + QString::number(number),
                        {200, "application/json", body(number),
                         "x-next-page: " + QByteArray::number(number + 1) + "\r\n"});
    }
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// A record of one project on the example server, as a listing would have delivered it.
Repository::ExamplePtr record(const ExampleServer::Server &server, const QString &path,
                              const QJsonValue &avatar)
{
    return Repository::ExamplePtr::create(QJsonObject{
        {"id", double(server.projectId(path))},
        {"name", path.toUpper()},
        {"path", path},
        {"web_url", server.groupUrl().toString() + '/' + path},
        {"avatar_url", avatar},
    });
}

QStringList tarListing(const QByteArray &archive)
{
    QProcess tar;
    tar.start("tar", {"-tzf", "-"});
    if (!tar.waitForStarted(TIMEOUT_MS))
        return {};
    tar.write(archive);
    tar.closeWriteChannel();
    if (!tar.waitForFinished(TIMEOUT_MS) || tar.exitCode() != 0)
        return {};
    return QString::fromUtf8(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

class ContextTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QString::fromUtf8(context) + '|' + QString::fromUtf8(sourceText);
    }
};

} // namespace

class tst_ApiClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstRequestSearchesTheGroup_data();
    void firstRequestSearchesTheGroup();
    void unusableAddressGivesIdleClient_data();
    void unusableAddressGivesIdleClient();
    void searchReply_data();
    void searchReply();
    void searchFailureStatus_data();
    void searchFailureStatus();
    void listsTheExampleServerGroup();
    void listingReply_data();
    void listingReply();
    void listsEveryProjectOfALargeGroup_data();
    void listsEveryProjectOfALargeGroup();
    void failingPageListsNothing_data();
    void failingPageListsNothing();
    void shiftedOrRepeatedPages_data();
    void shiftedOrRepeatedPages();
    void pagesAreBoundedInAll();
    void fetchBeforeGroupIsKnown();
    void fetchCanBeRepeated();
    void downloadsArchiveAndImage();
    void archiveFailureEmitsNothing();
    void cancelledWhileItsAvatarArrivesIsNotDelivered();
    void archiveTravelsWithTheSignal();
    void archiveGoesWithItsLastHolder();
    void archiveFileGoesOnEveryPath_data();
    void archiveFileGoesOnEveryPath();
    void imageFailureStillDelivers();
    void avatarOtherThanWebAddressIsNotRequested_data();
    void avatarOtherThanWebAddressIsNotRequested();
    void parallelDownloadsArriveOnceEach();
    void emptyDownloadListDoesNothing();
    void hangingDownloadsDoNotHoldOthersBack();
    void hangingArchivesGiveTheirPlaceAway_data();
    void hangingArchivesGiveTheirPlaceAway();
    void archivesBelowTheRateFloorAreRetriedThenGivenUp();
    void hostileRepliesAreBounded_data();
    void hostileRepliesAreBounded();
    void avatarsAreDecodedForTheirUse_data();
    void avatarsAreDecodedForTheirUse();
    void requestsInFlightAreBounded_data();
    void requestsInFlightAreBounded();
    void stallingLookupsEndTheLookup_data();
    void stallingLookupsEndTheLookup();
    void failureKinds_data();
    void failureKinds();
    void longProjectPathDownloads_data();
    void longProjectPathDownloads();
    void pagesWithoutEndAreCut();
    void listDownloadReceivesABoundedNumberOfArchivesAtOnce();
    void deletingClientEndsDownloadsQuietly();
    void shutdownAbortsEverything();
    void transferTimeout_data();
    void transferTimeout();
    void retries_data();
    void retries();
    void retryWaitsForRetryAfter();
    void retryWaitsNoLongerThanTheCap_data();
    void retryWaitsNoLongerThanTheCap();
    void retriedSearchBecomesReady();
    void statusContexts();

private:
    std::unique_ptr<ServedFolder> m_served;
    ExampleServer::Server *m_server = nullptr; // served by m_served
    std::unique_ptr<LogCapture> m_log;
    const int m_imageAllocationLimit = QImageReader::allocationLimit();

    void startServer(const QString &group = "examples");
    // Serves the one project "hello", with the fault when one is given, and makes a client of
    // the group; nullptr when the client did not become ready.
    std::unique_ptr<ApiClient> readyClientOfHello(const std::optional<ExampleServer::Fault> &fault = {});
    QStringList addProjects(int count);
    Repository::Examples hangingExamples(int count);
    // The examples of the client's group once it has listed them; empty when it did not.
    static Repository::Examples listed(ApiClient &client);
    // A fault for the archive of the project: for Trickle, chunkBytes every delayMs.
    ExampleServer::Fault trickle(const QString &path, ExampleServer::Fault::Kind kind, int chunkBytes,
                                 int delayMs) const;
    QStringList apiLog() const { return m_log->texts(API_CATEGORY); }
};

void tst_ApiClient::init()
{
    m_log = std::make_unique<LogCapture>();
    m_served = std::make_unique<ServedFolder>();
    QVERIFY(m_served->isValid());
}

void tst_ApiClient::cleanup()
{
    ApiClient::setTransferTimeoutForTesting(0);
    ApiClient::setReplyDeadlineForTesting(0);
    ApiClient::setRetryDelayForTesting(0);
    ApiClient::setStallTimeForTesting(0);
    ApiClient::setRateWindowForTesting(0);
    ApiClient::setMaxRetryDelayForTesting(0);
    QImageReader::setAllocationLimit(m_imageAllocationLimit);
    QVERIFY(waitForIdlePool());
    m_server = nullptr;
    m_served.reset();
    m_log.reset();
}

void tst_ApiClient::startServer(const QString &group)
{
    m_server = m_served->serve(group);
    QVERIFY(m_server);
}

std::unique_ptr<ApiClient> tst_ApiClient::readyClientOfHello(const std::optional<ExampleServer::Fault> &fault)
{
    addProject(m_served->path(), "hello");
    startServer();
    if (!m_server)
        return {};
    if (fault)
        m_server->addFault(*fault);
    auto client = std::make_unique<ApiClient>(m_server->groupUrl(), nullptr);
    QSignalSpy ready(client.get(), &ApiClient::ready);
    return ready.wait(TIMEOUT_MS) ? std::move(client) : nullptr;
}

QStringList tst_ApiClient::addProjects(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << QString("project%1").arg(i, 3, 10, QChar('0'));
        addProject(m_served->path(), names.constLast());
    }
    return names;
}

void tst_ApiClient::firstRequestSearchesTheGroup_data()
{
    QTest::addColumn<QString>("serverGroup");
    QTest::addColumn<QString>("addressPath");
    QTest::addColumn<QString>("target");

    QTest::newRow("group") << "examples" << "/examples" << "/api/v4/groups?search=%22examples%22";
    QTest::newRow("trailing slash") << "examples" << "/examples/" << "/api/v4/groups?search=%22examples%22";
    QTest::newRow("subgroup") << "examples/demo" << "/examples/demo/"
                              << "/api/v4/groups?search=%22examples/demo%22";
}

void tst_ApiClient::firstRequestSearchesTheGroup()
{
    QFETCH(QString, serverGroup);
    QFETCH(QString, addressPath);
    QFETCH(QString, target);

    startServer(serverGroup);
    const QUrl address(m_server->baseUrl().toString() + addressPath);
    ApiClient client(address, nullptr);
    StatusRecorder status(&client);
    QSignalSpy ready(&client, &ApiClient::ready);

    QVERIFY(ready.wait(TIMEOUT_MS));
    QCOMPARE(client.groupId(), m_server->groupId());
    QCOMPARE(m_server->lastRequestTarget("^/api/v4/groups$"), target);
    QCOMPARE(m_server->requestCount(".*"), 1);
    QCOMPARE(status.statuses(), (QStringList{"Searching examples", "", "API client is ready"}));

    const QString search = m_server->baseUrl().toString() + target;
    QVERIFY2(apiLog().contains("Requesting: \"" + search + '"'), qPrintable(apiLog().join('\n')));
    QVERIFY(apiLog().contains("Status: \"Searching examples\""));
    QVERIFY(apiLog().contains("Status: \"API client is ready\""));
}

void tst_ApiClient::unusableAddressGivesIdleClient_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");

    const QString invalid = "Provided repository url is not valid:";
    const QString noGroup = "Provided repository url has no group:";
    QTest::newRow("no path") << "http://127.0.0.1:1" << noGroup;
    QTest::newRow("root path") << "http://127.0.0.1:1/" << noGroup;
    QTest::newRow("only slashes") << "https://127.0.0.1:1//" << noGroup;
    QTest::newRow("no scheme") << "gitlab.example.com/examples" << invalid;
    QTest::newRow("local file") << "file:///srv/gitlab/examples" << invalid;
    QTest::newRow("empty") << "" << invalid;
}

void tst_ApiClient::unusableAddressGivesIdleClient()
{
    QFETCH(QString, address);
    QFETCH(QString, message);

    const QUrl url(address);
    ApiClient client(url, nullptr);
    StatusRecorder status(&client);
    QSignalSpy ready(&client, &ApiClient::ready);
    QCoreApplication::sendPostedEvents(); // a usable address would have started its search now

    QCOMPARE(apiLog(), QStringList{message + " \"" + url.toString() + '"'});
    QCOMPARE(status.statuses(), QStringList());
    QCOMPARE(client.groupId(), 0);
    QCOMPARE(ready.count(), 0);
}

void tst_ApiClient::searchReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<qint64>("groupId");
    QTest::addColumn<QString>("debug");

    const QString searching = "Searching examples";
    const QString ready = "API client is ready";
    const QString noId = "Search error: request return wrong data - no id field";
    QTest::newRow("object") << QByteArray(R"({"id": 5})") << QStringList{searching, "", ready} << qint64(5) << QString();
    QTest::newRow("whole number as double") << QByteArray(R"([{"id": 5.0}])") << QStringList{searching, "", ready}
                                            << qint64(5) << QString();
    QTest::newRow("two groups, first used") << QByteArray(R"([{"id": 7}, {"id": 9}])")
                                            << QStringList{searching, "", ready} << qint64(7)
                                            << "Search request return more than 1 object - taking first";
    // The address's group is "examples": where the groups' full paths are told, its own is taken.
    QTest::newRow("two groups, the one of the path used")
        << QByteArray(R"([{"id": 7, "full_path": "kiv/examples"}, {"id": 9, "full_path": "Examples"}])")
        << QStringList{searching, "", ready} << qint64(9) << QString();
    QTest::newRow("no group of the path")
        << QByteArray(R"([{"id": 7, "full_path": "kiv/examples"}])")
        << QStringList{searching, "", "Search error: no group found has the path examples"}
        << qint64(0) << QString();
    QTest::newRow("empty array") << QByteArray("[]") << QStringList{searching, "", noId} << qint64(0) << QString();
    QTest::newRow("object without id") << QByteArray(R"({"name": "examples"})") << QStringList{searching, "", noId}
                                       << qint64(0) << QString();
    QTest::newRow("id 0") << QByteArray(R"({"id": 0})") << QStringList{searching, ""} << qint64(0) << QString();
    QTest::newRow("id as text") << QByteArray(R"({"id": "5"})") << QStringList{searching, ""} << qint64(0) << QString();
    QTest::newRow("fractional id") << QByteArray(R"({"id": 12.5})") << QStringList{searching, ""} << qint64(0)
                                   << QString();
    QTest::newRow("id beyond 32 bits") << QByteArray(R"({"id": 2147483648})") << QStringList{searching, ""}
                                       << qint64(0) << QString();
    QTest::newRow("not JSON") << QByteArray("<html>")
                              << QStringList{searching, "", "Search error: request return null object"}
                              << qint64(0) << "Json response: \"<html>\" Json parse error:  \"illegal value\"";
}

void tst_ApiClient::searchReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, statuses);
    QFETCH(qint64, groupId);
    QFETCH(QString, debug);

    CannedServer server;
    server.setJson(SEARCH_API_PATH, reply);
    ApiClient client(QUrl(server.baseUrl().toString() + "/examples"), nullptr);
    StatusRecorder status(&client);
    QSignalSpy ready(&client, &ApiClient::ready);

    QVERIFY(status.waitFor(""));
    QCOMPARE(status.statuses(), statuses);
    QCOMPARE(client.groupId(), groupId);
    QCOMPARE(ready.count(), groupId != 0 ? 1 : 0);
    if (!debug.isEmpty())
        QVERIFY2(apiLog().contains(debug), qPrintable(apiLog().join('\n')));
    QCOMPARE(server.targets(), QStringList{"/api/v4/groups?search=%22examples%22"});
}

void tst_ApiClient::searchFailureStatus_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("404") << 404 << "Error transferring %1 - server replied: Not Found";
    QTest::newRow("500") << 500 << "Error transferring %1 - server replied: Internal Server Error";
    QTest::newRow("304 without error") << 304 << "Unknown error";
}

void tst_ApiClient::searchFailureStatus()
{
    QFETCH(int, httpStatus);
    QFETCH(QString, errorText);

    startServer();
    m_server->addFault({"^/api/v4/groups$", ExampleServer::Fault::Status, httpStatus});
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);

    QVERIFY(status.waitForPrefix("Network error: "));
    const QString search = m_server->baseUrl().toString() + "/api/v4/groups?search=%22examples%22";
    QCOMPARE(status.statuses(), (QStringList{"Searching examples", "Network error: " + errorText.arg(search)}));
    QCOMPARE(client.groupId(), 0);
}

void tst_ApiClient::listsTheExampleServerGroup()
{
    addProject(m_served->path(), "gamma", {}, {{"name", "Gamma Example"}, {"description", "third"}});
    addProject(m_served->path(), "alpha", {32, 32}, {{"tags", QJsonArray{"qml", "demo"}}});
    addProject(m_served->path(), "beta");
    startServer();

    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);

    QVERIFY(fetched.wait(TIMEOUT_MS));
    const auto examples = fetched.at(0).at(0).value<Repository::Examples>();
    QStringList names;
    for (const Repository::ExamplePtr &example : examples)
        names << example->name();
    QCOMPARE(names, (QStringList{"alpha", "beta", "gamma"}));
    QCOMPARE(examples.at(2)->displayName(), QString("Gamma Example"));
    QCOMPARE(examples.at(0)->tags(), (QStringList{"demo", "qml"}));
    QCOMPARE(examples.at(1)->tags(), (QStringList{"Qt", "example"}));
    QVERIFY(examples.at(0)->lastActivity().isValid());
    QCOMPARE(m_server->lastRequestTarget("^/api/v4/groups/"), "/api/v4/groups/" + QString::number(m_server->groupId()));
    QCOMPARE(status.statuses(), (QStringList{"Searching examples", "", "API client is ready", "Fetch examples", ""}));
}

void tst_ApiClient::listingReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("debug");

    QTest::newRow("invalid dropped, server order")
        << listing({project(3, "zeta"), project(1, "nourl", ""), project(0, "noid"), project(2, "alpha")})
        << true << QStringList{"zeta", "alpha"} << QString() << QString();
    QTest::newRow("empty projects") << QByteArray(R"({"id": 5, "projects": []})") << true << QStringList()
                                    << QString() << QString();
    QTest::newRow("projects not an array") << QByteArray(R"({"id": 5, "projects": {"a": 1}})") << true
                                           << QStringList() << QString() << QString();
    QTest::newRow("array, first used")
        << "[" + listing({project(1, "first")}) + "," + listing({project(2, "second")}) + "]" << true
        << QStringList{"first"} << QString() << "Fetch request return more than 1 object - taking first";
    QTest::newRow("no projects field") << QByteArray(R"({"id": 5})") << false << QStringList()
                                       << "Fetch error: request return wrong data - no projects field" << QString();
    QTest::newRow("empty array") << QByteArray("[]") << false << QStringList()
                                 << "Fetch error: request return wrong data - no projects field" << QString();
    QTest::newRow("not JSON") << QByteArray("{\"projects\": [") << false << QStringList()
                              << "Fetch error: request return null object" << "Json response: \"{\\\"projects\\\": [\" "
                                                                              "Json parse error:  \"unterminated array\"";
}

void tst_ApiClient::listingReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, emitted);
    QFETCH(QStringList, names);
    QFETCH(QString, error);
    QFETCH(QString, debug);

    CannedServer server;
    server.setJson(SEARCH_API_PATH, R"([{"id": 5}])");
    server.setJson(GROUP_ID_PATH, reply);
    ApiClient client(QUrl(server.baseUrl().toString() + "/examples"), nullptr);
    StatusRecorder status(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);

    QVERIFY(QTest::qWaitFor([&] { return status.statuses().size() >= 5; }, TIMEOUT_MS));
    QStringList expected{"Searching examples", "", "API client is ready", "Fetch examples", ""};
    if (!error.isEmpty())
        expected << error;
    QCOMPARE(status.statuses(), expected);
    QCOMPARE(fetched.count(), emitted ? 1 : 0);
    if (emitted) {
        QStringList actual;
        for (const Repository::ExamplePtr &example : fetched.at(0).at(0).value<Repository::Examples>())
            actual << example->name();
        QCOMPARE(actual, names);
    }
    if (!debug.isEmpty())
        QVERIFY2(apiLog().contains(debug), qPrintable(apiLog().join('\n')));
    QCOMPARE(server.targets().last(), QString(GROUP_ID_PATH));
}

void tst_ApiClient::listsEveryProjectOfALargeGroup_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("countLimit");
    QTest::addColumn<QStringList>("pages"); // the page numbers requested, in order

    QTest::newRow("99: the group listing holds all") << 99 << 10000 << QStringList();
    QTest::newRow("100: a full listing is paged") << 100 << 10000 << QStringList{"1"};
    QTest::newRow("101") << 101 << 10000 << QStringList{"1", "2"};
    QTest::newRow("250") << 250 << 10000 << QStringList{"1", "2", "3"};
    QTest::newRow("250 without x-total") << 250 << 10 << QStringList{"1", "2", "3"};
}

void tst_ApiClient::listsEveryProjectOfALargeGroup()
{
    QFETCH(int, count);
    QFETCH(int, countLimit);
    QFETCH(QStringList, pages);

    const QStringList names = addProjects(count);
    startServer();
    m_server->setCountLimit(countLimit);
    ApiClient client(m_server->groupUrl(), nullptr);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);

    QVERIFY(fetched.wait(TIMEOUT_MS));
    QCOMPARE(namesOf(fetched.at(0).at(0).value<Repository::Examples>()), names);
    QCOMPARE(m_server->requestCount("^/api/v4/groups/\\d+$"), 1);
    QCOMPARE(m_server->requestCount(PAGES_PATTERN), pages.size());
    if (!pages.isEmpty()) {
        const QString expected = QString("/api/v4/groups/%1/projects?per_page=100&page=%2")
                                     .arg(m_server->groupId())
                                     .arg(pages.constLast());
        QCOMPARE(m_server->lastRequestTarget(PAGES_PATTERN), expected);
    }
    QTest::qWait(50); // no further page, no second listing
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(m_server->requestCount(PAGES_PATTERN), pages.size());
}

void tst_ApiClient::failingPageListsNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("networkError");

    QTest::newRow("500") << int(ExampleServer::Fault::Status)
                         << "Network error: Error transferring %1 - server replied: Internal Server Error";
    QTest::newRow("not JSON") << int(ExampleServer::Fault::NotJson) << QString();
    QTest::newRow("empty body") << int(ExampleServer::Fault::EmptyBody) << QString();
}

void tst_ApiClient::failingPageListsNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, networkError);

    addProjects(250);
    startServer();
    ExampleServer::Fault fault{PAGES_PATTERN, ExampleServer::Fault::Kind(kind)};
    fault.queryPattern = "(^|&)page=2(&|$)";
    m_server->addFault(fault);
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);

    const QString failed = "Fetch error: page 2 of the group's projects not received";
    QVERIFY(status.waitFor(failed));
    const QString target = m_server->baseUrl().toString()
                           + QString("/api/v4/groups/%1/projects?per_page=100&page=2").arg(m_server->groupId());
    QStringList expected{"Searching examples", "", "API client is ready", "Fetch examples", ""};
    if (!networkError.isEmpty())
        expected << networkError.arg(target);
    expected << failed;
    QCOMPARE(status.statuses(), expected);
    QCOMPARE(m_server->requestCount(PAGES_PATTERN), 2);
    QTest::qWait(50);
    QCOMPARE(fetched.count(), 0);
}

void tst_ApiClient::shiftedOrRepeatedPages_data()
{
    QTest::addColumn<QByteArray>("page1");
    QTest::addColumn<QByteArray>("next1");
    QTest::addColumn<QByteArray>("page2");
    QTest::addColumn<QByteArray>("next2");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QString>("cut"); // why the listing was cut; empty: whole

    const QString pagePath = "/api/v4/groups/5/projects?per_page=100&page=";
    const QStringList twoPages{pagePath + "1", pagePath + "2"};
    const QString cutAfter = "The listing of group examples was cut after %1 pages: ";
    QTest::newRow("shifted: a project comes twice, kept once in server order")
        << page(projectRange(1, 100)) << QByteArray("2") << page(projectRange(100, 102)) << QByteArray()
        << rangeNames(1, 102) << twoPages << QString();
    QTest::newRow("a page without new projects ends the listing")
        << page(projectRange(1, 100)) << QByteArray("2") << page(projectRange(1, 100)) << QByteArray("3")
        << rangeNames(1, 100) << twoPages
        << cutAfter.arg(2) + "page 2 holds no project that was not listed before";
    QTest::newRow("a next page that repeats this one ends the listing")
        << page(projectRange(1, 100)) << QByteArray("2") << page(projectRange(101, 102)) << QByteArray("2")
        << rangeNames(1, 102) << twoPages
        << cutAfter.arg(2) + "page 2 names page 2 as the next page, which is not after it";
    // The first page names a next page that cannot be read.
    const QList<std::pair<QByteArray, QString>> badNextPages{
        {"1", "page 1 names page 1 as the next page, which is not after it"},
        {"0", "page 1 names \"0\" as the next page, which is not a page number"},
        {"two", "page 1 names \"two\" as the next page, which is not a page number"},
        {"101", "a group is listed with at most 100 pages"},
    };
    for (const auto &[next, reason] : badNextPages) {
        QTest::addRow("next page %s", next.constData())
            << page(projectRange(1, 100)) << next << page({}) << QByteArray() << rangeNames(1, 100)
            << QStringList{pagePath + "1"} << cutAfter.arg(1) + reason;
    }
    // A page may hold more projects than asked for: the listing keeps as many as 100 pages hold.
    const QString fullCut = cutAfter.arg(1) + "a group is listed with at most "
                            + QLocale().toString(10000) + " projects";
    QTest::newRow("a page of more projects than a listing holds")
        << page(projectRange(1, 10001)) << QByteArray() << page({}) << QByteArray()
        << rangeNames(1, 10000) << QStringList{pagePath + "1"} << fullCut;
    QTest::newRow("a full listing with a next page")
        << page(projectRange(1, 10000)) << QByteArray("2") << page(projectRange(10001, 10002))
        << QByteArray() << rangeNames(1, 10000) << QStringList{pagePath + "1"} << fullCut;
    QTest::newRow("invalid projects dropped, the rest kept")
        << page({project(1, "a"), project(0, "noid"), project(2, "nourl", "")}) << QByteArray("2")
        << page({project(3, "b")}) << QByteArray() << QStringList{"a", "b"} << twoPages << QString();
}

void tst_ApiClient::shiftedOrRepeatedPages()
{
    QFETCH(QByteArray, page1);
    QFETCH(QByteArray, next1);
    QFETCH(QByteArray, page2);
    QFETCH(QByteArray, next2);
    QFETCH(QStringList, names);
    QFETCH(QStringList, targets);
    QFETCH(QString, cut);

    CannedServer server;
    server.setJson(SEARCH_API_PATH, R"([{"id": 5}])");
    server.setJson(GROUP_ID_PATH, listing(projectRange(1, 100)));
    const QString pagePath = "/api/v4/groups/5/projects?per_page=100&page=";
    server.setReply(pagePath + "1", {200, "application/json", page1, "x-next-page: " + next1 + "\r\n"});
    server.setReply(pagePath + "2", {200, "application/json", page2, "x-next-page: " + next2 + "\r\n"});
    ApiClient client(QUrl(server.baseUrl().toString() + "/examples"), nullptr);
    StatusRecorder status(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);

    QVERIFY(fetched.wait(TIMEOUT_MS));
    QCOMPARE(namesOf(fetched.at(0).at(0).value<Repository::Examples>()), names);
    QCOMPARE(server.targets().mid(2), targets);
    QCOMPARE(client.listingCut(), cut);
    QCOMPARE(status.statuses().last(), cut);
    QCOMPARE(client.failure(), Repository::Failure::None);
    QVERIFY(client.hasListed());
}

// Pages each within their limit may still be large: what a listing reads is bounded in all, and
// what it listed before the limit is kept.
void tst_ApiClient::pagesAreBoundedInAll()
{
    const QByteArray padding(25 << 20, 'd');
    const auto largeProject = [&padding](int id) {
        QJsonObject object{{"id", id}, {"name", QString("P%1").arg(id)}, {"path", QString("p%1").arg(id)},
                           {"web_url", "http://h/examples/p"}, {"description", QString::fromLatin1(padding)}};
        return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
    };
    CannedServer server;
    serveChainedPages(server, 3, largeProject);
    ApiClient client(QUrl(server.baseUrl().toString() + "/examples"), nullptr);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);

    QVERIFY(fetched.wait(TIMEOUT_MS));
    QCOMPARE(namesOf(fetched.at(0).at(0).value<Repository::Examples>()), (QStringList{"p1", "p2"}));
    QCOMPARE(client.listingCut(),
             "The listing of group examples was cut after 2 pages: the pages of a group may take "
             "at most " + QLocale().formattedDataSize(qint64(64) << 20, 1, QLocale::DataSizeTraditionalFormat)
                 + " in all");
    QCOMPARE(server.targets().mid(2), (QStringList{PAGE_PATH + "1", PAGE_PATH + "2", PAGE_PATH + "3"}));
    QCOMPARE(client.failure(), Repository::Failure::None);
}

void tst_ApiClient::fetchBeforeGroupIsKnown()
{
    ApiClient client(QUrl("file:///examples"), nullptr);
    StatusRecorder status(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);

    client.fetch();

    QCOMPARE(status.statuses(), QStringList{"Repository error: group id not found - unable to fetch examples"});
    QVERIFY(apiLog().contains("Status: \"Repository error: group id not found - unable to fetch examples\""));
    QCOMPARE(fetched.count(), 0);
}

void tst_ApiClient::fetchCanBeRepeated()
{
    addProject(m_served->path(), "alpha");
    startServer();
    ApiClient client(m_server->groupUrl(), nullptr);
    QSignalSpy ready(&client, &ApiClient::ready);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    QVERIFY(ready.wait(TIMEOUT_MS));

    client.fetch();
    QVERIFY(fetched.wait(TIMEOUT_MS));
    addProject(m_served->path(), "beta");
    client.fetch();
    QVERIFY(QTest::qWaitFor([&] { return fetched.count() == 2; }, TIMEOUT_MS));

    QCOMPARE(fetched.at(0).at(0).value<Repository::Examples>().size(), 1);
    QCOMPARE(fetched.at(1).at(0).value<Repository::Examples>().size(), 2);
    QCOMPARE(m_server->requestCount("^/api/v4/groups/\\d+$"), 2);
}

void tst_ApiClient::downloadsArchiveAndImage()
{
    addProject(m_served->path(), "hello", {64, 64});
    startServer();
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);
    DownloadRecorder downloads(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);
    QVERIFY(fetched.wait(TIMEOUT_MS));
    const auto examples = fetched.at(0).at(0).value<Repository::Examples>();
    QCOMPARE(examples.size(), 1);

    client.download(examples);

    QVERIFY(downloads.waitForCount(1));
    QVERIFY(waitForIdle(client));
    QCOMPARE(downloads.examples(), examples);
    const Repository::ExamplePtr example = examples.first();
    const QString top = m_server->archiveTopFolder("hello");
    QCOMPARE(tarListing(downloads.archiveBytes(example)),
             (QStringList{top + '/', top + "/avatar.png", top + "/main.cpp"}));
    QCOMPARE(example->image().size(), QSize(128, 128));
    QCOMPARE(m_server->lastRequestTarget(ARCHIVE_PATTERN),
             "/api/v4/projects/" + QString::number(m_server->projectId("hello")) + "/repository/archive.tar.gz");
    QCOMPARE(status.statuses(), (QStringList{"Searching examples", "", "API client is ready", "Fetch examples", "",
                                             "Downloading example: hello", ""}));
    QVERIFY(apiLog().contains("Status: \"Downloading example: hello\""));
}

// An archive is delivered once its avatar came: cancelled meanwhile, it is not delivered.
void tst_ApiClient::cancelledWhileItsAvatarArrivesIsNotDelivered()
{
    addProject(m_served->path(), "hello", {64, 64});
    startServer();
    ExampleServer::Fault trickle{"/avatar", ExampleServer::Fault::Trickle};
    trickle.chunkBytes = 16;
    trickle.delayMs = 100;
    trickle.times = 1;
    m_server->addFault(trickle);
    ApiClient client(m_server->groupUrl(), nullptr);
    DownloadRecorder downloads(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);
    QVERIFY(fetched.wait(TIMEOUT_MS));
    const auto examples = fetched.at(0).at(0).value<Repository::Examples>();
    QCOMPARE(examples.size(), 1);

    client.download(examples);
    QVERIFY(QTest::qWaitFor([&] { return m_server->bytesSent("/avatar") > 0; }, TIMEOUT_MS));
    client.cancel({"hello"});
    QVERIFY(waitForIdle(client));

    QCOMPARE(downloads.examples().size(), 0);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 1);
}

void tst_ApiClient::archiveFailureEmitsNothing()
{
    addProject(m_served->path(), "hello", {64, 64});
    startServer();
    m_server->addFault({ARCHIVE_PATTERN, ExampleServer::Fault::Status, 404});
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);
    DownloadRecorder downloads(&client);
    QSignalSpy ready(&client, &ApiClient::ready);
    QVERIFY(ready.wait(TIMEOUT_MS));
    const Repository::ExamplePtr example = record(*m_server, "hello", m_server->baseUrl().toString() + "/x.png");

    client.download(Repository::Examples{example});

    QVERIFY(waitForIdle(client));
    QVERIFY(status.statuses().contains("Downloading example: HELLO"));
    QCOMPARE(status.statuses().last(), "Network error: Error transferring " + m_server->baseUrl().toString()
                                           + "/api/v4/projects/" + QString::number(m_server->projectId("hello"))
                                           + "/repository/archive.tar.gz - server replied: Not Found");
    QCOMPARE(downloads.examples().size(), 0);
    QCOMPARE(m_server->requestCount("^/x.png$"), 0);
}

// The body is written to a file in the temporary folder as it arrives; the file travels with the
// signal and goes with its last holder.
void tst_ApiClient::archiveTravelsWithTheSignal()
{
    addProject(m_served->path(), "hello");
    writeFile(m_served->path() + "/hello/big.bin", QByteArray(3 * 1024 * 1024, 'x'));
    startServer();
    ApiClient client(m_server->groupUrl(), nullptr);
    QSignalSpy ready(&client, &ApiClient::ready);
    QVERIFY(ready.wait(TIMEOUT_MS));
    const Repository::ExamplePtr example = record(*m_server, "hello", "");
    QVERIFY(temporaryArchives().isEmpty());

    auto downloads = std::make_unique<DownloadRecorder>(&client);
    client.download(Repository::Examples{example});
    QVERIFY(downloads->waitForCount(1));
    QVERIFY(waitForIdle(client));

    std::shared_ptr<ArchiveFile> archive = downloads->archiveOf(example);
    QVERIFY(archive);
    const QString path = archive->fileName();
    const QFileInfo info(path);
    QCOMPARE(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY2(QRegularExpression("^hello-[A-Za-z0-9]{6}\\.tar\\.gz$").match(info.fileName()).hasMatch(),
             qPrintable(info.fileName()));
    QCOMPARE(temporaryArchives(), QStringList{info.fileName()});
    const QString top = m_server->archiveTopFolder("hello");
    QCOMPARE(tarListing(downloads->archiveBytes(example)),
             (QStringList{top + '/', top + "/big.bin", top + "/main.cpp"}));

    downloads.reset();
    QVERIFY(QFileInfo::exists(path)); // still held here
    archive.reset();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(temporaryArchives().isEmpty());
}

// A delivery that nobody takes on leaves no file behind.
void tst_ApiClient::archiveGoesWithItsLastHolder()
{
    const std::unique_ptr<ApiClient> client = readyClientOfHello();
    QVERIFY(client);
    QStringList atDelivery;
    connect(client.get(), &ApiClient::downloaded, this,
            [&atDelivery](const Repository::ExamplePtr &, const std::shared_ptr<ArchiveFile> &archive) {
                atDelivery = temporaryArchives();
                atDelivery << QFileInfo(archive->fileName()).fileName();
            });

    client->download(Repository::Examples{record(*m_server, "hello", "")});

    QVERIFY(QTest::qWaitFor([&] { return !atDelivery.isEmpty(); }, TIMEOUT_MS));
    QVERIFY(waitForIdle(*client));
    QCOMPARE(atDelivery.size(), 2);
    QCOMPARE(atDelivery.at(0), atDelivery.at(1));
    QCOMPARE(temporaryArchives(), QStringList());
}

void tst_ApiClient::archiveFileGoesOnEveryPath_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("shutDown");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("404") << int(ExampleServer::Fault::Status) << 404 << -1 << false << false;
    QTest::newRow("dropped") << int(ExampleServer::Fault::Drop) << 0 << -1 << false << false;
    QTest::newRow("503, then the archive") << int(ExampleServer::Fault::Status) << 503 << 1 << false << true;
    QTest::newRow("503 until given up") << int(ExampleServer::Fault::Status) << 503 << -1 << false << false;
    QTest::newRow("shut down while the body is due") << int(ExampleServer::Fault::Hang) << 0 << -1 << true
                                                     << false;
}

// Whatever ends a download, no archive file is left but the one of a delivered record.
void tst_ApiClient::archiveFileGoesOnEveryPath()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(int, times);
    QFETCH(bool, shutDown);
    QFETCH(bool, delivered);

    ApiClient::setRetryDelayForTesting(20);
    ExampleServer::Fault fault{ARCHIVE_PATTERN, ExampleServer::Fault::Kind(kind), status};
    fault.times = times;
    const std::unique_ptr<ApiClient> client = readyClientOfHello(fault);
    QVERIFY(client);
    DownloadRecorder downloads(client.get());
    const Repository::ExamplePtr example = record(*m_server, "hello", "");

    client->download(Repository::Examples{example});
    if (shutDown) {
        QVERIFY(QTest::qWaitFor([] { return !temporaryArchives().isEmpty(); }, TIMEOUT_MS));
        client->shutdown();
    }

    QVERIFY(waitForIdle(*client));
    QCOMPARE(downloads.examples().size(), delivered ? 1 : 0);
    QCOMPARE(bool(downloads.archiveOf(example)), delivered);
    const std::shared_ptr<ArchiveFile> archive = downloads.archiveOf(example);
    const QStringList expected = archive ? QStringList{QFileInfo(archive->fileName()).fileName()} : QStringList();
    QCOMPARE(temporaryArchives(), expected);
}

void tst_ApiClient::imageFailureStillDelivers()
{
    addProject(m_served->path(), "hello", {64, 64});
    startServer();
    m_server->addFault({AVATAR_PATTERN, ExampleServer::Fault::Status, 404});
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);
    DownloadRecorder downloads(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);
    QVERIFY(fetched.wait(TIMEOUT_MS));
    const Repository::ExamplePtr example = fetched.at(0).at(0).value<Repository::Examples>().first();
    const QString avatar = example->object().value("avatar_url").toString();
    QVERIFY(avatar.startsWith("http://"));

    client.download(Repository::Examples{example});

    QVERIFY(downloads.waitForCount(1));
    QVERIFY(waitForIdle(client));
    QCOMPARE(downloads.examples().size(), 1);
    QVERIFY(!downloads.archiveBytes(example).isEmpty());
    QVERIFY(example->image().isNull());
    const QStringList tail = status.statuses().mid(status.statuses().size() - 2);
    QCOMPARE(tail, (QStringList{"Network error: Error transferring " + avatar + " - server replied: Not Found",
                                "Unable to download image: " + avatar}));
    QCOMPARE(m_server->requestCount(AVATAR_PATTERN), 1);
}

void tst_ApiClient::avatarOtherThanWebAddressIsNotRequested_data()
{
    QTest::addColumn<QJsonValue>("avatar");
    QTest::addColumn<QString>("status"); // the last one

    // A readable image file, so that fetching it would have shown.
    const QString imageFile = QDir::tempPath() + "/quorlet-avatar.png";
    writeFile(imageFile, pngBytes({16, 16}));

    const QStringList avatars{QUrl::fromLocalFile(imageFile).toString(),
                              "data:image/png;base64," + QString::fromLatin1(pngBytes({16, 16}).toBase64()),
                              "qrc:/avatar.png", ":/avatar.png", "ftp://127.0.0.1/avatar.png", "http:avatar.png"};
    const QStringList tags{"file", "data", "qrc", "resource path", "ftp", "http without host"};
    for (qsizetype i = 0; i < avatars.size(); ++i) {
        QTest::newRow(qPrintable(tags.at(i))) << QJsonValue(avatars.at(i))
                                              << "Unable to download image: " + avatars.at(i);
    }
    // A project without an avatar is no failure.
    QTest::newRow("empty") << QJsonValue("") << QString();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
}

void tst_ApiClient::avatarOtherThanWebAddressIsNotRequested()
{
    QFETCH(QJsonValue, avatar);
    QFETCH(QString, status);

    const std::unique_ptr<ApiClient> client = readyClientOfHello();
    QVERIFY(client);
    StatusRecorder statuses(client.get());
    DownloadRecorder downloads(client.get());
    const Repository::ExamplePtr example = record(*m_server, "hello", avatar);
    QCOMPARE(example->object().contains("avatar_url"), !avatar.isUndefined());

    client->download(Repository::Examples{example});

    QVERIFY(downloads.waitForCount(1));
    QVERIFY(waitForIdle(*client));
    QCOMPARE(downloads.examples(), Repository::Examples{example});
    QVERIFY(!downloads.archiveBytes(example).isEmpty());
    QVERIFY(example->image().isNull());
    QCOMPARE(statuses.statuses(), (QStringList{"Downloading example: HELLO", status}));
    QCOMPARE(apiLog().filter("Requesting:").size(), 2); // the search and the archive
}

void tst_ApiClient::parallelDownloadsArriveOnceEach()
{
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        paths << QString("example%1").arg(i, 2, 10, QChar('0'));
        addProject(m_served->path(), paths.last(), {48, 48});
    }
    startServer();
    ApiClient client(m_server->groupUrl(), nullptr);
    DownloadRecorder downloads(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);
    QVERIFY(fetched.wait(TIMEOUT_MS));
    const auto examples = fetched.at(0).at(0).value<Repository::Examples>();
    QCOMPARE(examples.size(), 40);

    client.download(examples);

    QVERIFY(downloads.waitForCount(40));
    QVERIFY(waitForIdle(client));
    QStringList names = downloads.names();
    names.sort();
    QCOMPARE(names, paths);
    for (const Repository::ExamplePtr &example : examples) {
        QVERIFY(tarListing(downloads.archiveBytes(example))
                    .contains(m_server->archiveTopFolder(example->name()) + "/main.cpp"));
        QCOMPARE(example->image().size(), QSize(128, 128));
    }
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 40);
    QCOMPARE(m_server->requestCount(AVATAR_PATTERN), 40);
}

void tst_ApiClient::emptyDownloadListDoesNothing()
{
    CannedServer server;
    ApiClient client(QUrl(server.baseUrl().toString() + "/examples"), nullptr);
    StatusRecorder status(&client);

    client.download(Repository::Examples());

    QVERIFY(QThreadPool::globalInstance()->waitForDone(0));
    QCOMPARE(status.statuses(), QStringList());
}

Repository::Examples tst_ApiClient::hangingExamples(int count)
{
    Repository::Examples examples;
    for (int i = 0; i < count; ++i)
        addProject(m_served->path(), QString("hang%1").arg(i));
    startServer();
    m_server->addFault({ARCHIVE_PATTERN, ExampleServer::Fault::Hang});
    for (int i = 0; i < count; ++i)
        examples << record(*m_server, QString("hang%1").arg(i), "");
    return examples;
}

Repository::Examples tst_ApiClient::listed(ApiClient &client)
{
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);
    if (!fetched.wait(TIMEOUT_MS))
        return {};
    return fetched.at(0).at(0).value<Repository::Examples>();
}

ExampleServer::Fault tst_ApiClient::trickle(const QString &path, ExampleServer::Fault::Kind kind,
                                            int chunkBytes, int delayMs) const
{
    ExampleServer::Fault fault{QString("^/api/v4/projects/%1/repository/archive").arg(m_server->projectId(path)),
                               kind};
    fault.chunkBytes = chunkBytes;
    fault.delayMs = delayMs;
    return fault;
}

// Thousands of examples must not hold as many connections and archive files open at once.
void tst_ApiClient::listDownloadReceivesABoundedNumberOfArchivesAtOnce()
{
    const int parallel = QThreadPool::globalInstance()->maxThreadCount();
    const Repository::Examples examples = hangingExamples(parallel + 5);
    ApiClient client(m_server->groupUrl(), nullptr);

    client.download(examples);

    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount(ARCHIVE_PATTERN) == parallel; }, TIMEOUT_MS));
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), parallel);
    QCOMPARE(temporaryArchives().size(), parallel);
    QCOMPARE(client.downloadsInFlight(), parallel + 5);

    client.shutdown();
    QCOMPARE(client.downloadsInFlight(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(temporaryArchives().isEmpty());
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), parallel);
}

void tst_ApiClient::hangingDownloadsDoNotHoldOthersBack()
{
    // More hanging downloads than the machine has threads, listed before the good ones.
    const int hanging = std::max(40, QThreadPool::globalInstance()->maxThreadCount() + 2);
    QStringList good{"good0", "good1", "good2"};
    for (int i = 0; i < hanging; ++i)
        addProject(m_served->path(), QString("hang%1").arg(i), {16, 16});
    for (const QString &path : good)
        addProject(m_served->path(), path, {16, 16});
    startServer();
    Repository::Examples examples;
    for (int i = 0; i < hanging; ++i) {
        const QString path = QString("hang%1").arg(i);
        m_server->addFault({QString("^/uploads/.*/%1/").arg(m_server->projectId(path)),
                            ExampleServer::Fault::Hang});
        examples << record(*m_server, path,
                           m_server->baseUrl().toString() + QString("/uploads/-/system/project/avatar/%1/avatar.png")
                                                                .arg(m_server->projectId(path)));
    }
    for (const QString &path : good) {
        examples << record(*m_server, path,
                           m_server->baseUrl().toString() + QString("/uploads/-/system/project/avatar/%1/avatar.png")
                                                                .arg(m_server->projectId(path)));
    }
    ApiClient client(m_server->groupUrl(), nullptr);
    DownloadRecorder downloads(&client);

    client.download(examples);

    QVERIFY(downloads.waitForCount(3));
    QStringList names = downloads.names();
    names.sort();
    QCOMPARE(names, good);
    QCOMPARE(client.downloadsInFlight(), hanging);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), hanging + 3);
    // Qt scales an image on the global pool and waits for it on this thread: nothing holds it.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QCOMPARE(image.scaled(128, 128, Qt::KeepAspectRatio, Qt::FastTransformation).size(), QSize(128, 128));
}

void tst_ApiClient::hangingArchivesGiveTheirPlaceAway_data()
{
    QTest::addColumn<int>("kind");

    QTest::newRow("headers, then nothing") << int(ExampleServer::Fault::Hang);
    // A byte every 100 ms: every byte would have restarted a timer that waits for silence.
    QTest::newRow("trickling") << int(ExampleServer::Fault::Trickle);
}

void tst_ApiClient::hangingArchivesGiveTheirPlaceAway()
{
    QFETCH(int, kind);

    ApiClient::setStallTimeForTesting(200);
    // More hanging archives than may be received at once, listed before the good one.
    const int hanging = std::max(15, QThreadPool::globalInstance()->maxThreadCount() + 2);
    for (int i = 0; i < hanging; ++i)
        addProject(m_served->path(), QString("hang%1").arg(i));
    addProject(m_served->path(), "good");
    startServer();
    Repository::Examples examples;
    for (int i = 0; i < hanging; ++i) {
        const QString path = QString("hang%1").arg(i);
        m_server->addFault(trickle(path, ExampleServer::Fault::Kind(kind), 1, 100));
        examples << record(*m_server, path, "");
    }
    examples << record(*m_server, "good", "");
    ApiClient client(m_server->groupUrl(), nullptr);
    DownloadRecorder downloads(&client);

    client.download(examples);

    QVERIFY(downloads.waitForCount(1));
    QCOMPARE(downloads.names(), QStringList{"good"});
    // Long before their transfer time-out and their rate window, the others still wait.
    QCOMPARE(client.downloadsInFlight(), hanging);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), hanging + 1);
}

// Archives that stay below the rate floor are aborted and tried again at the end of the line, then
// given up; one that is slow but above the floor arrives in one attempt.
void tst_ApiClient::archivesBelowTheRateFloorAreRetriedThenGivenUp()
{
    ApiClient::setStallTimeForTesting(200);
    ApiClient::setRateWindowForTesting(1000);
    const int trickling = std::max(15, QThreadPool::globalInstance()->maxThreadCount() + 3);
    QStringList slow;
    for (int i = 0; i < trickling; ++i) {
        slow << QString("trickle%1").arg(i, 2, 10, QChar('0'));
        addProject(m_served->path(), slow.constLast());
    }
    const QStringList good{"good0", "good1", "good2", "steady"};
    for (const QString &path : good)
        addProject(m_served->path(), path);
    const int steadySize = 128 * 1024;
    QVERIFY(writeFile(m_served->filePath("steady/data.bin"), randomBytes(steadySize)));
    startServer();
    Repository::Examples examples;
    for (const QString &path : std::as_const(slow)) {
        m_server->addFault(trickle(path, ExampleServer::Fault::Trickle, 1, 100));
        examples << record(*m_server, path, "");
    }
    // 40 KiB/s, ten times the floor, for several rate windows.
    m_server->addFault(trickle("steady", ExampleServer::Fault::Trickle, 8192, 200));
    for (const QString &path : good)
        examples << record(*m_server, path, "");
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);
    DownloadRecorder downloads(&client);
    QSignalSpy failed(&client, &ApiClient::downloadFailed);

    client.download(examples);

    QVERIFY(downloads.waitForCount(good.size()));
    QVERIFY(waitForIdle(client));
    QStringList names = downloads.names();
    names.sort();
    QCOMPARE(names, good);
    QCOMPARE(failed.count(), trickling);
    for (const QString &path : std::as_const(slow)) {
        const QString archive = QString("^/api/v4/projects/%1/repository/archive").arg(m_server->projectId(path));
        QVERIFY2(m_server->requestCount(archive) > 1, qPrintable(path));
        const QString title = path.toUpper();
        const QString givenUp = "The archive of example " + title
                                + " arrived at less than 4 KiB/s: its download is given up";
        QCOMPARE(status.statuses().count(givenUp), 1);
        QVERIFY(status.statuses().contains("The archive of example " + title
                                           + " arrives at less than 4 KiB/s: it is downloaded again later"));
    }
    const QString steady = QString("^/api/v4/projects/%1/repository/archive").arg(m_server->projectId("steady"));
    QCOMPARE(m_server->requestCount(steady), 1);
    QVERIFY(client.bytesReceived() < steadySize + 1024 * 1024);
}

void tst_ApiClient::hostileRepliesAreBounded_data()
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
    const int none = int(Repository::Failure::None);
    const int tooLarge = int(Repository::Failure::TooLarge);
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
        << int(Repository::Failure::TimedOut) << QStringList() << 1 * mib << QStringList();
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
void tst_ApiClient::hostileRepliesAreBounded()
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

    ApiClient::setStallTimeForTesting(200);
    ApiClient::setRateWindowForTesting(1000);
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
            ApiClient::setReplyDeadlineForTesting(1000);
        }
        m_server->addFault(fault);
    }
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);
    DownloadRecorder downloads(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);

    QVERIFY(QTest::qWaitFor([&] { return !fetched.isEmpty() || client.failure() != Repository::Failure::None; },
                            TIMEOUT_MS));
    if (!fetched.isEmpty()) {
        Repository::Examples wanted;
        for (const Repository::ExamplePtr &example : fetched.at(0).at(0).value<Repository::Examples>()) {
            if (!example->name().startsWith("zz"))
                wanted << example;
        }
        QCOMPARE(namesOf(wanted), (QStringList{"bad", "good1", "good2"}));
        client.download(wanted);
        QVERIFY(waitForIdle(client));
        QSignalSpy commits(&client, &ApiClient::commitsFound);
        client.findCommits(wanted);
        QVERIFY(commits.wait(TIMEOUT_MS));
        QStringList names = commits.at(0).at(1).value<Commits>().keys();
        names.sort();
        QCOMPARE(names, told);
    }

    QCOMPARE(int(client.failure()), failure);
    QStringList names = downloads.names();
    names.sort();
    QCOMPARE(names, delivered);
    // A failed commit lookup reports no status: an update downloads the archive instead.
    QStringList causes = status.statuses() + apiLog();
    for (const Repository::ExamplePtr &example : downloads.examples())
        if (const ArchiveCheck::Result check = downloads.archiveOf(example)->wait().check; !check)
            causes << check.error();
    cause.replace("SERVER", m_server->baseUrl().authority());
    QVERIFY2(std::any_of(causes.cbegin(), causes.cend(), [&](const QString &text) { return text.startsWith(cause); }),
             qPrintable(causes.join('\n')));
    if (failure != int(Repository::Failure::None))
        QCOMPARE(client.failureText(), cause);
    QVERIFY2(client.bytesReceived() <= maxBytes, qPrintable(QString::number(client.bytesReceived())));
    for (const Repository::ExamplePtr &example : downloads.examples()) {
        if (example->name().startsWith("good"))
            QCOMPARE(example->image().size(), QSize(128, 128));
    }
}

void tst_ApiClient::avatarsAreDecodedForTheirUse_data()
{
    QTest::addColumn<QByteArray>("avatar");
    QTest::addColumn<QSize>("size"); // of the image; invalid: refused
    QTest::addColumn<QString>("status"); // the last one; empty: none

    // PNGs of 100 KiB or less, whose pixels would take 120 MiB at full size.
    QTest::newRow("5600 x 5600") << solidPngBytes({5600, 5600}) << QSize(128, 128) << QString();
    QTest::newRow("5600 x 2800") << solidPngBytes({5600, 2800}) << QSize(128, 64) << QString();
    // Its header declares what its data does not hold: refused unread.
    QTest::newRow("header of 20000 x 20000")
        << solidPngBytes({20000, 20000}, 1) << QSize()
        << "The avatar of example big is not used: its image of 20000 × 20000 pixels has more than "
           "40 million";
}

// An avatar is decoded at most at the size the Welcome screen shows, and one whose header declares
// too many pixels is refused before decoding; the example comes without it.
void tst_ApiClient::avatarsAreDecodedForTheirUse()
{
    QFETCH(QByteArray, avatar);
    QFETCH(QSize, size);
    QFETCH(QString, status);

    // Far below what the full images need: decoding one at its size would fail.
    QImageReader::setAllocationLimit(4);
    addProject(m_served->path(), "big", {16, 16});
    QVERIFY(writeFile(m_served->filePath("big/avatar.png"), avatar));
    startServer();
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder statuses(&client);
    DownloadRecorder downloads(&client);
    const Repository::Examples examples = listed(client);
    QCOMPARE(examples.size(), 1);

    client.download(examples);

    QVERIFY(downloads.waitForCount(1));
    QVERIFY(waitForIdle(client));
    const QImage image = downloads.examples().first()->image();
    QCOMPARE(image.isNull() ? QSize() : image.size(), size);
    QCOMPARE(statuses.statuses().filter("avatar"), status.isEmpty() ? QStringList() : QStringList{status});
}

void tst_ApiClient::requestsInFlightAreBounded_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("bound");
    QTest::addColumn<bool>("lookUp"); // commits, else archives and avatars

    // Below the six connections that the network library opens to one server.
    QTest::newRow("commit lookups") << "/repository/branches/" << 4 << true;
    QTest::newRow("avatars") << AVATAR_PATTERN << 2 << false;
}

// Slow answers overlap; the server never answers more of them at once than the client's bound.
void tst_ApiClient::requestsInFlightAreBounded()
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
    ApiClient client(m_server->groupUrl(), nullptr);
    DownloadRecorder downloads(&client);
    const Repository::Examples examples = listed(client);
    QCOMPARE(examples.size(), 12);

    if (lookUp) {
        QSignalSpy commits(&client, &ApiClient::commitsFound);
        client.findCommits(examples);
        QVERIFY(commits.wait(TIMEOUT_MS));
        QCOMPARE(commits.at(0).at(1).value<Commits>().size(), 12);
    } else {
        client.download(examples);
        QVERIFY(downloads.waitForCount(12));
        QVERIFY(waitForIdle(client));
        for (const Repository::ExamplePtr &example : downloads.examples())
            QCOMPARE(example->image().size(), QSize(128, 128));
    }
    QCOMPARE(m_server->requestCount(pattern), 12);
    const int peak = m_server->peakInFlight(pattern);
    QVERIFY2(peak > 1 && peak <= bound, qPrintable(QString::number(peak)));
}

void tst_ApiClient::stallingLookupsEndTheLookup_data()
{
    StallingBranches::addRows();
}

// Once a commit lookup stalls, the rest of the examples are not asked: the lookup ends after its
// first requests, however many examples it has.
void tst_ApiClient::stallingLookupsEndTheLookup()
{
    QFETCH(int, kind);
    QFETCH(bool, stalled);

    const int examples = 16;
    addProjects(examples);
    startServer();
    StallingBranches::apply(*m_server, kind);
    ApiClient client(m_server->groupUrl(), nullptr);
    const Repository::Examples listing = listed(client);
    QCOMPARE(listing.size(), examples);
    QSignalSpy found(&client, &ApiClient::commitsFound);

    const int id = client.findCommits(listing);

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
    client.findCommits({listing.first()});
    QVERIFY(found.wait(TIMEOUT_MS));
    QCOMPARE(m_server->requestCount("/repository/branches/"), requests + 1);
}

void tst_ApiClient::failureKinds_data()
{
    QTest::addColumn<QString>("path"); // of the repository address
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<int>("kind"); // of the search's fault; -1: none
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("text"); // SERVER: the server's host:port; SEARCH: the search address
    QTest::addColumn<int>("waits"); // announced retries
    QTest::addColumn<QString>("cause"); // of a network failure, without the request's address

    const int none = -1;
    const int status = int(ExampleServer::Fault::Status);
    QTest::newRow("no such group") << "/kiv/nothing" << false << none << 0 << int(Repository::Failure::NoSuchGroup)
                                   << "Search error: request return wrong data - no id field" << 0 << "";
    QTest::newRow("no answer") << "/kiv/examples" << false << int(ExampleServer::Fault::Hang) << 0
                               << int(Repository::Failure::TimedOut) << "Network error: No answer from SERVER for 0.3 s"
                               << 0 << "No answer from SERVER for 0.3 s";
    QTest::newRow("refused") << "/kiv/examples" << true << none << 0 << int(Repository::Failure::ConnectionRefused)
                             << "Network error: Connection refused" << 0 << "Connection refused";
    QTest::newRow("503 with Retry-After")
        << "/kiv/examples" << false << status << 503 << int(Repository::Failure::ServerBusy)
        << "Network error: Error transferring SEARCH - server replied: Service Unavailable" << 2
        << "503 Service Unavailable";
    QTest::newRow("404") << "/kiv/examples" << false << status << 404 << int(Repository::Failure::Unreachable)
                         << "Network error: Error transferring SEARCH - server replied: Not Found" << 0
                         << "404 Not Found";
    QTest::newRow("not JSON") << "/kiv/examples" << false << int(ExampleServer::Fault::NotJson) << 0
                              << int(Repository::Failure::InvalidReply) << "Search error: request return null object"
                              << 0 << "";
}

void tst_ApiClient::failureKinds()
{
    QFETCH(QString, path);
    QFETCH(bool, closedPort);
    QFETCH(int, kind);
    QFETCH(int, httpStatus);
    QFETCH(int, failure);
    QFETCH(QString, text);
    QFETCH(int, waits);
    QFETCH(QString, cause);

    ApiClient::setTransferTimeoutForTesting(300);
    ApiClient::setMaxRetryDelayForTesting(50);
    startServer("kiv/examples");
    if (kind >= 0) {
        ExampleServer::Fault fault{"^/api/v4/groups$", ExampleServer::Fault::Kind(kind), httpStatus};
        fault.retryAfter = "120";
        m_server->addFault(fault);
    }
    const ClosedPort closed;
    QVERIFY(closed.isValid());
    QUrl address = closedPort ? closed.url(path) : m_server->groupUrl();
    address.setPath(path);
    ApiClient client(address, nullptr);
    StatusRecorder status(&client);
    QSignalSpy waiting(&client, &ApiClient::listingWaiting);

    QVERIFY(QTest::qWaitFor([&] { return client.failure() != Repository::Failure::None; }, TIMEOUT_MS));

    const QString server = "127.0.0.1:" + QString::number(address.port());
    text.replace("SERVER", server);
    text.replace("SEARCH", address.toString(QUrl::RemovePath) + "/api/v4/groups?search=%22" + path.mid(1) + "%22");
    QCOMPARE(int(client.failure()), failure);
    QCOMPARE(client.failureText(), text);
    QCOMPARE(client.failureCause(), cause.replace("SERVER", server));
    QCOMPARE(status.statuses().last(), text);
    QCOMPARE(client.server(), server);
    QCOMPARE(client.group(), path.mid(1));
    QVERIFY(!client.isBusy());
    QCOMPARE(waiting.count(), waits);
    for (const QList<QVariant> &arguments : std::as_const(waiting))
        QCOMPARE(arguments, (QList<QVariant>{httpStatus, qint64(50)}));
    for (const QString &reported : status.statuses())
        QVERIFY2(!reported.contains("Operation canceled"), qPrintable(reported));
}

void tst_ApiClient::longProjectPathDownloads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("prefix"); // the characters of the path kept in the archive's name

    QTest::newRow("250 characters") << QString(250, 'a') << 100;
    QTest::newRow("240 bytes in 120 characters") << QString(120, QChar(0xe4)) << 50;
}

void tst_ApiClient::longProjectPathDownloads()
{
    QFETCH(QString, path);
    QFETCH(int, prefix);

    addProject(m_served->path(), path);
    startServer();
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);
    DownloadRecorder downloads(&client);
    QSignalSpy ready(&client, &ApiClient::ready);
    QVERIFY(ready.wait(TIMEOUT_MS));
    const Repository::ExamplePtr example = record(*m_server, path, "");

    client.download(Repository::Examples{example});

    QVERIFY2(downloads.waitForCount(1), qPrintable(status.statuses().join('\n')));
    const QString name = QFileInfo(downloads.archiveOf(example)->fileName()).fileName();
    QVERIFY2(QRegularExpression('^' + path.left(prefix) + "-[A-Za-z0-9]{6}\\.tar\\.gz$").match(name).hasMatch(),
             qPrintable(name));
    QVERIFY(tarListing(downloads.archiveBytes(example)).contains(m_server->archiveTopFolder(path) + "/main.cpp"));
}

// A server whose every page names a next one with new projects is followed up to the page limit;
// what was listed is delivered and installs.
void tst_ApiClient::pagesWithoutEndAreCut()
{
    CannedServer server;
    serveChainedPages(server, 150, [](int number) { return page(projectRange(number, number)); });
    server.setReply("/api/v4/projects/100/repository/archive.tar.gz", {200, "application/octet-stream", "archive"});
    ApiClient client(QUrl(server.baseUrl().toString() + "/kiv/examples"), nullptr);
    StatusRecorder status(&client);
    DownloadRecorder downloads(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);

    QVERIFY(fetched.wait(TIMEOUT_MS));
    const auto examples = fetched.at(0).at(0).value<Repository::Examples>();
    QCOMPARE(namesOf(examples), rangeNames(1, 100));
    QCOMPARE(server.targets().filter(PAGE_PATH).size(), 100);
    const QString cut = "The listing of group kiv/examples was cut after 100 pages: a group is listed with at most "
                        "100 pages";
    QCOMPARE(status.statuses().last(), cut);
    QCOMPARE(client.listingCut(), cut);
    QCOMPARE(client.failure(), Repository::Failure::None);
    QVERIFY(client.hasListed());

    client.download(Repository::Examples{examples.constLast()});
    QVERIFY(downloads.waitForCount(1));
    QCOMPARE(downloads.archiveBytes(examples.constLast()), QByteArray("archive"));
}

void tst_ApiClient::deletingClientEndsDownloadsQuietly()
{
    const Repository::Examples examples = hangingExamples(3);
    auto client = std::make_unique<ApiClient>(m_server->groupUrl(), nullptr);
    DownloadRecorder downloads(client.get());
    QSignalSpy failed(client.get(), &ApiClient::downloadFailed);
    client->download(examples);
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount(ARCHIVE_PATTERN) == 3; }, TIMEOUT_MS));
    QVERIFY(QTest::qWaitFor([] { return temporaryArchives().size() == 3; }, TIMEOUT_MS));

    client.reset();

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(downloads.examples().size(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(temporaryArchives(), QStringList());
}

void tst_ApiClient::shutdownAbortsEverything()
{
    const Repository::Examples examples = hangingExamples(3);
    m_server->addFault({"^/api/v4/groups$", ExampleServer::Fault::Hang});
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);
    DownloadRecorder downloads(&client);
    client.download(examples);
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount(ARCHIVE_PATTERN) == 3; }, TIMEOUT_MS));
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount("^/api/v4/groups$") == 1; }, TIMEOUT_MS));
    QVERIFY(client.isBusy());
    const QStringList before = status.statuses();

    client.shutdown();

    QCOMPARE(client.downloadsInFlight(), 0);
    QVERIFY(!client.isBusy());
    // Nothing runs any more: no report, no delivery, no new request.
    client.download(examples);
    client.fetch();
    QTest::qWait(200);
    QCOMPARE(downloads.examples().size(), 0);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 3);
    const QStringList after = status.statuses().mid(before.size());
    for (const QString &text : after)
        QVERIFY2(!text.startsWith("Network error") && !text.startsWith("Downloading"), qPrintable(text));
}

void tst_ApiClient::transferTimeout_data()
{
    QTest::addColumn<QString>("hangingPath");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("archive") << QString(ARCHIVE_PATTERN) << false;
    QTest::newRow("avatar") << QString(AVATAR_PATTERN) << true;
}

void tst_ApiClient::transferTimeout()
{
    QFETCH(QString, hangingPath);
    QFETCH(bool, delivered);

    ApiClient::setTransferTimeoutForTesting(300);
    addProject(m_served->path(), "hello", {16, 16});
    startServer();
    m_server->addFault({hangingPath, ExampleServer::Fault::Hang});
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);
    DownloadRecorder downloads(&client);
    QSignalSpy fetched(&client, &ApiClient::fetched);
    connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);
    QVERIFY(fetched.wait(TIMEOUT_MS));
    const auto examples = fetched.at(0).at(0).value<Repository::Examples>();

    client.download(examples);

    QVERIFY(status.waitForPrefix("Network error: "));
    QVERIFY(waitForIdle(client));
    QCOMPARE(downloads.examples().size(), delivered ? 1 : 0);
    const QString server = m_server->baseUrl().authority();
    QCOMPARE(status.statuses().filter("Network error: "),
             QStringList{"Network error: No answer from " + server + " for 0.3 s"});
    if (delivered)
        QVERIFY(status.statuses().last().startsWith("Unable to download image: "));
}

void tst_ApiClient::retries_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("faults");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("429 twice, Retry-After in seconds") << 429 << QByteArray("0") << 2 << 3 << true;
    QTest::newRow("503 twice, Retry-After as a past date")
        << 503 << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << 2 << 3 << true;
    QTest::newRow("503 once, no Retry-After") << 503 << QByteArray() << 1 << 2 << true;
    QTest::newRow("429 three times gives up") << 429 << QByteArray("0") << 3 << 3 << false;
    QTest::newRow("503 always gives up") << 503 << QByteArray() << -1 << 3 << false;
    QTest::newRow("500 is not retried") << 500 << QByteArray() << 1 << 1 << false;
}

void tst_ApiClient::retries()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, faults);
    QFETCH(int, requests);
    QFETCH(bool, delivered);

    ApiClient::setRetryDelayForTesting(20);
    ExampleServer::Fault fault{ARCHIVE_PATTERN, ExampleServer::Fault::Status, answer};
    fault.times = faults;
    fault.retryAfter = retryAfter;
    const std::unique_ptr<ApiClient> client = readyClientOfHello(fault);
    QVERIFY(client);
    StatusRecorder status(client.get());
    DownloadRecorder downloads(client.get());
    QSignalSpy waiting(client.get(), &ApiClient::downloadWaiting);
    const Repository::ExamplePtr example = record(*m_server, "hello", "");

    client->download(Repository::Examples{example});

    QVERIFY(waitForIdle(*client));
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), requests);
    QCOMPARE(downloads.examples().size(), delivered ? 1 : 0);
    QCOMPARE(downloads.archiveBytes(example).isEmpty(), !delivered);
    // Only the attempt that gives up is reported; every retry is announced.
    QCOMPARE(status.statuses().filter("Network error: ").size(), delivered ? 0 : 1);
    QCOMPARE(waiting.count(), requests - 1);
    for (const QList<QVariant> &arguments : std::as_const(waiting)) {
        QCOMPARE(arguments.at(0).value<Repository::ExamplePtr>(), example);
        QCOMPARE(arguments.at(1).toInt(), answer);
    }
}

void tst_ApiClient::retryWaitsNoLongerThanTheCap_data()
{
    QTest::addColumn<QByteArray>("retryAfter");

    QTest::newRow("an hour") << QByteArray("3600");
    QTest::newRow("a date a day ahead")
        << QLocale::c()
               .toString(QDateTime::currentDateTimeUtc().addDays(1), "ddd, dd MMM yyyy HH:mm:ss 'GMT'")
               .toLatin1();
}

void tst_ApiClient::retryWaitsNoLongerThanTheCap()
{
    QFETCH(QByteArray, retryAfter);

    ApiClient::setMaxRetryDelayForTesting(300);
    ExampleServer::Fault fault{ARCHIVE_PATTERN, ExampleServer::Fault::Status, 429};
    fault.times = 1;
    fault.retryAfter = retryAfter;
    const std::unique_ptr<ApiClient> client = readyClientOfHello(fault);
    QVERIFY(client);
    DownloadRecorder downloads(client.get());
    QSignalSpy waiting(client.get(), &ApiClient::downloadWaiting);

    client->download(Repository::Examples{record(*m_server, "hello", "")});

    QVERIFY(downloads.waitForCount(1));
    QCOMPARE(waiting.count(), 1);
    QCOMPARE(waiting.at(0).at(1).toInt(), 429);
    QCOMPARE(waiting.at(0).at(2).toLongLong(), 300);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 2);
}

void tst_ApiClient::retryWaitsForRetryAfter()
{
    ExampleServer::Fault fault{ARCHIVE_PATTERN, ExampleServer::Fault::Status, 429};
    fault.times = 1;
    fault.retryAfter = "1";
    const std::unique_ptr<ApiClient> client = readyClientOfHello(fault);
    QVERIFY(client);
    DownloadRecorder downloads(client.get());

    client->download(Repository::Examples{record(*m_server, "hello", "")});
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount(ARCHIVE_PATTERN) == 1; }, TIMEOUT_MS));
    QTest::qWait(500);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 1);

    QVERIFY(downloads.waitForCount(1));
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 2);
}

void tst_ApiClient::retriedSearchBecomesReady()
{
    ApiClient::setRetryDelayForTesting(20);
    addProject(m_served->path(), "hello");
    startServer();
    ExampleServer::Fault fault{"^/api/v4/groups$", ExampleServer::Fault::Status, 503};
    fault.times = 1;
    m_server->addFault(fault);
    ApiClient client(m_server->groupUrl(), nullptr);
    QSignalSpy ready(&client, &ApiClient::ready);

    QVERIFY(client.isBusy());
    QVERIFY(ready.wait(TIMEOUT_MS));
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 2);
    QVERIFY(!client.isBusy());
}

void tst_ApiClient::statusContexts()
{
    ContextTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    startServer();
    m_server->addFault({"^/api/v4/groups$", ExampleServer::Fault::Status, 500});
    ApiClient client(m_server->groupUrl(), nullptr);
    StatusRecorder status(&client);

    QVERIFY(status.waitForPrefix("QObject|Network error: "));
    QCOMPARE(status.statuses().first(), "Quorlet::Internal::ApiClient|Searching examples");
}

QTEST_GUILESS_MAIN(tst_ApiClient)

#include "tst_apiclient.moc"
