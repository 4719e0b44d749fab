/*
 * Accepts connections on the server thread and has their requests answered on the pool. A request
 * travels from its connection through dispatch() to a pool job, whose response is queued back to
 * this thread, where deliver() hands it to the connection. Connections are known to jobs only by
 * id, so one that closes meanwhile is simply not found. The connection table needs no lock because
 * it is used on this thread alone while the server runs.
 */
#include "serverworker.h"

#include "apirouter.h"
#include "faultlist.h"
#include "httpconnection.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>

namespace ExampleServer::Internal {

namespace {
constexpr int LISTEN_BACKLOG = 1024;
}

ServerWorker::ServerWorker(std::shared_ptr<ApiRouter> router, FaultList &faults, RequestLog &log, QThreadPool &pool)
    : m_router(std::move(router))
    , m_faults(faults)
    , m_log(log)
    , m_pool(pool)
{}

ServerWorker::~ServerWorker()
{
    // After an earlier shutdown() this finds no server and no connections, and does nothing more.
    shutdown();
}

quint16 ServerWorker::listen(quint16 port)
{
    m_stopping = false;
    m_server = new QTcpServer(this);
    m_server->setListenBacklogSize(LISTEN_BACKLOG);
    m_server->setMaxPendingConnections(LISTEN_BACKLOG);
    connect(m_server, &QTcpServer::newConnection, this, &ServerWorker::onNewConnection);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        qWarning("example-server: cannot listen on 127.0.0.1:%u: %s", unsigned(port),
                 qPrintable(m_server->errorString()));
        delete std::exchange(m_server, nullptr);
        return 0;
    }
    // The port is read back from the server, since a requested port of 0 is replaced by the one
    // actually bound.
    m_router->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
    return m_server->serverPort();
}

void ServerWorker::shutdown()
{
    m_stopping = true;
    delete std::exchange(m_server, nullptr);
    // The table is emptied first, so a closed signal arriving during abort() finds no entry and
    // cannot schedule a second deletion.
    const QHash<quint64, HttpConnection *> connections = std::exchange(m_connections, {});
    for (HttpConnection *connection : connections) {
        connection->abort();
        delete connection;
    }
}

void ServerWorker::releaseHeld()
{
    for (HttpConnection *connection : std::as_const(m_connections))
        connection->release();
}

void ServerWorker::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        // Ids are not reused, so a late response cannot reach a newer connection.
        const quint64 id = m_nextId++;
        const auto onRequest = [this](quint64 connectionId, const HttpRequest &request,
                                      std::optional<Fault::NextPage> endlessPages) {
            dispatch(connectionId, request, endlessPages);
        };
        auto connection = new HttpConnection(id, socket, m_faults, m_log, onRequest, this);
        connect(connection, &HttpConnection::closed, this, &ServerWorker::onClosed);
        m_connections.insert(id, connection);
    }
}

void ServerWorker::onClosed(quint64 id)
{
    if (HttpConnection *connection = m_connections.take(id))
        connection->deleteLater();
}

void ServerWorker::dispatch(quint64 id, const HttpRequest &request, std::optional<Fault::NextPage> endlessPages)
{
    if (m_stopping)
        return;
    std::shared_ptr<ApiRouter> router = m_router;
    // The job shares ownership of the router but not of the worker, which must outlive the pool's
    // jobs.
    m_pool.start([this, router, id, request, endlessPages] {
        const HttpResponse response = endlessPages ? router->endlessPage(request, *endlessPages)
                                                   : router->handle(request);
        // Sockets may only be used on their own thread, so the response goes back through the
        // event queue.
        QMetaObject::invokeMethod(this, [this, id, response] { deliver(id, response); }, Qt::QueuedConnection);
    });
}

void ServerWorker::deliver(quint64 id, const HttpResponse &response)
{
    if (m_stopping)
        return;
    if (HttpConnection *connection = m_connections.value(id))
        connection->respond(response);
}

} // namespace ExampleServer::Internal
