#include "downloadqueue.h"

#include "archivefile.h"
#include "clientlimits.h"
#include "clienttr.h"
#include "example.h"
#include "quorletconstants.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <utility>

namespace Quorlet::Internal {

namespace {

const char DOWNLOAD_PATH[] = "/projects/%1/repository/archive%2";

int stallTime()
{
    return ClientLimits::ms(ClientLimits::ArchiveStallMs);
}

int rateWindow()
{
    return ClientLimits::ms(ClientLimits::ArchiveRateWindowMs);
}

// What an archive must receive in the given time to keep up with the rate floor.
qint64 floorBytes(qint64 milliseconds)
{
    return ClientLimits::RATE_FLOOR * milliseconds / 1000;
}

QString rateFloorText()
{
    return ClientTr::tr("%1/s").arg(QLocale().formattedDataSize(ClientLimits::RATE_FLOOR, 0));
}

bool isSuccess(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

} // namespace

struct DownloadQueue::Download
{
    explicit Download(const Repository::ExamplePtr &example)
        : example(example)
    {}
    ~Download()
    {
        if (ticker)
            ticker->deleteLater();
    }

    const Repository::ExamplePtr example;
    int slowAttempts = 0; // attempts aborted below the rate floor
    bool holdsPlace = false;
    bool cancelled = false;

    // The attempt being received.
    QPointer<QNetworkReply> reply;
    std::shared_ptr<ArchiveFile> file;
    QString error; // why the file could not be written
    bool tooSlow = false;
    qint64 received = 0;
    qint64 receivedAtTick = 0;
    QList<qint64> ticks; // what arrived in each stall time of the rate window
    QPointer<QTimer> ticker;
};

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
        m_queued.append(std::make_shared<Download>(example));
    startQueued();
}

void DownloadQueue::cancel(const QSet<QString> &names)
{
    const auto named = [&names](const Download &download) {
        return names.contains(download.example->name());
    };
    m_queued.removeIf([&named](const DownloadPtr &download) { return named(*download); });
    m_started.removeIf([](const std::weak_ptr<Download> &download) { return download.expired(); });
    for (const std::weak_ptr<Download> &weak : std::as_const(m_started)) {
        const DownloadPtr download = weak.lock();
        if (!download || !named(*download) || download->cancelled)
            continue;
        download->cancelled = true;
        // One that waits for a retry is aborted as its next attempt is sent.
        if (download->reply)
            m_sender.abort(download->reply);
    }
}

void DownloadQueue::shutdown()
{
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
    const int parallel = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    while (!m_shutDown && !m_queued.isEmpty() && m_places < parallel)
        start(m_queued.takeFirst());
}

void DownloadQueue::start(const DownloadPtr &download)
{
    ++m_active;
    ++m_places;
    download->holdsPlace = true;
    if (m_started.size() > 2 * m_active + 16)
        m_started.removeIf([](const std::weak_ptr<Download> &started) { return started.expired(); });
    m_started.append(download);
    const Repository::ExamplePtr &example = download->example;
    emit statusChanged(ClientTr::tr("Downloading example: %1").arg(example->displayName()));

    const QUrl url(m_apiBase.toString()
                   + QString::fromLatin1(DOWNLOAD_PATH)
                         .arg(example->projectId(), QLatin1String(Constants::ARCHIVE_EXTENSION)));
    const std::weak_ptr<Download> weak = download;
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
        return download && download->file && download->file->isRefused();
    };
    request.givenUp = [weak] {
        const DownloadPtr download = weak.lock();
        return !download || download->cancelled;
    };
    m_sender.send(request);
}

// Every attempt starts a file of its own and measures its rate afresh.
void DownloadQueue::onArchiveSent(const DownloadPtr &download, QNetworkReply *reply)
{
    download->reply = reply;
    if (download->cancelled) {
        m_sender.abort(reply);
        return;
    }
    download->tooSlow = false;
    download->received = 0;
    download->receivedAtTick = 0;
    download->ticks.clear();
    watchProgress(reply, download);
    streamArchive(reply, download);
    startTicker(download);
}

void DownloadQueue::startTicker(const DownloadPtr &download)
{
    auto ticker = new QTimer(this);
    const std::weak_ptr<Download> weak = download;
    connect(ticker, &QTimer::timeout, this, [this, weak] {
        if (const DownloadPtr download = weak.lock())
            checkRate(download);
    });
    ticker->start(stallTime());
    download->ticker = ticker;
}

void DownloadQueue::checkRate(const DownloadPtr &download)
{
    const qint64 tick = download->received - std::exchange(download->receivedAtTick,
                                                           download->received);
    if (tick < floorBytes(stallTime()))
        givePlaceUp(*download);

    const int windowTicks = std::max(1, rateWindow() / stallTime());
    download->ticks.append(tick);
    if (download->ticks.size() > windowTicks)
        download->ticks.removeFirst();
    if (download->ticks.size() < windowTicks)
        return;
    const qint64 inWindow = std::accumulate(download->ticks.cbegin(), download->ticks.cend(),
                                            qint64(0));
    if (inWindow >= floorBytes(qint64(windowTicks) * stallTime()) || !download->reply)
        return;
    download->tooSlow = true;
    download->ticker->stop();
    m_sender.abort(download->reply);
}

