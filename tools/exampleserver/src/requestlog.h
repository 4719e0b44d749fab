#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

namespace ExampleServer::Internal {

// The requests received, the body bytes sent for each and when each was being answered.
// Thread-safe.
class RequestLog
{
public:
    using SentBytes = std::shared_ptr<std::atomic<qint64>>;

    // Records the request; the answer adds the body bytes it sends to the returned count.
    SentBytes record(const QString &path, const QByteArray &target);
    // The answer of the request is sent whole, or its connection went first; again, nothing.
    void finish(const SentBytes &request);

    int requestCount(const QString &pathRegex) const;
    QString lastRequestTarget(const QString &pathRegex) const;
    qint64 bytesSent(const QString &pathRegex) const;
    int peakInFlight(const QString &pathRegex) const;
    int inFlight(const QString &pathRegex) const;
    void clear();

private:
    struct Received
    {
        QString path;
        QString target;
        SentBytes sent;
        // Steps of the log's own clock; ended is -1 while the request is answered.
        qint64 started = 0;
        qint64 ended = -1;
    };

    mutable QMutex m_mutex;
    QList<Received> m_requests;
    QHash<const void *, qsizetype> m_open; // requests being answered, by their count's address
    qint64 m_clock = 0;
};

} // namespace ExampleServer::Internal
