#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace Quorlet::Internal {

// Merges a burst of requests into few notifications: triggered() comes one interval after the
// first request that is not yet answered, so at most once per interval, and always after the last.
class NotificationThrottle : public QObject
{
    Q_OBJECT

public:
    explicit NotificationThrottle(std::chrono::milliseconds interval, QObject *parent = nullptr);

    void request();
    bool isPending() const { return m_timer.isActive(); }

signals:
    void triggered();

private:
    QTimer m_timer;
};

} // namespace Quorlet::Internal
