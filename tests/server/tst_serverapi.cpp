/*
 * Runs an ExampleServer::Server and checks over HTTP how its GitLab-style v4 API answers for
 * groups, projects and branches: status, headers and JSON. Each test fills its own QTemporaryDir
 * with project folders, starts a server on it with a group path and sends requests, so no test
 * relies on another's state or order. The folder is declared before the server and so is destroyed
 * after it. The visible folders below the root become the projects of the one group, and an
 * optional .gitlab-project.json in a folder overrides what the server would otherwise derive from
 * the files. Tables in the _data() functions feed the test of the same name row by row.
 */
#include "testsupport.h"

#include <exampleserver/server.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace ServerTest;

// Qt Test calls the private slots as tests, apart from those ending in _data, which only fill the
// table for their namesake. A helper must therefore stay outside the slots section, as
// projectFromGroup() does.
class tst_ServerApi : public QObject
{
    Q_OBJECT

private slots:
    void search_data();
    void search();
    void searchPagination();
    void groupLookup_data();
    void groupLookup();
    void groupListsAtMost100Projects();
    void groupProjectsFollowLinks_data();
    void groupProjectsFollowLinks();
    void projectMembers();
    void projectDefaults();
    void lastActivityFollowsEdits();
    void everyPageHasItsProjectsTimes();
    void projectLookup_data();
    void projectLookup();
    void idsAreStable();
    void branchLookup_data();
    void branchLookup();
    void notFound_data();
    void notFound();

private:
    QJsonObject projectFromGroup(const ExampleServer::Server &server, const QString &path);
};

namespace {

// Exactly three fractional digits and a literal Z are required, so 2024-03-01T12:30:45Z and a time
// ending in +00:00 both fail.
const QRegularExpression ISO_MS_Z(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));

// Appends the text as it stands, so callers encode it themselves. This matters for keys:
// examples%2Fhello is one path segment, while examples/hello is two and reaches a different route.
QUrl api(const ExampleServer::Server &server, const QString &pathAndQuery)
{
    return QUrl(server.baseUrl().toString() + QLatin1String("/api/v4") + pathAndQuery);
}

// Sets values that differ from the defaults checked in projectDefaults(): a name unlike the
// folder's, the branch stable instead of main, tags out of alphabetical order and fixed times. It
// gives no id, so the server has to supply one.
void makeHelloProject(const QString &root)
{
    writeFile(root, "hello/main.cpp", "int main() { return 0; }\n");
    writeFile(root, "hello/avatar.png", onePixelPng());
    writeFile(root, "hello/.gitlab-project.json",
              R"({"name": "Hello World", "description": "Says hello", "tags": ["qml", "demo", "alpha"],
                  "default_branch": "stable", "last_activity_at": "2024-03-01T12:30:45.123Z",
                  "created_at": "2023-01-02T03:04:05.006Z"})");
}

} // namespace

// Queries are stored percent-encoded and sent unchanged; %22 is a double quote and %2F a slash.
void tst_ServerApi::search_data()
{
    QTest::addColumn<QString>("groupPath");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<bool>("found");

    QTest::newRow("exact") << "examples" << QByteArray("search=examples") << true;
    QTest::newRow("quoted phrase") << "examples" << QByteArray("search=%22examples%22") << true;
    QTest::newRow("other case") << "examples" << QByteArray("search=%22ExAmPlEs%22") << true;
    QTest::newRow("substring") << "examples" << QByteArray("search=ampl") << true;
    QTest::newRow("no match") << "examples" << QByteArray("search=%22tutorials%22") << false;
    // Decodes to the word with two quotes on each side. One pair around the word still finds the
    // group, but two pairs must not.
    QTest::newRow("quotes are not part of the phrase") << "examples" << QByteArray("search=%22%22examples%22%22")
                                                       << false;
    // A nested group is found by its full path or its last part. The row with kde/examples shows
    // that a matching last part is not enough once the phrase names another parent.
    QTest::newRow("nested full path") << "qt/examples" << QByteArray("search=%22qt%2Fexamples%22") << true;
    QTest::newRow("nested name") << "qt/examples" << QByteArray("search=%22examples%22") << true;
    QTest::newRow("nested other path") << "qt/examples" << QByteArray("search=%22kde%2Fexamples%22") << false;
}

