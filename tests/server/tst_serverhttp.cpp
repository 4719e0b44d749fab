/*
 * Drives an ExampleServer::Server running on loopback and checks what it puts on the wire, both
 * when it answers normally and when it has been told to misbehave. A test usually adds a Fault,
 * which pairs a path pattern with a way of answering, sends a request through a RawConnection or
 * through get(), and compares status, headers and body with what the fault promises. The server's
 * own counters (requests, body bytes sent, answers in flight) are then checked against what the
 * client saw. Functions ending in _data supply rows to the test of the same name, and each row
 * starts with a new server, so faults and counters do not carry over.
 */
#include "testsupport.h"

#include <exampleserver/server.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace ServerTest;
using ExampleServer::Fault;

// Row values travel from addColumn to QFETCH through the meta-type system, and Framing and
// NextPage are columns of their own in tests below. The macro specialises a template, so it has to
// stand outside any namespace and ahead of the first use.
Q_DECLARE_METATYPE(Fault::Kind)
Q_DECLARE_METATYPE(Fault::Framing)
Q_DECLARE_METATYPE(Fault::NextPage)

class tst_ServerHttp : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, and again for each data row.
    // They are not run as tests themselves, and neither are the slots ending in _data.
    void init();
    void cleanup();

    void faults_data();
    void faults();
    void faultsSeenByNetworkAccessManager_data();
    void faultsSeenByNetworkAccessManager();
    void retryAfter_data();
    void retryAfter();
    void faultTimesAndMatching();
    void slowAnswersAfterLaterRequests();
    void trickleSendsTheAnswerInChunks();
    void heldAnswerGoesOnOnceReleased();
    void hangKeepsTheConnectionUntilStop();
    void dropClosesWithoutAnswer();
    void endlessOnEveryAddress_data();
    void endlessOnEveryAddress();
    void sizedBodies_data();
    void sizedBodies();
    void hugeSizedBodyGoesOnlyAsRead();
    void endlessPages_data();
    void endlessPages();
    void endlessPagesNeverEnd();
    void trickleOneByteEveryTwoSeconds();
    void trickledArchiveArrivesWhole();
    void bytesSentCountsBodies();
    void peakInFlightCountsOverlappingAnswers();

    void keepAlive();
    void pipelinedRequestsAnswerInOrder();
    void requestInSeveralSegments();
    void malformedRequests_data();
    void malformedRequests();
    void headAndConnectionClose();
    void requestLog();
    void restart();

private:
    // Declared ahead of the server because members are destroyed in reverse order: the server then
    // goes before the directory it was given.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ExampleServer::Server> m_server;
};

namespace {

// Request targets exactly as they go on the request line, with their percent escapes and query.
// Fault and counter patterns are matched against something else, the decoded path without the
// query, so SEARCH is matched by ^/api/v4/groups$ and PROJECT by a pattern containing
// examples/hello.
const QByteArray SEARCH = "/api/v4/groups?search=%22examples%22";
const QByteArray GROUP = "/api/v4/groups/examples";
const QByteArray LISTING = "/api/v4/groups/examples/projects";
const QByteArray PROJECT = "/api/v4/projects/examples%2Fhello";
const QByteArray BRANCH = "/api/v4/projects/examples%2Fhello/repository/branches/main";
const QByteArray ARCHIVE = "/api/v4/projects/examples%2Fhello/repository/archive.tar.gz";
const QByteArray AVATAR = "/uploads/-/system/project/avatar/1/avatar.png";
// What the client may hold unread between the two ends of a loopback connection, and more.
constexpr qint64 SOCKET_BUFFERS_BOUND = 64 * 1024 * 1024;

// With times at -1 the fault keeps answering until clearFaults(); a positive number is used up by
// that many matching requests, after which the path is answered by the next matching fault or
// normally.
Fault fault(const QString &pattern, Fault::Kind kind, int times = -1)
{
    Fault result;
    result.pathPattern = pattern;
    result.kind = kind;
    result.times = times;
    return result;
}

// Answers with the given status. A body need not be set: the rows of faults_data show the JSON
// message the server then makes from the status.
Fault statusFault(const QString &pattern, int status, int times = -1)
{
    Fault result = fault(pattern, Fault::Status, times);
    result.status = status;
    return result;
}

// Works on its own copy, so a fault can be built in one expression. What the body means depends on
// the kind: a WrongShape fault sends it as the whole answer, while a Sized fault sends it once and
// then fills up with copies of repeated, or with zero bytes when repeated is empty.
Fault withBody(Fault fault, const QByteArray &body, const QByteArray &repeated = {})
{
    fault.body = body;
    fault.repeated = repeated;
    return fault;
}

// The size is that of the payload. With chunked framing more bytes than this go over the wire,
// which is why the tests compare bytesSent with wireBodySize and not with sizeBytes.
Fault sizedFault(const QString &pattern, qint64 size, Fault::Framing framing)
{
    Fault result = fault(pattern, Fault::Sized);
    result.sizeBytes = size;
    result.framing = framing;
    return result;
}

// The pattern ends in $ and still matches a listing asked for with ?page=2, because the query is
// not part of what is matched.
Fault endlessPagesFault(Fault::NextPage nextPage)
{
    Fault result = fault("/projects$", Fault::EndlessPages);
    result.nextPage = nextPage;
    return result;
}

// One GET on a connection of its own; status 0 when no whole answer came.
RawResponse fetch(const QUrl &baseUrl, const QByteArray &target)
{
    RawConnection connection(baseUrl);
    connection.send(getRequest(target));
    RawResponse response;
    return connection.readResponse(response) ? response : RawResponse();
}

// The payload of the whole chunks at the start of a chunked body.
QByteArray completeChunks(const QByteArray &body)
{
    // For "4\r\nabcd\r\n3\r\nxy" the first size line ends at 1 and the chunk at 1 + 2 + 4 + 2 = 9,
    // within the 14 bytes, so "abcd" is kept. The next would end at 10 + 2 + 3 + 2 = 17, past the
    // end, so the result is "abcd".
    QByteArray payload;
    qsizetype position = 0;
    while (true) {
        const qsizetype lineEnd = body.indexOf("\r\n", position);
        bool ok = false;
        const qsizetype size = body.mid(position, lineEnd - position).toLongLong(&ok, 16);
        // Reading stops at a size line that is cut off or not hexadecimal, at the closing chunk of
        // size 0, and at a chunk whose data or final line break has not arrived in full. The size
        // computed above means nothing when lineEnd is -1, hence that test comes first.
        if (lineEnd < 0 || !ok || size <= 0 || lineEnd + 2 + size + 2 > body.size())
            return payload;
        payload += body.mid(lineEnd + 2, size);
        position = lineEnd + 2 + size + 2;
    }
}

// Keeps the order of the listing and any duplicates, so that two pages can be compared as they
// were sent; callers that look for repeats put the ids in a set. A missing id comes out as 0.
QList<qint64> idsOf(const QJsonArray &projects)
{
    QList<qint64> ids;
    for (const QJsonValue &project : projects)
        ids.append(project.toObject().value("id").toInteger());
    return ids;
}

} // namespace

