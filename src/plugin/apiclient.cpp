#include "apiclient.h"

#include "example.h"
#include "logging.h"
#include "quorletconstants.h"

#include <QCoreApplication>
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
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QSet>
#include <QSslSocket>
#include <QThread>
#include <QThreadPool>
#include <QWriteLocker>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>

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

// Stops a worker's local event loop from any thread for as long as the loop exists.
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

// At most as many downloads at a time in the process as the global pool has threads.
QSemaphore &downloadSlots()
{
    static QSemaphore semaphore(QThreadPool::globalInstance()->maxThreadCount());
    return semaphore;
}

// Lets the global pool run other work while this pool thread waits for a download. Without it,
// downloads that fill the pool deadlock with their client's thread as soon as that thread waits
// for the pool itself, as Qt's image scaling and raster painting do.
class WaitingDownload
{
public:
    WaitingDownload()
        : m_pool(QThreadPool::globalInstance()->contains(QThread::currentThread())
                     ? QThreadPool::globalInstance()
                     : nullptr)
    {
        if (m_pool)
            m_pool->releaseThread();
        downloadSlots().acquire();
    }

    ~WaitingDownload()
    {
        downloadSlots().release();
        if (m_pool)
            m_pool->reserveThread();
    }

private:
    Q_DISABLE_COPY_MOVE(WaitingDownload)

    QThreadPool *const m_pool;
};

} // namespace

// What a client shares with the worker threads of its downloads; outlives the client.
struct ApiClient::Downloads
{
    QReadWriteLock clientLock; // read while a worker starts a download, write to retire the client
    ApiClient *client = nullptr; // null once the client takes no more downloads

    QMutex lock; // guards the members below
    QSet<QNetworkAccessManager *> managers; // requests whose reply handler has not run
    QList<std::shared_ptr<LoopStopper>> waiting; // downloads blocked in their local loop
};

ApiClient::ApiClient(const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_downloads(std::make_shared<Downloads>())
{
    m_downloads->client = this;
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                this, &ApiClient::retireDownloads);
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

    QMetaObject::invokeMethod(this, &ApiClient::findGroup, Qt::QueuedConnection);
}

ApiClient::~ApiClient()
{
    retireDownloads();

    // Requests still running lose their handlers with this object: release their managers and
    // let the workers waiting for them go.
    QMutexLocker locker(&m_downloads->lock);
    for (QNetworkAccessManager *manager : std::as_const(m_downloads->managers)) {
        disconnect(manager, nullptr, this, nullptr);
        manager->deleteLater();
    }
    m_downloads->managers.clear();
    for (const std::shared_ptr<LoopStopper> &stopper : std::as_const(m_downloads->waiting))
        stopper->stop();
}

void ApiClient::retireDownloads()
{
    QWriteLocker locker(&m_downloads->clientLock);
    m_downloads->client = nullptr;
}

void ApiClient::fetch()
{
    if (m_groupId == 0) {
        emitStatusChanged(tr("Repository error: group id not found - unable to fetch examples"));
        return;
    }

    emitStatusChanged(tr("Fetch examples"));
    const QUrl url(m_apiBase.toString() + QString::fromLatin1(FETCH_PATH).arg(m_groupId));
    makeRequest(url, "application/json",
                [this](QNetworkReply &reply) { onFetched(getReply(&reply)); },
                [this] { setFailure(Failure::Unreachable, m_lastNetworkError); });
}

void ApiClient::download(const Repository::Examples &examples)
{
    if (examples.isEmpty())
        return;

    QtConcurrent::mapped(QThreadPool::globalInstance(), examples,
                         [downloads = m_downloads](const Repository::ExamplePtr &example) {
                             return runDownload(downloads, example);
                         });
}

Repository::ExamplePtr ApiClient::download(const Repository::ExamplePtr &example)
{
    return runDownload(m_downloads, example);
}