void tst_ServerApi::search()
{
    QFETCH(QString, groupPath);
    QFETCH(QByteArray, query);
    QFETCH(bool, found);

    QTemporaryDir root;
    makeHelloProject(root.path());
    ExampleServer::Server server(root.path(), groupPath);
    QVERIFY(server.start());

    const Reply reply = get(QUrl(server.baseUrl().toString() + "/api/v4/groups?" + QString::fromLatin1(query)));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(reply.json().isArray());
    const QJsonArray groups = reply.json().array();
    // The server has a single group, so a search gives one entry or none. Finding nothing is still
    // status 200 with an empty array and a total of 0.
    QCOMPARE(groups.size(), found ? 1 : 0);
    QCOMPARE(reply.header("x-total"), found ? QByteArray("1") : QByteArray("0"));
    if (!found)
        return;
    const QJsonObject group = groups.first().toObject();
    QCOMPARE(group.value("id").toInteger(), server.groupId());
    QVERIFY(group.value("id").toInteger() > 0);
    QCOMPARE(group.value("full_path").toString(), groupPath);
    // Section -1 is the text after the last slash: qt/examples gives examples, and a path without
    // a slash gives itself.
    QCOMPARE(group.value("path").toString(), groupPath.section('/', -1));
    QCOMPARE(group.value("name").toString(), groupPath.section('/', -1));
    QCOMPARE(group.value("visibility").toString(), QString("public"));
    QCOMPARE(group.value("web_url").toString(), server.baseUrl().toString() + "/groups/" + groupPath);
    QVERIFY(group.value("avatar_url").isNull());
    // Covers both cases in one comparison: examples is at the top and has a null parent_id, while
    // qt/examples must have a parent that is not null.
    QCOMPARE(group.value("parent_id").isNull(), !groupPath.contains('/'));
    QVERIFY(ISO_MS_Z.match(group.value("created_at").toString()).hasMatch());
    // A search result leaves the project list out; a lookup by key, as in groupLookup(), includes
    // it.
    QVERIFY(!group.contains("projects"));
}

void tst_ServerApi::searchPagination()
{
    QTemporaryDir root;
    makeHelloProject(root.path());
    ExampleServer::Server server(root.path(), "examples");
    QVERIFY(server.start());

    // Neither page nor per_page is sent, so the values that follow are the defaults: page 1 with
    // 20 entries a page.
    const Reply first = get(api(server, "/groups?search=%22examples%22"));
    QCOMPARE(first.header("x-page"), QByteArray("1"));
    QCOMPARE(first.header("x-per-page"), QByteArray("20"));
    QCOMPARE(first.header("x-total"), QByteArray("1"));
    QCOMPARE(first.header("x-total-pages"), QByteArray("1"));
    RawConnection connection(server.baseUrl()); // QNetworkAccessManager hides headers with empty values
    connection.send(getRequest("/api/v4/groups?search=%22examples%22"));
    RawResponse raw;
    QVERIFY(connection.readResponse(raw));
    // Both headers must be sent even when there is no such page, and then with an empty value, so
    // their presence is checked apart from their value.
    QVERIFY(raw.headers.contains("x-next-page"));
    QVERIFY(raw.headers.contains("x-prev-page"));
    QCOMPARE(raw.headers.value("x-next-page"), QByteArray());
    QCOMPARE(raw.headers.value("x-prev-page"), QByteArray());
    const QByteArray firstLink = first.header("Link");
    QVERIFY2(firstLink.contains("rel=\"first\"") && firstLink.contains("rel=\"last\""), firstLink);
    // One result fills one page, so that page is first and last at once and has no neighbours to
    // link to.
    QVERIFY2(!firstLink.contains("rel=\"next\"") && !firstLink.contains("rel=\"prev\""), firstLink);
    // The links repeat the search, otherwise a client following them would move on to an
    // unfiltered list.
    QVERIFY2(firstLink.contains("search=%22examples%22"), firstLink);

    // Asks for a page past the end and a size over the limit. Neither is an error: the list is
    // empty with status 200, and the size is cut from 500 to 100. The previous page, 1, is still
    // given.
    const Reply beyond = get(api(server, "/groups?search=examples&page=2&per_page=500"));
    QCOMPARE(beyond.status, 200);
    QCOMPARE(beyond.json().array().size(), 0);
    QCOMPARE(beyond.header("x-page"), QByteArray("2"));
    QCOMPARE(beyond.header("x-per-page"), QByteArray("100"));
    QCOMPARE(beyond.header("x-prev-page"), QByteArray("1"));
    // The link carries the size that was applied, 100, not the 500 asked for. The text is compared
    // literally, so the order page, per_page, search counts as well.
    QVERIFY2(beyond.header("Link").contains("page=1&per_page=100&search=examples>; rel=\"prev\""),
             beyond.header("Link"));
}