// The directory hello becomes the project examples/hello named by the targets above, and
// "examples" the group. When the QVERIFY fails, Qt Test skips the test function for that row, so
// tests may rely on a running server.
void tst_ServerHttp::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    writeFile(m_root->path(), "hello/main.cpp", "int main() { return 0; }\n");
    m_server = std::make_unique<ExampleServer::Server>(m_root->path(), "examples");
    QVERIFY(m_server->start());
}

// The server goes first, while the directory it serves still exists.
void tst_ServerHttp::cleanup()
{
    m_server.reset();
    m_root.reset();
}

// Each row holds a fault, a target that its pattern matches, and the status and exact body
// expected. The patterns ending in a slash, such as ^/api/v4/groups/, match GROUP but leave SEARCH
// alone.
void tst_ServerHttp::faults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // "*" for any body that is neither JSON nor gzip

    QTest::newRow("404") << statusFault("^/api/v4/groups$", 404) << SEARCH << 404
                         << QByteArray(R"({"message":"404 Not found"})");
    QTest::newRow("500") << statusFault("^/api/v4/groups$", 500) << SEARCH << 500
                         << QByteArray(R"({"message":"500 Internal Server Error"})");
    QTest::newRow("429") << statusFault("^/api/v4/groups$", 429) << SEARCH << 429
                         << QByteArray(R"({"message":"429 Too Many Requests"})");
    // A 304 has no body by the rules of HTTP, so this row expects none, and the test checks that
    // the headers do not announce one either.
    QTest::newRow("304") << statusFault("/groups", 304) << SEARCH << 304 << QByteArray();
    QTest::newRow("not json") << fault("^/api/v4/groups/", Fault::NotJson) << GROUP << 200 << QByteArray("*");
    QTest::newRow("empty body") << fault("/repository/archive", Fault::EmptyBody)
                                << QByteArray("/api/v4/projects/examples%2Fhello/repository/archive.tar.gz") << 200
                                << QByteArray();
    QTest::newRow("garbage body") << fault("/repository/archive", Fault::GarbageBody)
                                  << QByteArray("/api/v4/projects/examples%2Fhello/repository/archive.tar.gz")
                                  << 200 << QByteArray("*");
    // Where an array is due, the wrong shape is an object. Where an object is due, as in the group
    // and branch rows below, it is an object that lacks the members a client needs, such as id or
    // commit. All of it is valid JSON, so a client notices only by checking the structure.
    QTest::newRow("wrong shape of a list") << fault("^/api/v4/groups$", Fault::WrongShape) << SEARCH << 200
                                           << QByteArray(R"({"id":1,"name":"wrong shape"})");
    QTest::newRow("wrong shape of the listing") << fault("/projects$", Fault::WrongShape) << LISTING << 200
                                                << QByteArray(R"({"id":1,"name":"wrong shape"})");
    QTest::newRow("group without id") << fault("^/api/v4/groups/", Fault::WrongShape) << GROUP << 200
                                      << QByteArray(R"({"name":"wrong shape"})");
    QTest::newRow("branch without commit") << fault("/repository/branches/", Fault::WrongShape) << BRANCH << 200
                                           << QByteArray(R"({"name":"wrong shape"})");
    QTest::newRow("wrong shape as given") << withBody(fault("^/api/v4/groups/", Fault::WrongShape), "[1,2]") << GROUP
                                          << 200 << QByteArray("[1,2]");
    QTest::newRow("branch status") << statusFault("/repository/branches/", 503) << BRANCH << 503
                                   << QByteArray(R"({"message":"503 Service Unavailable"})");
    // The target is sent with %2F while the pattern has a plain slash, so the row matches only if
    // the server decodes the path before comparing.
    QTest::newRow("pattern sees the decoded path")
        << statusFault("^/api/v4/projects/examples/hello$", 500) << QByteArray("/api/v4/projects/examples%2Fhello")
        << 500 << QByteArray(R"({"message":"500 Internal Server Error"})");
}

void tst_ServerHttp::faults()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    m_server->addFault(fault);
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(path));
    RawResponse response;
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, status);

    if (status == 304) {
        QVERIFY(!response.headers.contains("content-length"));
        QVERIFY(!response.headers.contains("content-type"));
    } else {
        // The announced length has to equal the bytes read, or the request sent at the end on the
        // same connection would begin in the wrong place of the stream.
        QCOMPARE(response.headers.value("content-length"), QByteArray::number(response.body.size()));
    }
    if (status == 429)
        QVERIFY(response.headers.value("retry-after").toInt() > 0);
    if (body == "*") {
        QVERIFY(!response.body.isEmpty());
        // 1f 8b are the two bytes that open a gzip stream, so garbage served for the archive
        // cannot be taken for one by its start.
        QVERIFY(!response.body.startsWith("\x1f\x8b"));
        QJsonParseError error;
        QJsonDocument::fromJson(response.body, &error);
        QVERIFY(error.error != QJsonParseError::NoError);
    } else {
        QCOMPARE(response.body, body);
    }
    // Rows with an exact body all expect JSON. An empty body and the "*" rows are left out, since
    // no content type is laid down for them here.
    if (!body.isEmpty() && body != "*")
        QCOMPARE(response.headers.value("content-type"), QByteArray("application/json"));

    // The connection stays usable: nothing stray follows the answer.
    m_server->clearFaults();
    connection.send(getRequest(SEARCH));
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 200);
    // SEARCH normally answers with an array. An opening bracket therefore shows that this is the
    // ordinary answer and not a leftover of the faulty one, several of which are objects.
    QCOMPARE(response.body.left(1), QByteArray("["));
}

