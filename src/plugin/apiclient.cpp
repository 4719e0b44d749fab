#include "apiclient.h"

#include "archivefile.h"
#include "example.h"
#include "logging.h"
#include "quorletconstants.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QLocale>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSslSocket>
#include <QTimeZone>
#include <QThreadPool>
#include <QTimer>
#include <QWriteLocker>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace Quorlet::Internal {

namespace {

const char API_PATH[] = "/api/v4";
const char SEARCH_PATH[] = "/groups?search=\"%1\"";
const char FETCH_PATH[] = "/groups/%1";
const char PROJECTS_PATH[] = "/groups/%1/projects?per_page=%2&page=%3";

// GitLab's group listing holds at most this many projects; a full one is listed page by page.
const int LISTING_CAP = 100;
const int PER_PAGE = 100;
const char DOWNLOAD_PATH[] = "/projects/%1/repository/archive%2";

const int PROGRESS_INTERVAL_MS = 100;
// What the network library may hold of an archive before it is written to its file.
const qint64 ARCHIVE_READ_BUFFER = 1024 * 1024;
// The largest piece handed to the archive file at once.
const qint64 ARCHIVE_PIECE = 256 * 1024;

bool isSuccess(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

QJsonDocument getReply(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        qCDebug(Log::api) << "Json response:" << body << "Json parse error: " << error.errorString();
    return document;
}

// The group object of a search or listing reply: the object itself, or the first element of an array.
QJsonObject groupObject(const QJsonDocument &document, const char *severalMessage)
{
    if (!document.isArray())
        return document.object();
    const QJsonArray groups = document.array();
    if (groups.size() > 1)
        qCDebug(Log::api) << severalMessage;
    return groups.at(0).toObject();
}

// The project id in decimal, truncated to a whole number; formatted from the floating-point value
// so that no id sent by the server can overflow an integer type.
QString projectId(const Example &example)
{
    const double id = std::trunc(example.object().value(QLatin1String("id")).toDouble());
    return QString::number(id + 0.0, 'f', 0);
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

// Stops a waiting caller's local event loop from any thread for as long as the loop exists.
class LoopStopper
{
public:
    explicit LoopStopper(QEventLoop *loop)
        : m_loop(loop)
    {}

    void stop()
    {
        QMutexLocker locker(&m_lock);
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    }

    void forget()
    {
        QMutexLocker locker(&m_lock);
        m_loop = nullptr;
    }

private:
    QMutex m_lock;
    QEventLoop *m_loop;
};

std::atomic_int transferTimeoutForTesting{0};
std::atomic_int stallTimeForTesting{0};

int stallTime()
{
    const int testing = stallTimeForTesting;
    return testing > 0 ? testing : ApiClient::STALL_TIME_MS;
}
std::atomic_int retryDelayForTesting{0};

int transferTimeout()
{
    const int testing = transferTimeoutForTesting;
    return testing > 0 ? testing : ApiClient::TRANSFER_TIMEOUT_MS;
}

// The wait before the next attempt of a request answered with 429 or 503: what Retry-After asks
// for (a number of seconds or an HTTP date), else a default that doubles with every attempt.
qint64 retryDelay(const QByteArray &retryAfter, int attempt)
{
    const QByteArray value = retryAfter.trimmed();
    bool isNumber = false;
    const qint64 seconds = value.toLongLong(&isNumber);
    qint64 delay = -1;
    if (isNumber && seconds >= 0) {
        delay = seconds > ApiClient::MAX_RETRY_DELAY_MS / 1000 ? ApiClient::MAX_RETRY_DELAY_MS
                                                                : seconds * 1000;
    } else if (!value.isEmpty()) {
        QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(value),
                                                 QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        date.setTimeZone(QTimeZone::utc());
        if (date.isValid())
            delay = std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(date));
    }
    if (delay < 0) {
        const int testing = retryDelayForTesting;
        const qint64 base = testing > 0 ? testing : ApiClient::RETRY_DELAY_MS;
        delay = base << std::min(attempt - 1, 16);
    }
    return std::min<qint64>(delay, ApiClient::MAX_RETRY_DELAY_MS);
}

} // namespace

// One request with what to do with its answer; lives until its last attempt is handled.
struct ApiClient::Request
{
    QUrl url;
    QByteArray contentType;
    std::function<void(QNetworkReply &)> onSuccess;
    std::function<void()> onFailure;
    std::function<void(QNetworkReply *)> onSent; // for every attempt
    // Whether the client aborted a successful reply because it had what it needed of it.
    std::function<bool()> endedEarly;
    int attempt = 1;
};

// The callers blocked in download(example); shared with their threads, so it outlives the client.
struct ApiClient::Waiters
{
    QReadWriteLock clientLock; // read while a caller starts its download, written to retire
    ApiClient *client = nullptr; // null once the client takes no more downloads

