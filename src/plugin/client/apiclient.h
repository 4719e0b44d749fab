#pragma once

#include "commitlookup.h"
#include "downloadqueue.h"
#include "grouplisting.h"
#include "repository.h"
#include "requestsender.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace Quorlet::Internal {

class ArchiveFile;

// REST API v4 client of one repository group on a GitLab-compatible server: finds the group,
// lists its projects and downloads the archives and avatars of the examples it is given. Every
// request runs asynchronously on the client's thread (RequestSender); the listing is read by a
// GroupListing, the downloads wait in a DownloadQueue.
class ApiClient : public QObject
{
    Q_OBJECT

public:
    ApiClient(const QUrl &url, QObject *parent);
    ~ApiClient() override;

    qint64 groupId() const { return m_listing.groupId(); }
    const Repository::ListingState &listingState() const { return m_listing.state(); }
    // A group search or listing is in flight or waits for its retry.
    bool isBusy() const { return m_listing.isBusy(); }
    // A listing has arrived.
    bool hasListed() const { return m_listing.hasListed(); }
    // Examples whose archive or image request has not ended yet.
    int downloadsInFlight() const { return m_downloads.inFlight(); }
    qint64 bytesReceived() const { return m_sender.bytesReceived(); } // of every reply so far

    void download(const Repository::Examples &examples);
    // Stops the downloads of the named examples without reporting them.
    void cancel(const QSet<QString> &names);
    // Asks for the commit of each example's default branch; commitsFound() follows with the id.
    int findCommits(const Repository::Examples &examples);

    // Aborts every request without reporting anything; the client makes no request afterwards.
    // Also run when the application quits.
    void shutdown();

public slots:
    void fetch();

signals:
    void ready();
    void statusChanged(QString status);
    void fetched(Repository::Examples examples);
    // The archive has arrived, and the avatar (set on the record) when it could be fetched.
    // Whoever takes the archive on keeps it; it is removed with its last holder.
    void downloaded(Repository::ExamplePtr example, std::shared_ptr<ArchiveFile> archive);
    // At most a few times a second.
    void downloadProgress(Repository::ExamplePtr example, qint64 received, qint64 total);
    void downloadFailed(Repository::ExamplePtr example, QString reason);
    // The server answered the archive request with httpStatus (429 or 503); it is sent again
    // in delayMs.
    void downloadWaiting(Repository::ExamplePtr example, int httpStatus, qint64 delayMs);
    // Likewise for the group search or a listing request.
    void listingWaiting(int httpStatus, qint64 delayMs);
    // The commits that the server told, by example name; stalled: the server left a request
    // unanswered and the rest were not asked (CommitLookup).
    void commitsFound(int id, QHash<QString, QString> commits, bool stalled);

private:
    void emitStatusChanged(const QString &status);

    RequestSender m_sender; // goes last: the others send through it
    GroupListing m_listing;
    DownloadQueue m_downloads;
    CommitLookup m_commits;
};

} // namespace Quorlet::Internal
