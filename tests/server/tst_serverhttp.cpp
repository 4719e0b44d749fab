#include "testsupport.h"

#include <exampleserver/server.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ServerTest;
using ExampleServer::Fault;

Q_DECLARE_METATYPE(Fault::Kind)

class tst_ServerHttp : public QObject
{
    Q_OBJECT

private slots:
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
    void hangKeepsTheConnectionUntilStop();
    void dropClosesWithoutAnswer();

    void keepAlive();
    void pipelinedRequestsAnswerInOrder();
    void requestInSeveralSegments();
    void malformedRequests_data();
    void malformedRequests();
    void headAndConnectionClose();
    void requestLog();
    void restart();

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ExampleServer::Server> m_server;
};

namespace {

const QByteArray SEARCH = "/api/v4/groups?search=%22examples%22";
const QByteArray GROUP = "/api/v4/groups/examples";

Fault fault(const QString &pattern, Fault::Kind kind, int times = -1)
{
    Fault result;
    result.pathPattern = pattern;
    result.kind = kind;
    result.times = times;
    return result;
}

Fault statusFault(const QString &pattern, int status, int times = -1)
{
    Fault result = fault(pattern, Fault::Status, times);
    result.status = status;
    return result;
}

} // namespace

void tst_ServerHttp::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    writeFile(m_root->path(), "hello/main.cpp", "int main() { return 0; }\n");
    m_server = std::make_unique<ExampleServer::Server>(m_root->path(), "examples");
    QVERIFY(m_server->start());
}

void tst_ServerHttp::cleanup()
{
    m_server.reset();
    m_root.reset();
}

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
    QTest::newRow("304") << statusFault("/groups", 304) << SEARCH << 304 << QByteArray();
    QTest::newRow("not json") << fault("^/api/v4/groups/", Fault::NotJson) << GROUP << 200 << QByteArray("*");
    QTest::newRow("empty body") << fault("/repository/archive", Fault::EmptyBody)
                                << QByteArray("/api/v4/projects/examples%2Fhello/repository/archive.tar.gz") << 200
                                << QByteArray();
    QTest::newRow("garbage body") << fault("/repository/archive", Fault::GarbageBody)
                                  << QByteArray("/api/v4/projects/examples%2Fhello/repository/archive.tar.gz")
                                  << 200 << QByteArray("*");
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
        QCOMPARE(response.headers.value("content-length"), QByteArray::number(response.body.size()));
    }
    if (status == 429)
        QVERIFY(response.headers.value("retry-after").toInt() > 0);
    if (body == "*") {
        QVERIFY(!response.body.isEmpty());
        QVERIFY(!response.body.startsWith("\x1f\x8b"));
        QJsonParseError error;
        QJsonDocument::fromJson(response.body, &error);
        QVERIFY(error.error != QJsonParseError::NoError);
    } else {
        QCOMPARE(response.body, body);
    }
    if (!body.isEmpty() && body != "*")
        QCOMPARE(response.headers.value("content-type"), QByteArray("application/json"));

    // The connection stays usable: nothing stray follows the answer.
    m_server->clearFaults();
    connection.send(getRequest(SEARCH));
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body.left(1), QByteArray("["));
}

void tst_ServerHttp::faultsSeenByNetworkAccessManager_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");

    QTest::newRow("404") << statusFault("/groups", 404) << QNetworkReply::ContentNotFoundError << 404;
    QTest::newRow("500") << statusFault("/groups", 500) << QNetworkReply::InternalServerError << 500;
    QTest::newRow("429") << statusFault("/groups", 429) << QNetworkReply::UnknownContentError << 429;
    QTest::newRow("empty body") << fault("/groups", Fault::EmptyBody) << QNetworkReply::NoError << 200;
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
    if (error == QNetworkReply::NoError)
        QCOMPARE(reply.body, QByteArray());
}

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
    QCOMPARE(response.headers.contains("retry-after"), !header.isEmpty());
    QCOMPARE(response.headers.value("retry-after"), header);
}

void tst_ServerHttp::faultTimesAndMatching()
{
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
    slow.delayMs = 5000;
    m_server->addFault(slow);

    RawConnection slowConnection(m_server->baseUrl());
    slowConnection.send(getRequest(SEARCH));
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
    QCOMPARE(slowResponse.body, quick.body);
}