void tst_ServerApi::groupLookup_data()
{
    QTest::addColumn<QString>("groupPath");
    QTest::addColumn<QString>("key"); // "ID" stands for the group's numeric id
    QTest::addColumn<int>("status");

    QTest::newRow("numeric id") << "examples" << "ID" << 200;
    QTest::newRow("path") << "examples" << "examples" << 200;
    QTest::newRow("encoded nested path") << "examples/demo" << "examples%2Fdemo" << 200;
    QTest::newRow("nested path, other case") << "examples/demo" << "Examples%2FDemo" << 200;
    // A real slash splits the key into two segments, so this address is not a group lookup,
    // although the same path works when sent as %2F.
    QTest::newRow("unencoded nested path") << "examples/demo" << "examples/demo" << 404;
    // Holds as long as the server does not give the group the id 1.
    QTest::newRow("other id") << "examples" << "1" << 404;
    QTest::newRow("other path") << "examples" << "tutorials" << 404;
}

void tst_ServerApi::groupLookup()
{
    QFETCH(QString, groupPath);
    QFETCH(QString, key);
    QFETCH(int, status);

    QTemporaryDir root;
    makeHelloProject(root.path());
    ExampleServer::Server server(root.path(), groupPath);
    QVERIFY(server.start());
    // The id is known only from a server object, so the placeholder from the table is replaced
    // here, before the request is built.
    if (key == "ID")
        key = QString::number(server.groupId());

    const Reply reply = get(QUrl(server.baseUrl().toString() + "/api/v4/groups/" + key));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject group = reply.json().object();
    if (status != 200) {
        // There are two kinds of 404. The key with a real slash gets the general text for an
        // unknown address, while a key in one segment that fits no group gets the message that
        // names the group.
        QCOMPARE(group.value("message").toString(), QString(key.contains('/') ? "404 Not found" : "404 Group Not Found"));
        return;
    }
    QCOMPARE(group.value("id").toInteger(), server.groupId());
    QCOMPARE(group.value("full_path").toString(), groupPath);
    const QJsonArray projects = group.value("projects").toArray();
    QCOMPARE(projects.size(), 1);
    QCOMPARE(projects.first().toObject().value("path").toString(), QString("hello"));
}

void tst_ServerApi::groupListsAtMost100Projects()
{
    QTemporaryDir root;
    // Makes project000 to project104. The zero padding to three digits makes the order by name the
    // same as the order by number. 105 is five more than the group object lists.
    for (int i = 0; i < 105; ++i)
        writeFile(root.path(), QString("project%1/README.md").arg(i, 3, 10, QChar('0')), "# readme\n");
    ExampleServer::Server server(root.path(), "examples");
    QVERIFY(server.start());

    const Reply group = get(api(server, "/groups/examples"));
    QCOMPARE(group.status, 200);
    const QJsonArray projects = group.json().object().value("projects").toArray();
    QCOMPARE(projects.size(), 100);

    // The group object stops at 100, so the remaining projects are reached through the paged list:
    // 105 projects at 100 a page leave 5 for page 2.
    const Reply lastPage = get(api(server, QString("/groups/%1/projects?per_page=100&page=2").arg(server.groupId())));
    QCOMPARE(lastPage.status, 200);
    QCOMPARE(lastPage.header("x-total"), QByteArray("105"));
    QCOMPARE(lastPage.header("x-total-pages"), QByteArray("2"));
    QCOMPARE(lastPage.header("x-prev-page"), QByteArray("1"));
    QCOMPARE(lastPage.header("x-next-page"), QByteArray());
    const QJsonArray rest = lastPage.json().array();
    QCOMPARE(rest.size(), 5);

    // Sets drop duplicates. The two lists have 100 + 5 entries, so 105 distinct ids and paths mean
    // that no id is shared, and that the group's own list and page 2 of the paged list fit
    // together without overlap or gap.
    QSet<qint64> ids;
    QSet<QString> paths;
    for (const QJsonArray &list : {projects, rest}) {
        for (const QJsonValue &project : list) {
            ids.insert(project.toObject().value("id").toInteger());
            paths.insert(project.toObject().value("path").toString());
        }
    }
    QCOMPARE(ids.size(), 105);
    QCOMPARE(paths.size(), 105);
    // toInteger() gives 0 for a missing or non-numeric id, and a single such project would not
    // change the count above.
    QVERIFY(!ids.contains(0));
}

void tst_ServerApi::groupProjectsFollowLinks_data()
{
    QTest::addColumn<int>("countLimit");
    QTest::addColumn<bool>("counted");

    QTest::newRow("counted") << 10000 << true;
    // The test makes 250 projects, so a limit of 249 is exceeded by just one, and the totals are
    // no longer given. The limit of 10000 is never reached.
    QTest::newRow("more records than counted") << 249 << false;
}

