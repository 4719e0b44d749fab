#pragma once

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

    // Status line and headers; Content-Length tells the size of body, or of declaredLength when given.
    QByteArray head(bool keepAlive, qint64 declaredLength = -1) const;
    QByteArray serialize(bool keepAlive, bool headOnly) const;

    static QByteArray reasonPhrase(int status);
};

} // namespace ExampleServer::Internal