Repository::ExamplePtr ApiClient::runDownload(const std::shared_ptr<Downloads> &downloads,
                                              const Repository::ExamplePtr &example)
{
    QEventLoop loop;
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                &loop, &QEventLoop::quit);
    }
    const auto stopper = std::make_shared<LoopStopper>(&loop);
    const WaitingDownload waiting;

    {
        // The client may be destroyed on its own thread at any time; it is used only while
        // this lock is held.
        QReadLocker clientLocker(&downloads->clientLock);
        if (!downloads->client)
            return {};
        {
            QMutexLocker locker(&downloads->lock);
            downloads->waiting.append(stopper);
        }
        downloads->client->requestArchive(example, [stopper] { stopper->stop(); });
    }

    loop.exec();

    stopper->forget();
    QMutexLocker locker(&downloads->lock);
    downloads->waiting.removeOne(stopper);
    return {};
}

void ApiClient::requestArchive(const Repository::ExamplePtr &example,
                               const std::function<void()> &finish)
{
    emitStatusChanged(tr("Downloading example: %1").arg(example->displayName()));

    // Stop the worker's loop only after the running reply handler has scheduled the deletion of
    // the archive reply and its manager, which live on the worker thread: its loop deletes them.
    const auto finishAfterHandler = [this, finish] {
        QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
    };

    const QUrl url(m_apiBase.toString()
                   + QString::fromLatin1(DOWNLOAD_PATH)
                         .arg(projectId(*example), QLatin1String(Constants::ARCHIVE_EXTENSION)));
    QNetworkReply *reply = makeRequest(
        url, "application/zip",
        [this, example, finishAfterHandler](QNetworkReply &reply) {
            example->setData(reply.readAll());
            requestImage(example, finishAfterHandler);
        },
        [this, example, finishAfterHandler] {
            emit downloadFailed(example, m_lastNetworkError);
            finishAfterHandler();
        });
    watchProgress(reply, example);
}

// Runs on the worker thread that owns the reply; the client is reached only while it takes
// downloads.
void ApiClient::watchProgress(QNetworkReply *reply, const Repository::ExamplePtr &example)
{
    auto sinceLast = std::make_shared<QElapsedTimer>();
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [downloads = m_downloads, example, sinceLast](qint64 received, qint64 total) {
                const bool done = total >= 0 && received >= total;
                if (!done && sinceLast->isValid() && sinceLast->elapsed() < PROGRESS_INTERVAL_MS)
                    return;
                sinceLast->start();
                QReadLocker clientLocker(&downloads->clientLock);
                if (downloads->client)
                    emit downloads->client->downloadProgress(example, received, total);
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
                [this](QNetworkReply &reply) { onGroupFound(getReply(&reply)); },
                [this] { setFailure(Failure::Unreachable, m_lastNetworkError); });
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
    emit fetched(examples);
}

void ApiClient::fetchPage(const std::shared_ptr<Listing> &listing, int page)
{
    const QUrl url(m_apiBase.toString()
                   + QString::fromLatin1(PROJECTS_PATH).arg(m_groupId).arg(PER_PAGE).arg(page));
    const auto onFailure = [this, page] {
        emitStatusChanged(tr("Fetch error: page %1 of the group's projects not received").arg(page));
    };
    makeRequest(url, "application/json",
                [this, listing, page, onFailure](QNetworkReply &reply) {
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
                    emit fetched(listing->examples);
                },
                onFailure);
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
    if (!status.isEmpty())
        qCDebug(Log::api) << "Status:" << status;
    emit statusChanged(status);
}

QNetworkReply *ApiClient::makeRequest(const QUrl &url,
                                      const QByteArray &contentType,
                                      const std::function<void(QNetworkReply &)> &onSuccess,
                                      const std::function<void()> &onFailure)
{
    qCDebug(Log::api) << "Requesting:" << url.toString();

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", contentType);

    auto manager = new QNetworkAccessManager;
    connect(manager, &QNetworkAccessManager::finished, this,
            [this, manager, onSuccess, onFailure](QNetworkReply *reply) {
                {
                    QMutexLocker locker(&m_downloads->lock);
                    m_downloads->managers.remove(manager);
                }

                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299) {
                    onSuccess(*reply);
                } else {
                    m_lastNetworkError = QCoreApplication::translate("QObject", "Network error: %1")
                                             .arg(reply->errorString());
                    emitStatusChanged(m_lastNetworkError);
                    onFailure();
                }

                reply->close();
                reply->deleteLater();
                manager->deleteLater();
            });
    {
        QMutexLocker locker(&m_downloads->lock);
        m_downloads->managers.insert(manager);
    }
    return manager->get(request);
}

} // namespace Quorlet::Internal
