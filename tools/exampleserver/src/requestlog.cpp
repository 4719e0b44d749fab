/*
 * Keeps the received requests in arrival order behind one mutex and answers queries by running a
 * regular expression over the stored paths. record() hands back a shared counter that the caller
 * can raise without the lock, and bytesSent() later sums those same counters. The patterns are not
 * anchored, so one that matches part of a path counts.
 */
#include "requestlog.h"

#include <QRegularExpression>

namespace ExampleServer::Internal {

RequestLog::SentBytes RequestLog::record(const QString &path, const QByteArray &target)
{
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    QMutexLocker locker(&m_mutex);
    m_requests.append({path, QString::fromLatin1(target), sent});
    return sent;
}

int RequestLog::requestCount(const QString &pathRegex) const
{
    const QRegularExpression pattern(pathRegex);
    QMutexLocker locker(&m_mutex);
    return int(std::count_if(m_requests.cbegin(), m_requests.cend(), [&pattern](const Received &request) {
        return pattern.match(request.path).hasMatch();
    }));
}

QString RequestLog::lastRequestTarget(const QString &pathRegex) const
{
    const QRegularExpression pattern(pathRegex);
    QMutexLocker locker(&m_mutex);
    // Walks from the newest request back, so the first match is the latest.
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (pattern.match(it->path).hasMatch())
            return it->target;
    }
    return {};
}

qint64 RequestLog::bytesSent(const QString &pathRegex) const
{
    const QRegularExpression pattern(pathRegex);
    QMutexLocker locker(&m_mutex);
    qint64 total = 0;
    for (const Received &request : m_requests) {
        if (pattern.match(request.path).hasMatch())
            total += request.sent->load();
    }
    return total;
}

void RequestLog::clear()
{
    // Answers still holding a counter may go on adding to it, but those bytes no longer show in
    // bytesSent().
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
}

} // namespace ExampleServer::Internal