    QMutex lock; // guards stoppers
    QList<std::shared_ptr<LoopStopper>> stoppers;

    void releaseAll()
    {
        {
            QWriteLocker locker(&clientLock);
            client = nullptr;
        }
        QMutexLocker locker(&lock);
        for (const std::shared_ptr<LoopStopper> &stopper : std::as_const(stoppers))
            stopper->stop();
    }
};

void ApiClient::setTransferTimeoutForTesting(int milliseconds)
{
    transferTimeoutForTesting = milliseconds;
}

void ApiClient::setStallTimeForTesting(int milliseconds)
{
    stallTimeForTesting = milliseconds;
}

void ApiClient::setRetryDelayForTesting(int milliseconds)
{
    retryDelayForTesting = milliseconds;
}

ApiClient::ApiClient(const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_waiters(std::make_shared<Waiters>())
{
    m_waiters->client = this;
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                this, &ApiClient::shutdown);
    }

    m_apiBase = url;
    m_apiBase.setPath(QString());
    m_apiBase.setPath(QLatin1String(API_PATH));
    if (!m_apiBase.isValid() || m_apiBase.isLocalFile() || m_apiBase.scheme().isEmpty()) {
        qCDebug(Log::api) << "Provided repository url is not valid:" << url.toString();
        setFailure(Failure::InvalidAddress);
        return;
    }

    m_group = url.path(QUrl::FullyDecoded);
    if (m_group.startsWith(QLatin1Char('/')))
        m_group.remove(0, 1);
    if (m_group.endsWith(QLatin1Char('/')))
        m_group.chop(1);
    if (m_group.isEmpty()) {
        qCDebug(Log::api) << "Provided repository url has no group:" << url.toString();
        setFailure(Failure::InvalidAddress);
        return;
    }

    if (!QSslSocket::supportsSsl()) {
        qCDebug(Log::api) << "Platform SSL support is not detected - connection to the "
                             "repositories most likely will not be established!";
    }

    ++m_lookups; // the search below
    QMetaObject::invokeMethod(this, &ApiClient::findGroup, Qt::QueuedConnection);
}

ApiClient::~ApiClient()
{
    // After a normal quit this is a second call, so each part's shutdown() has to tolerate being
    // repeated.
    shutdown();
}

void ApiClient::shutdown()
{
    m_shutDown = true;
    m_lookups = 0;
    m_downloadsInFlight = 0;
    m_archivesInFlight = 0;
    m_queued.clear();
    m_waiters->releaseAll();

    qDeleteAll(m_retryTimers);
    m_retryTimers.clear();

    // Deleting a manager aborts its reply; the handlers are disconnected first, so nothing is
    // reported or emitted for it.
    const QSet<QNetworkAccessManager *> managers = std::exchange(m_managers, {});
    for (QNetworkAccessManager *manager : managers) {
        disconnect(manager, nullptr, this, nullptr);
        delete manager;
    }
}

void ApiClient::fetch()
{
    if (m_groupId == 0) {
        emitStatusChanged(tr("Repository error: group id not found - unable to fetch examples"));
        return;
    }

    emitStatusChanged(tr("Fetch examples"));
    const QUrl url(m_apiBase.toString() + QString::fromLatin1(FETCH_PATH).arg(m_groupId));
    ++m_lookups;
    makeRequest(url, "application/json",
                [this](QNetworkReply &reply) {
                    --m_lookups;
                    onFetched(getReply(&reply));
                },
                [this] {
                    --m_lookups;
                    setFailure(Failure::Unreachable, m_lastNetworkError);
                });
}

