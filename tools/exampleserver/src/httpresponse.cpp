/*
 * Builds answers and turns them into HTTP/1.1 bytes. The factories json, error and bytes fill in
 * status, headers and body; head then adds the framing and Connection lines, which are not kept in
 * the header list. hasBody decides from the status alone whether a body and its framing may be
 * sent, and both error and the serializing methods rely on it.
 */
#include "httpresponse.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ExampleServer::Internal {

HttpResponse HttpResponse::json(const QJsonDocument &document, int status)
{
    HttpResponse response = bytes("application/json", document.toJson(QJsonDocument::Compact));
    response.status = status;
    return response;
}

HttpResponse HttpResponse::error(int status, const QByteArray &message)
{
    HttpResponse response;
    response.status = status;
    // A status without a body gets no Content-Type either.
    if (!response.hasBody())
        return response;
    // error(404) gives the message "404 Not Found", and error(400, "Bad request") gives "400 Bad
    // request".
    const QByteArray text = QByteArray::number(status) + ' ' + (message.isEmpty() ? reasonPhrase(status) : message);
    response.body = QJsonDocument(QJsonObject{{QLatin1String("message"), QString::fromUtf8(text)}})
                        .toJson(QJsonDocument::Compact);
    response.setHeader("Content-Type", "application/json");
    return response;
}

HttpResponse HttpResponse::bytes(const QByteArray &contentType, const QByteArray &body)
{
    HttpResponse response;
    response.setHeader("Content-Type", contentType);
    response.body = body;
    return response;
}

void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Names match in any case; a replaced header keeps its place and its first spelling.
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

bool HttpResponse::hasBody() const
{
    return status >= 200 && status != 204 && status != 304;
}

QByteArray HttpResponse::head(bool keepAlive, Fault::Framing framing, qint64 declaredLength) const
{
    QByteArray result = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        result += name + ": " + value + "\r\n";
    // The declared length may differ from the real one: with a 5-byte body and declaredLength 100,
    // the header says 100. Zero counts as declared; only negative values fall back to the body
    // size.
    if (hasBody() && framing == Fault::Framing::Length)
        result += "Content-Length: " + QByteArray::number(declaredLength >= 0 ? declaredLength : body.size()) + "\r\n";
    if (hasBody() && framing == Fault::Framing::Chunked)
        result += "Transfer-Encoding: chunked\r\n";
    // When closing marks the end of the body, the connection cannot be kept, whatever the caller
    // asks. An answer without a body needs no such mark.
    const bool staysOpen = keepAlive && (framing != Fault::Framing::Close || !hasBody());
    result += staysOpen ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    result += "\r\n";
    return result;
}

QByteArray HttpResponse::serialize(bool keepAlive, bool headOnly) const
{
    QByteArray result = head(keepAlive);
    if (hasBody() && !headOnly)
        result += body;
    return result;
}

QByteArray HttpResponse::reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: break;
    }
    // Unlisted codes get a phrase by range: 299 is "OK", 599 "Server Error", 418 "Error".
    if (status >= 200 && status < 300)
        return "OK";
    if (status >= 500)
        return "Server Error";
    return "Error";
}

} // namespace ExampleServer::Internal
