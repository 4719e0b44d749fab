#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

namespace ExampleServer::Internal {

// The requests received and the body bytes sent for each. Thread-safe.
class RequestLog
{
public:
    using SentBytes = std::shared_ptr<std::atomic<qint64>>;

    // Records the request; the answer adds the body bytes it sends to the returned count.
    SentBytes record(const QString &path, const QByteArray &target);

    int requestCount(const QString &pathRegex) const;
    QString lastRequestTarget(const QString &pathRegex) const;
    qint64 bytesSent(const QString &pathRegex) const;
    void clear();

private:
    struct Received
    {
        QString path;
        QString target;
        SentBytes sent;
    };

    mutable QMutex m_mutex;
    QList<Received> m_requests;
};

} // namespace ExampleServer::Internal
