#pragma once

#include "avatarqueue.h"
#include "repository.h"
#include "requestsender.h"

#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkReply;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class ArchiveDownload;
class ArchiveFile;

// Downloads the archives and avatars of examples. As many archives are received at a time as
// the global thread pool has threads (places); the others wait in line. Each archive is received
// by an ArchiveDownload, which writes it to its file as it arrives and measures its rate.
//
// An archive keeps its place only while it arrives at the rate floor or faster, measured over
// every stall time (ClientLimits): a slower one gives its place to the next in line and goes on
// without one. One that stays below the floor over the whole rate window is aborted and put back
// at the end of the line, and fails at its last such attempt. So archives that trickle hold no
// place for long, and slow but steady ones still arrive. An archive that waits for a retry the
// server asked for (429, 503) holds no place either.
class DownloadQueue : public QObject
{
    Q_OBJECT

public:
    DownloadQueue(RequestSender &sender, const QUrl &apiBase, QObject *parent = nullptr);
    ~DownloadQueue() override;

    void download(const Repository::Examples &examples);
    // Stops the downloads of the named examples, waiting or running, without reporting them:
    // their requests are aborted and nothing of them is delivered.
    void cancel(const QSet<QString> &names);
    // Examples whose archive or image request has not ended yet, waiting ones included.
    int inFlight() const { return m_active + int(m_queued.size()); }
    // Forgets every download without reporting anything; the sender aborts their requests.
    void shutdown();

signals:
    void statusChanged(QString status);
    void downloaded(Repository::ExamplePtr example, std::shared_ptr<ArchiveFile> archive);
    void downloadProgress(Repository::ExamplePtr example, qint64 received, qint64 total);
    void downloadFailed(Repository::ExamplePtr example, QString reason);
    void downloadWaiting(Repository::ExamplePtr example, int httpStatus, qint64 delayMs);

private:
    using DownloadPtr = std::shared_ptr<ArchiveDownload>;

    void startQueued();
    void startQueuedLater();
    void start(const DownloadPtr &download);
    void onArchiveSent(const DownloadPtr &download, QNetworkReply *reply);
    void onArchiveReceived(const DownloadPtr &download, QNetworkReply &reply);
    void onArchiveFailed(const DownloadPtr &download, const RequestSender::RequestError &failure);
    void onWaiting(const DownloadPtr &download, int httpStatus, qint64 delayMs);
    void endAttempt(ArchiveDownload &download);
    void givePlaceUp(ArchiveDownload &download);
    void retrySlow(const DownloadPtr &download);
    void reportArchiveError(const Repository::ExamplePtr &example, const QString &error);
    void requestImage(const DownloadPtr &download, const std::shared_ptr<ArchiveFile> &archive);
    void deliver(const DownloadPtr &download, const std::shared_ptr<ArchiveFile> &archive);
    void finish();

    RequestSender &m_sender;
    AvatarQueue m_avatars;
    const QUrl m_apiBase;
    QList<DownloadPtr> m_queued;
    QList<std::weak_ptr<ArchiveDownload>> m_started; // to find them when they are cancelled
    int m_active = 0; // started and not finished, with or without a place
    int m_places = 0; // taken
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