// Pairs each fault with the error Qt's own client reports for it, which is what an application
// built on QNetworkAccessManager has to handle.
void tst_ServerHttp::faultsSeenByNetworkAccessManager_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");

    QTest::newRow("404") << statusFault("/groups", 404) << QNetworkReply::ContentNotFoundError << 404;
    QTest::newRow("500") << statusFault("/groups", 500) << QNetworkReply::InternalServerError << 500;
    // QNetworkReply has no error code of its own for 429, so it arrives as the general code for
    // 4xx answers. Code that wants to back off has to look at the status as well.
    QTest::newRow("429") << statusFault("/groups", 429) << QNetworkReply::UnknownContentError << 429;
    QTest::newRow("empty body") << fault("/groups", Fault::EmptyBody) << QNetworkReply::NoError << 200;
    // Status 0 stands for no status line received. The fault has no limit on its times, so a
    // request sent again by the network stack would be dropped too and could not turn into a
    // success.
    QTest::newRow("drop") << fault("/groups", Fault::Drop) << QNetworkReply::RemoteHostClosedError << 0;
}

void tst_ServerHttp::faultsSeenByNetworkAccessManager()
{
    QFETCH(Fault, fault);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);

    m_server->addFault(fault);
    const Reply reply = get(QUrl(m_server->baseUrl().toString() + QString::fromLatin1(SEARCH)));
    QVERIFY(reply.finished);
    QCOMPARE(reply.error, error);
    QCOMPARE(reply.status, status);
    // Error answers such as the 404 carry a JSON message, so the body is compared only where an
    // empty one is expected.
    if (error == QNetworkReply::NoError)
        QCOMPARE(reply.body, QByteArray());
}

// A 429 sends Retry-After even when the fault names none, falling back to 60. A 503 sends it only
// when given, as seconds or as a date passed on unchanged, and a 500 leaves it out even when
// given.
void tst_ServerHttp::retryAfter_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<QByteArray>("header"); // empty: none sent

    QTest::newRow("429 default") << 429 << QByteArray() << QByteArray("60");
    QTest::newRow("429 seconds") << 429 << QByteArray("2") << QByteArray("2");
    QTest::newRow("503 date") << 503 << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT")
                              << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT");
    QTest::newRow("503 without") << 503 << QByteArray() << QByteArray();
    QTest::newRow("500 ignores it") << 500 << QByteArray("5") << QByteArray();
}

void tst_ServerHttp::retryAfter()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(QByteArray, header);

    Fault answer = statusFault("^/api/v4/groups$", status);
    answer.retryAfter = retryAfter;
    m_server->addFault(answer);
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(SEARCH));
    RawResponse response;
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, status);
    // Presence is checked apart from the value, because a lookup of a missing header gives the
    // same empty result as a header sent with an empty value.
    QCOMPARE(response.headers.contains("retry-after"), !header.isEmpty());
    QCOMPARE(response.headers.value("retry-after"), header);
}

void tst_ServerHttp::faultTimesAndMatching()
{
    // Faults are tried in the order they were added. The first pattern takes requests one and two
    // and is then spent, the second takes the third request, and from the fourth on no fault is
    // left: 500, 500, 404, 200, 200.
    m_server->addFault(statusFault("^/api/v4/groups$", 500, 2));
    m_server->addFault(statusFault("^/api/v4/groups", 404, 1));

    const QList<int> expected = {500, 500, 404, 200, 200};
    for (int status : expected) {
        RawConnection connection(m_server->baseUrl());
        connection.send(getRequest(SEARCH));
        RawResponse response;
        QVERIFY(connection.readResponse(response));
        QCOMPARE(response.status, status);
    }

    m_server->addFault(statusFault("^/api/v4/groups$", 500));
    m_server->clearFaults();
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(GROUP));
    RawResponse response;
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 200);
}

void tst_ServerHttp::slowAnswersAfterLaterRequests()
{
    Fault slow = fault("^/api/v4/groups$", Fault::Slow, 1);
    // The whole comparison below depends on this delay: the quick answer has to be read completely
    // before the two seconds are over, or the slow connection would no longer be silent.
    slow.delayMs = 2000;
    m_server->addFault(slow);

    RawConnection slowConnection(m_server->baseUrl());
    slowConnection.send(getRequest(SEARCH));
    // The fault applies once, and requests on two connections may be handled in either order.
    // Waiting until the first one is logged makes sure that it, and not the quick request, uses
    // the fault up.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount("^/api/v4/groups$"), 1, 30000);

    RawConnection quickConnection(m_server->baseUrl());
    quickConnection.send(getRequest(SEARCH));
    RawResponse quick;
    QVERIFY(quickConnection.readResponse(quick));
    QCOMPARE(quick.status, 200);
    QCOMPARE(slowConnection.poll(), QByteArray());

    RawResponse slowResponse;
    QVERIFY(slowConnection.readResponse(slowResponse));
    QCOMPARE(slowResponse.status, 200);
    // The delay changes when the answer comes, not what it says, so both connections end up with
    // the same bytes.
    QCOMPARE(slowResponse.body, quick.body);
}

void tst_ServerHttp::trickleSendsTheAnswerInChunks()
{
    // An untouched answer is taken first, both to derive the chunk size from its length and to
    // compare the trickled body with.
    RawConnection plainConnection(m_server->baseUrl());
    plainConnection.send(getRequest(SEARCH));
    RawResponse plain;
    QVERIFY(plainConnection.readResponse(plain));

    Fault trickle = fault("^/api/v4/groups$", Fault::Trickle, 1);
    trickle.chunkBytes = int(plain.body.size()) / 2; // headers and body in three or four chunks
    // The pause has to be long enough for the first chunk to be seen alone. If the second arrived
    // before the poll, first would hold two chunks and the size check would fail.
    trickle.delayMs = 250;
    m_server->addFault(trickle);
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(SEARCH));

    // The first chunk comes at once, the rest one chunk per delay.
    QByteArray first;
    // poll() shows what has arrived without using it up, so readResponse() below still finds the
    // status line at the start of the answer.
    QTRY_VERIFY_WITH_TIMEOUT(!(first = connection.poll()).isEmpty(), 30000);
    QCOMPARE(first.size(), trickle.chunkBytes);
    RawResponse answer;
    QVERIFY(connection.readResponse(answer));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, plain.body);
}

