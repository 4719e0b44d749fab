#pragma once

#include "repository.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QJsonArray;
class QJsonDocument;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class ArchiveFile;

// REST API v4 client of one repository group on a GitLab-compatible server.
//
// Every request runs asynchronously on the client's thread with a network access manager of its
// own, so that a request that hangs never holds up another. A request that receives no data for
// the transfer time-out is abandoned; one answered with 429 or 503 is tried again after the
// server's Retry-After, at most MAX_ATTEMPTS times in all.
class ApiClient : public QObject
{
    Q_OBJECT

public:
    using Failure = Repository::Failure;

    ApiClient(const QUrl &url, QObject *parent);
    ~ApiClient() override;

    qint64 groupId() const { return m_groupId; }
    Failure failure() const { return m_failure; }
    QString failureText() const { return m_failureText; } // the server's or the network's message
    // A group search or listing is in flight or waits for its retry.
    bool isBusy() const { return m_lookups > 0; }
    // A listing has arrived.
    bool hasListed() const { return m_listed; }
    // Examples whose archive or image request has not ended yet.
    int downloadsInFlight() const { return m_downloadsInFlight + int(m_queued.size()); }

    void download(const Repository::Examples &examples);
    // Blocks the calling thread until the example's download, run on the client's thread, ends.
    Repository::ExamplePtr download(const Repository::ExamplePtr &example);

    // Aborts every request and releases every caller waiting for a download, without reporting
    // anything; the client makes no request afterwards. Also run when the application quits.
    void shutdown();

    static const int MAX_ATTEMPTS = 3;
    static const int TRANSFER_TIMEOUT_MS = 30000;
    // An archive that receives nothing for this long gives its place to the next download.
    static const int STALL_TIME_MS = 3000;
    static const int RETRY_DELAY_MS = 2000; // without Retry-After; doubles with every attempt
    static const int MAX_RETRY_DELAY_MS = 60000;
    // Shorter waits for tests; 0 restores the default.
    static void setTransferTimeoutForTesting(int milliseconds);
    static void setStallTimeForTesting(int milliseconds);
    static void setRetryDelayForTesting(int milliseconds);

public slots:
    void fetch();

signals:
    void ready();
    void statusChanged(QString status);
    void fetched(Repository::Examples examples);
    void downloaded(Repository::ExamplePtr example);
    // At most a few times a second.
    void downloadProgress(Repository::ExamplePtr example, qint64 received, qint64 total);
    void downloadFailed(Repository::ExamplePtr example, QString reason);

private:
    void findGroup();
    void onGroupFound(const QJsonDocument &document);
    void onFetched(const QJsonDocument &document);

    // The projects of a group listed page by page, in server order, each once.
    struct Listing
    {
        Repository::Examples examples;
        QSet<QString> ids;
    };
    void fetchPage(const std::shared_ptr<Listing> &listing, int page);
    static bool addPage(Listing &listing, const QJsonArray &projects);
    void emitStatusChanged(const QString &status);
    void setFailure(Failure failure, const QString &text = QString());
    struct Request;
    using RequestPtr = std::shared_ptr<Request>;
    void makeRequest(const QUrl &url,
                     const QByteArray &contentType,
                     const std::function<void(QNetworkReply &)> &onSuccess,
                     const std::function<void()> &onFailure,
                     const std::function<void(QNetworkReply *)> &onSent = {},
                     const std::function<bool()> &endedEarly = {});
    void sendRequest(const RequestPtr &request);
    void onReplyFinished(QNetworkAccessManager *manager, QNetworkReply *reply,
                         const RequestPtr &request);
    bool retryLater(QNetworkReply &reply, const RequestPtr &request);

    // archiveDone: called once the archive request has ended, before the image is asked for.
    void startDownload(const Repository::ExamplePtr &example, const std::function<void()> &finish,
                       const std::function<void()> &archiveDone = {});
    void requestImage(const Repository::ExamplePtr &example, const std::function<void()> &finish);
    void watchProgress(QNetworkReply *reply, const Repository::ExamplePtr &example);
    void startQueued();

    // The archive file of one attempt to download an example, and why it could not be written.
    struct ArchiveDownload
    {
        std::shared_ptr<ArchiveFile> file;
        QString error;
    };
    void streamArchive(QNetworkReply *reply, const Repository::ExamplePtr &example,
                       const std::shared_ptr<ArchiveDownload> &archive);
    // Hands what has arrived of a successful reply on to the archive file; all of it at the
    // reply's end, else only as much as the file's queue takes.
    static void saveArchiveData(QNetworkReply &reply, ArchiveDownload &archive, bool all = false);
    void reportArchiveError(const Repository::ExamplePtr &example, const QString &error);

    struct Waiters;

    QUrl m_apiBase;
    QString m_group;
    qint64 m_groupId = 0;
    Failure m_failure = Failure::None;
    QString m_failureText;
    QString m_lastNetworkError; // of the reply whose failure path runs now
    int m_lookups = 0;
    int m_downloadsInFlight = 0; // started, not finished
    int m_archivesInFlight = 0; // of the list downloads: archives being received
    Repository::Examples m_queued; // to start when fewer archives are being received
    bool m_listed = false;
    bool m_shutDown = false;
    QSet<QNetworkAccessManager *> m_managers; // requests whose reply handler has not run
    QSet<QTimer *> m_retryTimers;
    const std::shared_ptr<Waiters> m_waiters;
};

} // namespace Quorlet::Internal
