/*
 * Sends GET requests and carries each through its attempts to a success or failure handler. send()
 * wraps the request in a Pending, which start() ties to a network reply in m_replies. The size
 * watch, the deadline and abort() set a flag in that Pending before the reply is aborted, so that
 * onFinished() and failureOf() can tell why it ended. A 429 or 503 may lead back to start()
 * through a timer. After shutdown() nothing more is sent, and requests still open get no handler
 * call.
 */
#include "requestsender.h"

#include "clientlimits.h"
#include "clienttr.h"
#include "logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace Quorlet::Internal {

namespace {

int httpStatus(const QNetworkReply &reply)
{
    // Without an HTTP answer the attribute is invalid and this gives 0.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isBusy(int status)
{
    return status == 429 || status == 503;
}

// The wait before the next attempt of a request answered with 429 or 503: what Retry-After asks
// for (a number of seconds or an HTTP date), else a default that doubles with every attempt;
// never more than the cap, whatever the server asks for.
qint64 retryDelay(const QByteArray &retryAfter, int attempt)
{
    const qint64 cap = ClientLimits::value(ClientLimits::MaxRetryDelayMs);
    const QByteArray value = retryAfter.trimmed();
    bool isNumber = false;
    const qint64 seconds = value.toLongLong(&isNumber);
    // Compared in seconds before multiplying, so that a huge number cannot overflow. With a cap of
    // 60000 ms, "5" gives 5000 and "90" gives 60000. A negative number falls through to the
    // default wait.
    if (isNumber && seconds >= 0)
        return seconds > cap / 1000 ? cap : seconds * 1000;
    if (!value.isEmpty()) {
        // The C locale reads the English day and month names whatever the user's locale is. The
        // quoted GMT is only literal text to the parser, hence the zone set afterwards; a date in
        // the past gives a wait of 0.
        QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(value),
                                                 QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        date.setTimeZone(QTimeZone::utc());
        if (date.isValid())
            return std::clamp<qint64>(QDateTime::currentDateTimeUtc().msecsTo(date), 0, cap);
    }
    const qint64 base = ClientLimits::value(ClientLimits::RetryDelayMs);
    // With a base of 1000 ms, attempts 1, 2 and 3 wait 1000, 2000 and 4000 ms. The shift stops at
    // 16 so that it stays small for any attempt count.
    return std::min<qint64>(base << std::min(attempt - 1, 16), cap);
}

Repository::ListingFailure failureKind(QNetworkReply::NetworkError error, int status)
{
    // Asked before the network error, which for these two statuses would end in the default case
    // as Unreachable.
    if (isBusy(status))
        return Repository::ListingFailure::ServerBusy;
    switch (error) {
    // Only the transfer time-out cancels a request that the client did not abort itself.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return Repository::ListingFailure::TimedOut;
    case QNetworkReply::ConnectionRefusedError:
        return Repository::ListingFailure::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return Repository::ListingFailure::HostNotFound;
    default:
        return Repository::ListingFailure::Unreachable;
    }
}

} // namespace

// One request over all its attempts; the flags and the count are those of the current attempt.
struct RequestSender::Pending
{
    Request request;
    int attempt = 1;
    bool aborted = false;
    bool tooLarge = false;
    bool overdue = false; // not whole by its deadline
    // The highest count seen in this attempt.
    qint64 received = 0;
};

RequestSender::RequestSender(QObject *parent)
    : QObject(parent)
{}

RequestSender::~RequestSender()
{
    // The managers have no parent, so those still in use are deleted here.
    shutdown();
}

int RequestSender::transferTimeout()
{
    return ClientLimits::ms(ClientLimits::TransferTimeoutMs);
}

QString RequestSender::serverOf(const QUrl &url)
{
    QString host = url.host();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443
                            : url.scheme() == QLatin1String("http") ? 80
                                                                     : -1;
    const int port = url.port(defaultPort);
    return port < 0 ? host : host + QLatin1Char(':') + QString::number(port);
}

void RequestSender::send(const Request &request)
{
    start(std::make_shared<Pending>(Pending{request}));
}

void RequestSender::start(const PendingPtr &pending)
{
    if (m_shutDown)
        return;
    qCDebug(Log::api) << "Requesting:" << pending->request.url.toString();
    // A retry uses the same Pending, so traces of the attempt before must go; only the attempt
    // count carries over.
    pending->aborted = false;
    pending->tooLarge = false;
    pending->overdue = false;
    pending->received = 0;

    QNetworkRequest networkRequest(pending->request.url);
    networkRequest.setRawHeader("Content-Type", pending->request.contentType);
    networkRequest.setTransferTimeout(transferTimeout());

    QNetworkReply *reply = managerFor(pending->request)->get(networkRequest);
    // Entered before control returns to the event loop, since onFinished() relies on finding the
    // reply here.
    m_replies.insert(reply, pending);
    watchSize(reply, pending);
    setDeadline(reply, pending);
    // Called for each attempt with its new reply; a pointer kept from the attempt before is out of
    // date.
    if (pending->request.onSent)
        pending->request.onSent(reply);
}

QNetworkAccessManager *RequestSender::managerFor(const Request &request)
{
    // The first request that shares connections creates the manager later ones reuse. Any other
    // request gets a manager of its own, which onFinished() deletes with the reply.
    if (request.sharedConnections && m_sharedManager)
        return m_sharedManager;
    auto manager = new QNetworkAccessManager;
    connect(manager, &QNetworkAccessManager::finished, this,
            [this, manager](QNetworkReply *reply) { onFinished(manager, reply); });
    if (request.sharedConnections)
        m_sharedManager = manager;
    return manager;
}

// The network library stops reading a reply that nobody reads shortly beyond the limit. A reply
// refused for its size is aborted at once, before its next piece.
void RequestSender::watchSize(QNetworkReply *reply, const PendingPtr &pending)
{
    const qint64 limit = ReplyLimit::bytes(pending->request.kind);
    const auto refuse = [reply, pending] {
        // Set before abort(), which can finish the reply at once and so run onFinished() within
        // this call.
        pending->tooLarge = true;
        reply->abort();
    };
    // What the reply received in all decides, whether its caller reads it on the way or not.
    const auto count = [this, pending, limit, refuse](qint64 received) {
        // Two signals report the same bytes, so only growth counts: 1000 and then 1500 add 1000
        // and 500 to the total, and a repeated 1500 adds nothing.
        if (received <= pending->received)
            return;
        m_bytesReceived += received - pending->received;
        pending->received = received;
        if (limit > 0 && received > limit)
            refuse();
    };
    // Connected before the check for a limit, so that bytes of unlimited replies are counted too.
    connect(reply, &QNetworkReply::downloadProgress, this, count);
    if (limit <= 0)
        return;
    // With a buffer of exactly the limit, an unread reply would stall there and never be seen to
    // exceed it.
    reply->setReadBufferSize(limit + ClientLimits::READ_HEADROOM);
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, limit, refuse] {
        // A reply without a length header passes here and is judged by the bytes that arrive.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            refuse();
    });
    connect(reply, &QIODevice::readyRead, this, [reply, pending, count] {
        // bytesAvailable() drops when the caller reads, so it counts only where it surpasses what
        // is already known.
        count(std::max(pending->received, reply->bytesAvailable()));
    });
}