// A held answer sends its headers and the first bytes of its body, then nothing until it is
// released; other connections are answered meanwhile.
void tst_ServerHttp::heldAnswerGoesOnOnceReleased()
{
    const RawResponse plain = fetch(m_server->baseUrl(), ARCHIVE);
    QCOMPARE(plain.status, 200);
    // The fault lets 100 bytes of the body through, so the archive must be longer than that for
    // anything to be held back.
    QVERIFY(plain.body.size() > 100);
    // The plain fetch above has already counted towards bytesSent. Without clearing, the exact 100
    // expected below would be too low by a whole archive.
    m_server->clearRequests();

    Fault held = fault("/repository/archive", Fault::Held, 1);
    // For a held answer this is the number of body bytes sent before the pause; the headers come
    // on top of it.
    held.chunkBytes = 100;
    m_server->addFault(held);
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(ARCHIVE));
    RawResponse response;
    QVERIFY(connection.readHeaders(response));
    QCOMPARE(response.status, 200);
    // Unlike poll(), readAtLeast() takes the bytes off the connection, so what is read after the
    // release continues at byte 100 and the two parts can be joined.
    const QByteArray first = connection.readAtLeast(100);
    QCOMPARE(first, plain.body.left(100));
    RawConnection other(m_server->baseUrl());
    other.send(getRequest(SEARCH));
    RawResponse otherResponse;
    QVERIFY(other.readResponse(otherResponse));
    QCOMPARE(otherResponse.status, 200);
    // The other connection has had a full round trip by now, so silence here means the answer is
    // held and not merely late.
    QCOMPARE(connection.poll(), QByteArray());
    QCOMPARE(m_server->bytesSent("/repository/archive"), 100);
    // An answer counts as in flight while part of it is still to be sent. After the release and
    // the last byte, the count is back at 0.
    QCOMPARE(m_server->inFlight("/repository/archive"), 1);

    m_server->releaseHeld();

    const QByteArray rest = connection.readAtLeast(plain.body.size() - 100);
    QCOMPARE(first + rest, plain.body);
    QCOMPARE(m_server->bytesSent("/repository/archive"), plain.body.size());
    QCOMPARE(m_server->inFlight("/repository/archive"), 0);
    // The fault held one answer: the next goes at once.
    QCOMPARE(fetch(m_server->baseUrl(), ARCHIVE).body, plain.body);
}

void tst_ServerHttp::hangKeepsTheConnectionUntilStop()
{
    // A hanging answer sends its status line and headers, including a real content length, and
    // then no body. A client sees a promising start and has only its own timeout to end the wait.
    m_server->addFault(fault("/repository/archive", Fault::Hang));
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest("/api/v4/projects/examples%2Fhello/repository/archive.tar.gz"));
    RawResponse response;
    QVERIFY(connection.readHeaders(response));
    QCOMPARE(response.status, 200);
    QVERIFY(response.headers.value("content-length").toLongLong() > 0);

    // A second request on the same connection is never answered either; other connections are.
    connection.send(getRequest(SEARCH));
    RawConnection other(m_server->baseUrl());
    other.send(getRequest(SEARCH));
    RawResponse otherResponse;
    QVERIFY(other.readResponse(otherResponse));
    QCOMPARE(otherResponse.status, 200);
    // The answer to the other connection gave the server time to react to the second request here,
    // yet this connection is neither closed nor written to.
    QVERIFY(connection.isConnected());
    QCOMPARE(connection.poll(), QByteArray());

    m_server->stop();
    QVERIFY(connection.waitForClosed());
    // Stopping closes the connection without first flushing the body or answering the queued
    // request.
    QCOMPARE(connection.unread(), QByteArray());
}

void tst_ServerHttp::dropClosesWithoutAnswer()
{
    // Limited to one use, so the second connection below shows that the server itself goes on
    // after dropping a client.
    m_server->addFault(fault("^/api/v4/groups$", Fault::Drop, 1));
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(SEARCH));
    QVERIFY(connection.waitForClosed());
    QCOMPARE(connection.unread(), QByteArray());
    // A dropped request is still logged, which lets other tests count attempts that never got an
    // answer.
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 1);

    RawConnection next(m_server->baseUrl());
    next.send(getRequest(SEARCH));
    RawResponse response;
    QVERIFY(next.readResponse(response));
    QCOMPARE(response.status, 200);
}

// Each row gives the content type and the first bytes of an endless body. The JSON starts are
// deliberately unfinished: a list opens with a bracket before its object, a single resource with
// the object itself.
void tst_ServerHttp::endlessOnEveryAddress_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Fault::Framing>("framing");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("start");

    const QByteArray json = "application/json";
    const QByteArray list = R"([{"id":1,"padding":"xxx)";
    const QByteArray object = R"({"id":1,"padding":"xxx)";
    QTest::newRow("search") << SEARCH << Fault::Framing::Length << json << list;
    QTest::newRow("group") << GROUP << Fault::Framing::Length << json << object;
    QTest::newRow("listing") << LISTING + "?page=2" << Fault::Framing::Length << json << list;
    QTest::newRow("project") << PROJECT << Fault::Framing::Length << json << object;
    QTest::newRow("branch") << BRANCH << Fault::Framing::Length << json << object;
    QTest::newRow("archive") << ARCHIVE << Fault::Framing::Length << QByteArray("application/octet-stream")
                             << QByteArray(64, '\0');
    QTest::newRow("avatar") << AVATAR << Fault::Framing::Length << QByteArray("image/png") << QByteArray(64, '\0');
    QTest::newRow("chunked listing") << LISTING << Fault::Framing::Chunked << json << list;
}

