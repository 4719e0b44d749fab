#pragma once

#include "httprequest.h"
#include "httpresponse.h"

#include <exampleserver/server.h>

#include <QHash>
#include <QObject>

#include <memory>
#include <optional>

class QTcpServer;
class QThreadPool;

namespace ExampleServer::Internal {

class ApiRouter;
class FaultList;
class HttpConnection;
class RequestLog;

// Lives on the server thread: accepts connections and hands their requests to the worker pool.
class ServerWorker : public QObject
{
    Q_OBJECT

public:
    ServerWorker(std::shared_ptr<ApiRouter> router, FaultList &faults, RequestLog &log, QThreadPool &pool);
    ~ServerWorker() override;

    // Both run on the server thread.
    quint16 listen(quint16 port); // 0 on failure
    void shutdown();
    void releaseHeld();

private:
    void onNewConnection();
    void onClosed(quint64 id);
    void dispatch(quint64 id, const HttpRequest &request, std::optional<Fault::NextPage> endlessPages);
    void deliver(quint64 id, const HttpResponse &response);

    std::shared_ptr<ApiRouter> m_router;
    FaultList &m_faults;
    RequestLog &m_log;
    QThreadPool &m_pool;
    QTcpServer *m_server = nullptr;
    QHash<quint64, HttpConnection *> m_connections;
    quint64 m_nextId = 1;
    bool m_stopping = false;
};

} // namespace ExampleServer::Internal
