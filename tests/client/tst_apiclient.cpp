/*
 * Tests how the API client turns a repository address into a group id, the id into a list of
 * projects, and failures into status texts and a listing state. Tests of ordinary behaviour run
 * against the example server with projects on disk, while replies that need exact bytes or headers
 * come from a CannedServer whose group has the id 5. A client searches for its group first, then
 * reads the group listing, and goes on to numbered pages when that listing is full. Most checks
 * compare the whole sequence of statuses or request targets, so an extra or missing step fails
 * them.
 */
#include "clientsuite.h"

#include <closedport.h>

#include <clientlimits.h>
#include <example.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <functional>

using namespace ClientTest;
using namespace Quorlet::Internal;

namespace {

const char GROUP_ID_PATH[] = "/api/v4/groups/5";

const char SEARCH_API_PATH[] = "/api/v4/groups";

// The id 0 or an empty webUrl makes a record that the client drops, which the listing tests use.
// The name field is the path in capitals, while the tests expect Example::name() to be the path:
// id 1 with path "p1" is listed as "p1", not "P1".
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
    // Both ends are included: 100 to 102 gives three projects. The ids equal the numbers in the
    // paths, so ranges that overlap share projects.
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

// A whole target with its query. CannedServer looks up whole targets first, so each page number
// can have its own reply.
const QString PAGE_PATH = "/api/v4/groups/5/projects?per_page=100&page=";

// Group 5, found by its search, whose listing pages 1 to pages each hold what body gives for
// their number and name the following page as the next.
void serveChainedPages(CannedServer &server, int pages, const std::function<QByteArray(int)> &body)
{
    server.setJson(SEARCH_API_PATH, R"([{"id": 5}])");
    // A hundred projects make the group listing full, which is what sends the client on to the
    // numbered pages.
    server.setJson(GROUP_ID_PATH, listing(projectRange(1, 100)));
    for (int number = 1; number <= pages; ++number) {
        // The last page names a successor too, so the chain never ends by itself. A request beyond
        // it would get the 404 of CannedServer.
        server.setReply(PAGE_PATH + QString::number(number),
                        {200, "application/json", body(number),
                         "x-next-page: " + QByteArray::number(number + 1) + "\r\n"});
    }
}

// Answers each lookup with "context|source text", which makes the translation context of a status
// visible in the status itself.
class ContextTranslator : public QTranslator
{
public:
    // A QTranslator without a loaded file counts as empty, and installTranslator() returns false
    // for an empty one.
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QString::fromUtf8(context) + '|' + QString::fromUtf8(sourceText);
    }
};

} // namespace

// The API client finds its group, lists its projects page by page, and says why it cannot.
class tst_ApiClient : public ClientSuite
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row, so no row sees the server, faults or
    // limits of another.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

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
    void failureKinds_data();
    void failureKinds();
    void pagesWithoutEndAreCut();
    void retriedSearchBecomesReady();
    void statusContexts();
};

