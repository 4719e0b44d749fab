/*
 * Passes examples through a line with a limited number of places: a queued example takes a place
 * when it starts, has its archive received by an ArchiveDownload, then waits for its avatar, and
 * is reported with the archive after that. m_places counts the archives that hold a place,
 * m_active the downloads started and not finished. A started download must reach finish() once,
 * whether it succeeds, fails, is cancelled or goes back in line, or inFlight() stays wrong.
 * Callbacks may still come after shutdown(), so the code that lowers the counts checks m_shutDown
 * first.
 */
#include "downloadqueue.h"

#include "archivedownload.h"
#include "archivefile.h"
#include "clientlimits.h"
#include "clienttr.h"
#include "example.h"
#include "quorletconstants.h"

#include <QLocale>
#include <QNetworkReply>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace Quorlet::Internal {

namespace {

const char DOWNLOAD_PATH[] = "/projects/%1/repository/archive%2";

QString rateFloorText()
{
    return ClientTr::tr("%1/s").arg(QLocale().formattedDataSize(ClientLimits::RATE_FLOOR, 0));
}

} // namespace

DownloadQueue::DownloadQueue(RequestSender &sender, const QUrl &apiBase, QObject *parent)
    : QObject(parent)
    , m_sender(sender)
    , m_avatars(sender)
    , m_apiBase(apiBase)
{}

DownloadQueue::~DownloadQueue() = default;

// As many downloads run at a time as the global pool has threads, as when each took a thread:
// thousands at once would hold as many connections and files open.
void DownloadQueue::download(const Repository::Examples &examples)
{
    if (m_shutDown)
        return;
    for (const Repository::ExamplePtr &example : examples)
        m_queued.append(std::make_shared<ArchiveDownload>(example, m_sender));
    startQueued();
}

void DownloadQueue::cancel(const QSet<QString> &names)
{
    const auto named = [&names](const ArchiveDownload &download) {
        return names.contains(download.example->name());
    };
    // Downloads in line are not counted in m_active, not even those put back by retrySlow(), so
    // they are dropped without finish().
    m_queued.removeIf([&named](const DownloadPtr &download) { return named(*download); });
    m_started.removeIf(
        [](const std::weak_ptr<ArchiveDownload> &download) { return download.expired(); });
    for (const std::weak_ptr<ArchiveDownload> &weak : std::as_const(m_started)) {
        const DownloadPtr download = weak.lock();
        // A download started again after a slow attempt is listed once per start; the check of the
        // flag keeps it from being aborted twice.
        if (!download || !named(*download) || download->cancelled)
            continue;
        // Set before the abort, so that whichever handler runs next, even from within the abort,
        // finds the flag and reports nothing.
        download->cancelled = true;
        // One that waits for a retry is aborted as its next attempt is sent.
        if (download->reply())
            m_sender.abort(download->reply());
    }
}

void DownloadQueue::shutdown()
{
    // Set first and then the counts zeroed: from here on finish() and givePlaceUp() leave them
    // alone, as a late callback would otherwise take them below zero.
    m_shutDown = true;
    m_avatars.shutdown();
    m_queued.clear();
    m_started.clear();
    m_active = 0;
    m_places = 0;
}

// A place is taken while the archive is being received; the image that follows takes none, so
// an image that never comes holds no archive back.
void DownloadQueue::startQueued()
{
    // A pool limited to no threads must still leave one place, or the line would not move.
    const int parallel = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    // start() raises m_places, which ends the loop: with 8 places free and 20 waiting, 8 start and
    // 12 stay in line.
    while (!m_shutDown && !m_queued.isEmpty() && m_places < parallel)
        start(m_queued.takeFirst());
}

void DownloadQueue::start(const DownloadPtr &download)
{
    ++m_active;
    ++m_places;
    download->holdsPlace = true;
    // Expired entries are swept once the list has outgrown the active downloads, not at each
    // start: with 4 active, when it holds 25 entries (2 * 4 + 16 is 24).
    if (m_started.size() > 2 * m_active + 16)
        m_started.removeIf(
            [](const std::weak_ptr<ArchiveDownload> &started) { return started.expired(); });
    m_started.append(download);
    const Repository::ExamplePtr &example = download->example;
    emit statusChanged(ClientTr::tr("Downloading example: %1").arg(example->displayName()));

    const QUrl url(m_apiBase.toString()
                   + QString::fromLatin1(DOWNLOAD_PATH)
                         .arg(example->projectId(), QLatin1String(Constants::ARCHIVE_EXTENSION)));
    // The two conditions below hold the download weakly, while the handlers of the request own it.
    // A download that nobody owns any more counts as given up.
    const std::weak_ptr<ArchiveDownload> weak = download;
    RequestSender::Request request{
        url, "application/zip", ReplyLimit::Archive,
        [this, download](QNetworkReply &reply) { onArchiveReceived(download, reply); },
        [this, download](const RequestSender::RequestError &failure) {
            onArchiveFailed(download, failure);
        }};
    request.onSent = [this, download](QNetworkReply *reply) { onArchiveSent(download, reply); };
    request.onWaiting = [this, download](int httpStatus, qint64 delayMs) {
        onWaiting(download, httpStatus, delayMs);
    };
    // A refused archive is delivered as far as it came, and the service says why it is not
    // unpacked: the rest, which may never end, is not waited for.
    request.endedEarly = [weak] {
        const DownloadPtr download = weak.lock();
        return download && download->isRefused();
    };
    request.givenUp = [weak] {
        const DownloadPtr download = weak.lock();
        return !download || download->cancelled;
    };
    m_sender.send(request);
}