// Every address can answer without end; JSON reads as the start of a valid document however much of it
// arrives, so that only a client that bounds what it reads gets away.
void tst_ServerHttp::endlessOnEveryAddress()
{
    QFETCH(QByteArray, path);
    QFETCH(Fault::Framing, framing);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, start);

    // The pattern "." matches any path that is not empty, so one fault covers all the rows.
    Fault endless = fault(".", Fault::Endless);
    endless.framing = framing;
    m_server->addFault(endless);
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(path));
    RawResponse response;
    QVERIFY(connection.readHeaders(response));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.headers.value("content-type"), contentType);
    // An endless body has no length to announce, even in the rows whose framing is Length. Those
    // rely on the close of the connection to mark the end, and the chunked row says so in
    // transfer-encoding.
    QVERIFY(!response.headers.contains("content-length"));
    QCOMPARE(response.headers.value("connection"), QByteArray("close"));
    QCOMPARE(response.headers.value("transfer-encoding"),
             framing == Fault::Framing::Chunked ? QByteArray("chunked") : QByteArray());

    constexpr qint64 readSize = 4 * 1024 * 1024;
    QByteArray body = connection.readAtLeast(readSize);
    QVERIFY(body.size() >= readSize);
    QVERIFY(connection.isConnected());
    // The server counts bytes as it hands them over, so its figure may be ahead of what the client
    // has read but not behind it.
    QVERIFY(m_server->bytesSent(".") >= body.size());
    // Chunk size lines would otherwise sit in the middle of the JSON. The size checks above are
    // made before this, on the bytes as they came over the wire.
    if (framing == Fault::Framing::Chunked)
        body = completeChunks(body);
    // The first 64 KiB are enough to judge the content and keep the parsing below short.
    body.truncate(64 * 1024);
    QVERIFY2(body.startsWith(start), body.left(64));
    if (contentType == "application/json") {
        // Cut after the last whole member and closed, it is a document of one object.
        body.truncate(body.lastIndexOf(',') + 1);
        // The body now ends in the comma that followed a whole member, and the brace takes its
        // place: [{"id":1,"padding":"xx", becomes [{"id":1,"padding":"xx"} and, with the bracket
        // added below, a complete document.
        body.back() = '}';
        if (body.startsWith('['))
            body += ']';
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject object = document.isArray() ? document.array().first().toObject() : document.object();
        QCOMPARE(object.value("id").toInt(), 1);
    } else {
        // Counting the zero bytes and comparing with the size shows that nothing but zeros was
        // sent, not just at the start.
        QCOMPARE(body.count('\0'), body.size());
    }
}

void tst_ServerHttp::sizedBodies_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("expected");

    // 3145745 bytes, not a multiple of any usual buffer size, so the last piece the server writes
    // is a partial one.
    const qint64 size = 3 * 1024 * 1024 + 17;
    const QByteArray first = QByteArray("\x89PNG\r\n\x1a\n", 8);
    // 17 bytes long, so it does not line up with buffers whose size is a power of two. A server
    // that began the pattern afresh at a buffer boundary would produce a body that differs from
    // the expected one.
    const QByteArray repeated = "0123456789abcdef-";
    // 3145745 / 17 is 185043, and one more copy makes 3145748 bytes, enough to fill the size even
    // without the 8 first bytes. The surplus is cut off at the end.
    const QByteArray made = (first + repeated.repeated(size / repeated.size() + 1)).left(size);
    for (const auto &[name, framing] : {std::pair{"length", Fault::Framing::Length},
                                        std::pair{"chunked", Fault::Framing::Chunked},
                                        std::pair{"close", Fault::Framing::Close}}) {
        QTest::addRow("%s", name) << withBody(sizedFault("^/uploads/", size, framing), first, repeated) << made;
        QTest::addRow("%s, zero bytes", name) << sizedFault("^/uploads/", size, framing) << QByteArray(size, '\0');
    }
    // The size wins over the body: of the 8 first bytes, 3 are sent.
    QTest::newRow("shorter than its first bytes")
        << withBody(sizedFault("^/uploads/", 3, Fault::Framing::Length), first) << first.left(3);
    // With chunked framing an empty body is still a message of its own, ended by the closing
    // chunk, so the connection can go on afterwards.
    QTest::newRow("empty") << sizedFault("^/uploads/", 0, Fault::Framing::Chunked) << QByteArray();
}

void tst_ServerHttp::sizedBodies()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, expected);

    m_server->addFault(fault);
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(AVATAR));
    RawResponse response;
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.headers.value("content-type"), QByteArray("image/png"));
    // The sizes are compared first because they give a readable message when they differ; the
    // contents run to megabytes.
    QCOMPARE(response.body.size(), expected.size());
    QVERIFY(response.body == expected);
    // bytesSent counts the body as it goes over the wire, so for a chunked answer the size lines
    // and line breaks are included and the payload size would be too small.
    QCOMPARE(m_server->bytesSent("^/uploads/"), response.wireBodySize);

    switch (fault.framing) {
    case Fault::Framing::Length:
        QCOMPARE(response.headers.value("content-length"), QByteArray::number(fault.sizeBytes));
        break;
    case Fault::Framing::Chunked:
        QVERIFY(!response.headers.contains("content-length"));
        QCOMPARE(response.headers.value("transfer-encoding"), QByteArray("chunked"));
        break;
    case Fault::Framing::Close:
        QVERIFY(!response.headers.contains("content-length"));
        QCOMPARE(response.headers.value("connection"), QByteArray("close"));
        // With Close framing the end of the connection is the end of the body, so there is nothing
        // left to send a second request on and the test returns here.
        QVERIFY(!connection.isConnected());
        return;
    }
    // The connection carries on after the body.
    m_server->clearFaults();
    connection.send(getRequest(SEARCH));
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 200);
    QVERIFY(response.body.startsWith("[{"));
}

// A gibibyte avatar is made as it is read: a client that stops reading stops the server too.
void tst_ServerHttp::hugeSizedBodyGoesOnlyAsRead()
{
    constexpr qint64 gibibyte = qint64(1) << 30;
    m_server->addFault(sizedFault("^/uploads/", gibibyte, Fault::Framing::Length));
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(AVATAR));
    RawResponse response;
    QVERIFY(connection.readHeaders(response));
    QCOMPARE(response.headers.value("content-length"), QByteArray::number(gibibyte));
    // From here on the test takes nothing more off the connection, so whatever the server sends
    // beyond this has to fit into buffers.
    const qint64 read = connection.readAtLeast(1024 * 1024).size();
    QVERIFY(read >= 1024 * 1024);

    QTest::qWait(300); // time for a server that did not wait for its client to run ahead
    const qint64 sent = m_server->bytesSent("^/uploads/");
    QVERIFY(sent >= read);
    // After reading 1 MiB the server may have sent up to 65 MiB, far from the 1024 MiB announced.
    // The room allowed is for socket buffers on both ends, whose size depends on the platform.
    QVERIFY2(sent < read + SOCKET_BUFFERS_BOUND, QByteArray::number(sent));
}