void tst_ApiClient::firstRequestSearchesTheGroup_data()
{
    QTest::addColumn<QString>("serverGroup");
    QTest::addColumn<QString>("addressPath");
    QTest::addColumn<QString>("target");

    // The search text is the group path in encoded quotes. A trailing slash in the address does
    // not change it, and a subgroup is searched by its full path rather than its last part.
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
    // Built from the base address instead of groupUrl(), so that the row decides whether the path
    // ends in a slash.
    const QUrl address(m_server->baseUrl().toString() + addressPath);
    ListedClient client(address, ListedClient::FindGroupOnly);

    QVERIFY(client.waitForReady());
    QCOMPARE(client->groupId(), m_server->groupId());
    // The pattern ends in "$" although the target has a query: the server matches patterns against
    // the path and returns the target whole.
    QCOMPARE(m_server->lastRequestTarget("^/api/v4/groups$"), target);
    QCOMPARE(m_server->requestCount(".*"), 1);
    // The empty status marks a reply that arrived without a network error. It comes before the
    // client says what it made of the reply.
    QCOMPARE(client.status.statuses(), (QStringList{"Searching examples", "", "API client is ready"}));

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
    ListedClient client(url, ListedClient::FindGroupOnly);
    QCoreApplication::sendPostedEvents(); // a usable address would have started its search now

    // The reason goes to the log alone. No status is emitted, because the client does no work, and
    // the group id stays 0, which stands for unknown.
    QCOMPARE(apiLog(), QStringList{message + " \"" + url.toString() + '"'});
    QCOMPARE(client.status.statuses(), QStringList());
    QCOMPARE(client->groupId(), 0);
    QCOMPARE(client.ready.count(), 0);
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
    // A bare object is accepted like an array of one, and 5.0 counts as the whole number 5.
    QTest::newRow("object") << QByteArray(R"({"id": 5})") << QStringList{searching, "", ready} << qint64(5) << QString();
    QTest::newRow("whole number as double") << QByteArray(R"([{"id": 5.0}])") << QStringList{searching, "", ready}
                                            << qint64(5) << QString();
    // Without full paths there is nothing to choose by, so the first group is taken and the log
    // says so.
    QTest::newRow("two groups, first used") << QByteArray(R"([{"id": 7}, {"id": 9}])")
                                            << QStringList{searching, "", ready} << qint64(7)
                                            << "Search request return more than 1 object - taking first";
    // The address's group is "examples": where the groups' full paths are told, its own is taken.
    QTest::newRow("two groups, the one of the path used")
        << QByteArray(R"([{"id": 7, "full_path": "kiv/examples"}, {"id": 9, "full_path": "Examples"}])")
        << QStringList{searching, "", ready} << qint64(9) << QString();
    // "kiv/examples" merely ends in the wanted name. Once full paths are told, a group elsewhere
    // is refused rather than used as the first one. The row before shows that letter case is
    // ignored.
    QTest::newRow("no group of the path")
        << QByteArray(R"([{"id": 7, "full_path": "kiv/examples"}])")
        << QStringList{searching, "", "Search error: no group found has the path examples"}
        << qint64(0) << QString();
    QTest::newRow("empty array") << QByteArray("[]") << QStringList{searching, "", noId} << qint64(0) << QString();
    QTest::newRow("object without id") << QByteArray(R"({"name": "examples"})") << QStringList{searching, "", noId}
                                       << qint64(0) << QString();
    // In this row and the three after it an id field is present but unusable, which ends the
    // statuses at the empty one, with no error text. 2147483648 is one more than a signed 32-bit
    // integer holds.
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
    ListedClient client(QUrl(server.baseUrl().toString() + "/examples"), ListedClient::FindGroupOnly);

    // The texts after the empty status are compared without another wait, so they have to arrive
    // in the same round of event processing.
    QVERIFY(client.status.waitFor(""));
    QCOMPARE(client.status.statuses(), statuses);
    QCOMPARE(client->groupId(), groupId);
    // The ready signal goes with a usable id: one emission when the group was found, none
    // otherwise.
    QCOMPARE(client.ready.count(), groupId != 0 ? 1 : 0);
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
    // Qt does not treat 304 as an error, so the reply keeps the default error string of a
    // QIODevice. The client still has to report the search as failed.
    QTest::newRow("304 without error") << 304 << "Unknown error";
}

void tst_ApiClient::searchFailureStatus()
{
    QFETCH(int, httpStatus);
    QFETCH(QString, errorText);

    startServer();
    m_server->addFault({"^/api/v4/groups$", ExampleServer::Fault::Status, httpStatus});
    ListedClient client(m_server->groupUrl(), ListedClient::FindGroupOnly);

    QVERIFY(client.status.waitForPrefix("Network error: "));
    const QString search = m_server->baseUrl().toString() + "/api/v4/groups?search=%22examples%22";
    // No empty status here: the network error takes its place as the second and last text.
    QCOMPARE(client.status.statuses(), (QStringList{"Searching examples", "Network error: " + errorText.arg(search)}));
    QCOMPARE(client->groupId(), 0);
}