void DownloadQueue::onArchiveSent(const DownloadPtr &download, QNetworkReply *reply)
{
    if (download->cancelled) {
        m_sender.abort(reply);
        return;
    }
    // The watcher is handed to the download itself, so a strong reference in it could make the
    // download keep itself alive.
    const std::weak_ptr<ArchiveDownload> weak = download;
    ArchiveDownload::Watcher watcher;
    watcher.progress = [this, weak](qint64 received, qint64 total) {
        if (const DownloadPtr download = weak.lock())
            emit downloadProgress(download->example, received, total);
    };
    watcher.belowFloor = [this, weak] {
        if (const DownloadPtr download = weak.lock())
            givePlaceUp(*download);
    };
    download->begin(reply, this, watcher);
}

void DownloadQueue::onArchiveReceived(const DownloadPtr &download, QNetworkReply &reply)
{
    // The cancellation may come when the reply is already whole: the download is then still
    // counted off, but its file goes.
    if (download->cancelled) {
        endAttempt(*download);
        download->dropFile();
        finish();
        return;
    }
    // The file is held by this method and then by the image callback, so it lives until deliver()
    // hands it on.
    const std::shared_ptr<ArchiveFile> file = download->complete(reply);
    endAttempt(*download);
    if (!download->error().isEmpty()) {
        reportArchiveError(download->example, download->error());
        finish();
        return;
    }
    requestImage(download, file);
}

void DownloadQueue::onArchiveFailed(const DownloadPtr &download,
                                    const RequestSender::RequestError &failure)
{
    // Done before the cases are told apart, as each of them needs the place back and the partial
    // file gone.
    endAttempt(*download);
    download->dropFile();
    if (download->cancelled) {
        finish();
        return;
    }
    // A cancelled request is aborted too, so cancellation is sorted out above; what is left here
    // was aborted for its rate.
    if (failure.aborted && download->isTooSlow()) {
        retrySlow(download);
        return;
    }
    if (!download->error().isEmpty())
        reportArchiveError(download->example, download->error());
    else
        emit downloadFailed(download->example, failure.text);
    finish();
}

void DownloadQueue::onWaiting(const DownloadPtr &download, int httpStatus, qint64 delayMs)
{
    // The request goes on after the wait, so finish() is not called and the download stays in
    // m_active. Places are taken in start() alone, so the next attempt runs without one.
    endAttempt(*download);
    download->dropFile();
    if (!download->cancelled)
        emit downloadWaiting(download->example, httpStatus, delayMs);
}

void DownloadQueue::retrySlow(const DownloadPtr &download)
{
    const QString title = download->example->displayName();
    // With a limit of 3, the first two slow attempts put the download back in line and the third
    // fails it.
    if (++download->slowAttempts >= ClientLimits::MAX_SLOW_ATTEMPTS) {
        const QString status = ClientTr::tr("The archive of example %1 arrived at less than %2: "
                                            "its download is given up")
                                   .arg(title, rateFloorText());
        emit statusChanged(status);
        emit downloadFailed(download->example, status);
        finish();
        return;
    }
    emit statusChanged(ClientTr::tr("The archive of example %1 arrives at less than %2: it is "
                                    "downloaded again later")
                           .arg(title, rateFloorText()));
    // Leaves m_active before it joins the line, so that inFlight() does not count it twice.
    finish();
    m_queued.append(download);
    startQueuedLater();
}

void DownloadQueue::endAttempt(ArchiveDownload &download)
{
    givePlaceUp(download);
    download.endAttempt();
}

void DownloadQueue::givePlaceUp(ArchiveDownload &download)
{
    // Clearing the flag makes a second call harmless: an archive that fell below the floor has
    // given its place up already when its attempt ends.
    if (!std::exchange(download.holdsPlace, false) || m_shutDown)
        return;
    --m_places;
    startQueuedLater();
}

void DownloadQueue::startQueuedLater()
{
    // Queued, so that the handler that freed the place completes its own counting before another
    // download starts. Several queued calls do no harm, as startQueued() looks at the free places
    // anew.
    QMetaObject::invokeMethod(this, &DownloadQueue::startQueued, Qt::QueuedConnection);
}

void DownloadQueue::reportArchiveError(const Repository::ExamplePtr &example, const QString &error)
{
    const QString status = ClientTr::tr("Unable to save the archive of example %1: %2")
                               .arg(example->displayName(), error);
    emit statusChanged(status);
    emit downloadFailed(example, status);
}

void DownloadQueue::requestImage(const DownloadPtr &download,
                                 const std::shared_ptr<ArchiveFile> &archive)
{
    // The callback gets a status and no verdict: the archive is delivered whatever became of the
    // image.
    m_avatars.fetch(download->example, [this, download, archive](const QString &status) {
        deliver(download, archive);
        emit statusChanged(status);
    });
}

void DownloadQueue::deliver(const DownloadPtr &download,
                            const std::shared_ptr<ArchiveFile> &archive)
{
    // Cancelled while its avatar came: the archive goes unused.
    if (!download->cancelled)
        emit downloaded(download->example, archive);
    finish();
}

void DownloadQueue::finish()
{
    if (!m_shutDown)
        --m_active;
}

} // namespace Quorlet::Internal
