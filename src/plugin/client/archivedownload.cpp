#include "archivedownload.h"

#include "archivefile.h"
#include "clientlimits.h"
#include "clienttr.h"
#include "example.h"
#include "requestsender.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <utility>

namespace Quorlet::Internal {

namespace {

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

bool isSuccess(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

} // namespace

ArchiveDownload::ArchiveDownload(const Repository::ExamplePtr &example, RequestSender &sender)
    : example(example)
    , m_sender(sender)
{}

ArchiveDownload::~ArchiveDownload()
{
    if (m_ticker)
        m_ticker->deleteLater();
}

// Every attempt starts a file of its own and measures its rate afresh.
void ArchiveDownload::begin(QNetworkReply *reply, QObject *context, const Watcher &watcher)
{
    m_reply = reply;
    m_tooSlow = false;
    m_received = 0;
    m_receivedAtTick = 0;
    m_ticks.clear();
    watchProgress(reply, context, watcher);
    stream(reply, context);
    startTicker(context, watcher);
}

void ArchiveDownload::endAttempt()
{
    if (m_ticker)
        m_ticker->deleteLater();
    m_ticker = nullptr;
    m_reply = nullptr;
}

bool ArchiveDownload::isRefused() const
{
    return m_file && m_file->isRefused();
}

std::shared_ptr<ArchiveFile> ArchiveDownload::complete(QNetworkReply &reply)
{
    save(reply, true);
    const std::shared_ptr<ArchiveFile> file = std::exchange(m_file, {});
    // The file is written and checked on by its own thread; whoever takes it on waits for that.
    if (file) {
        file->close();
        if (m_error.isEmpty() && file->hasFailed())
            m_error = file->errorString();
    }
    return file;
}

void ArchiveDownload::dropFile()
{
    m_file.reset();
}

void ArchiveDownload::startTicker(QObject *context, const Watcher &watcher)
{
    auto ticker = new QTimer(context);
    const std::weak_ptr<ArchiveDownload> weak = weak_from_this();
    QObject::connect(ticker, &QTimer::timeout, context, [weak, watcher] {
        if (const std::shared_ptr<ArchiveDownload> download = weak.lock())
            download->checkRate(watcher);
    });
    ticker->start(stallTime());
    m_ticker = ticker;
}

void ArchiveDownload::checkRate(const Watcher &watcher)
{
    const qint64 tick = m_received - std::exchange(m_receivedAtTick, m_received);
    if (tick < floorBytes(stallTime()))
        watcher.belowFloor();

    const int windowTicks = std::max(1, rateWindow() / stallTime());
    m_ticks.append(tick);
    if (m_ticks.size() > windowTicks)
        m_ticks.removeFirst();
    if (m_ticks.size() < windowTicks)
        return;
    const qint64 inWindow = std::accumulate(m_ticks.cbegin(), m_ticks.cend(), qint64(0));
    if (inWindow >= floorBytes(qint64(windowTicks) * stallTime()) || !m_reply)
        return;
    m_tooSlow = true;
    m_ticker->stop();
    m_sender.abort(m_reply);
}

void ArchiveDownload::stream(QNetworkReply *reply, QObject *context)
{
    m_error.clear();
    m_file = ArchiveFile::create(example->name());
    if (!m_file) {
        m_error = ClientTr::tr("cannot create a file in %1")
                      .arg(QDir::toNativeSeparators(QDir::tempPath()));
        m_sender.abort(reply);
        return;
    }
    reply->setReadBufferSize(ClientLimits::ARCHIVE_READ_BUFFER);
    const std::weak_ptr<ArchiveDownload> weak = weak_from_this();
    QObject::connect(reply, &QIODevice::readyRead, context, [reply, weak] {
        if (const std::shared_ptr<ArchiveDownload> download = weak.lock())
            download->save(*reply);
    });
    // A full queue stops the reading until the file's thread has written half of it. The call
    // goes to the reply, which takes it only while it lives: the file forgets it first.
    m_file->setSpaceCallback([reply, weak] {
        QMetaObject::invokeMethod(reply, [reply, weak] {
            if (const std::shared_ptr<ArchiveDownload> download = weak.lock())
                download->save(*reply);
        }, Qt::QueuedConnection);
    });
    const std::weak_ptr<ArchiveFile> weakFile = m_file;
    QObject::connect(reply, &QObject::destroyed, [weakFile] {
        if (const std::shared_ptr<ArchiveFile> file = weakFile.lock())
            file->setSpaceCallback({});
    });
}

void ArchiveDownload::save(QNetworkReply &reply, bool all)
{
    // An aborted reply may still be called back by a queued notice of room in the file.
    if (m_reply != &reply || !reply.isOpen() || !isSuccess(reply) || !m_file)
        return;
    if (m_error.isEmpty() && m_file->hasFailed()) {
        m_error = m_file->errorString();
        m_sender.abort(&reply);
    }
    if (!m_error.isEmpty()) {
        reply.skip(reply.bytesAvailable());
        return;
    }
    // Refused while it arrives: the rest is not waited for.
    if (m_file->isRefused()) {
        reply.skip(reply.bytesAvailable());
        m_sender.abort(&reply);
        return;
    }
    while (reply.bytesAvailable() > 0 && (all || !m_file->isFull())) {
        // A piece read with a larger maximum would keep that much memory while it waits.
        const QByteArray piece = reply.read(
            std::min(reply.bytesAvailable(), ClientLimits::ARCHIVE_PIECE));
        if (!m_file->write(piece)) {
            m_error = m_file->errorString();
            m_sender.abort(&reply);
            return;
        }
    }
}

void ArchiveDownload::watchProgress(QNetworkReply *reply, QObject *context,
                                    const Watcher &watcher)
{
    auto sinceLast = std::make_shared<QElapsedTimer>();
    const std::weak_ptr<ArchiveDownload> weak = weak_from_this();
    QObject::connect(reply, &QNetworkReply::downloadProgress, context,
                     [weak, sinceLast, watcher](qint64 received, qint64 total) {
                         const std::shared_ptr<ArchiveDownload> download = weak.lock();
                         if (!download)
                             return;
                         download->m_received = received;
                         const bool done = total >= 0 && received >= total;
                         if (!done && sinceLast->isValid()
                             && sinceLast->elapsed() < ClientLimits::PROGRESS_INTERVAL_MS) {
                             return;
                         }
                         sinceLast->start();
                         watcher.progress(received, total);
                     });
}

} // namespace Quorlet::Internal