void tst_ApiClient::listsTheExampleServerGroup()
{
    // Added out of alphabetical order, while the listing comes sorted by path. The indexes below
    // rely on that: 0 is alpha, 1 beta, 2 gamma.
    addProject(m_served->path(), "gamma", {}, {{"name", "Gamma Example"}, {"description", "third"}});
    addProject(m_served->path(), "alpha", {32, 32}, {{"tags", QJsonArray{"qml", "demo"}}});
    addProject(m_served->path(), "beta");
    startServer();

    ListedClient client(m_server->groupUrl());

    QVERIFY(client.waitForListing());
    const auto examples = client.examples();
    QStringList names;
    for (const Repository::ExamplePtr &example : examples)
        names << example->name();
    QCOMPARE(names, (QStringList{"alpha", "beta", "gamma"}));
    QCOMPARE(examples.at(2)->displayName(), QString("Gamma Example"));
    // The tags were written as "qml", "demo" and come back sorted. Beta has no description of its
    // own and shows the tags "Qt" and "example".
    QCOMPARE(examples.at(0)->tags(), (QStringList{"demo", "qml"}));
    QCOMPARE(examples.at(1)->tags(), (QStringList{"Qt", "example"}));
    QVERIFY(examples.at(0)->lastActivity().isValid());
    // Three projects fit into the group listing, so the last request below the groups path is that
    // listing and not a page of it.
    QCOMPARE(m_server->lastRequestTarget("^/api/v4/groups/"), "/api/v4/groups/" + QString::number(m_server->groupId()));
    QCOMPARE(client.status.statuses(),
             (QStringList{"Searching examples", "", "API client is ready", "Fetch examples", ""}));
}

void tst_ApiClient::listingReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("debug");

    // Of the ids 3, 1, 0 and 2, the project without a web address and the one with id 0 are
    // dropped. The rest keeps the order of the reply: zeta stays before alpha.
    QTest::newRow("invalid dropped, server order")
        << listing({project(3, "zeta"), project(1, "nourl", ""), project(0, "noid"), project(2, "alpha")})
        << true << QStringList{"zeta", "alpha"} << QString() << QString();
    QTest::newRow("empty projects") << QByteArray(R"({"id": 5, "projects": []})") << true << QStringList()
                                    << QString() << QString();
    // A projects field of the wrong type gives an empty listing that is still delivered, whereas a
    // missing field, as in the rows below, is an error and delivers nothing.
    QTest::newRow("projects not an array") << QByteArray(R"({"id": 5, "projects": {"a": 1}})") << true
                                           << QStringList() << QString() << QString();
    QTest::newRow("array, first used")
        << "[" + listing({project(1, "first")}) + "," + listing({project(2, "second")}) + "]" << true
        << QStringList{"first"} << QString() << "Fetch request return more than 1 object - taking first";
    QTest::newRow("no projects field") << QByteArray(R"({"id": 5})") << false << QStringList()
                                       << "Fetch error: request return wrong data - no projects field" << QString();
    QTest::newRow("empty array") << QByteArray("[]") << false << QStringList()
                                 << "Fetch error: request return wrong data - no projects field" << QString();
    // The expected text holds the reply as QDebug prints a string, with its inner quotes escaped.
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
    ListedClient client(QUrl(server.baseUrl().toString() + "/examples"));

    // Each row has five statuses up to the end of the transfer. An error would be the sixth, and
    // it has to come in the same round of events because it is compared right away.
    QVERIFY(QTest::qWaitFor([&] { return client.status.statuses().size() >= 5; }, TIMEOUT_MS));
    QStringList expected{"Searching examples", "", "API client is ready", "Fetch examples", ""};
    if (!error.isEmpty())
        expected << error;
    QCOMPARE(client.status.statuses(), expected);
    QCOMPARE(client.fetched.count(), emitted ? 1 : 0);
    if (emitted) {
        QStringList actual;
        for (const Repository::ExamplePtr &example : client.examples())
            actual << example->name();
        QCOMPARE(actual, names);
    }
    if (!debug.isEmpty())
        QVERIFY2(apiLog().contains(debug), qPrintable(apiLog().join('\n')));
    // None of these listings holds 100 projects, so no page is requested after the group listing.
    QCOMPARE(server.targets().last(), QString(GROUP_ID_PATH));
}

