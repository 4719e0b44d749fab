#pragma once

#include "replylimit.h"
#include "repository.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// Sends the client's GET requests, each with a network access manager of its own, so that a
// request that hangs never holds up another (unless it shares its connections). A request that
// receives nothing for the transfer time-out is abandoned; one answered with 429 or 503 is tried
// again after the server's Retry-After, within the longest retry delay and at most MAX_ATTEMPTS
// times in all (ClientLimits). A reply larger than the limit of its kind (ReplyLimit) is aborted
// as soon as its length header or its body shows it.
class RequestSender : public QObject
{
    Q_OBJECT

public:
    struct RequestError
    {
        Repository::ListingFailure kind = Repository::ListingFailure::Unreachable;
        int httpStatus = 0; // of the answer; 0 without one
        // The "Network error: %1" status reported for it; empty when the caller aborted the
        // request or the reply was too large, which the caller reports.
        QString text;
        // What went wrong, without the request's address: the network's message, or the HTTP
        // status and its reason ("503 Service Unavailable").
        QString cause;
        bool aborted = false; // by abort()
    };

    struct Request
    {
        QUrl url;
        QByteArray contentType;
        ReplyLimit::Kind kind = ReplyLimit::GroupSearch;
        std::function<void(QNetworkReply &)> onSuccess;
        std::function<void(const RequestError &)> onFailure;
        std::function<void(QNetworkReply *)> onSent = {}; // for every attempt
        std::function<void(int httpStatus, qint64 delayMs)> onWaiting = {}; // before a retry
        // Whether a successful reply that the caller aborted had given it what it needed.
        std::function<bool()> endedEarly = {};
        // Whether a failure is reported as a status; else the caller alone hears of it.
        bool reportFailure = true;
        // Whether the caller gave the request up while it waited for its retry: it is not sent
        // again, and fails as aborted.
        std::function<bool()> givenUp = {};
        // Whether the request goes through the one network access manager that such requests
        // share, whose connections stay open for the next: for many small requests of one job,
        // which a hanging one may hold up, but no other.
        bool sharedConnections = false;
    };

    explicit RequestSender(QObject *parent = nullptr);
    ~RequestSender() override;

    void send(const Request &request);
    // Ends the reply's request at the next turn of the event loop, without another attempt;
    // its failure callback is told that the caller aborted it.
    void abort(QNetworkReply *reply);
    // Aborts every request without reporting anything; nothing is sent afterwards.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

    qint64 bytesReceived() const { return m_bytesReceived; } // of every reply so far

    // An address's server as users are shown it: "host:port".
    static QString serverOf(const QUrl &url);
    static int transferTimeout(); // milliseconds

signals:
    void statusChanged(QString status);

private:
    struct Pending;
    using PendingPtr = std::shared_ptr<Pending>;

    void start(const PendingPtr &pending);
    QNetworkAccessManager *managerFor(const Request &request);
    void watchSize(QNetworkReply *reply, const PendingPtr &pending);
    void setDeadline(QNetworkReply *reply, const PendingPtr &pending);
    void onFinished(QNetworkAccessManager *manager, QNetworkReply *reply);
    bool retryLater(QNetworkReply &reply, const PendingPtr &pending);
    RequestError failureOf(QNetworkReply &reply, const Pending &pending);

    QHash<QNetworkReply *, PendingPtr> m_replies; // whose finished handler has not run
    QSet<QTimer *> m_retryTimers;
    QNetworkAccessManager *m_sharedManager = nullptr;
    qint64 m_bytesReceived = 0;
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
