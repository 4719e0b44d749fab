#pragma once

#include <exampleserver/server.h>

#include <QByteArray>
#include <QList>
#include <QPair>

class QJsonDocument;

namespace ExampleServer::Internal {

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(const QJsonDocument &document, int status = 200);
    static HttpResponse error(int status, const QByteArray &message = {}); // GitLab's {"message": "..."} body
    static HttpResponse bytes(const QByteArray &contentType, const QByteArray &body);

    void setHeader(const QByteArray &name, const QByteArray &value);
    bool hasBody() const; // 304 and 1xx/204 never carry one

    // Status line and headers. The end of the body is told as framing says: by Content-Length (the size
    // of body, or declaredLength when not negative), by chunked coding, or by closing the connection.
    QByteArray head(bool keepAlive, Fault::Framing framing = Fault::Framing::Length,
                    qint64 declaredLength = -1) const;
    QByteArray serialize(bool keepAlive, bool headOnly) const;

    static QByteArray reasonPhrase(int status);
};

} // namespace ExampleServer::Internal