void tst_ApiClient::listsEveryProjectOfALargeGroup_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("countLimit");
    QTest::addColumn<QStringList>("pages"); // the page numbers requested, in order

    // The group listing holds at most 100 projects. With 99 it is known to be complete; with
    // exactly 100 it might be cut, so page 1 is read as well, and 101 projects need page 2.
    QTest::newRow("99: the group listing holds all") << 99 << 10000 << QStringList();
    QTest::newRow("100: a full listing is paged") << 100 << 10000 << QStringList{"1"};
    QTest::newRow("101") << 101 << 10000 << QStringList{"1", "2"};
    QTest::newRow("250") << 250 << 10000 << QStringList{"1", "2", "3"};
    // With 250 projects above a count limit of 10 the server leaves out the total, so the client
    // must find its way by the next page alone: 100, 100 and 50 projects.
    QTest::newRow("250 without x-total") << 250 << 10 << QStringList{"1", "2", "3"};
}

void tst_ApiClient::listsEveryProjectOfALargeGroup()
{
    QFETCH(int, count);
    QFETCH(int, countLimit);
    QFETCH(QStringList, pages);

    // The padded names sort as they were made, so they can be compared directly with the order of
    // the listing.
    const QStringList names = addProjects(count);
    startServer();
    m_server->setCountLimit(countLimit);
    ListedClient client(m_server->groupUrl());

    QVERIFY(client.waitForListing());
    QCOMPARE(namesOf(client.examples()), names);
    QCOMPARE(m_server->requestCount("^/api/v4/groups/\\d+$"), 1);
    QCOMPARE(m_server->requestCount(PAGES_PATTERN), pages.size());
    if (!pages.isEmpty()) {
        const QString expected = QString("/api/v4/groups/%1/projects?per_page=100&page=%2")
                                     .arg(m_server->groupId())
                                     .arg(pages.constLast());
        QCOMPARE(m_server->lastRequestTarget(PAGES_PATTERN), expected);
    }
    QTest::qWait(50); // no further page, no second listing
    QCOMPARE(client.fetched.count(), 1);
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
    // Matches the parameter as a whole: neither "per_page=100" nor "page=20" triggers the fault.
    // With 250 projects the failing page is the second of three.
    fault.queryPattern = "(^|&)page=2(&|$)";
    m_server->addFault(fault);
    ListedClient client(m_server->groupUrl());

    const QString failed = "Fetch error: page 2 of the group's projects not received";
    QVERIFY(client.status.waitFor(failed));
    const QString target = m_server->baseUrl().toString()
                           + QString("/api/v4/groups/%1/projects?per_page=100&page=2").arg(m_server->groupId());
    // The group listing and its pages share one "Fetch examples" and one empty status. A page that
    // fails in transfer adds its network error, and each kind of failure ends with the text naming
    // the page.
    QStringList expected{"Searching examples", "", "API client is ready", "Fetch examples", ""};
    if (!networkError.isEmpty())
        expected << networkError.arg(target);
    expected << failed;
    QCOMPARE(client.status.statuses(), expected);
    // Pages are read one after the other: page 1 arrived, page 2 failed, and page 3 is not asked
    // for.
    QCOMPARE(m_server->requestCount(PAGES_PATTERN), 2);
    QTest::qWait(50);
    // The 100 projects of page 1 are not delivered: a failed page voids the listing, unlike a cut,
    // which keeps what was read.
    QCOMPARE(client.fetched.count(), 0);
}

