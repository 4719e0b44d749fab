/*
 * Puts example projects on disk, waits for work to settle, records what an ApiClient emits and
 * answers HTTP requests with fixed replies. The recorders append to plain lists from slots, and
 * the wait functions spin the event loop until those lists satisfy a condition, so they must be
 * called on the thread where the recorder lives. CannedServer gathers a request per socket until
 * its header is complete, looks the target up and closes the connection after one reply.
 */
#include "clientfixtures.h"

#include <apiclient.h>
#include <archivefile.h>
#include <example.h>
#include <exampleproject.h>

#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>

namespace ClientTest {

using namespace Quorlet::Internal;

// A failed QVERIFY leaves this helper alone: the test is marked as failed, but its caller runs on.
// An empty description is passed on as nullopt.
void addProject(const QString &root, const QString &path, const QSize &avatarSize,
                const QJsonObject &description)
{
    QVERIFY(writeExampleProject(root, {path, {{"main.cpp", "int main() { return 0; }\n"}}, avatarSize,
                                       description.isEmpty() ? std::nullopt
                                                             : std::optional(description)}));
}

QStringList namesOf(const Repository::Examples &examples)
{
    QStringList names;
    for (const Repository::ExamplePtr &example : examples)
        names.append(example->name());
    return names;
}

bool waitForIdlePool()
{
    // waitForDone(0) tells at once whether the pool is idle. Polling it keeps the event loop
    // running, so results that workers queued for this thread still arrive.
    return QTest::qWaitFor([] { return QThreadPool::globalInstance()->waitForDone(0); }, TIMEOUT_MS);
}

StatusRecorder::StatusRecorder(ApiClient *client)
{
    connect(client, &ApiClient::statusChanged, this,
            [this](const QString &status) { m_statuses.append(status); });
}

// A status recorded before the call counts too, so this may return at once.
bool StatusRecorder::waitFor(const QString &status)
{
    return QTest::qWaitFor([&] { return m_statuses.contains(status); }, TIMEOUT_MS);
}

bool StatusRecorder::waitForPrefix(const QString &prefix)
{
    return QTest::qWaitFor([&] {
        return std::any_of(m_statuses.cbegin(), m_statuses.cend(),
                           [&](const QString &status) { return status.startsWith(prefix); });
    }, TIMEOUT_MS);
}

ListedClient::ListedClient(const QUrl &address, Start start)
    : m_client(std::make_unique<ApiClient>(address, nullptr))
    , status(m_client.get())
    , downloads(m_client.get())
    , ready(m_client.get(), &ApiClient::ready)
    , fetched(m_client.get(), &ApiClient::fetched)
{
    // Connected after the recorders and spies, so they have noted the ready signal before fetch()
    // runs.
    if (start == ListWhenReady)
        QObject::connect(m_client.get(), &ApiClient::ready, m_client.get(), &ApiClient::fetch);
}

// Defined here because unique_ptr needs the complete ApiClient to delete it, and the header merely
// declares it.
ListedClient::~ListedClient() = default;

bool ListedClient::waitForReady()
{
    // QSignalSpy::wait() waits for a further emission, so one that has already come must be
    // checked for first.
    return !ready.isEmpty() || ready.wait(TIMEOUT_MS);
}

bool ListedClient::waitForListing()
{
    return !fetched.isEmpty() || fetched.wait(TIMEOUT_MS);
}

Repository::Examples ListedClient::examples() const
{
    return fetched.isEmpty() ? Repository::Examples()
                             : fetched.at(0).at(0).value<Repository::Examples>();
}

QStringList DownloadRecorder::names() const
{
    return namesOf(m_examples);
}

bool DownloadRecorder::waitForCount(int count)
{
    return QTest::qWaitFor([&] { return m_examples.size() >= count; }, TIMEOUT_MS);
}

DownloadRecorder::ArchivePtr DownloadRecorder::archiveOf(const Repository::ExamplePtr &example) const
{
    // Both lists grow together, so one index serves both. The search compares pointers: another
    // record with the same content is not found.
    const qsizetype index = m_examples.indexOf(example);
    return index < 0 ? ArchivePtr() : m_archives.at(index);
}

QByteArray DownloadRecorder::archiveBytes(const Repository::ExamplePtr &example) const
{
    const ArchivePtr archive = archiveOf(example);
    if (!archive || !archive->finish())
        return {};
    return TestFiles::readFile(archive->fileName());
}

void DownloadRecorder::clear()
{
    m_examples.clear();
    m_archives.clear();
}

CannedServer::CannedServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
}

QUrl CannedServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void CannedServer::serve(QTcpSocket *socket)
{
    // A request may arrive in pieces. The bytes so far are kept on the socket until the blank line
    // that ends the header is in.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;

    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString target = QString::fromLatin1(requestLine.value(1));
    m_targets.append(target);

    const QString path = target.section('?', 0, 0);
    // With replies for "/a?page=2" and "/a", the target "/a?page=2" gets the first and "/a?page=3"
    // the second; an unknown path gets the 404.
    const Reply reply = m_replies.value(target, m_replies.value(path, Reply{404, "text/plain", "Not found"}));
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += reply.headers;
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    // Closes once the pending bytes are written, so the reply is not cut short.
    socket->disconnectFromHost();
}

} // namespace ClientTest
