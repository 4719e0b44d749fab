#include "avatarqueue.h"

#include "clientlimits.h"
#include "clienttr.h"
#include "example.h"
#include "piecesdevice.h"
#include "replylimit.h"
#include "requestsender.h"

#include <QFutureWatcher>
#include <QNetworkReply>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Quorlet::Internal {

namespace {

int stallTime()
{
    return ClientLimits::ms(ClientLimits::AvatarStallMs);
}

QThreadPool *decodingPool()
{
    static QThreadPool *pool = [] {
        auto threads = new QThreadPool;
        threads->setMaxThreadCount(ClientLimits::AVATAR_DECODING_THREADS);
        return threads;
    }();
    return pool;
}

// Every request has a thread of its own in the network library, and the C library keeps what each
// thread's heap freed for reuse: after large avatars that grows the resident memory by their
// copies unless it is given back.
void releaseFreedMemory(qsizetype avatarBytes)
{
#ifdef __GLIBC__
    if (avatarBytes >= ClientLimits::AVATAR_RELEASE_AFTER_BYTES)
        ::malloc_trim(0);
#else
    Q_UNUSED(avatarBytes)
#endif
}

// The avatar address comes from the server: fetch only web addresses, never local files or
// resources.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace

struct AvatarQueue::Job
{
    Repository::ExamplePtr example;
    QString address;
    Done done;
    QElapsedTimer sinceData; // in its turn: since it last received something
    QList<QByteArray> pieces; // of the reply so far
    qsizetype size = 0;

    void takePieces(QNetworkReply &reply)
    {
        while (reply.bytesAvailable() > 0) {
            pieces.append(reply.read(ClientLimits::AVATAR_PIECE_BYTES));
            size += pieces.constLast().size();
        }
    }
};

AvatarQueue::AvatarQueue(RequestSender &sender, QObject *parent)
    : QObject(parent)
    , m_sender(sender)
{
    connect(&m_stallTimer, &QTimer::timeout, this, &AvatarQueue::passStalledTurns);
}

AvatarQueue::~AvatarQueue() = default;

// A project without an avatar has no image and no word about it.
void AvatarQueue::fetch(const Repository::ExamplePtr &example, const Done &done)
{
    const QString address = example->object().value(QLatin1String("avatar_url")).toString();
    if (address.isEmpty()) {
        done(QString());
        return;
    }
    if (!isWebAddress(QUrl(address))) {
        done(ClientTr::tr("Unable to download image: %1").arg(address));
        return;
    }
    m_waiting.append(std::make_shared<Job>(Job{example, address, done, {}}));
    startWaiting();
}

void AvatarQueue::shutdown()
{
    m_shutDown = true;
    m_stallTimer.stop();
    m_waiting.clear();
    m_receiving.clear();
}

void AvatarQueue::startWaiting()
{
    while (!m_shutDown && !m_waiting.isEmpty() && m_receiving.size() < ClientLimits::AVATAR_TURNS) {
        const JobPtr job = m_waiting.takeFirst();
        m_receiving.append(job);
        job->sinceData.start();
        request(job);
    }
    if (!m_receiving.isEmpty() && !m_stallTimer.isActive())
        m_stallTimer.start(std::max(1, stallTime() / 4));
}

void AvatarQueue::request(const JobPtr &job)
{
    RequestSender::Request request{
        QUrl(job->address), "image/png", ReplyLimit::Avatar,
        [this, job](QNetworkReply &reply) { decode(job, reply); },
        [this, job](const RequestSender::RequestError &failure) {
            endTurn(job);
            finish(job, failure.kind == Repository::ListingFailure::TooLarge
                            ? ReplyLimit::exceeded(ReplyLimit::Avatar, job->example->displayName())
                            : ClientTr::tr("Unable to download image: %1").arg(job->address));
        }};
    request.onSent = [this, job](QNetworkReply *reply) {
        job->pieces.clear();
        job->size = 0;
        // Taken as it arrives, so that the network library holds little of it at a time.
        reply->setReadBufferSize(ClientLimits::AVATAR_PIECE_BYTES);
        connect(reply, &QIODevice::readyRead, this, [job, reply] { job->takePieces(*reply); });
        connect(reply, &QNetworkReply::downloadProgress, this, [job] { job->sinceData.start(); });
    };
    m_sender.send(request);
}

void AvatarQueue::endTurn(const JobPtr &job)
{
    if (!m_receiving.removeOne(job))
        return;
    startWaiting();
    if (m_receiving.isEmpty())
        m_stallTimer.stop();
}

void AvatarQueue::passStalledTurns()
{
    if (m_waiting.isEmpty())
        return;
    const QList<JobPtr> receiving = m_receiving;
    for (const JobPtr &job : receiving) {
        if (job->sinceData.hasExpired(stallTime()))
            endTurn(job);
    }
}

void AvatarQueue::decode(const JobPtr &job, QNetworkReply &reply)
{
    // The only copy, so that the decoding thread can let it go before memory is given back.
    job->takePieces(reply);
    const auto pieces = std::make_shared<QList<QByteArray>>(std::exchange(job->pieces, {}));
    const qsizetype size = std::exchange(job->size, 0);
    endTurn(job);
    auto watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, job] {
        watcher->deleteLater();
        finish(job, watcher->result());
    });
    const Repository::ExamplePtr example = job->example;
    // The status: why the avatar was refused, or nothing.
    watcher->setFuture(QtConcurrent::run(decodingPool(), [example, pieces, size] {
        Utils::expected_str<void> decoded;
        {
            PiecesDevice device(std::exchange(*pieces, {}));
            decoded = example->setImage(device);
        }
        releaseFreedMemory(size);
        return decoded ? QString() : decoded.error();
    }));
}

void AvatarQueue::finish(const JobPtr &job, const QString &status)
{
    if (!m_shutDown)
        job->done(status);
}

} // namespace Quorlet::Internal