void tst_ApiClient::shiftedOrRepeatedPages_data()
{
    QTest::addColumn<QByteArray>("page1");
    // The value of the page's x-next-page header; empty when no page follows.
    QTest::addColumn<QByteArray>("next1");
    QTest::addColumn<QByteArray>("page2");
    QTest::addColumn<QByteArray>("next2");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QString>("cut"); // why the listing was cut; empty: whole

    const QString pagePath = "/api/v4/groups/5/projects?per_page=100&page=";
    const QStringList twoPages{pagePath + "1", pagePath + "2"};
    const QString cutAfter = "The listing of group examples was cut after %1 pages: ";
    // Page 1 ends with p100 and page 2 starts with it again, as when the list shifts between two
    // requests. 100 and 3 projects make 102 names.
    QTest::newRow("shifted: a project comes twice, kept once in server order")
        << page(projectRange(1, 100)) << QByteArray("2") << page(projectRange(100, 102)) << QByteArray()
        << rangeNames(1, 102) << twoPages << QString();
    // Page 2 repeats page 1 and names page 3. Following it could go on without end, so a page that
    // adds nothing stops the listing.
    QTest::newRow("a page without new projects ends the listing")
        << page(projectRange(1, 100)) << QByteArray("2") << page(projectRange(1, 100)) << QByteArray("3")
        << rangeNames(1, 100) << twoPages
        << cutAfter.arg(2) + "page 2 holds no project that was not listed before";
    // The projects of page 2 are kept although its next page is refused, since the page itself was
    // sound.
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
    // Each of these values stops the listing after page 1, whose 100 projects are kept, and page 2
    // is never requested.
    for (const auto &[next, reason] : badNextPages) {
        QTest::addRow("next page %s", next.constData())
            << page(projectRange(1, 100)) << next << page({}) << QByteArray() << rangeNames(1, 100)
            << QStringList{pagePath + "1"} << cutAfter.arg(1) + reason;
    }
    // A page may hold more projects than asked for: the listing keeps as many as 100 pages hold.
    const QString fullCut = cutAfter.arg(1) + "a group is listed with at most "
                            + QLocale().toString(10000) + " projects";
    // The limit is 100 pages of 100 projects. One project more than 10000 is dropped and the
    // listing is reported as cut.
    QTest::newRow("a page of more projects than a listing holds")
        << page(projectRange(1, 10001)) << QByteArray() << page({}) << QByteArray()
        << rangeNames(1, 10000) << QStringList{pagePath + "1"} << fullCut;
    // Exactly 10000 projects would be whole by themselves. The next page named in the header makes
    // it a cut, and page 2 is not fetched since nothing from it could be kept.
    QTest::newRow("a full listing with a next page")
        << page(projectRange(1, 10000)) << QByteArray("2") << page(projectRange(10001, 10002))
        << QByteArray() << rangeNames(1, 10000) << QStringList{pagePath + "1"} << fullCut;
    // Page 1 has three projects, one of them valid, and page 2 is still read: the header decides,
    // not how many projects a page holds.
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
    // The projects p1 to p100 of this listing serve to start the paging. The pages replace them:
    // the last row expects just "a" and "b".
    server.setJson(GROUP_ID_PATH, listing(projectRange(1, 100)));
    const QString pagePath = "/api/v4/groups/5/projects?per_page=100&page=";
    // The header is sent in each case. An empty value means that there is no next page.
    server.setReply(pagePath + "1", {200, "application/json", page1, "x-next-page: " + next1 + "\r\n"});
    server.setReply(pagePath + "2", {200, "application/json", page2, "x-next-page: " + next2 + "\r\n"});
    ListedClient client(QUrl(server.baseUrl().toString() + "/examples"));

    QVERIFY(client.waitForListing());
    QCOMPARE(namesOf(client.examples()), names);
    // The first two targets are the search and the group listing; the pages follow.
    QCOMPARE(server.targets().mid(2), targets);
    QCOMPARE(client->listingState().cut, cut);
    // For a whole listing the cut is empty, and so is the last status, which makes one comparison
    // fit both cases.
    QCOMPARE(client.status.statuses().last(), cut);
    // A cut listing counts as listed and not as failed.
    QCOMPARE(client->listingState().failure, Repository::ListingFailure::None);
    QVERIFY(client->hasListed());
}

