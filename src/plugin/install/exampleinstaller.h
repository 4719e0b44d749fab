#pragma once

#include "installrecord.h"
#include "repository.h"

#include <utils/expected.h>
#include <utils/unarchiver.h>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

namespace Quorlet::Internal {

class ArchiveFile;
class StagingFolder;

// Why an install did not complete: the status for the user and, when it says more than the
// status, the reason shown beside the example.
class InstallError
{
public:
    QString status;
    QString reason;
    bool registering = false; // it failed while the unpacked copy was being registered

    // The reason is the status unless one is given.
    static InstallError of(const QString &status, const QString &reason = {})
    {
        return {status, reason.isEmpty() ? status : reason, false};
    }
    static InstallError whileRegistering(const QString &status, const QString &reason = {})
    {
        InstallError error = of(status, reason);
        error.registering = true;
        return error;
    }

    friend bool operator==(const InstallError &, const InstallError &) = default;
};

// Takes a downloaded archive to an installed example folder, as a small transaction: the archive
// is unpacked into a staging folder of its own, checked and completed there with its manifest,
// and only then put in place of the installed copy, under a lock per example that keeps other
// processes from swapping the same example meanwhile. Everything that touches the disk runs on
// the disk threads (DiskWork); any failure before the swap leaves the installed copy as it was.
class ExampleInstaller : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ExampleInstaller() override;

    // Who asked for the install: the automatic update brings the user's changes into the new
    // copy file by file (UpdateMerge) and holds back an update that conflicts with them; an
    // install the user asked for goes on once the user decided the conflicts: upstream's versions
    // win and the user's go to the trash with the old copy (Confirmed), or the user's stay with
    // upstream's beside them (KeepingMine). A changed copy whose record knows no contents is
    // replaced only with the user's consent that it goes to the trash (Confirmed), and left as
    // it is otherwise (UpdatePolicy).
    enum class Mode { Automatic, Requested, Confirmed, KeepingMine };
    class Installed
    {
    public:
        enum Outcome {
            Replaced, // the new copy is in place
            UpToDate, // the installed copy is of the same commit: it was left exactly as it is
            KeptChanged, // the installed copy was changed here: the update was left out
            Removed // the user removed the example meanwhile, here or in another process
        };
        Outcome outcome = Replaced;
        QString trashedTo; // where a changed installed copy went; empty when none did
        InstallRecord::Changes changes; // of the installed copy, when it was changed here
        QString commit;    // of the archive; empty when it named none
        // KeptChanged: the user must agree that the changed copy goes to the trash first.
        bool needsConsent = false;
        // Files that both the user and the archive changed: KeptChanged, the update waits for the
        // user's decision; Replaced, how they were decided.
        QStringList conflicts;
        bool merged = false; // Replaced: the user's changes were carried into the new copy

        friend bool operator==(const Installed &, const Installed &) = default;
    };
    using Result = Utils::expected<Installed, InstallError>;

    // Starts installing the example from its archive, which the installer takes on; finished()
    // follows unless the installer is shut down first. A removal of the example at chosenAt or
    // later (RemovalMarks) ends the install as Removed, with nothing of it put in place.
    void install(const QString &repositoryName, const Repository::ExamplePtr &example,
                 const std::shared_ptr<ArchiveFile> &archive, Mode mode,
                 const QDateTime &chosenAt);
    // The user removed the example: its install under way ends as Removed, a running unpacker
    // (the process with it) at once.
    void stop(const QString &repositoryName, const QString &exampleName);
    // Stops the example's install under way before its copy is put in place: the staging folder
    // goes and finished() reports the failure. One that is putting its copy in place completes.
    void cancel(const QString &repositoryName, const QString &exampleName);
    // Installs under way finish their disk work; nothing is reported afterwards.
    void shutdown();

    // A shorter wait for another process's lock of an example, for tests; 0 restores the default.
    static void setLockTimeoutForTesting(int milliseconds);

    // One example on its way from the downloaded archive to its example folder.
    struct Install
    {
        QString repositoryName;
        Repository::ExamplePtr example;
        Mode mode = Mode::Automatic;
        std::shared_ptr<StagingFolder> staging; // it records the archive, which goes with it
        QString topLevelFolder; // as unpacked
        QString commit;         // that the archive's own top-level folder names
        QHash<QString, quint64> hashes; // of the archive's files, by path below the folder
        QDateTime chosenAt;     // a removal since then wins
        std::shared_ptr<std::atomic_bool> cancelled; // set on the main thread, read by the disk threads
    };

    // The install was cancelled before its copy was put in place.
    static InstallError cancelledError(const Install &install);
    // The user removed the example since the install was chosen, here or in another process.
    static bool isRemoved(const Install &install);

signals:
    void finished(const QString &repositoryName, const Repository::ExamplePtr &example,
                  const ExampleInstaller::Result &result);

private:
    struct Prepared
    {
        Install install;
        QString archive; // to unpack
        QString refusal; // why the archive check refused it; empty when it did not
        bool removed = false; // the user removed the example meanwhile
    };
    using PrepareResult = Utils::expected<Prepared, InstallError>;

    static PrepareResult prepare(const Install &install, const std::shared_ptr<ArchiveFile> &archive);
    void unpack(const Prepared &prepared);
    // Removes the staging folder, if any, then reports the result.
    void discard(const Install &install, const Result &result);
    void complete(const Install &install);
    static QString keyOf(const QString &repositoryName, const QString &exampleName);
    bool isStopped(const Install &install) const;
    void report(const Install &install, const Result &result);

    // Installs that the user stopped, and the running unpackers, by keyOf().
    struct Unpacking
    {
        Utils::Unarchiver *unarchiver = nullptr;
        Install install;
    };
    QSet<QString> m_stopped;
    QHash<QString, Unpacking> m_unpacking;
    QHash<QString, std::shared_ptr<std::atomic_bool>> m_cancelFlags; // installs under way, by keyOf()
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