// A client that follows rel="next" reaches every project once, in order, whether the counts are
// given or not.
void tst_ServerApi::groupProjectsFollowLinks()
{
    QFETCH(int, countLimit);
    QFETCH(bool, counted);

    QTemporaryDir root;
    QStringList expected;
    for (int i = 0; i < 250; ++i) {
        expected << QString("project%1").arg(i, 3, 10, QChar('0'));
        writeFile(root.path(), expected.constLast() + "/README.md", "# readme\n");
    }
    ExampleServer::Server server(root.path(), "examples");
    QVERIFY(server.start());
    // Set on the running server, before the first request, so it applies to all pages that are
    // read below.
    server.setCountLimit(countLimit);

    // Captures the address inside the angle brackets in front of rel="next". The class [^>]*
    // cannot cross a closing bracket, so the match never starts in one link and ends in another.
    static const QRegularExpression nextLink(QStringLiteral("<([^>]*)>; rel=\"next\""));
    QStringList paths;
    QList<QByteArray> nextPages;
    QUrl url = api(server, QString("/groups/%1/projects?per_page=100").arg(server.groupId()));
    // Ends when a page has no next link. The cap of 10 requests is for links that lead in a
    // circle: 250 projects need only 3 requests, and the repeated paths would then fail the
    // comparison after the loop.
    for (int requests = 0; !url.isEmpty() && requests < 10; ++requests) {
        const Reply reply = get(url);
        QCOMPARE(reply.status, 200);
        for (const QJsonValue &project : reply.json().array())
            paths << project.toObject().value("path").toString();
        QCOMPARE(reply.header("x-per-page"), QByteArray("100"));
        // Above the limit the two totals and the link to the last page go together, since that
        // page cannot be named without a count. The page size and the next link stay, so a client
        // can still walk the list.
        QCOMPARE(reply.header("x-total"), counted ? QByteArray("250") : QByteArray());
        QCOMPARE(reply.header("x-total-pages"), counted ? QByteArray("3") : QByteArray());
        QCOMPARE(reply.header("Link").contains("rel=\"last\""), counted);
        nextPages << reply.header("x-next-page");
        const QRegularExpressionMatch next = nextLink.match(QString::fromLatin1(reply.header("Link")));
        url = next.hasMatch() ? QUrl(next.captured(1)) : QUrl();
    }
    // Comparing lists rather than sets also catches a project that comes twice or out of order.
    QCOMPARE(paths, expected);
    // The pages hold 100, 100 and 50 projects, so x-next-page reads 2, then 3, then nothing.
    QCOMPARE(nextPages, (QList<QByteArray>{"2", "3", ""}));
}

// Asks the server anew on every call, so the result reflects the files at that moment, which
// lastActivityFollowsEdits() depends on. An unlisted project gives an empty object. The group
// object lists at most 100 projects, so use this with small trees only.
QJsonObject tst_ServerApi::projectFromGroup(const ExampleServer::Server &server, const QString &path)
{
    const Reply group = get(api(server, "/groups/" + QString::number(server.groupId())));
    for (const QJsonValue &project : group.json().object().value("projects").toArray()) {
        if (project.toObject().value("path").toString() == path)
            return project.toObject();
    }
    return {};
}