void DownloadQueue::onArchiveReceived(const DownloadPtr &download, QNetworkReply &reply)
{
    if (download->cancelled) {
        endAttempt(*download);
        download->file.reset();
        finish();
        return;
    }
    saveArchiveData(reply, *download, true);
    endAttempt(*download);
    const std::shared_ptr<ArchiveFile> file = std::exchange(download->file, {});
    // The file is written and checked on by its own thread; whoever takes it on waits for that.
    if (file) {
        file->close();
        if (download->error.isEmpty() && file->hasFailed())
            download->error = file->errorString();
    }
    if (!download->error.isEmpty()) {
        reportArchiveError(download->example, download->error);
        finish();
        return;
    }
    requestImage(download, file);
}

void DownloadQueue::onArchiveFailed(const DownloadPtr &download,
                                    const RequestSender::RequestError &failure)
{
    endAttempt(*download);
    download->file.reset();
    if (download->cancelled) {
        finish();
        return;
    }
    if (failure.aborted && download->tooSlow) {
        retrySlow(download);
        return;
    }
    if (!download->error.isEmpty())
        reportArchiveError(download->example, download->error);
    else
        emit downloadFailed(download->example, failure.text);
    finish();
}

void DownloadQueue::onWaiting(const DownloadPtr &download, int httpStatus, qint64 delayMs)
{
    endAttempt(*download);
    download->file.reset();
    if (!download->cancelled)
        emit downloadWaiting(download->example, httpStatus, delayMs);
}

void DownloadQueue::retrySlow(const DownloadPtr &download)
{
    const QString title = download->example->displayName();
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
    finish();
    m_queued.append(download);
    startQueuedLater();
}

void DownloadQueue::endAttempt(Download &download)
{
    givePlaceUp(download);
    if (download.ticker)
        download.ticker->deleteLater();
    download.ticker = nullptr;
    download.reply = nullptr;
}

void DownloadQueue::givePlaceUp(Download &download)
{
    if (!std::exchange(download.holdsPlace, false) || m_shutDown)
        return;
    --m_places;
    startQueuedLater();
}

void DownloadQueue::startQueuedLater()
{
    QMetaObject::invokeMethod(this, &DownloadQueue::startQueued, Qt::QueuedConnection);
}

void DownloadQueue::streamArchive(QNetworkReply *reply, const DownloadPtr &download)
{
    download->error.clear();
    download->file = ArchiveFile::create(download->example->name());
    if (!download->file) {
        download->error = ClientTr::tr("cannot create a file in %1")
                              .arg(QDir::toNativeSeparators(QDir::tempPath()));
        m_sender.abort(reply);
        return;
    }
    reply->setReadBufferSize(ClientLimits::ARCHIVE_READ_BUFFER);
    const std::weak_ptr<Download> weak = download;
    connect(reply, &QIODevice::readyRead, this, [this, reply, weak] {
        if (const DownloadPtr download = weak.lock())
            saveArchiveData(*reply, *download);
    });
    // A full queue stops the reading until the file's thread has written half of it. The call
    // goes to the reply, which takes it only while it lives: the file forgets it first.
    download->file->setSpaceCallback([this, reply, weak] {
        QMetaObject::invokeMethod(reply, [this, reply, weak] {
            if (const DownloadPtr download = weak.lock())
                saveArchiveData(*reply, *download);
        }, Qt::QueuedConnection);
    });
    const std::weak_ptr<ArchiveFile> weakFile = download->file;
    connect(reply, &QObject::destroyed, [weakFile] {
        if (const std::shared_ptr<ArchiveFile> file = weakFile.lock())
            file->setSpaceCallback({});
    });
}

void DownloadQueue::saveArchiveData(QNetworkReply &reply, Download &download, bool all)
{
    // An aborted reply may still be called back by a queued notice of room in the file.
    if (download.reply != &reply || !reply.isOpen() || !isSuccess(reply) || !download.file)
        return;
    if (download.error.isEmpty() && download.file->hasFailed()) {
        download.error = download.file->errorString();
        m_sender.abort(&reply);
    }
    if (!download.error.isEmpty()) {
        reply.skip(reply.bytesAvailable());
        return;
    }
    // Refused while it arrives: the rest is not waited for.
    if (download.file->isRefused()) {
        reply.skip(reply.bytesAvailable());
        m_sender.abort(&reply);
        return;
    }
    while (reply.bytesAvailable() > 0 && (all || !download.file->isFull())) {
        // A piece read with a larger maximum would keep that much memory while it waits.
        const QByteArray piece = reply.read(std::min(reply.bytesAvailable(), ClientLimits::ARCHIVE_PIECE));
        if (!download.file->write(piece)) {
            download.error = download.file->errorString();
            m_sender.abort(&reply);
            return;
        }
    }
}

void DownloadQueue::reportArchiveError(const Repository::ExamplePtr &example, const QString &error)
{
    const QString status = ClientTr::tr("Unable to save the archive of example %1: %2")
                               .arg(example->displayName(), error);
    emit statusChanged(status);
    emit downloadFailed(example, status);
}

void DownloadQueue::watchProgress(QNetworkReply *reply, const DownloadPtr &download)
{
    auto sinceLast = std::make_shared<QElapsedTimer>();
    const std::weak_ptr<Download> weak = download;
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, weak, sinceLast](qint64 received, qint64 total) {
                const DownloadPtr download = weak.lock();
                if (!download)
                    return;
                download->received = received;
                const bool done = total >= 0 && received >= total;
                if (!done && sinceLast->isValid() && sinceLast->elapsed() < ClientLimits::PROGRESS_INTERVAL_MS)
                    return;
                sinceLast->start();
                emit downloadProgress(download->example, received, total);
            });
}

void DownloadQueue::requestImage(const DownloadPtr &download,
                                 const std::shared_ptr<ArchiveFile> &archive)
{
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
