#include "grouplookup.h"

#include "apiclient.h"
#include "clienttr.h"

#include <atomic>

namespace Quorlet::Internal {

namespace {

// Long enough for one request's transfer time-out and a retry the server asks for.
const int TIMEOUT_MS = 45000;

std::atomic_int timeoutForTesting{0};

} // namespace

GroupLookup::GroupLookup(const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_client(std::make_unique<ApiClient>(url, nullptr))
{
    m_server = m_client->server();
    m_group = m_client->group();
    connect(m_client.get(), &ApiClient::ready, this, [this] { finish(Repository::Failure::None); });
    // Queued: the client records a failure after it has reported it.
    connect(m_client.get(), &ApiClient::statusChanged, this, &GroupLookup::check,
            Qt::QueuedConnection);
    m_deadline.setSingleShot(true);
    const int testing = timeoutForTesting;
    m_deadline.setInterval(testing > 0 ? testing : TIMEOUT_MS);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        const QString cause = ClientTr::tr("No answer from %1 for %2 s")
                                  .arg(m_server)
                                  .arg(m_deadline.interval() / 1000);
        finish(Repository::Failure::TimedOut, cause, cause);
    });
    m_deadline.start();
    // An address that cannot be used is known at once.
    QMetaObject::invokeMethod(this, &GroupLookup::check, Qt::QueuedConnection);
}

GroupLookup::~GroupLookup() = default;

void GroupLookup::setTimeoutForTesting(int milliseconds)
{
    timeoutForTesting = milliseconds;
}

void GroupLookup::check()
{
    if (!m_running || m_client->isBusy() || m_client->failure() == Repository::Failure::None)
        return;
    finish(m_client->failure(), m_client->failureText(), m_client->failureCause());
}

void GroupLookup::finish(Repository::Failure failure, const QString &text, const QString &cause)
{
    if (!m_running)
        return;
    m_running = false;
    m_deadline.stop();
    m_failure = failure;
    m_failureText = text;
    m_failureCause = cause;
    // The client may be reporting this answer still: it goes with the lookup.
    emit finished();
}

} // namespace Quorlet::Internal
