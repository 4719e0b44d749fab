#include "notificationthrottle.h"

namespace Quorlet::Internal {

NotificationThrottle::NotificationThrottle(std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &NotificationThrottle::triggered);
}

void NotificationThrottle::request()
{
    if (!m_timer.isActive())
        m_timer.start();
}

} // namespace Quorlet::Internal