void tst_ServerApi::projectMembers()
{
    QTemporaryDir root;
    makeHelloProject(root.path());
    // This project has neither a description file nor an avatar, for the null avatar and the
    // file-based times checked at the end.
    writeFile(root.path(), "plain/main.cpp", "int main() {}\n");
    // The nested path makes the full path, the last part and the parent of the namespace differ,
    // so mixing them up would show.
    ExampleServer::Server server(root.path(), "qt/examples");
    QVERIFY(server.start());
    const QString base = server.baseUrl().toString();

    const QJsonObject hello = projectFromGroup(server, "hello");
    QVERIFY(!hello.isEmpty());
    QCOMPARE(hello.value("id").toInteger(), server.projectId("hello"));
    QCOMPARE(hello.value("name").toString(), QString("Hello World"));
    QCOMPARE(hello.value("path").toString(), QString("hello"));
    // The path form uses the folder name and plain slashes. The name form below uses the display
    // name and puts spaces around the slashes.
    QCOMPARE(hello.value("path_with_namespace").toString(), QString("qt/examples/hello"));
    QCOMPARE(hello.value("name_with_namespace").toString(), QString("qt / examples / Hello World"));
    QCOMPARE(hello.value("description").toString(), QString("Says hello"));
    QCOMPARE(hello.value("default_branch").toString(), QString("stable"));
    // The description file lists qml, demo, alpha, so this also requires the tags to come back
    // sorted. The topics member must repeat the same list.
    QCOMPARE(hello.value("tag_list").toArray(), QJsonArray({"alpha", "demo", "qml"}));
    QCOMPARE(hello.value("topics").toArray(), hello.value("tag_list").toArray());
    QCOMPARE(hello.value("web_url").toString(), base + "/qt/examples/hello");
    QCOMPARE(hello.value("http_url_to_repo").toString(), base + "/qt/examples/hello.git");
    QCOMPARE(hello.value("visibility").toString(), QString("public"));
    QCOMPARE(hello.value("last_activity_at").toString(), QString("2024-03-01T12:30:45.123Z"));
    QCOMPARE(hello.value("created_at").toString(), QString("2023-01-02T03:04:05.006Z"));

    const QJsonObject space = hello.value("namespace").toObject();
    QCOMPARE(space.value("id").toInteger(), server.groupId());
    QCOMPARE(space.value("kind").toString(), QString("group"));
    QCOMPARE(space.value("full_path").toString(), QString("qt/examples"));
    QCOMPARE(space.value("path").toString(), QString("examples"));
    QCOMPARE(space.value("name").toString(), QString("examples"));
    QVERIFY(space.value("parent_id").toInteger() > 0);
    QVERIFY(space.contains("avatar_url"));
    QCOMPARE(space.value("web_url").toString(), base + "/groups/qt/examples");

    const QString avatarUrl = hello.value("avatar_url").toString();
    QCOMPARE(avatarUrl, QString("%1/uploads/-/system/project/avatar/%2/avatar.png").arg(base).arg(server.projectId("hello")));
    const Reply avatar = get(QUrl(avatarUrl));
    QCOMPARE(avatar.status, 200);
    QCOMPARE(avatar.header("Content-Type"), QByteArray("image/png"));
    QCOMPARE(avatar.body, onePixelPng());
    // The file name in the address counts too: a valid project id with another name is not found.
    QCOMPARE(get(QUrl(QString(avatarUrl).replace("avatar.png", "other.png"))).status, 404);

    const QJsonObject plain = projectFromGroup(server, "plain");
    QVERIFY(plain.contains("avatar_url"));
    // Without an avatar file the member stays in the object and holds null, so clients can rely on
    // the key.
    QVERIFY(plain.value("avatar_url").isNull());
    for (const QJsonObject &project : {hello, plain}) {
        QVERIFY(ISO_MS_Z.match(project.value("created_at").toString()).hasMatch());
        QVERIFY(ISO_MS_Z.match(project.value("last_activity_at").toString()).hasMatch());
    }
}

void tst_ServerApi::projectDefaults()
{
    QTemporaryDir root;
    writeFile(root.path(), "plain/main.cpp", "int main() {}\n");
    writeFile(root.path(), "plain/src/util.cpp", "void util() {}\n");
    // These bytes cannot be decoded as a picture, so the image/jpeg type expected at the end must
    // not depend on decoding them.
    writeFile(root.path(), "plain/avatar.jpg", "\xff\xd8\xff\xe0 not really a jpeg");
    const QDateTime oldest(QDate(2021, 5, 6), QTime(7, 8, 9, 100), Qt::UTC);
    const QDateTime newest(QDate(2022, 6, 7), QTime(8, 9, 10, 200), Qt::UTC);
    // The oldest file time becomes created_at and the newest last_activity_at. The newest file
    // lies in a subfolder, so the search for times has to go below the top level. The avatar was
    // just written and would otherwise carry the present time and be the newest, so it is moved to
    // a day between the two.
    setModified(root.path() + "/plain/main.cpp", oldest);
    setModified(root.path() + "/plain/src/util.cpp", newest);
    setModified(root.path() + "/plain/avatar.jpg", oldest.addDays(1));
    // Neither a hidden folder nor a loose file in the root counts as a project, so the group must
    // list just one.
    writeFile(root.path(), ".hidden/main.cpp", "int main() {}\n");
    writeFile(root.path(), "not-a-project.txt", "a file beside the projects\n");
    ExampleServer::Server server(root.path(), "examples");
    QVERIFY(server.start());

    const Reply group = get(api(server, "/groups/examples"));
    const QJsonArray projects = group.json().object().value("projects").toArray();
    QCOMPARE(projects.size(), 1);
    const QJsonObject plain = projects.first().toObject();
    QCOMPARE(plain.value("name").toString(), QString("plain"));
    QCOMPARE(plain.value("path").toString(), QString("plain"));
    QCOMPARE(plain.value("description").toString(), QString());
    QCOMPARE(plain.value("default_branch").toString(), QString("main"));
    QCOMPARE(plain.value("tag_list").toArray(), QJsonArray());
    QCOMPARE(plain.value("topics").toArray(), QJsonArray());
    QCOMPARE(plain.value("last_activity_at").toString(), QString("2022-06-07T08:09:10.200Z"));
    QCOMPARE(plain.value("created_at").toString(), QString("2021-05-06T07:08:09.100Z"));

    const Reply avatar = get(QUrl(plain.value("avatar_url").toString()));
    QCOMPARE(avatar.status, 200);
    QCOMPARE(avatar.header("Content-Type"), QByteArray("image/jpeg"));
}

