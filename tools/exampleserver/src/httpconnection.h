#pragma once

#include "httprequestparser.h"
#include "httpresponse.h"

#include <exampleserver/server.h>

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QTcpSocket;

namespace ExampleServer::Internal {

class FaultList;

// One client connection on the server thread. Requests are answered one after another, in the order they
// arrived (pipelining); the answer of a normal request comes back through respond().
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    using Dispatch = std::function<void(quint64 connectionId, const HttpRequest &request)>;

    HttpConnection(quint64 id, QTcpSocket *socket, FaultList &faults, Dispatch dispatch, QObject *parent = nullptr);
    ~HttpConnection() override;

    quint64 id() const { return m_id; }
    void respond(const HttpResponse &response);
    void abort();

signals:
    void closed(quint64 id);

private:
    void onReadyRead();
    void processNext();
    void applyFault(const Fault &fault, const HttpRequest &request);
    void send(const HttpResponse &response);
    void trickle(const QByteArray &bytes, qsizetype offset);
    void sendEndlessly(const Fault &fault, const HttpRequest &request);
    void finishResponse();
    void sendBadRequest();

    quint64 m_id;
    QTcpSocket *m_socket;
    FaultList &m_faults;
    Dispatch m_dispatch;
    HttpRequestParser m_parser;
    QList<HttpRequest> m_queue;
    HttpRequest m_current;
    bool m_busy = false;
    bool m_closing = false;
    std::optional<Fault> m_trickle; // of the request being answered
};

} // namespace ExampleServer::Internal
