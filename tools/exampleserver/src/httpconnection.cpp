#include "httpconnection.h"

#include "faultlist.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace ExampleServer::Internal {

namespace {

constexpr qsizetype GARBAGE_SIZE = 4096;
constexpr qint64 HANG_DECLARED_LENGTH = 1024 * 1024;

QByteArray contentTypeFor(const QString &path)
{
    if (path.contains(QLatin1String("/repository/archive")))
        return "application/octet-stream";
    if (path.startsWith(QLatin1String("/uploads/")))
        return "image/png";
    return "application/json";
}

QByteArray garbage()
{
    QByteArray bytes(GARBAGE_SIZE, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    bytes[0] = char(0xff); // neither the gzip magic nor the start of a JSON document or an image
    return bytes;
}

HttpResponse statusResponse(int status, const QByteArray &retryAfter)
{
    HttpResponse response = status == 404 ? HttpResponse::error(404, "Not found") : HttpResponse::error(status);
    if (status == 429) {
        response.setHeader("Retry-After", retryAfter.isEmpty() ? QByteArray("60") : retryAfter);
        response.setHeader("RateLimit-Limit", "600");
        response.setHeader("RateLimit-Remaining", "0");
    }
    if (status == 503 && !retryAfter.isEmpty())
        response.setHeader("Retry-After", retryAfter);
    if (status == 304)
        response.setHeader("ETag", "\"unchanged\"");
    return response;
}

} // namespace

HttpConnection::HttpConnection(quint64 id, QTcpSocket *socket, FaultList &faults, Dispatch dispatch, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_socket(socket)
    , m_faults(faults)
    , m_dispatch(std::move(dispatch))
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { emit closed(m_id); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            emit closed(m_id);
    });
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection()
{
    m_socket->disconnect(this);
}

void HttpConnection::abort()
{
    m_closing = true;
    m_socket->disconnect(this);
    m_socket->abort();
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
    m_current = m_queue.takeFirst();
    if (m_current.method.isEmpty()) {
        sendBadRequest();
        return;
    }
    m_busy = true;
    if (const std::optional<Fault> fault = m_faults.take(m_current.path, m_current.target)) {
        applyFault(*fault, m_current);
        return;
    }
    m_dispatch(m_id, m_current);
}

void HttpConnection::applyFault(const Fault &fault, const HttpRequest &request)
{
    switch (fault.kind) {
    case Fault::Status:
        send(statusResponse(fault.status, fault.retryAfter));
        return;
    case Fault::NotJson:
        send(HttpResponse::bytes("text/html; charset=utf-8",
                                 "<!DOCTYPE html>\n<html><body><h1>We're sorry, but something went wrong.</h1>"
                                 "</body></html>\n"));
        return;
    case Fault::EmptyBody:
        send(HttpResponse::bytes(contentTypeFor(request.path), {}));
        return;
    case Fault::GarbageBody:
        send(HttpResponse::bytes(contentTypeFor(request.path), garbage()));
        return;
    case Fault::Slow:
        QTimer::singleShot(std::max(0, fault.delayMs), this, [this] { m_dispatch(m_id, m_current); });
        return;
    case Fault::Hang:
        // Headers promise a body that never comes; the connection stays busy until it is closed.
        m_socket->write(HttpResponse::bytes(contentTypeFor(request.path), {}).head(true, HANG_DECLARED_LENGTH));
        return;
    case Fault::Drop:
        abort();
        emit closed(m_id);
        return;
    case Fault::Trickle:
        m_trickle = fault;
        m_dispatch(m_id, m_current);
        return;
    case Fault::Endless:
        sendEndlessly(fault, request);
        return;
    }
}

// The body ends only with the connection, which the client closes; more is written only as what
// was written goes out.
void HttpConnection::sendEndlessly(const Fault &fault, const HttpRequest &request)
{
    const QByteArray repeated = fault.repeated.isEmpty() ? QByteArray(1, '\0') : fault.repeated;
    m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentTypeFor(request.path)
                    + "\r\nConnection: close\r\n\r\n");
    m_socket->write(fault.body);
    const qint64 lowWater = 256 * 1024;
    const auto more = [this, repeated, lowWater] {
        while (!m_closing && m_socket->bytesToWrite() < lowWater)
            m_socket->write(repeated);
    };
    connect(m_socket, &QTcpSocket::bytesWritten, this, more);
    more();
}

void HttpConnection::respond(const HttpResponse &response)
{
    if (m_closing || !m_busy)
        return;
    send(response);
}

void HttpConnection::send(const HttpResponse &response)
{
    const QByteArray bytes = response.serialize(m_current.keepAlive, m_current.method == "HEAD");
    if (m_trickle) {
        trickle(bytes, 0);
        return;
    }
    m_socket->write(bytes);
    finishResponse();
}

void HttpConnection::trickle(const QByteArray &bytes, qsizetype offset)
{
    if (m_closing)
        return;
    const qsizetype size = std::max(1, m_trickle->chunkBytes);
    m_socket->write(bytes.mid(offset, size));
    if (offset + size >= bytes.size()) {
        m_trickle.reset();
        finishResponse();
        return;
    }
    QTimer::singleShot(std::max(0, m_trickle->delayMs), this,
                       [this, bytes, offset, size] { trickle(bytes, offset + size); });
}

void HttpConnection::finishResponse()
{
    const bool keepAlive = m_current.keepAlive;
    m_busy = false;
    if (!keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    processNext();
}

void HttpConnection::sendBadRequest()
{
    HttpResponse response = HttpResponse::error(400, "Bad request");
    m_socket->write(response.serialize(false, false));
    m_closing = true;
    m_socket->disconnectFromHost();
}

} // namespace ExampleServer::Internal