// One server runs through all the edits, so the test fails if file times or the list of projects
// are kept from an earlier request.
void tst_ServerApi::lastActivityFollowsEdits()
{
    QTemporaryDir root;
    writeFile(root.path(), "plain/main.cpp", "int main() {}\n");
    setModified(root.path() + "/plain/main.cpp", QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    ExampleServer::Server server(root.path(), "examples");
    QVERIFY(server.start());
    const QString before = projectFromGroup(server, "plain").value("last_activity_at").toString();
    QCOMPARE(before, QString("2020-01-01T00:00:00.000Z"));

    writeFile(root.path(), "plain/main.cpp", "int main() { return 1; }\n");
    // Must follow the write, which sets the modification time to the present. The fixed time makes
    // the expected text exact down to the milliseconds.
    setModified(root.path() + "/plain/main.cpp", QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6, 789), Qt::UTC));
    QCOMPARE(projectFromGroup(server, "plain").value("last_activity_at").toString(),
             QString("2020-02-03T04:05:06.789Z"));

    // A folder created while the server runs must appear without a restart.
    writeFile(root.path(), "added/main.cpp", "int main() {}\n");
    QVERIFY(!projectFromGroup(server, "added").isEmpty());
}

// The times come from each project's own files, on every page and after a search.
void tst_ServerApi::everyPageHasItsProjectsTimes()
{
    QTemporaryDir root;
    QHash<QString, QString> expected;
    for (int i = 0; i < 5; ++i) {
        const QString project = QString("project%1").arg(i);
        writeFile(root.path(), project + "/main.cpp", "int main() {}\n");
        // Project number i gets day 1 + i at i o'clock, so project3 has 2020-01-04T03:00:00.000Z.
        // No two projects share a time, which exposes a time taken from a neighbour.
        const QDateTime time(QDate(2020, 1, 1 + i), QTime(i, 0), Qt::UTC);
        setModified(root.path() + "/" + project + "/main.cpp", time);
        expected.insert(project, time.toString("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    }
    // Does not match the search for "project", so it must neither be listed nor shift the entries
    // between pages.
    writeFile(root.path(), "other/main.cpp", "int main() {}\n");
    ExampleServer::Server server(root.path(), "examples");
    QVERIFY(server.start());

    QHash<QString, QString> listed;
    // Five matches at 2 a page fill three pages with 2, 2 and 1 entries.
    for (int page = 1; page <= 3; ++page) {
        const Reply reply = get(api(server, QString("/groups/%1/projects?search=project&per_page=2&page=%2")
                                                .arg(server.groupId())
                                                .arg(page)));
        QCOMPARE(reply.status, 200);
        for (const QJsonValue &value : reply.json().array()) {
            const QJsonObject project = value.toObject();
            listed.insert(project.value("path").toString(), project.value("last_activity_at").toString());
        }
    }
    // Equal hashes mean that no project is missing, none is extra and each has its own time.
    QCOMPARE(listed, expected);
    // The group object builds its list without search or paging and has to show the same time.
    QCOMPARE(projectFromGroup(server, "project3").value("last_activity_at").toString(),
             expected.value("project3"));
}

void tst_ServerApi::projectLookup_data()
{
    QTest::addColumn<QString>("key"); // "ID" stands for the project's numeric id
    QTest::addColumn<int>("status");

    QTest::newRow("numeric id") << "ID" << 200;
    // The test writes this id into the description file of the project "numbered", and it is used
    // in place of one the server would choose.
    QTest::newRow("id from the description file") << "1234" << 200;
    QTest::newRow("encoded path") << "examples%2Fhello" << 200;
    // A project is addressed by its id or by its full path with the group. The folder name alone
    // is not accepted, nor is the right folder under another group.
    QTest::newRow("path without namespace") << "hello" << 404;
    QTest::newRow("path in another namespace") << "others%2Fhello" << 404;
    QTest::newRow("unknown id") << "99999" << 404;
}

void tst_ServerApi::projectLookup()
{
    QFETCH(QString, key);
    QFETCH(int, status);

    QTemporaryDir root;
    makeHelloProject(root.path());
    writeFile(root.path(), "numbered/.gitlab-project.json", R"({"id": 1234})");
    writeFile(root.path(), "numbered/main.cpp", "int main() {}\n");
    ExampleServer::Server server(root.path(), "examples");
    QVERIFY(server.start());
    // Checked before the request, so that an id not taken from the description file fails here and
    // not as a 404 in one row.
    QCOMPARE(server.projectId("numbered"), 1234);
    if (key == "ID")
        key = QString::number(server.projectId("hello"));

    const Reply reply = get(QUrl(server.baseUrl().toString() + "/api/v4/projects/" + key));
    QCOMPARE(reply.status, status);
    const QJsonObject object = reply.json().object();
    if (status != 200) {
        QCOMPARE(object.value("message").toString(), QString("404 Project Not Found"));
        return;
    }
    const QString expectedPath = key == "1234" ? "numbered" : "hello";
    // The whole objects are compared, so a member that is added to or changed in only one of the
    // two answers fails here.
    QCOMPARE(object, projectFromGroup(server, expectedPath));
}

void tst_ServerApi::idsAreStable()
{
    QTemporaryDir root;
    makeHelloProject(root.path());
    writeFile(root.path(), "other/main.cpp", "int main() {}\n");
    qint64 groupId = 0;
    qint64 helloId = 0;
    {
        // The inner scope destroys this server before the next one starts on the same folder,
        // which amounts to a restart. The ids are copied out because nothing else survives the
        // block.
        ExampleServer::Server server(root.path(), "examples");
        QVERIFY(server.start());
        groupId = get(api(server, "/groups/examples")).json().object().value("id").toInteger();
        helloId = get(api(server, "/projects/examples%2Fhello")).json().object().value("id").toInteger();
    }
    // A failed request would leave 0 here, and two failures would then pass as equal ids.
    QVERIFY(groupId > 0);
    QVERIFY(helloId > 0);
    ExampleServer::Server restarted(root.path(), "examples");
    QVERIFY(restarted.start());
    QCOMPARE(get(api(restarted, "/groups/examples")).json().object().value("id").toInteger(), groupId);
    QCOMPARE(get(api(restarted, "/projects/examples%2Fhello")).json().object().value("id").toInteger(), helloId);
    QVERIFY(restarted.projectId("other") != helloId);
}

void tst_ServerApi::branchLookup_data()
{
    QTest::addColumn<QString>("project"); // "ID" stands for the numeric id of hello
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("message"); // empty: found

    QTest::newRow("numeric id") << "ID" << "stable" << QString();
    QTest::newRow("encoded path") << "examples%2Fhello" << "stable" << QString();
    QTest::newRow("default main") << "examples%2Fplain" << "main" << QString();
    // %73 is the letter s, so the name must be decoded before it is compared with stable.
    QTest::newRow("encoded branch") << "examples%2Fhello" << "%73table" << QString();
    QTest::newRow("other branch") << "examples%2Fhello" << "main" << "404 Branch Not Found";
    // Branch names are compared with their case, unlike group paths, where groupLookup() accepts
    // Examples%2FDemo.
    QTest::newRow("other case") << "examples%2Fhello" << "Stable" << "404 Branch Not Found";
    // Whatever follows branches/ is taken as the branch name, with an encoded or a real slash
    // alike. Both rows therefore get the branch message and not the general one.
    QTest::newRow("encoded slash") << "examples%2Fhello" << "stable%2Fx" << "404 Branch Not Found";
    QTest::newRow("below the branch") << "examples%2Fhello" << "stable/x" << "404 Branch Not Found";
    QTest::newRow("path without namespace") << "hello" << "stable" << "404 Project Not Found";
    QTest::newRow("unknown id") << "99999" << "main" << "404 Project Not Found";
}

void tst_ServerApi::branchLookup()
{
    QFETCH(QString, project);
    QFETCH(QString, branch);
    QFETCH(QString, message);

    QTemporaryDir root;
    makeHelloProject(root.path());
    writeFile(root.path(), "plain/main.cpp", "int main() {}\n");
    ExampleServer::Server server(root.path(), "examples");
    QVERIFY(server.start());
    // The replacement respects case, so only rows that hold the placeholder change; the encoded
    // paths and plain numbers stay as they are.
    project.replace("ID", QString::number(server.projectId("hello")));

    const Reply reply = get(api(server, "/projects/" + project + "/repository/branches/" + branch));
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject object = reply.json().object();
    if (!message.isEmpty()) {
        QCOMPARE(reply.status, 404);
        QCOMPARE(object.value("message").toString(), message);
        return;
    }
    QCOMPARE(reply.status, 200);
    // By now the key is a number or a path. Of the rows that succeed, only one names plain; the
    // others all mean hello, whose description file sets the branch stable.
    const QString path = project.contains("plain") ? "plain" : "hello";
    const QString name = path == "plain" ? "main" : "stable";
    const QString webUrl = server.baseUrl().toString() + "/examples/" + path;
    QCOMPARE(object.value("name").toString(), name);
    QCOMPARE(object.value("default").toBool(), true);
    // The default of true makes a missing member fail, so merged must be present and false. The
    // members expected to be true use toBool(), whose default of false does the same for them.
    QCOMPARE(object.value("merged").toBool(true), false);
    QCOMPARE(object.value("protected").toBool(), true);
    QCOMPARE(object.value("web_url").toString(), webUrl + "/-/tree/" + name);

    const QJsonObject commit = object.value("commit").toObject();
    const QString id = server.commitId(path);
    QVERIFY(QRegularExpression("^[0-9a-f]{40}$").match(id).hasMatch());
    QCOMPARE(commit.value("id").toString(), id);
    QCOMPARE(commit.value("short_id").toString(), id.left(8));
    QVERIFY(!commit.value("title").toString().isEmpty());
    QCOMPARE(commit.value("message").toString(), commit.value("title").toString());
    // The branch consists of a single commit without parents, so there is no history to follow
    // from it.
    QCOMPARE(commit.value("parent_ids").toArray(), QJsonArray());
    QCOMPARE(commit.value("web_url").toString(), webUrl + "/-/commit/" + id);
    for (const char *date : {"created_at", "authored_date", "committed_date"})
        QVERIFY2(ISO_MS_Z.match(commit.value(date).toString()).hasMatch(), date);
    // A commit comes before the activity it caused.
    const QString lastActivity = projectFromGroup(server, path).value("last_activity_at").toString();
    // Both times are UTC texts of the same fixed width, so comparing them as strings gives their
    // order in time.
    QVERIFY(commit.value("committed_date").toString() <= lastActivity);
}

// The message tells which part of an address was not found. Unknown routes and avatars get the
// general text, while a missing group, project or branch is named.
void tst_ServerApi::notFound_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown api path") << "/api/v4/users" << "404 Not found";
    QTest::newRow("outside the api") << "/index.html" << "404 Not found";
    QTest::newRow("unknown group") << "/api/v4/groups/424242" << "404 Group Not Found";
    QTest::newRow("projects of unknown group") << "/api/v4/groups/other/projects" << "404 Group Not Found";
    QTest::newRow("unknown project") << "/api/v4/projects/424242" << "404 Project Not Found";
    // The project is settled before what lies below it, so the archive and branch rows with an
    // unknown id report the project. The row for an unknown branch uses an existing project to get
    // past that step.
    QTest::newRow("archive of unknown project") << "/api/v4/projects/424242/repository/archive.tar.gz"
                                                << "404 Project Not Found";
    QTest::newRow("branch of unknown project") << "/api/v4/projects/424242/repository/branches/main"
                                               << "404 Project Not Found";
    QTest::newRow("unknown branch") << "/api/v4/projects/examples%2Fhello/repository/branches/nope"
                                    << "404 Branch Not Found";
    QTest::newRow("unknown avatar") << "/uploads/-/system/project/avatar/424242/avatar.png" << "404 Not found";
}

void tst_ServerApi::notFound()
{
    QFETCH(QString, target);
    QFETCH(QString, message);

    QTemporaryDir root;
    makeHelloProject(root.path());
    ExampleServer::Server server(root.path(), "examples");
    QVERIFY(server.start());
    const Reply reply = get(QUrl(server.baseUrl().toString() + target));
    QCOMPARE(reply.status, 404);
    // Errors are JSON for addresses outside the API as well, such as /index.html.
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(reply.json().object().value("message").toString(), message);
}

// Runs the tests under QCoreApplication, which provides the event loop the network classes need
// without a display. The .moc include has to follow because a class with Q_OBJECT is defined in
// this source file.
QTEST_GUILESS_MAIN(tst_ServerApi)

#include "tst_serverapi.moc"
