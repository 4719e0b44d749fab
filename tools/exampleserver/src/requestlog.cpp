/*
 * Keeps received requests in order of arrival and answers questions about them by matching a
 * pattern against their paths. record() hands out a shared byte counter that doubles as the
 * request's identity: its address leads finish() back to the entry. Starts and ends are stamped
 * from one clock advanced under the mutex, so no two of these events share a time. Clearing drops
 * the entries, but counters still held by answers stay valid.
 */
#include "requestlog.h"

#include <QRegularExpression>

#include <algorithm>

namespace ExampleServer::Internal {

RequestLog::SentBytes RequestLog::record(const QString &path, const QByteArray &target)
{
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    QMutexLocker locker(&m_mutex);
    m_open.insert(sent.get(), m_requests.size());
    m_requests.append({path, QString::fromLatin1(target), sent, ++m_clock});
    return sent;
}

void RequestLog::finish(const SentBytes &request)
{
    QMutexLocker locker(&m_mutex);
    const qsizetype index = m_open.take(request.get());
    // take() gives 0 for an unknown key, so an answer ending after clear() would point at
    // whichever request now comes first; comparing the counters rejects it.
    if (index >= 0 && index < m_requests.size() && m_requests.at(index).sent == request)
        m_requests[index].ended = ++m_clock;
}

// The pattern may match anywhere in the path, so an exact match needs anchors.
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
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (pattern.match(it->path).hasMatch())
            return it->target;
    }
    return {};
}

// A request still being answered contributes the bytes counted so far.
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

// The most matching requests that were being answered at one time, open ones included.
int RequestLog::peakInFlight(const QString &pathRegex) const
{
    const QRegularExpression pattern(pathRegex);
    QList<std::pair<qint64, int>> steps; // (time, +1 or -1)
    {
        QMutexLocker locker(&m_mutex);
        for (const Received &request : m_requests) {
            if (!pattern.match(request.path).hasMatch())
                continue;
            steps.append({request.started, 1});
            if (request.ended >= 0)
                steps.append({request.ended, -1});
        }
    }
    // Starts at 1, 2 and 4 with an end at 3 give running counts of 1, 2, 1, 2, so the peak is 2.
    std::sort(steps.begin(), steps.end());
    int inFlight = 0;
    int peak = 0;
    for (const auto &step : std::as_const(steps)) {
        inFlight += step.second;
        peak = std::max(peak, inFlight);
    }
    return peak;
}

int RequestLog::inFlight(const QString &pathRegex) const
{
    const QRegularExpression pattern(pathRegex);
    QMutexLocker locker(&m_mutex);
    return int(std::count_if(m_requests.cbegin(), m_requests.cend(), [&pattern](const Received &request) {
        return request.ended < 0 && pattern.match(request.path).hasMatch();
    }));
}

void RequestLog::clear()
{
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
    m_open.clear();
}

} // namespace ExampleServer::Internal
