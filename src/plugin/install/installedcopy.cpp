#include "installedcopy.h"

#include "examplefolder.h"
#include "installlock.h"
#include "logging.h"
#include "removalmarks.h"
#include "workfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Quorlet::Internal {

namespace {

// A record is of the example only when it says so: the file names are hashes.
std::optional<InstallRecord> recordOf(const QString &path, const QString &repositoryName,
                                      const QString &exampleName)
{
    const Utils::expected_str<InstallRecord> record = InstallRecord::read(path);
    if (!record || record->repositoryName != repositoryName || record->exampleName != exampleName)
        return {};
    return *record;
}

// Puts the file at from in place of the one at to.
bool replaceFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::rename(from, to);
}

} // namespace

InstalledCopy InstalledCopy::inspect(const QString &repositoryName, const QString &exampleName)
{
    InstalledCopy copy;
    const QString folder = ExampleFolder::path(repositoryName, exampleName);
    const QFileInfo info(folder);
    copy.exists = info.exists() || info.isSymLink();
    if (!copy.exists)
        return copy;
    if (!info.isDir() || info.isSymLink()) {
        copy.changed = true;
        return copy;
    }
    copy.complete = ExampleFolder::isInstalled(folder);
    const QString recordPath = WorkFolder::installRecordPath(repositoryName, exampleName);
    copy.record = recordOf(recordPath, repositoryName, exampleName);
    if (!copy.record) {
        // A record that is there but unreadable (cut short, of another version or example)
        // tells nothing: the copy may hold the user's work. Only a copy that never had one is
        // judged by its times.
        const bool unknown = QFileInfo::exists(recordPath);
        copy.changed = unknown || ExampleFolder::isChangedByUser(folder);
        return copy;
    }
    copy.changes = copy.record->compare(folder);
    copy.changed = copy.changes.any();
    return copy;
}

Utils::expected_str<InstallRecord> InstalledCopy::describe(const QString &repositoryName,
                                                            const QString &exampleName,
                                                            const QString &commit,
                                                            const QString &stagedFolder,
                                                            const QHash<QString, quint64> &hashes)
{
    auto entries = InstallRecord::snapshot(stagedFolder);
    if (!entries)
        return Utils::make_unexpected(entries.error());
    InstallRecord record;
    record.repositoryName = repositoryName;
    record.exampleName = exampleName;
    record.commit = commit;
    record.entries = std::move(*entries);
    record.setHashes(hashes);
    return record;
}

Utils::expected_str<QString> InstalledCopy::recordPending(const InstallRecord &record)
{
    const QString token = InstallLock::ownerToken();
    if (token.isEmpty())
        return Utils::make_unexpected(QStringLiteral("no owner token"));
    const QString path = WorkFolder::pendingInstallRecordPath(record.repositoryName,
                                                              record.exampleName, token);
    if (const auto written = record.write(path); !written)
        return Utils::make_unexpected(written.error());
    return path;
}

void InstalledCopy::commitRecord(const QString &repositoryName, const QString &exampleName,
                                 const Utils::expected_str<QString> &pending)
{
    const QString path = WorkFolder::installRecordPath(repositoryName, exampleName);
    if (!pending || !replaceFile(*pending, path)) {
        qCDebug(Log::service) << "No record of the installed copy:" << repositoryName << exampleName
                              << (pending ? QString() : pending.error());
        QFile::remove(path);
    }
}

void InstalledCopy::forget(const QString &repositoryName, const QString &exampleName)
{
    QFile::remove(WorkFolder::installRecordPath(repositoryName, exampleName));
}

void InstalledCopy::recover()
{
    // Records of copies that are gone do no harm: a copy is installed only where its folder is.
    // Only the pending records of processes that are gone are read, so a start costs nothing for
    // the records of thousands of examples.
    for (const WorkFolder::Record &file : WorkFolder::installRecords()) {
        if (!file.pending || InstallLock::isOwnerRunning(file.owner))
            continue;
        const Utils::expected_str<InstallRecord> record = InstallRecord::read(file.path);
        const QString folder = record ? ExampleFolder::path(record->repositoryName,
                                                            record->exampleName)
                                      : QString();
        // The process was killed between putting its copy in place and recording it: the pending
        // record is the copy's only where the copy is exactly what it describes.
        const QString path = record ? WorkFolder::installRecordPath(record->repositoryName,
                                                                    record->exampleName)
                                    : QString();
        const bool ours = record && QFileInfo(folder).isDir() && !record->compare(folder).any();
        // The removal was applied after the copy was recorded, and its install did not live to
        // see it: the copy is exactly the one put in place, none of the user's work.
        if (ours && RemovalMarks::removedSince(record->repositoryName, record->exampleName,
                                               QFileInfo(file.path).lastModified().toUTC())) {
            qCDebug(Log::service) << "Taking away the copy of a removed example:" << folder;
            QDir(folder).removeRecursively();
            forget(record->repositoryName, record->exampleName);
            QFile::remove(file.path);
        } else if (ours && replaceFile(file.path, path)) {
            qCDebug(Log::service) << "Recorded an interrupted install:" << folder;
        } else {
            QFile::remove(file.path);
        }
    }
}

} // namespace Quorlet::Internal
