/*
 * Ties one RequestSender to the group listing, the download queue and the commit lookup that send
 * through it: calls on the client go down to one of them, and their signals come up as the
 * client's own. The queue and the lookup take their API base from the listing, which therefore has
 * to be built first. Status texts from the sender, the listing and the queue meet in
 * emitStatusChanged().
 */
#include "apiclient.h"

#include "archivefile.h"
#include "logging.h"

#include <QCoreApplication>

namespace Quorlet::Internal {

ApiClient::ApiClient(const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_listing(m_sender, url)
    , m_downloads(m_sender, m_listing.apiBase())
    , m_commits(m_sender, m_listing.apiBase())
{
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                this, &ApiClient::shutdown);
    }

    connect(&m_sender, &RequestSender::statusChanged, this, &ApiClient::emitStatusChanged);

    connect(&m_listing, &GroupListing::statusChanged, this, &ApiClient::emitStatusChanged);
    connect(&m_listing, &GroupListing::ready, this, &ApiClient::ready);
    connect(&m_listing, &GroupListing::fetched, this, &ApiClient::fetched);
    connect(&m_listing, &GroupListing::waiting, this, &ApiClient::listingWaiting);

    connect(&m_downloads, &DownloadQueue::statusChanged, this, &ApiClient::emitStatusChanged);
    connect(&m_downloads, &DownloadQueue::downloaded, this, &ApiClient::downloaded);
    connect(&m_downloads, &DownloadQueue::downloadProgress, this, &ApiClient::downloadProgress);
    connect(&m_downloads, &DownloadQueue::downloadFailed, this, &ApiClient::downloadFailed);
    connect(&m_downloads, &DownloadQueue::downloadWaiting, this, &ApiClient::downloadWaiting);
    connect(&m_commits, &CommitLookup::found, this, &ApiClient::commitsFound);
}

ApiClient::~ApiClient()
{
    shutdown();
}

void ApiClient::shutdown()
{
    // May run twice, at quit and from the destructor. The sender stops last, so that a callback
    // from a request it aborts finds CommitLookup, for one, already shut down and starts nothing
    // new.
    m_listing.shutdown();
    m_downloads.shutdown();
    m_commits.shutdown();
    m_sender.shutdown();
}

void ApiClient::fetch()
{
    m_listing.fetch();
}

void ApiClient::download(const Repository::Examples &examples)
{
    m_downloads.download(examples);
}

void ApiClient::cancel(const QSet<QString> &names)
{
    m_downloads.cancel(names);
}

int ApiClient::findCommits(const Repository::Examples &examples)
{
    return m_commits.lookUp(examples);
}

void ApiClient::emitStatusChanged(const QString &status)
{
    // An empty status is passed on too, only not logged.
    if (!status.isEmpty())
        qCDebug(Log::api) << "Status:" << status;
    emit statusChanged(status);
}

} // namespace Quorlet::Internal