// Pages each within their limit may still be large: what a listing reads is bounded in all, and
// what it listed before the limit is kept.
void tst_ApiClient::pagesAreBoundedInAll()
{
    // 25 MiB a page: two pages take about 50 MiB and stay within the 64 MiB allowed in all, while
    // the third would bring the sum to 75 MiB.
    const QByteArray padding(25 << 20, 'd');
    const auto largeProject = [&padding](int id) {
        QJsonObject object{{"id", id}, {"name", QString("P%1").arg(id)}, {"path", QString("p%1").arg(id)},
                           {"web_url", "http://h/examples/p"}, {"description", QString::fromLatin1(padding)}};
        return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
    };
    CannedServer server;
    serveChainedPages(server, 3, largeProject);
    ListedClient client(QUrl(server.baseUrl().toString() + "/examples"));

    QVERIFY(client.waitForListing());
    QCOMPARE(namesOf(client.examples()), (QStringList{"p1", "p2"}));
    // The size is formatted with the test's own locale, so the comparison does not depend on the
    // decimal sign or unit names of the machine.
    QCOMPARE(client->listingState().cut,
             "The listing of group examples was cut after 2 pages: the pages of a group may take "
             "at most " + QLocale().formattedDataSize(qint64(64) << 20, 1, QLocale::DataSizeTraditionalFormat)
                 + " in all");
    // Page 3 is requested, because its size is not known beforehand, but none of it is listed.
    QCOMPARE(server.targets().mid(2), (QStringList{PAGE_PATH + "1", PAGE_PATH + "2", PAGE_PATH + "3"}));
    QCOMPARE(client->listingState().failure, Repository::ListingFailure::None);
}

void tst_ApiClient::fetchBeforeGroupIsKnown()
{
    // A file address gives a client that never finds a group, so fetch() has no id to work with.
    ListedClient client(QUrl("file:///examples"), ListedClient::FindGroupOnly);

    client->fetch();

    // Compared without waiting: fetch() reports the missing group before it returns and sends
    // nothing.
    QCOMPARE(client.status.statuses(), QStringList{"Repository error: group id not found - unable to fetch examples"});
    QVERIFY(apiLog().contains("Status: \"Repository error: group id not found - unable to fetch examples\""));
    QCOMPARE(client.fetched.count(), 0);
}

