#include "httpconnection.h"

#include "faultanswer.h"
#include "faultlist.h"

#include <QTcpSocket>

namespace ExampleServer::Internal {

namespace {

// More of an answer is handed to the socket only while less than this waits in its buffer.
constexpr qint64 LOW_WATER = 256 * 1024;
constexpr qint64 WRITE_SIZE = 64 * 1024;

} // namespace

HttpConnection::HttpConnection(quint64 id, QTcpSocket *socket, FaultList &faults, RequestLog &log,
                               Dispatch dispatch, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_socket(socket)
    , m_faults(faults)
    , m_log(log)
    , m_dispatch(std::move(dispatch))
{
    m_socket->setParent(this);
    m_paceTimer.setSingleShot(true);
    connect(&m_paceTimer, &QTimer::timeout, this, &HttpConnection::writeMore);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::writeMore);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        endAnswer();
        emit closed(m_id);
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            return;
        endAnswer();
        emit closed(m_id);
    });
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection()
{
    m_socket->disconnect(this);
    endAnswer();
}

void HttpConnection::abort()
{
    endAnswer();
    m_closing = true;
    m_paceTimer.stop();
    m_socket->disconnect(this);
    m_socket->abort();
}

void HttpConnection::release()
{
    if (!m_heldAfter)
        return;
    m_heldAfter.reset();
    writeMore();
}

void HttpConnection::onReadyRead()
{
    if (m_closing)
        return;
    m_parser.append(m_socket->readAll());
    while (true) {
        HttpRequest request;
        const HttpRequestParser::Result result = m_parser.next(request);
        if (result == HttpRequestParser::NeedMore)
            break;
        if (result == HttpRequestParser::Malformed) {
            m_queue.append(HttpRequest()); // empty method marks the bad request, answered in order
            break;
        }
        m_queue.append(request);
        if (!request.keepAlive)
            break;
    }
    processNext();
}

void HttpConnection::processNext()
{
    if (m_busy || m_closing || m_queue.isEmpty())
        return;
    // m_current stays unchanged until the answer is finished, because delayed faults and send
    // still read it.
    m_current = m_queue.takeFirst();
    if (m_current.method.isEmpty()) {
        sendBadRequest();
        return;
    }
    m_busy = true;
    m_sent = m_log.record(m_current.path, m_current.target);
    if (const std::optional<Fault> fault = m_faults.take(m_current.path, m_current.target)) {
        applyFault(*fault);
        return;
    }
    m_dispatch(m_id, m_current, std::nullopt);
}

void HttpConnection::applyFault(const Fault &fault)
{
    switch (fault.kind) {
    case Fault::Status:
    case Fault::NotJson:
    case Fault::EmptyBody:
    case Fault::GarbageBody:
    case Fault::WrongShape:
        send(FaultAnswer::response(fault, m_current.path));
        return;
    case Fault::Slow:
        QTimer::singleShot(std::max(0, fault.delayMs), this, [this] { m_dispatch(m_id, m_current, std::nullopt); });
        return;
    case Fault::Hang:
        // Headers promise a body that never comes; the connection stays busy until it is closed.
        m_socket->write(FaultAnswer::hangHead(m_current.path, m_current.keepAlive));
        return;
    case Fault::Drop:
        abort();
        emit closed(m_id);
        return;
    case Fault::Trickle:
        m_pacing = Pacing{fault.chunkBytes, fault.delayMs};
        m_dispatch(m_id, m_current, std::nullopt);
        return;
    case Fault::Held:
        m_heldAfter = std::max(1, fault.chunkBytes);
        m_dispatch(m_id, m_current, std::nullopt);
        return;
    case Fault::EndlessPages:
        m_dispatch(m_id, m_current, fault.nextPage);
        return;
    case Fault::Endless:
    case Fault::Sized:
        if (fault.delayMs > 0)
            m_pacing = Pacing{fault.chunkBytes, fault.delayMs};
        if (FaultAnswer::closesConnection(fault))
            m_current.keepAlive = false;
        startOutput(FaultAnswer::stream(fault, m_current));
        return;
    }
}

void HttpConnection::respond(const HttpResponse &response)
{
    // A late answer, for a connection that is closing or waits for none, is dropped.
    if (m_closing || !m_busy)
        return;
    send(response);
}

void HttpConnection::send(const HttpResponse &response)
{
    const QByteArray head = response.head(m_current.keepAlive);
    // HEAD gets the same headers, including the body's Content-Length, but no body.
    const bool withBody = response.hasBody() && m_current.method != "HEAD";
    startOutput(ResponseStream(head, withBody ? response.body : QByteArray()));
}

void HttpConnection::startOutput(const ResponseStream &output)
{
    m_output = output;
    writeMore();
}

// Called again whenever the socket has written bytes and, when paced, when the pause is over.
void HttpConnection::writeMore()
{
    if (!m_output || m_closing || m_paceTimer.isActive())
        return;
    while (!m_output->atEnd() && m_socket->bytesToWrite() < LOW_WATER) {
        if (m_heldAfter && *m_heldAfter == 0)
            return;
        qint64 step = m_pacing ? std::max(1, m_pacing->chunkBytes) : WRITE_SIZE;
        // A step ends where the held part begins: the body's bytes written are at most the step.
        if (m_heldAfter)
            step = std::min(step, *m_heldAfter);
        const qint64 body = m_output->writeTo(*m_socket, step);
        m_sent->fetch_add(body);
        if (m_heldAfter)
            *m_heldAfter -= body;
        if (m_pacing && !m_output->atEnd()) {
            m_paceTimer.start(std::max(0, m_pacing->delayMs));
            return;
        }
    }
    if (!m_output->atEnd())
        return;
    m_output.reset();
    m_pacing.reset();
    m_heldAfter.reset();
    finishResponse();
}

void HttpConnection::finishResponse()
{
    endAnswer();
    const bool keepAlive = m_current.keepAlive;
    m_busy = false;
    if (!keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    processNext();
}

void HttpConnection::endAnswer()
{
    if (m_sent)
        m_log.finish(m_sent); // once: later calls find it finished
}

void HttpConnection::sendBadRequest()
{
    HttpResponse response = HttpResponse::error(400, "Bad request");
    m_socket->write(response.serialize(false, false));
    m_closing = true;
    m_socket->disconnectFromHost();
}

} // namespace ExampleServer::Internal