void tst_ServerHttp::trickleSendsTheAnswerInChunks()
{
    RawConnection plainConnection(m_server->baseUrl());
    plainConnection.send(getRequest(SEARCH));
    RawResponse plain;
    QVERIFY(plainConnection.readResponse(plain));

    Fault trickle = fault("^/api/v4/groups$", Fault::Trickle, 1);
    trickle.chunkBytes = int(plain.body.size()) / 2; // headers and body in three or four chunks
    trickle.delayMs = 500;
    m_server->addFault(trickle);
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(SEARCH));

    // The first chunk comes at once, the rest one chunk per delay.
    QByteArray first;
    QTRY_VERIFY_WITH_TIMEOUT(!(first = connection.poll()).isEmpty(), 30000);
    QCOMPARE(first.size(), trickle.chunkBytes);
    RawResponse answer;
    QVERIFY(connection.readResponse(answer));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, plain.body);
}

void tst_ServerHttp::hangKeepsTheConnectionUntilStop()
{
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
    QVERIFY(connection.isConnected());
    QCOMPARE(connection.poll(), QByteArray());

    m_server->stop();
    QVERIFY(connection.waitForClosed());
    QCOMPARE(connection.unread(), QByteArray());
}

void tst_ServerHttp::dropClosesWithoutAnswer()
{
    m_server->addFault(fault("^/api/v4/groups$", Fault::Drop, 1));
    RawConnection connection(m_server->baseUrl());
    connection.send(getRequest(SEARCH));
    QVERIFY(connection.waitForClosed());
    QCOMPARE(connection.unread(), QByteArray());
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 1);

    RawConnection next(m_server->baseUrl());
    next.send(getRequest(SEARCH));
    RawResponse response;
    QVERIFY(next.readResponse(response));
    QCOMPARE(response.status, 200);
}

void tst_ServerHttp::keepAlive()
{
    RawConnection connection(m_server->baseUrl());
    for (const QByteArray &path : {SEARCH, GROUP, QByteArray("/api/v4/nothing"), SEARCH}) {
        connection.send(getRequest(path));
        RawResponse response;
        QVERIFY(connection.readResponse(response));
        QCOMPARE(response.status, path.endsWith("nothing") ? 404 : 200);
        QCOMPARE(response.headers.value("connection"), QByteArray("keep-alive"));
        QVERIFY(connection.isConnected());
    }
    QCOMPARE(m_server->requestCount("."), 4);
}

void tst_ServerHttp::pipelinedRequestsAnswerInOrder()
{
    m_server->addFault(statusFault("^/api/v4/groups$", 500, 1)); // answered at once, before the others
    RawConnection connection(m_server->baseUrl());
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
    for (qsizetype i = 0; i < request.size(); i += 7) {
        connection.send(request.mid(i, 7));
        QTest::qWait(1); // lets every piece leave on its own
    }
    RawResponse response;
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.status, 200);
    QCOMPARE(QJsonDocument::fromJson(response.body).array().size(), 1);
    QCOMPARE(m_server->lastRequestTarget("^/api/v4/groups$"), QString::fromLatin1(SEARCH));
}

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
    QVERIFY(connection.waitForClosed());
}

void tst_ServerHttp::headAndConnectionClose()
{
    RawConnection connection(m_server->baseUrl());
    connection.send("HEAD " + GROUP + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    RawResponse head;
    QVERIFY(connection.readHeaders(head));
    QCOMPARE(head.status, 200);
    const qint64 length = head.headers.value("content-length").toLongLong();
    QVERIFY(length > 0);

    connection.send(getRequest(GROUP, "Connection: close\r\n"));
    RawResponse response;
    QVERIFY(connection.readResponse(response));
    QCOMPARE(response.body.size(), length);
    QCOMPARE(response.headers.value("connection"), QByteArray("close"));
    QVERIFY(connection.waitForClosed());
    QCOMPARE(connection.unread(), QByteArray());
}

void tst_ServerHttp::requestLog()
{
    QCOMPARE(m_server->requestCount("."), 0);
    QCOMPARE(m_server->lastRequestTarget("."), QString());
    QVERIFY(get(QUrl(m_server->baseUrl().toString() + "/api/v4/groups?search=\"examples\"")).finished);
    QVERIFY(get(QUrl(m_server->baseUrl().toString() + "/api/v4/groups/examples%2Fdemo")).finished);
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 1);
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
    QVERIFY(!m_server->start());
    m_server->stop();
    QVERIFY(!m_server->isRunning());
    QVERIFY(!get(QUrl(first.toString() + QString::fromLatin1(SEARCH)), 30000).status);

    QVERIFY(m_server->start(quint16(first.port())));
    QCOMPARE(m_server->baseUrl(), first);
    const Reply reply = get(QUrl(first.toString() + QString::fromLatin1(SEARCH)));
    QCOMPARE(reply.status, 200);

    ExampleServer::Server clash(m_root->path(), "examples");
    QVERIFY(!clash.start(quint16(first.port())));
    QVERIFY(!clash.isRunning());
}

QTEST_GUILESS_MAIN(tst_ServerHttp)

#include "tst_serverhttp.moc"
