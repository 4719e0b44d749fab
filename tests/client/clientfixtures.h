#pragma once

#include <repository.h>
#include <testfiles.h>

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSignalSpy>
#include <QSize>
#include <QStringList>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <memory>

namespace Quorlet::Internal {
class ApiClient;
class ArchiveFile;
} // namespace Quorlet::Internal

namespace ClientTest {

const int TIMEOUT_MS = 60000;

using TestFiles::solidPngBytes;
using TestFiles::pngBytes;
using TestFiles::temporaryArchives;
using TestFiles::writeFile;

QStringList namesOf(const Quorlet::Internal::Repository::Examples &examples);

// One project folder of an example server root: a source file, optionally an avatar.png of
// avatarSize and a description file.
void addProject(const QString &root, const QString &path, const QSize &avatarSize = {},
                const QJsonObject &description = {});

// True once the global thread pool has run everything it was given.
bool waitForIdlePool();

// True once a client or repository has no download in flight.
template<typename Downloader>
bool waitForIdle(const Downloader &downloader)
{
    return QTest::qWaitFor([&downloader] { return downloader.downloadsInFlight() == 0; }, TIMEOUT_MS);
}

// The status texts of a client in the order they reach the test's thread; texts reported on
// worker threads arrive through the event queue.
class StatusRecorder : public QObject
{
public:
    explicit StatusRecorder(Quorlet::Internal::ApiClient *client);

    QStringList statuses() const { return m_statuses; }
    bool waitFor(const QString &status);
    bool waitForPrefix(const QString &prefix);

private:
    QStringList m_statuses;
};

// The records that a client or repository delivered with `downloaded`, in arrival order, and
// their archives, which the recorder holds on to.
class DownloadRecorder : public QObject
{
public:
    using ArchivePtr = std::shared_ptr<Quorlet::Internal::ArchiveFile>;

    template<typename Sender>
    explicit DownloadRecorder(Sender *sender)
    {
        connect(sender, &Sender::downloaded, this,
                [this](const Quorlet::Internal::Repository::ExamplePtr &example,
                       const ArchivePtr &archive) {
                    m_examples.append(example);
                    m_archives.append(archive);
                });
    }

    Quorlet::Internal::Repository::Examples examples() const { return m_examples; }
    QStringList names() const;
    bool waitForCount(int count);
    // The archive delivered with the example; null when there was none.
    ArchivePtr archiveOf(const Quorlet::Internal::Repository::ExamplePtr &example) const;
    // The bytes of that archive once its file is written; empty without one.
    QByteArray archiveBytes(const Quorlet::Internal::Repository::ExamplePtr &example) const;
    void clear();

private:
    Quorlet::Internal::Repository::Examples m_examples;
    QList<ArchivePtr> m_archives;
};

// A client of a group with what the client's tests watch of it, attached from its construction
// on: its statuses, its deliveries, its readiness and its listings. It lists its group as soon as
// it has found it, unless it is only to find it.
class ListedClient
{
public:
    enum Start { ListWhenReady, FindGroupOnly };

    explicit ListedClient(const QUrl &address, Start start = ListWhenReady);
    ~ListedClient();

    Quorlet::Internal::ApiClient *operator->() const { return m_client.get(); }
    Quorlet::Internal::ApiClient &operator*() const { return *m_client; }

    // True once the client found its group, or listed it; waits when it has not yet.
    bool waitForReady();
    bool waitForListing();
    // The examples of the first listing; empty before it.
    Quorlet::Internal::Repository::Examples examples() const;

private:
    std::unique_ptr<Quorlet::Internal::ApiClient> m_client; // before what watches it

public:
    StatusRecorder status;
    DownloadRecorder downloads;
    QSignalSpy ready;
    QSignalSpy fetched;
};

// HTTP server on the loopback interface that answers every request for a path with a fixed
// reply, for replies that the example server does not give. Runs on the test's thread.
class CannedServer : public QObject
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        QByteArray headers; // further header lines, each ending in "\r\n"
    };

    CannedServer();

    QUrl baseUrl() const;
    // path: a path, or a whole target (path?query), which is looked up first.
    void setReply(const QString &path, const Reply &reply) { m_replies.insert(path, reply); }
    void setJson(const QString &path, const QByteArray &json) { setReply(path, {200, "application/json", json}); }
    QStringList targets() const { return m_targets; } // request targets (path?query) in arrival order

private:
    void serve(class QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, Reply> m_replies;
    QStringList m_targets;
};

} // namespace ClientTest
