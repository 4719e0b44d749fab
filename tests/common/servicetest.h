#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <datalocation.h>
#include <testfiles.h>

#include <QElapsedTimer>
#include <QObject>
#include <QSemaphore>

#include <functional>

class QSignalSpy;

namespace ExampleServer {
struct Fault;
}

namespace Quorlet::Internal {
class DownloadService;
class Repository;
} // namespace Quorlet::Internal

namespace ServiceTest {

using TestFiles::dropContentHashes;
using TestFiles::pngBytes;
using TestFiles::readFile;
using TestFiles::treeOf;
using TestFiles::writeFile;

using TestFiles::setModified;
using TestFiles::setTreeModified;
using TestFiles::snapshotOf;
using TestFiles::temporaryArchives;

using DataLocation::cleanDataLocation;
using DataLocation::cleanTrash;
using DataLocation::repositoryDir;
using DataLocation::trashedFiles;
using DataLocation::trashFolder;

// The first argument of every emission a spy recorded, as text: the statuses of a service.
QStringList texts(const QSignalSpy &spy);

// The first matching request is answered chunkBytes at a time, every delayMs.
ExampleServer::Fault trickleOnce(const QString &pathPattern, int chunkBytes, int delayMs);
// The first matching request is answered with its first bodyBytes, the rest once the server
// releases its held answers.
ExampleServer::Fault heldOnce(const QString &pathPattern, int bodyBytes = 16);

// Once the service has no download, archive check or unpacking left to finish.
bool waitUntilIdle(Quorlet::Internal::DownloadService &service, int timeout = 60000);

// Takes every disk thread of the installs (DiskWork) until release() or its end: an install
// waits meanwhile with its downloaded archive, before the archive's staging.
class DiskThreadsTaken
{
public:
    DiskThreadsTaken();
    ~DiskThreadsTaken();
    DiskThreadsTaken(const DiskThreadsTaken &) = delete;
    DiskThreadsTaken &operator=(const DiskThreadsTaken &) = delete;

    void release();

private:
    QSemaphore m_gate;
    int m_threads = 0;
    bool m_released = false;
};

// What the data location holds besides the repository directories: staging and lock files.
QStringList workLeftovers();

// An example folder as an earlier install left it: files, then a complete manifest.
bool writeInstalledExample(const QString &folder, const QHash<QString, QByteArray> &files);

// A project folder of the example server.
struct Project
{
    QString path;
    QHash<QString, QByteArray> files;
    QString name;
    QString description;
    QStringList tags;
    QDateTime lastActivity; // invalid: the server takes the newest file
    bool withAvatar = false;
};
bool writeProject(const QString &serverRoot, const Project &project);
// The server's project becomes exactly these files; its title is its path with a capital.
bool serveFiles(const QString &serverRoot, const QString &path,
                const QHash<QString, QByteArray> &files, const QDateTime &lastActivity = {});

struct RepositoryEntry
{
    QString name;
    QString url;
    QStringList removed;
};

// The host's user settings as an INI file, handed to the plug-in manager.
struct SettingsFile
{
    QList<RepositoryEntry> repositories;
    int updatesCheckTimeoutDays = -1; // -1: not stored
    int serviceRestartTimeoutSeconds = -1;
    QHash<QString, QDate> lastChecked;
    QStringList installedExamples; // "Help/InstalledExamples"; empty: not stored
};
QString provisionSettings(const SettingsFile &settings); // returns the file name

// The one repository of a service, once it has listed at least `minimum` examples.
Quorlet::Internal::Repository *listedRepository(Quorlet::Internal::DownloadService &service,
                                                int minimum = 1);

// What an examples manifest says, read as a DOM document.
struct Manifest
{
    bool valid = false;
    QString module;
    QString name;
    QString projectPath;
    QString imageUrl;
    QString description;
    bool descriptionIsCData = false;
    QString tags;
    QString platforms;
    QString preferredFeatures;
    QString fileToOpen;
};
Manifest readManifest(const QString &exampleFolder);

// The emissions of a notification signal: how many, how far apart, and whether one came when
// done() held, that is after the work that it announces.
class NotificationWatch : public QObject
{
public:
    template<typename Sender, typename Signal>
    NotificationWatch(Sender *sender, Signal signal, std::function<bool()> done)
        : m_done(std::move(done))
    {
        m_clock.start();
        connect(sender, signal, this, [this] { record(); });
    }

    int count() const { return int(m_times.size()); }
    // Milliseconds between two emissions, the last one left out or not; -1 for too few.
    qint64 shortestGap(bool withLast = true) const;
    bool waitForFinal(int timeoutMs); // true once an emission came while done() held

private:
    void record();

    std::function<bool()> m_done;
    QElapsedTimer m_clock;
    QList<qint64> m_times;
    bool m_final = false;
};

} // namespace ServiceTest