void tst_ApiClient::fetchCanBeRepeated()
{
    addProject(m_served->path(), "alpha");
    startServer();
    ListedClient client(m_server->groupUrl(), ListedClient::FindGroupOnly);
    QVERIFY(client.waitForReady());

    client->fetch();
    // The first listing must have arrived before beta is added, or it might already contain both
    // projects.
    QVERIFY(client.fetched.wait(TIMEOUT_MS));
    addProject(m_served->path(), "beta");
    client->fetch();
    QVERIFY(QTest::qWaitFor([&] { return client.fetched.count() == 2; }, TIMEOUT_MS));

    QCOMPARE(client.fetched.at(0).at(0).value<Repository::Examples>().size(), 1);
    QCOMPARE(client.fetched.at(1).at(0).value<Repository::Examples>().size(), 2);
    // A repeated fetch() reads the group listing anew but does not search for the group again.
    QCOMPARE(m_server->requestCount("^/api/v4/groups/\\d+$"), 2);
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

    // No fault is set for a negative kind, so these rows get the server's normal answer or meet
    // the closed port.
    const int none = -1;
    const int status = int(ExampleServer::Fault::Status);
    // The server has the group kiv/examples, so the search for kiv/nothing succeeds and finds
    // nothing. That is a failure of the search without a network cause, hence the empty last
    // column.
    QTest::newRow("no such group") << "/kiv/nothing" << false << none << 0 << int(Repository::ListingFailure::NoSuchGroup)
                                   << "Search error: request return wrong data - no id field" << 0 << "";
    // The timeout of 300 ms set in the test appears in the text as 0.3 s. A silent server is not
    // retried.
    QTest::newRow("no answer") << "/kiv/examples" << false << int(ExampleServer::Fault::Hang) << 0
                               << int(Repository::ListingFailure::TimedOut) << "Network error: No answer from SERVER for 0.3 s"
                               << 0 << "No answer from SERVER for 0.3 s";
    QTest::newRow("refused") << "/kiv/examples" << true << none << 0 << int(Repository::ListingFailure::ConnectionRefused)
                             << "Network error: Connection refused" << 0 << "Connection refused";
    // The client announces two retries and then gives up. The text is Qt's message with the
    // address, while the cause is the short form without it.
    QTest::newRow("503 with Retry-After")
        << "/kiv/examples" << false << status << 503 << int(Repository::ListingFailure::ServerBusy)
        << "Network error: Error transferring SEARCH - server replied: Service Unavailable" << 2
        << "503 Service Unavailable";
    // Fails at once, although its fault carries the same Retry-After as the 503: the status
    // decides whether the client tries again.
    QTest::newRow("404") << "/kiv/examples" << false << status << 404 << int(Repository::ListingFailure::Unreachable)
                         << "Network error: Error transferring SEARCH - server replied: Not Found" << 0
                         << "404 Not Found";
    QTest::newRow("not JSON") << "/kiv/examples" << false << int(ExampleServer::Fault::NotJson) << 0
                              << int(Repository::ListingFailure::InvalidReply) << "Search error: request return null object"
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

    // Set before the client is made, so its first request already runs under these limits. The
    // cleanup restores them.
    ClientLimits::setForTesting(ClientLimits::TransferTimeoutMs, 300);
    ClientLimits::setForTesting(ClientLimits::MaxRetryDelayMs, 50);
    startServer("kiv/examples");
    if (kind >= 0) {
        ExampleServer::Fault fault{"^/api/v4/groups$", ExampleServer::Fault::Kind(kind), httpStatus};
        // Asks for a wait of 120 seconds, which the 50 ms limit above cuts down. Without that
        // limit the 503 row would outlast the test's own timeout.
        fault.retryAfter = "120";
        m_server->addFault(fault);
    }
    const ClosedPort closed;
    QVERIFY(closed.isValid());
    QUrl address = closedPort ? closed.url(path) : m_server->groupUrl();
    // The path comes from the row, as groupUrl() would always lead to the existing group.
    address.setPath(path);
    ListedClient client(address, ListedClient::FindGroupOnly);
    // Attached before the event loop runs, and so before the search can fail and a wait be
    // announced.
    QSignalSpy waiting(&*client, &ApiClient::listingWaiting);

    QVERIFY(QTest::qWaitFor(
        [&] { return client->listingState().failure != Repository::ListingFailure::None; }, TIMEOUT_MS));

    const QString server = "127.0.0.1:" + QString::number(address.port());
    text.replace("SERVER", server);
    // For the path "/kiv/examples" this gives the server address followed by
    // /api/v4/groups?search=%22kiv/examples%22.
    text.replace("SEARCH", address.toString(QUrl::RemovePath) + "/api/v4/groups?search=%22" + path.mid(1) + "%22");
    QCOMPARE(int(client->listingState().failure), failure);
    QCOMPARE(client->listingState().failureText, text);
    QCOMPARE(client->listingState().failureCause, cause.replace("SERVER", server));
    QCOMPARE(client.status.statuses().last(), text);
    QCOMPARE(client->listingState().server, server);
    QCOMPARE(client->listingState().group, path.mid(1));
    QVERIFY(!client->isBusy());
    QCOMPARE(waiting.count(), waits);
    // Each wait is announced with the HTTP status and the delay in milliseconds, here the limit of
    // 50 instead of the 120 seconds asked for.
    for (const QList<QVariant> &arguments : std::as_const(waiting))
        QCOMPARE(arguments, (QList<QVariant>{httpStatus, qint64(50)}));
    // "Operation canceled" is Qt's text for an aborted request. A timeout must be reported as a
    // missing answer instead.
    for (const QString &reported : client.status.statuses())
        QVERIFY2(!reported.contains("Operation canceled"), qPrintable(reported));
}