// The fault decides which page an answer names as the next one. "same" makes a client that follows
// it ask for one page forever, and "previous" sends it backwards, on page 1 to page 0.
void tst_ServerHttp::endlessPages_data()
{
    QTest::addColumn<Fault::NextPage>("nextPage");
    QTest::addColumn<QList<QByteArray>>("nextOfPages"); // x-next-page of pages 1, 2 and 3
    QTest::addColumn<bool>("repeated");                 // every page holds the projects of page 1

    using Next = Fault::NextPage;
    QTest::newRow("following") << Next::Following << QList<QByteArray>{"2", "3", "4"} << false;
    QTest::newRow("same") << Next::Same << QList<QByteArray>{"1", "2", "3"} << false;
    QTest::newRow("previous") << Next::Previous << QList<QByteArray>{"0", "1", "2"} << false;
    QTest::newRow("repeated") << Next::Repeated << QList<QByteArray>{"2", "3", "4"} << true;
    // 2147483647 is the largest signed 32-bit number, so a client that keeps the page in an int
    // and adds one would overflow.
    QTest::newRow("largest") << Next::Largest << QList<QByteArray>{"2147483647", "2147483647", "2147483647"}
                             << false;
    QTest::newRow("negative") << Next::Negative << QList<QByteArray>{"-1", "-1", "-1"} << false;
}

void tst_ServerHttp::endlessPages()
{
    QFETCH(Fault::NextPage, nextPage);
    QFETCH(QList<QByteArray>, nextOfPages);
    QFETCH(bool, repeated);

    m_server->addFault(endlessPagesFault(nextPage));
    // The made-up projects must not share an id with the one real project, or a client could not
    // tell the two apart.
    const qint64 realId = m_server->projectId("hello");
    QList<qint64> firstIds;
    QSet<qint64> seen;
    for (int page = 1; page <= 3; ++page) {
        const RawResponse response = fetch(m_server->baseUrl(), LISTING + "?per_page=5&page=" + QByteArray::number(page));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.headers.value("x-page"), QByteArray::number(page));
        QCOMPARE(response.headers.value("x-per-page"), QByteArray("5"));
        QCOMPARE(response.headers.value("x-next-page"), nextOfPages.at(page - 1));
        // The previous page follows from the page asked for and is not touched by the fault, so
        // page 2 names 1 whatever it gives as the next page. On page 1 the header is missing or
        // empty.
        QCOMPARE(response.headers.value("x-prev-page"), page > 1 ? QByteArray::number(page - 1) : QByteArray());
        // Totals or a last link would tell a client where to stop, so an endless listing gives
        // neither.
        QVERIFY(!response.headers.contains("x-total"));
        QVERIFY(!response.headers.contains("x-total-pages"));
        const QByteArray link = response.headers.value("link");
        // The Link header has to name the same next page as x-next-page, so a client is misled in
        // the same way whichever of the two it follows.
        QVERIFY2(link.contains("?page=" + nextOfPages.at(page - 1) + "&per_page=5>; rel=\"next\""), link);
        QVERIFY2(!link.contains("rel=\"last\""), link);

        const QJsonArray projects = QJsonDocument::fromJson(response.body).array();
        QCOMPARE(projects.size(), 5);
        for (const QJsonValue &value : projects) {
            const QJsonObject project = value.toObject();
            QVERIFY(project.value("id").toInteger() > 0);
            QVERIFY(project.value("id").toInteger() != realId);
            QCOMPARE(project.value("path_with_namespace").toString(), "examples/" + project.value("path").toString());
            QVERIFY(!project.value("name").toString().isEmpty());
            QCOMPARE(project.value("default_branch").toString(), QString("main"));
            QCOMPARE(project.value("namespace").toObject().value("id").toInteger(), m_server->groupId());
            QVERIFY(!project.value("last_activity_at").toString().isEmpty());
        }
        const QList<qint64> ids = idsOf(projects);
        if (page == 1)
            firstIds = ids;
        if (repeated) {
            // On page 1 this compares the list with itself; pages 2 and 3 are the real check. The
            // continue keeps these rows out of the test for duplicates, which they would fail on
            // purpose.
            QCOMPARE(ids, firstIds);
            continue;
        }
        for (qint64 id : ids) {
            // In the other rows the content follows the page asked for and not the next page
            // named, so the three pages together give 15 different ids.
            QVERIFY2(!seen.contains(id), "a project listed twice");
            seen.insert(id);
        }
    }
}

// A client that follows rel="next" never comes to an end, and every page brings projects it has not seen.
void tst_ServerHttp::endlessPagesNeverEnd()
{
    m_server->addFault(endlessPagesFault(Fault::NextPage::Following));
    // The part in angle brackets cannot run across a closing bracket, so in a header that lists
    // several links the address captured is the one directly in front of rel="next".
    static const QRegularExpression nextLink(QStringLiteral("<([^>]*)>; rel=\"next\""));
    QUrl url(m_server->baseUrl().toString() + QString::fromLatin1(LISTING) + "?per_page=100");
    QSet<qint64> ids;
    for (int page = 1; page <= 30; ++page) {
        const Reply reply = get(url);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("x-next-page"), QByteArray::number(page + 1));
        for (qint64 id : idsOf(reply.json().array()))
            ids.insert(id);
        // The set drops repeats, so its size equals page * 100 only as long as no project has come
        // twice; after 30 pages it holds 3000 ids.
        QCOMPARE(ids.size(), page * 100);
        const QRegularExpressionMatch next = nextLink.match(QString::fromLatin1(reply.header("Link")));
        QVERIFY(next.hasMatch());
        // The address is used as it stands, so the link must be a full URL and must carry
        // per_page=100 along, or the count on the next round would be off.
        url = QUrl(next.captured(1));
    }
}