// As many downloads run at a time as the global pool has threads, as when each took a thread:
// thousands at once would hold as many connections and files open.
void ApiClient::download(const Repository::Examples &examples)
{
    if (m_shutDown)
        return;
    m_queued.append(examples);
    startQueued();
}

// A place is taken while the archive is being received; the image that follows takes none, so
// an image that never comes holds no archive back.
void ApiClient::startQueued()
{
    const int parallel = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    while (!m_shutDown && !m_queued.isEmpty() && m_archivesInFlight < parallel) {
        ++m_archivesInFlight;
        // Given up at the archive's end or when it stalls, whichever comes first.
        const auto placeTaken = std::make_shared<bool>(true);
        startDownload(m_queued.takeFirst(), [] {}, [this, placeTaken] {
            if (!std::exchange(*placeTaken, false))
                return;
            --m_archivesInFlight;
            QMetaObject::invokeMethod(this, &ApiClient::startQueued, Qt::QueuedConnection);
        });
    }
}

Repository::ExamplePtr ApiClient::download(const Repository::ExamplePtr &example)
{
    QEventLoop loop;
    const auto stopper = std::make_shared<LoopStopper>(&loop);
    const std::shared_ptr<Waiters> waiters = m_waiters;
    {
        // The client may be destroyed on its own thread at any time; it is used only while
        // this lock is held.
        QReadLocker clientLocker(&waiters->clientLock);
        ApiClient *client = waiters->client;
        if (!client)
            return {};
        {
            QMutexLocker locker(&waiters->lock);
            waiters->stoppers.append(stopper);
        }
        QMetaObject::invokeMethod(
            client, [client, example, stopper] {
                client->startDownload(example, [stopper] { stopper->stop(); });
            },
            Qt::QueuedConnection);
    }

    loop.exec();

    stopper->forget();
    QMutexLocker locker(&waiters->lock);
    waiters->stoppers.removeOne(stopper);
    return {};
}

void ApiClient::startDownload(const Repository::ExamplePtr &example,
                              const std::function<void()> &finish,
                              const std::function<void()> &archiveDone)
{
    if (m_shutDown) {
        if (archiveDone)
            archiveDone();
        finish();
        return;
    }
    emitStatusChanged(tr("Downloading example: %1").arg(example->displayName()));
    ++m_downloadsInFlight;
    const auto done = [this, finish] {
        --m_downloadsInFlight;
        finish();
    };

    const QUrl url(m_apiBase.toString()
                   + QString::fromLatin1(DOWNLOAD_PATH)
                         .arg(projectId(*example), QLatin1String(Constants::ARCHIVE_EXTENSION)));
    // The body goes to the archive file as it arrives; every attempt starts a file of its own.
    const auto archive = std::make_shared<ArchiveDownload>();
    // A list download's place is given up when the archive stalls too, so that archives that
    // hang hold no other download back until their transfer time-out.
    QPointer<QTimer> stall;
    if (archiveDone) {
        stall = new QTimer(this);
        stall->setSingleShot(true);
        connect(stall, &QTimer::timeout, this, archiveDone);
        stall->start(stallTime());
    }
    const auto archiveEnded = [archiveDone, stall] {
        if (stall)
            stall->deleteLater();
        if (archiveDone)
            archiveDone();
    };
    makeRequest(
        url, "application/zip",
        [this, example, done, archive, archiveEnded](QNetworkReply &reply) {
            saveArchiveData(reply, *archive, true);
            archiveEnded();
            const std::shared_ptr<ArchiveFile> file = std::exchange(archive->file, {});
            // The file is written and checked on by its own thread; whoever takes the record on
            // waits for that.
            if (file) {
                file->close();
                if (archive->error.isEmpty() && file->hasFailed())
                    archive->error = file->errorString();
            }
            if (!archive->error.isEmpty()) {
                reportArchiveError(example, archive->error);
                done();
                return;
            }
            example->setArchiveFile(file);
            requestImage(example, done);
        },
        [this, example, done, archive, archiveEnded] {
            archiveEnded();
            archive->file.reset();
            if (!archive->error.isEmpty())
                reportArchiveError(example, archive->error);
            else
                emit downloadFailed(example, m_lastNetworkError);
            done();
        },
        [this, example, archive, stall](QNetworkReply *reply) {
            if (stall) {
                connect(reply, &QNetworkReply::downloadProgress, stall,
                        [stall] { stall->start(stallTime()); });
            }
            watchProgress(reply, example);
            streamArchive(reply, example, archive);
        },
        // A refused archive is delivered as far as it came, and the service says why it is
        // not unpacked: the rest, which may never end, is not waited for.
        [archive] { return archive->file && archive->file->isRefused(); });
}

