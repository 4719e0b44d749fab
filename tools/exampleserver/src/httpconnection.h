#pragma once

#include "httprequestparser.h"
#include "httpresponse.h"
#include "requestlog.h"
#include "responsestream.h"

#include <exampleserver/server.h>

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace ExampleServer::Internal {

class FaultList;

// One client connection on the server thread. Requests are answered one after another, in the order they
// arrived (pipelining); the answer of a normal request comes back through respond(). Answers go out as the
// client takes them, so that a client that stops reading holds only a little of an answer in memory.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    // endlessPages: the request is to be answered with a page of an endless listing.
    using Dispatch = std::function<void(quint64 connectionId, const HttpRequest &request,
                                        std::optional<Fault::NextPage> endlessPages)>;

    HttpConnection(quint64 id, QTcpSocket *socket, FaultList &faults, RequestLog &log, Dispatch dispatch,
                   QObject *parent = nullptr);
    ~HttpConnection() override;

    quint64 id() const { return m_id; }
    void respond(const HttpResponse &response);
    void abort();
    // A held answer goes on at full speed; one not yet begun is not held.
    void release();

signals:
    void closed(quint64 id);

private:
    struct Pacing
    {
        int chunkBytes;
        int delayMs;
    };

    void onReadyRead();
    void processNext();
    void applyFault(const Fault &fault);
    void send(const HttpResponse &response);
    void startOutput(const ResponseStream &output);
    void writeMore();
    void finishResponse();
    // The log hears that the current request is answered, or that its connection went.
    void endAnswer();
    void sendBadRequest();

    quint64 m_id;
    QTcpSocket *m_socket;
    FaultList &m_faults;
    RequestLog &m_log;
    Dispatch m_dispatch;
    HttpRequestParser m_parser;
    QList<HttpRequest> m_queue;
    HttpRequest m_current;
    RequestLog::SentBytes m_sent; // of the request being answered
    bool m_busy = false;
    bool m_closing = false;
    std::optional<Pacing> m_pacing; // of the request being answered
    std::optional<qint64> m_heldAfter; // body bytes still to send before the answer is held
    std::optional<ResponseStream> m_output;
    QTimer m_paceTimer;
};

} // namespace ExampleServer::Internal
