#pragma once

#include "example.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QUrl>

#include <memory>

namespace Quorlet::Internal {

class ApiClient;
class ArchiveFile;

// One configured online repository: owns the REST client of its address and
// keeps the examples of the client's last listing.
class Repository : public QObject
{
    Q_OBJECT

public:
    using ExamplePtr = QSharedPointer<Example>;
    using Examples = QList<ExamplePtr>;

    // Why the repository has no listing.
    enum class ListingFailure {
        None,
        InvalidAddress,    // the configured address cannot be used
        Unreachable,       // another network error, or an HTTP error status
        NoSuchGroup,       // the server has no group of the address's path
        InvalidReply,      // the answer is not JSON, or not what the server should send
        TimedOut,          // nothing arrived within the transfer time-out
        ConnectionRefused, // the server's port takes no connection
        HostNotFound,      // the server's name is not known
        ServerBusy,        // answered 429 or 503 at every attempt
        TooLarge           // an answer exceeded its size limit (ReplyLimit)
    };

    // What the repository's listing came to, as its client last saw it.
    class ListingState
    {
    public:
        // Why there is no listing; None also while the client is still listing.
        ListingFailure failure = ListingFailure::None;
        // The status reported for the failure, naming its cause: for the network's failures
        // "Network error: %1" with the network's message, e.g. "Network error: No answer from
        // 127.0.0.1:8080 for 30 s".
        QString failureText;
        // What went wrong on the network, without the request's address: "Connection refused",
        // "503 Service Unavailable"; empty for failures of another kind.
        QString failureCause;
        // Why the last listing was cut short, e.g. "The listing of group kiv/examples was cut
        // after 100 pages: ..."; empty when it was whole. A cut listing counts as done.
        QString cut;
        // The server of the address as users are shown it: "127.0.0.1:8080", "gitlab.com:443".
        QString server;
        // The group path of the address, decoded: "kiv/examples".
        QString group;
    };

    Repository(const QUrl &url, QObject *parent);
    ~Repository() override;

    void reset();
    // Lists the examples again with the client that listed them; downloads under way go on.
    void fetch();
    // The client has listed the repository's examples; also when the listing was cut, and
    // examples() has what was listed.
    bool isReady() const;
    ListingState listingState() const;
    // The client's group search or listing is still in flight.
    bool isBusy() const;
    int downloadsInFlight() const;
    // Stops the client for good: every request is aborted and no new client is made.
    void shutdown();
    QUrl url() const { return m_url; }
    Examples examples() const { return m_examples; }
    void download(const QSet<QString> &names);
    // Stops the downloads of the named examples; nothing of them is delivered or reported.
    void cancel(const QSet<QString> &names);
    // Asks the server for the commit of each example's default branch: commitsFound() follows
    // with the id returned here, also when the client is replaced meanwhile (with no commits).
    int findCommits(const Examples &examples);

signals:
    // The example's archive has arrived, and its avatar (set on the record) when it could be
    // fetched. Whoever takes the archive on keeps the shared pointer: the file is removed with
    // its last holder.
    void downloaded(Repository::ExamplePtr example, std::shared_ptr<ArchiveFile> archive);
    void fetched();
    void statusChanged(QString status);
    // At most a few times a second.
    void downloadProgress(Repository::ExamplePtr example, qint64 received, qint64 total);
    void downloadFailed(Repository::ExamplePtr example, QString reason);
    // The server answered the example's archive request with httpStatus (429 or 503); the
    // request is sent again in delayMs. Until then the example is not being received.
    void downloadWaiting(Repository::ExamplePtr example, int httpStatus, qint64 delayMs);
    // Likewise for the group search or a listing request of the repository.
    void listingWaiting(int httpStatus, qint64 delayMs);
    // The commits the server told, by example name; an example it did not tell is missing.
    // stalled: the server left a request unanswered, and the rest were not asked.
    void commitsFound(int id, QHash<QString, QString> commits, bool stalled);

private slots:
    void onFetched(Repository::Examples examples);
    void onCommitsFound(int clientId, const QHash<QString, QString> &commits, bool stalled);

private:
    void dropCommitLookups();

    const QUrl m_url;
    Examples m_examples;
    std::unique_ptr<ApiClient> m_client;
    QHash<int, int> m_commitLookups; // the current client's ids of lookups not answered yet
    int m_nextLookup = 1;
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal

Q_DECLARE_METATYPE(Quorlet::Internal::Repository::ExamplePtr)
Q_DECLARE_METATYPE(Quorlet::Internal::Repository::Examples)