void ApiClient::streamArchive(QNetworkReply *reply, const Repository::ExamplePtr &example,
                              const std::shared_ptr<ArchiveDownload> &archive)
{
    archive->error.clear();
    archive->file = ArchiveFile::create(example->name());
    if (!archive->file) {
        archive->error = tr("cannot create a file in %1").arg(QDir::toNativeSeparators(QDir::tempPath()));
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        return;
    }
    reply->setReadBufferSize(ARCHIVE_READ_BUFFER);
    connect(reply, &QIODevice::readyRead, this,
            [reply, archive] { saveArchiveData(*reply, *archive); });
    // A full queue stops the reading until the file's thread has written half of it. The call
    // goes to the reply, which takes it only while it lives: the file forgets it first.
    const std::weak_ptr<ArchiveDownload> weakArchive = archive;
    const std::weak_ptr<ArchiveFile> weakFile = archive->file;
    archive->file->setSpaceCallback([reply, weakArchive] {
        QMetaObject::invokeMethod(reply, [reply, weakArchive] {
            if (const std::shared_ptr<ArchiveDownload> archive = weakArchive.lock())
                saveArchiveData(*reply, *archive);
        }, Qt::QueuedConnection);
    });
    connect(reply, &QObject::destroyed, [weakFile] {
        if (const std::shared_ptr<ArchiveFile> file = weakFile.lock())
            file->setSpaceCallback({});
    });
}

