#include "notificationthrottle.h"

namespace Quorlet::Internal {

NotificationThrottle::NotificationThrottle(std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    // The interval's end answers the requests that came during it.
    connect(&m_timer, &QTimer::timeout, this, &NotificationThrottle::flush);
}

void NotificationThrottle::request()
{
    if (m_timer.isActive()) {
        m_pending = true;
        return;
    }
    m_timer.start();
    emit triggered();
}

void NotificationThrottle::flush()
{
    if (!m_pending)
        return;
    m_pending = false;
    m_timer.start();
    emit triggered();
}

} // namespace Quorlet::Internal
