#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace Quorlet::Internal {

// Merges a burst of requests into few notifications: the first request is answered at once, the
// requests of the following interval together at its end, so triggered() comes at most once per
// interval and always after the last request. Whoever knows that a burst has ended flushes it:
// its last requests are then answered at once.
class NotificationThrottle : public QObject
{
    Q_OBJECT

public:
    explicit NotificationThrottle(std::chrono::milliseconds interval, QObject *parent = nullptr);

    void request();
    void flush();
    bool isPending() const { return m_pending; }

signals:
    void triggered();

private:
    QTimer m_timer;
    bool m_pending = false;
};

} // namespace Quorlet::Internal