void ApiClient::saveArchiveData(QNetworkReply &reply, ArchiveDownload &archive, bool all)
{
    if (!isSuccess(reply) || !archive.file)
        return;
    if (archive.error.isEmpty() && archive.file->hasFailed()) {
        archive.error = archive.file->errorString();
        QMetaObject::invokeMethod(&reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
    if (!archive.error.isEmpty()) {
        reply.skip(reply.bytesAvailable());
        return;
    }
    // Refused while it arrives: the rest is not waited for.
    if (archive.file->isRefused()) {
        reply.skip(reply.bytesAvailable());
        QMetaObject::invokeMethod(&reply, &QNetworkReply::abort, Qt::QueuedConnection);
        return;
    }
    while (reply.bytesAvailable() > 0 && (all || !archive.file->isFull())) {
        // A piece read with a larger maximum would keep that much memory while it waits.
        const QByteArray piece = reply.read(std::min(reply.bytesAvailable(), ARCHIVE_PIECE));
        if (!archive.file->write(piece)) {
            archive.error = archive.file->errorString();
            QMetaObject::invokeMethod(&reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
    }
}

void ApiClient::reportArchiveError(const Repository::ExamplePtr &example, const QString &error)
{
    const QString status
        = tr("Unable to save the archive of example %1: %2").arg(example->displayName(), error);
    emitStatusChanged(status);
    emit downloadFailed(example, status);
}

void ApiClient::watchProgress(QNetworkReply *reply, const Repository::ExamplePtr &example)
{
    auto sinceLast = std::make_shared<QElapsedTimer>();
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, example, sinceLast](qint64 received, qint64 total) {
                const bool done = total >= 0 && received >= total;
                if (!done && sinceLast->isValid() && sinceLast->elapsed() < PROGRESS_INTERVAL_MS)
                    return;
                sinceLast->start();
                emit downloadProgress(example, received, total);
            });
}


void ApiClient::requestImage(const Repository::ExamplePtr &example,
                             const std::function<void()> &finish)
{
    const QString avatar = example->object().value(QLatin1String("avatar_url")).toString();
    const auto onFailure = [this, example, avatar, finish] {
        emit downloaded(example);
        emitStatusChanged(tr("Unable to download image: %1").arg(avatar));
        finish();
    };

    // The avatar address comes from the server: fetch only web addresses, never local files or
    // resources.
    const QUrl url(avatar);
    if (!isWebAddress(url)) {
        onFailure();
        return;
    }

    makeRequest(url, "image/png",
                [this, example, finish](QNetworkReply &reply) {
                    example->setImage(reply.readAll());
                    emit downloaded(example);
                    emit statusChanged(QString());
                    finish();
                },
                onFailure);
}

void ApiClient::findGroup()
{
    emitStatusChanged(tr("Searching examples"));
    const QUrl url(m_apiBase.toString() + QString::fromLatin1(SEARCH_PATH).arg(m_group),
                   QUrl::TolerantMode);
    makeRequest(url, "application/json",
                [this](QNetworkReply &reply) {
                    --m_lookups;
                    onGroupFound(getReply(&reply));
                },
                [this] {
                    --m_lookups;
                    setFailure(Failure::Unreachable, m_lastNetworkError);
                });
}

void ApiClient::onGroupFound(const QJsonDocument &document)
{
    emit statusChanged(QString());
    if (document.isNull()) {
        setFailure(Failure::InvalidReply);
        emitStatusChanged(tr("Search error: request return null object"));
        return;
    }

    const QJsonObject group
        = groupObject(document, "Search request return more than 1 object - taking first");
    if (!group.contains(QLatin1String("id"))) {
        setFailure(Failure::NoSuchGroup);
        emitStatusChanged(tr("Search error: request return wrong data - no id field"));
        return;
    }

    m_groupId = group.value(QLatin1String("id")).toInt();
    if (m_groupId == 0) {
        setFailure(Failure::NoSuchGroup);
        return;
    }

    emitStatusChanged(tr("API client is ready"));
    emit ready();
}

void ApiClient::onFetched(const QJsonDocument &document)
{
    emit statusChanged(QString());
    if (document.isNull()) {
        setFailure(Failure::InvalidReply);
        emitStatusChanged(tr("Fetch error: request return null object"));
        return;
    }

    const QJsonObject group
        = groupObject(document, "Fetch request return more than 1 object - taking first");
    if (!group.contains(QLatin1String("projects"))) {
        setFailure(Failure::InvalidReply);
        emitStatusChanged(tr("Fetch error: request return wrong data - no projects field"));
        return;
    }

    const QJsonArray projects = group.value(QLatin1String("projects")).toArray();
    if (projects.size() >= LISTING_CAP) {
        fetchPage(std::make_shared<Listing>(), 1);
        return;
    }

    Repository::Examples examples;
    for (const QJsonValue &project : projects) {
        const auto example = Repository::ExamplePtr::create(project.toObject());
        if (example->isValid())
            examples.append(example);
    }
    setFailure(Failure::None);
    m_listed = true;
    emit fetched(examples);
}

void ApiClient::fetchPage(const std::shared_ptr<Listing> &listing, int page)
{
    const QUrl url(m_apiBase.toString()
                   + QString::fromLatin1(PROJECTS_PATH).arg(m_groupId).arg(PER_PAGE).arg(page));
    const auto onFailure = [this, page] {
        emitStatusChanged(tr("Fetch error: page %1 of the group's projects not received").arg(page));
    };
    ++m_lookups;
    makeRequest(url, "application/json",
                [this, listing, page, onFailure](QNetworkReply &reply) {
                    --m_lookups;
                    const QJsonDocument document = getReply(&reply);
                    if (!document.isArray()) {
                        onFailure();
                        return;
                    }
                    const bool grown = addPage(*listing, document.array());
                    // The next page must lie ahead and this one must have held a project not seen
                    // before, so that a server repeating its pages cannot keep the listing going.
                    const int next = reply.rawHeader("x-next-page").toInt();
                    if (grown && next > page) {
                        fetchPage(listing, next);
                        return;
                    }
                    setFailure(Failure::None);
                    m_listed = true;
                    emit fetched(listing->examples);
                },
                [this, onFailure] {
                    --m_lookups;
                    onFailure();
                });
}

bool ApiClient::addPage(Listing &listing, const QJsonArray &projects)
{
    bool grown = false;
    for (const QJsonValue &project : projects) {
        const auto example = Repository::ExamplePtr::create(project.toObject());
        // Projects created or deleted while the pages are read shift the pages: the same
        // project may come twice.
        const QString id = projectId(*example);
        if (listing.ids.contains(id))
            continue;
        listing.ids.insert(id);
        grown = true;
        if (example->isValid())
            listing.examples.append(example);
    }
    return grown;
}

void ApiClient::setFailure(Failure failure, const QString &text)
{
    m_failure = failure;
    m_failureText = text;
}

void ApiClient::emitStatusChanged(const QString &status)
{
    // An empty status is kept out of the log but still emitted, so receivers see it.
    if (!status.isEmpty())
        qCDebug(Log::api) << "Status:" << status;
    emit statusChanged(status);
}

void ApiClient::makeRequest(const QUrl &url,
                            const QByteArray &contentType,
                            const std::function<void(QNetworkReply &)> &onSuccess,
                            const std::function<void()> &onFailure,
                            const std::function<void(QNetworkReply *)> &onSent,
                            const std::function<bool()> &endedEarly)
{
    sendRequest(std::make_shared<Request>(
        Request{url, contentType, onSuccess, onFailure, onSent, endedEarly}));
}

void ApiClient::sendRequest(const RequestPtr &request)
{
    if (m_shutDown)
        return;
    qCDebug(Log::api) << "Requesting:" << request->url.toString();

    QNetworkRequest networkRequest(request->url);
    networkRequest.setRawHeader("Content-Type", request->contentType);
    networkRequest.setTransferTimeout(transferTimeout());

    auto manager = new QNetworkAccessManager;
    connect(manager, &QNetworkAccessManager::finished, this,
            [this, manager, request](QNetworkReply *reply) {
                onReplyFinished(manager, reply, request);
            });
    m_managers.insert(manager);
    QNetworkReply *reply = manager->get(networkRequest);
    if (request->onSent)
        request->onSent(reply);
}

void ApiClient::onReplyFinished(QNetworkAccessManager *manager, QNetworkReply *reply,
                                const RequestPtr &request)
{
    m_managers.remove(manager);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool succeeded = status >= 200 && status <= 299
                           && (reply->error() == QNetworkReply::NoError
                               || (request->endedEarly && request->endedEarly()));
    if (succeeded) {
        request->onSuccess(*reply);
    } else if (!retryLater(*reply, request)) {
        m_lastNetworkError = QCoreApplication::translate("QObject", "Network error: %1")
                                 .arg(reply->errorString());
        emitStatusChanged(m_lastNetworkError);
        request->onFailure();
    }

    reply->close();
    reply->deleteLater();
    manager->deleteLater();
}

// Schedules the next attempt of a request that the server asked to repeat later.
bool ApiClient::retryLater(QNetworkReply &reply, const RequestPtr &request)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if ((status != 429 && status != 503) || request->attempt >= MAX_ATTEMPTS || m_shutDown)
        return false;

    const qint64 delay = retryDelay(reply.rawHeader("Retry-After"), request->attempt);
    qCDebug(Log::api) << "Retrying in ms:" << delay << request->url.toString();
    ++request->attempt;

    auto timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer, request] {
        m_retryTimers.remove(timer);
        timer->deleteLater();
        sendRequest(request);
    });
    m_retryTimers.insert(timer);
    timer->start(int(delay));
    return true;
}

} // namespace Quorlet::Internal