void RequestSender::setDeadline(QNetworkReply *reply, const PendingPtr &pending)
{
    const int deadline = ReplyLimit::deadlineMs(pending->request.kind);
    if (deadline <= 0)
        return;
    // A child of the reply, so it cannot fire after the reply is gone. Each attempt gets a full
    // deadline of its own.
    auto timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, pending] {
        pending->overdue = true;
        reply->abort();
    });
    timer->start(deadline);
}

void RequestSender::abort(QNetworkReply *reply)
{
    const PendingPtr pending = m_replies.value(reply);
    // A reply that has finished or was aborted before is left alone.
    if (!pending || std::exchange(pending->aborted, true))
        return;
    // Queued, so that onFailure does not run inside the caller's abort(); the call is dropped if
    // the reply is deleted first.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void RequestSender::shutdown()
{
    m_shutDown = true;
    qDeleteAll(m_retryTimers);
    m_retryTimers.clear();

    // Deleting a manager aborts its reply; the handlers are disconnected first, so nothing is
    // reported for it.
    const QHash<QNetworkReply *, PendingPtr> replies = std::exchange(m_replies, {});
    // A set, because several replies can belong to the shared manager, which must be deleted only
    // once.
    QSet<QNetworkAccessManager *> managers;
    if (m_sharedManager)
        managers.insert(std::exchange(m_sharedManager, nullptr));
    for (auto it = replies.cbegin(); it != replies.cend(); ++it) {
        managers.insert(it.key()->manager());
        disconnect(it.key(), nullptr, this, nullptr);
    }
    for (QNetworkAccessManager *manager : std::as_const(managers)) {
        disconnect(manager, nullptr, this, nullptr);
        delete manager;
    }
}

void RequestSender::onFinished(QNetworkAccessManager *manager, QNetworkReply *reply)
{
    const PendingPtr pending = m_replies.take(reply);
    const int status = httpStatus(*reply);
    const Request &request = pending->request;
    // With a 2xx status, endedEarly can turn a reply that ended in an error into a success, but
    // not one refused for its size.
    const bool succeeded = status >= 200 && status <= 299 && !pending->tooLarge
                           && (reply->error() == QNetworkReply::NoError
                               || (request.endedEarly && request.endedEarly()));
    if (succeeded) {
        request.onSuccess(*reply);
    } else if (!retryLater(*reply, pending)) {
        const RequestError failure = failureOf(*reply, *pending);
        // The text is empty for an aborted or too large reply, so no status is emitted here and
        // onFailure alone learns of it.
        if (!failure.text.isEmpty() && request.reportFailure)
            emit statusChanged(failure.text);
        request.onFailure(failure);
    }

    reply->close();
    // Deleted later, because this runs inside a signal of the manager.
    reply->deleteLater();
    if (manager != m_sharedManager)
        manager->deleteLater();
}

RequestSender::RequestError RequestSender::failureOf(QNetworkReply &reply, const Pending &pending)
{
    RequestError failure;
    failure.httpStatus = httpStatus(reply);
    // The order matters: an abort by the caller outranks the size limit, and both outrank the
    // network error that aborting itself causes.
    if (pending.aborted) {
        failure.aborted = true;
        return failure;
    }
    if (pending.tooLarge) {
        failure.kind = Repository::ListingFailure::TooLarge;
        return failure;
    }
    failure.kind = failureKind(reply.error(), failure.httpStatus);
    if (pending.overdue) {
        // Overrides ServerBusy as well, when a 429 or 503 did not come whole in time.
        failure.kind = Repository::ListingFailure::TimedOut;
        failure.cause = ClientTr::tr("The answer of %1 did not come whole within %2 s")
                            .arg(serverOf(pending.request.url),
                                 QLocale().toString(ReplyLimit::deadlineMs(pending.request.kind) / 1000.0));
    } else if (failure.kind == Repository::ListingFailure::TimedOut) {
        failure.cause = ClientTr::tr("No answer from %1 for %2 s")
                            .arg(serverOf(pending.request.url),
                                 QLocale().toString(transferTimeout() / 1000.0));
    } else if (failure.httpStatus > 0) {
        // The network's message names the request's address, percent-encoded.
        failure.cause = QStringLiteral("%1 %2")
                            .arg(failure.httpStatus)
                            .arg(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                     .toString())
                            .trimmed();
    } else {
        failure.cause = reply.errorString();
    }
    // For a time-out the library would only speak of a canceled operation, so the cause is shown
    // instead.
    const QString message = failure.kind == Repository::ListingFailure::TimedOut ? failure.cause
                                                                           : reply.errorString();
    failure.text = QCoreApplication::translate("QObject", "Network error: %1").arg(message);
    return failure;
}

// Schedules the next attempt of a request that the server asked to repeat later.
bool RequestSender::retryLater(QNetworkReply &reply, const PendingPtr &pending)
{
    const int status = httpStatus(reply);
    // The first sending counts as an attempt: with a maximum of 3, a request is repeated twice at
    // most.
    if (!isBusy(status) || pending->aborted || pending->tooLarge
        || pending->attempt >= ClientLimits::MAX_ATTEMPTS || m_shutDown) {
        return false;
    }

    const qint64 delay = retryDelay(reply.rawHeader("Retry-After"), pending->attempt);
    qCDebug(Log::api) << "Retrying in ms:" << delay << pending->request.url.toString();
    // Raised only after retryDelay() has used the number of the attempt that just ended.
    ++pending->attempt;

    auto timer = new QTimer(this);
    timer->setSingleShot(true);
    // No reply exists during the wait; the captured pointer alone keeps the request alive.
    connect(timer, &QTimer::timeout, this, [this, timer, pending] {
        m_retryTimers.remove(timer);
        timer->deleteLater();
        // abort() needs a reply, so a caller withdraws a waiting request through givenUp, asked
        // once the wait is over.
        if (pending->request.givenUp && pending->request.givenUp()) {
            RequestError failure;
            failure.aborted = true;
            pending->request.onFailure(failure);
            return;
        }
        start(pending);
    });
    m_retryTimers.insert(timer);
    timer->start(int(delay));
    if (pending->request.onWaiting)
        pending->request.onWaiting(status, delay);
    // Tells onFinished() to hold back onFailure, as the request is still under way.
    return true;
}

} // namespace Quorlet::Internal
