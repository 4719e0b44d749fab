#include "grouplookup.h"

#include "apiclient.h"
#include "clientlimits.h"
#include "clienttr.h"

namespace Quorlet::Internal {

GroupLookup::GroupLookup(const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_client(std::make_unique<ApiClient>(url, nullptr))
{
    m_state = m_client->listingState();
    connect(m_client.get(), &ApiClient::ready, this,
            [this] { finish(Repository::ListingFailure::None); });
    // Queued: the client records a failure after it has reported it.
    connect(m_client.get(), &ApiClient::statusChanged, this, &GroupLookup::check,
            Qt::QueuedConnection);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(ClientLimits::ms(ClientLimits::GroupLookupMs));
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        const QString cause = ClientTr::tr("No answer from %1 for %2 s")
                                  .arg(m_state.server)
                                  .arg(m_deadline.interval() / 1000);
        finish(Repository::ListingFailure::TimedOut, cause, cause);
    });
    m_deadline.start();
    // An address that cannot be used is known at once.
    QMetaObject::invokeMethod(this, &GroupLookup::check, Qt::QueuedConnection);
}

GroupLookup::~GroupLookup() = default;

void GroupLookup::check()
{
    const Repository::ListingState &client = m_client->listingState();
    if (!m_running || m_client->isBusy() || client.failure == Repository::ListingFailure::None)
        return;
    finish(client.failure, client.failureText, client.failureCause);
}

void GroupLookup::finish(Repository::ListingFailure failure, const QString &text,
                         const QString &cause)
{
    if (!m_running)
        return;
    m_running = false;
    m_deadline.stop();
    m_state.failure = failure;
    m_state.failureText = text;
    m_state.failureCause = cause;
    // The client may be reporting this answer still: it goes with the lookup.
    emit finished();
}

} // namespace Quorlet::Internal