// A server whose every page names a next one with new projects is followed up to the page limit;
// what was listed is delivered and installs.
void tst_ApiClient::pagesWithoutEndAreCut()
{
    CannedServer server;
    // Page n holds just the project pn. Reading 100 of the 150 pages therefore gives p1 to p100,
    // far below the limit on the number of projects.
    serveChainedPages(server, 150, [](int number) { return page(projectRange(number, number)); });
    // Project 100 is the last one listed before the cut. Its archive is served to show that a cut
    // listing can still be downloaded from.
    server.setReply("/api/v4/projects/100/repository/archive.tar.gz", {200, "application/octet-stream", "archive"});
    ListedClient client(QUrl(server.baseUrl().toString() + "/kiv/examples"));

    QVERIFY(client.waitForListing());
    const auto examples = client.examples();
    QCOMPARE(namesOf(examples), rangeNames(1, 100));
    // Counts the page requests alone, as the search and the group listing do not contain
    // PAGE_PATH.
    QCOMPARE(server.targets().filter(PAGE_PATH).size(), 100);
    const QString cut = "The listing of group kiv/examples was cut after 100 pages: a group is listed with at most "
                        "100 pages";
    QCOMPARE(client.status.statuses().last(), cut);
    QCOMPARE(client->listingState().cut, cut);
    QCOMPARE(client->listingState().failure, Repository::ListingFailure::None);
    QVERIFY(client->hasListed());

    client->download(Repository::Examples{examples.constLast()});
    QVERIFY(client.downloads.waitForCount(1));
    QCOMPARE(client.downloads.archiveBytes(examples.constLast()), QByteArray("archive"));
}

void tst_ApiClient::retriedSearchBecomesReady()
{
    ClientLimits::setForTesting(ClientLimits::RetryDelayMs, 20);
    addProject(m_served->path(), "hello");
    startServer();
    ExampleServer::Fault fault{"^/api/v4/groups$", ExampleServer::Fault::Status, 503};
    // The fault applies once: the first search gets the 503 and the second the real answer, which
    // makes the two requests counted below.
    fault.times = 1;
    m_server->addFault(fault);
    ListedClient client(m_server->groupUrl(), ListedClient::FindGroupOnly);

    // Already busy before the event loop has run, so the pending search counts as work from
    // construction on.
    QVERIFY(client->isBusy());
    QVERIFY(client.waitForReady());
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 2);
    QVERIFY(!client->isBusy());
}

void tst_ApiClient::statusContexts()
{
    // Declared before the client and so destroyed after it. A QTranslator removes itself from the
    // application when destroyed, which keeps it out of other tests.
    ContextTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    startServer();
    m_server->addFault({"^/api/v4/groups$", ExampleServer::Fault::Status, 500});
    ListedClient client(m_server->groupUrl(), ListedClient::FindGroupOnly);

    // Translations are looked up by context. Network errors belong to QObject and the client's own
    // texts to its class, so moving a text to another context would lose its translation.
    QVERIFY(client.status.waitForPrefix("QObject|Network error: "));
    QCOMPARE(client.status.statuses().first(), "Quorlet::Internal::ApiClient|Searching examples");
}

// Runs the suite with a QCoreApplication, which needs no display. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_ApiClient)

#include "tst_apiclient.moc"