// The slowest trickle still sends: a byte at once, the next after the pause; the body has not begun.
void tst_ServerHttp::trickleOneByteEveryTwoSeconds()
{
    Fault trickle = fault("/repository/archive", Fault::Trickle);
    trickle.chunkBytes = 1;
    trickle.delayMs = 2000;
    m_server->addFault(trickle);
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(ARCHIVE));
    // These are the first letters of "HTTP/1.1". The second check expects "HT" and not "T" because
    // poll() leaves earlier bytes in place; the two seconds between bytes give the retries time to
    // see "H" alone.
    QTRY_COMPARE_WITH_TIMEOUT(connection.poll(), QByteArray("H"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(connection.poll(), QByteArray("HT"), 30000);
    // bytesSent counts bodies only, so it stays at 0 while the status line is still trickling out.
    QCOMPARE(m_server->bytesSent("/repository/archive"), 0);
    QVERIFY(connection.isConnected());
}

void tst_ServerHttp::trickledArchiveArrivesWhole()
{
    QByteArray noise(300 * 1024, Qt::Uninitialized);
    // Fills the array four bytes at a time; 300 * 1024 is divisible by 4, so no byte is left
    // uninitialised. Random bytes hardly compress, which makes the trickled answer run to many
    // chunks of 4096.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    writeFile(m_root->path(), "hello/noise.bin", noise); // leaves the archive as large
    const RawResponse plain = fetch(m_server->baseUrl(), ARCHIVE);
    QCOMPARE(plain.status, 200);

    Fault trickle = fault("/repository/archive", Fault::Trickle);
    trickle.chunkBytes = 4096;
    trickle.delayMs = 1;
    m_server->addFault(trickle);
    const RawResponse answer = fetch(m_server->baseUrl(), ARCHIVE);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.headers.value("etag"), plain.headers.value("etag"));
    // This needs the archive to come out byte for byte the same on two requests, as the equal etag
    // also says. Anything that varied between them, such as a time of creation, would break it.
    QVERIFY(answer.body == plain.body);
}

// Answers that hang overlap; answers one after another on a connection do not.
void tst_ServerHttp::peakInFlightCountsOverlappingAnswers()
{
    m_server->addFault(fault("/repository/archive", Fault::Hang));
    // Keeps all three connections open until the end of the test; closed one by one, their answers
    // would not overlap.
    std::vector<std::unique_ptr<RawConnection>> hanging;
    for (int i = 0; i < 3; ++i) {
        hanging.push_back(std::make_unique<RawConnection>(m_server->baseUrl()));
        hanging.back()->send(getRequest(ARCHIVE));
        RawResponse response;
        // Once the headers are in, the answer is certainly under way, so the peak below does not
        // depend on timing.
        QVERIFY(hanging.back()->readHeaders(response));
    }
    QCOMPARE(m_server->peakInFlight("/repository/archive"), 3);

    RawConnection connection(m_server->baseUrl());
    for (int i = 0; i < 4; ++i) {
        connection.send(getRequest(BRANCH));
        RawResponse response;
        QVERIFY(connection.readResponse(response));
        QCOMPARE(response.status, 200);
    }
    QCOMPARE(m_server->requestCount("/repository/branches/"), 4);
    QCOMPARE(m_server->peakInFlight("/repository/branches/"), 1);
    // Three hanging archives and one branch answer at a time make four. The peak is worked out
    // over whatever the pattern matches, so it is not the sum of the peaks of the single paths.
    QCOMPARE(m_server->peakInFlight("."), 4);
    QCOMPARE(m_server->peakInFlight("^/uploads/"), 0);

    m_server->clearRequests();
    // Clearing resets the peak although the three archive answers are still hanging.
    QCOMPARE(m_server->peakInFlight("."), 0);
}

void tst_ServerHttp::bytesSentCountsBodies()
{
    QCOMPARE(m_server->bytesSent("."), 0);
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(SEARCH));
    RawResponse search;
    QVERIFY(connection.readResponse(search));
    QVERIFY(search.body.size() > 0);
    QCOMPARE(m_server->bytesSent("^/api/v4/groups$"), search.body.size());
    connection.send(getRequest(SEARCH));
    QVERIFY(connection.readResponse(search));
    QCOMPARE(m_server->bytesSent("^/api/v4/groups$"), 2 * search.body.size());

    // Only the headers are read: a HEAD answer announces the length of a body that does not
    // follow, and waiting for that body would hold up the test.
    connection.send("HEAD " + GROUP + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    RawResponse head;
    QVERIFY(connection.readHeaders(head));
    QVERIFY(head.headers.value("content-length").toLongLong() > 0);

    m_server->addFault(withBody(sizedFault("^/uploads/", 100000, Fault::Framing::Chunked), "first"));
    connection.send(getRequest(AVATAR));
    RawResponse sized;
    QVERIFY(connection.readResponse(sized));
    QCOMPARE(sized.body.size(), 100000);
    // The payload is exactly 100000 bytes; the difference is the chunk framing, which the server
    // counts as sent.
    QVERIFY(sized.wireBodySize > sized.body.size());

    m_server->addFault(fault("/repository/archive", Fault::Hang));
    RawConnection hanging(m_server->baseUrl());
    hanging.send(getRequest(ARCHIVE));
    RawResponse hung;
    QVERIFY(hanging.readHeaders(hung));

    // The HEAD answer and the hanging archive both announced a length, yet neither sent a body.
    // The total below is therefore the two searches and the avatar alone.
    QCOMPARE(m_server->bytesSent("^/api/v4/groups/examples$"), 0);
    QCOMPARE(m_server->bytesSent("^/uploads/"), sized.wireBodySize);
    QCOMPARE(m_server->bytesSent("/repository/archive"), 0);
    QCOMPARE(m_server->bytesSent("."), 2 * search.body.size() + sized.wireBodySize);
    m_server->clearRequests();
    QCOMPARE(m_server->bytesSent("."), 0);
}

void tst_ServerHttp::keepAlive()
{
    RawConnection connection(m_server->baseUrl());
    // The unknown path in the middle shows that a 404 does not end the connection: the search
    // after it uses the same one.
    for (const QByteArray &path : {SEARCH, GROUP, QByteArray("/api/v4/nothing"), SEARCH}) {
        connection.send(getRequest(path));
        RawResponse response;
        QVERIFY(connection.readResponse(response));
        QCOMPARE(response.status, path.endsWith("nothing") ? 404 : 200);
        QCOMPARE(response.headers.value("connection"), QByteArray("keep-alive"));
        QVERIFY(connection.isConnected());
    }
    // Requests answered with an error are logged like the others.
    QCOMPARE(m_server->requestCount("."), 4);
}

void tst_ServerHttp::pipelinedRequestsAnswerInOrder()
{
    m_server->addFault(statusFault("^/api/v4/groups$", 500, 1)); // answered at once, before the others
    RawConnection connection(m_server->baseUrl());
    // All four go out in one write, so the server has later requests at hand while it works on the
    // first. The single fault falls on the first search, which gives 200 with an object, 500, 404
    // and 200 with an array.
    connection.send(getRequest(GROUP) + getRequest(SEARCH) + getRequest("/api/v4/nothing") + getRequest(SEARCH));

    RawResponse response;
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 200);
    QVERIFY(response.body.startsWith("{"));
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 500);
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 404);
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 200);
    QVERIFY(response.body.startsWith("["));
}

void tst_ServerHttp::requestInSeveralSegments()
{
    const QByteArray request = getRequest(SEARCH, "Accept: */*\r\n");
    RawConnection connection(m_server->baseUrl());
    // Pieces of seven bytes cut through the request line and the header names, so the server must
    // gather input until the blank line and cannot take one read for one request.
    for (qsizetype i = 0; i < request.size(); i += 7) {
        connection.send(request.mid(i, 7));
        QTest::qWait(1); // lets every piece leave on its own
    }
    RawResponse response;
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 200);
    QCOMPARE(QJsonDocument::fromJson(response.body).array().size(), 1);
    // The logged target still has its escapes, which shows that the pieces were joined without
    // loss.
    QCOMPARE(m_server->lastRequestTarget("^/api/v4/groups$"), QString::fromLatin1(SEARCH));
}

// Each request ends with a blank line, so the server has a complete head to judge and does not
// simply wait for more. "no version" is a request line of two fields, "extra field" one of four.
void tst_ServerHttp::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("garbage") << QByteArray("GARBAGE\r\n\r\n");
    QTest::newRow("no version") << QByteArray("GET /api/v4/groups\r\n\r\n");
    QTest::newRow("unknown version") << QByteArray("GET / HTTP/3.0\r\n\r\n");
    QTest::newRow("extra field") << QByteArray("GET / / HTTP/1.1\r\n\r\n");
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n");
    QTest::newRow("relative target") << QByteArray("GET api/v4/groups HTTP/1.1\r\n\r\n");
}

void tst_ServerHttp::malformedRequests()
{
    QFETCH(QByteArray, request);
    RawConnection connection(m_server->baseUrl());
    connection.send(request);
    RawResponse response;
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 400);
    QCOMPARE(response.headers.value("connection"), QByteArray("close"));
    QCOMPARE(QJsonDocument::fromJson(response.body).object().value("message").toString(), QString("400 Bad request"));
    // After a head it could not parse, the server cannot tell where the next request would begin,
    // so it closes the connection in place of reading on.
    QVERIFY(connection.waitForClosed());
}

void tst_ServerHttp::headAndConnectionClose()
{
    RawConnection connection(m_server->baseUrl());
    connection.send("HEAD " + GROUP + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    RawResponse head;
    QVERIFY(connection.readHeaders(head));
    QCOMPARE(head.status, 200);
    // A HEAD must announce the length the matching GET would have; the body read below is measured
    // against it.
    const qint64 length = head.headers.value("content-length").toLongLong();
    QVERIFY(length > 0);

    connection.send(getRequest(GROUP, "Connection: close\r\n"));
    RawResponse response;
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.body.size(), length);
    // The client asked for the close, and the server confirms it in the header and then carries it
    // out, with nothing sent after the body.
    QCOMPARE(response.headers.value("connection"), QByteArray("close"));
    QVERIFY(connection.waitForClosed());
    QCOMPARE(connection.unread(), QByteArray());
}

void tst_ServerHttp::requestLog()
{
    QCOMPARE(m_server->requestCount("."), 0);
    QCOMPARE(m_server->lastRequestTarget("."), QString());
    // QUrl encodes the quotes as %22 when the request goes out, which is why the logged target
    // further down equals SEARCH.
    QVERIFY(get(QUrl(m_server->baseUrl().toString() + "/api/v4/groups?search=\"examples\"")).finished);
    QVERIFY(get(QUrl(m_server->baseUrl().toString() + "/api/v4/groups/examples%2Fdemo")).finished);
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 1);
    // The two views of one request: patterns see the decoded path with a slash, while
    // lastRequestTarget returns the target as sent, with %2F.
    QCOMPARE(m_server->requestCount("^/api/v4/groups/examples/demo$"), 1);
    QCOMPARE(m_server->requestCount("^/api/v4/groups"), 2);
    QCOMPARE(m_server->lastRequestTarget("^/api/v4/groups$"), QString::fromLatin1(SEARCH));
    QCOMPARE(m_server->lastRequestTarget("demo"), QString("/api/v4/groups/examples%2Fdemo"));
    m_server->clearRequests();
    QCOMPARE(m_server->requestCount("."), 0);
}

void tst_ServerHttp::restart()
{
    const QUrl first = m_server->baseUrl();
    QCOMPARE(m_server->groupUrl(), QUrl(first.toString() + "/examples"));
    // Starting a server that already runs fails.
    QVERIFY(!m_server->start());
    m_server->stop();
    QVERIFY(!m_server->isRunning());
    // A status of 0 means that no answer came, so the old address is no longer served.
    QVERIFY(!get(QUrl(first.toString() + QString::fromLatin1(SEARCH)), 30000).status);

    // Asking for the former port lets a client keep its base URL across a restart, which the next
    // line checks.
    QVERIFY(m_server->start(quint16(first.port())));
    QCOMPARE(m_server->baseUrl(), first);
    const Reply reply = get(QUrl(first.toString() + QString::fromLatin1(SEARCH)));
    QCOMPARE(reply.status, 200);

    ExampleServer::Server clash(m_root->path(), "examples");
    // The port is held by m_server, so the second server fails to start and must not report itself
    // as running.
    QVERIFY(!clash.start(quint16(first.port())));
    QVERIFY(!clash.isRunning());
}

// Makes a main with a QCoreApplication, which gives the sockets an event loop without needing a
// display. The moc output is included after it because the class with Q_OBJECT is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_ServerHttp)

#include "tst_serverhttp.moc"
