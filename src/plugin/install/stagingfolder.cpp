/*
 * Makes, records and removes the private folder in which one install works, and clears what ended
 * processes left behind. create() names the folder after the owner token and writes an install
 * record into it; the archive and keep-aside records follow when the install asks for them. The
 * destructor, dispose() and removeLeftovers() all end in remove(), which reads those records to
 * decide what is deleted, what moves to the trash and what stays. As remove() works from the path
 * and the disk alone, it also serves folders whose process is gone.
 */
#include "stagingfolder.h"

#include "diskwork.h"
#include "examplefolder.h"
#include "installlock.h"
#include "logging.h"
#include "workfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace Quorlet::Internal {

namespace {

using Entry = WorkFolder::StagingEntry;

QString entryPath(const QString &folder, Entry entry)
{
    return WorkFolder::stagingEntryPath(folder, entry);
}

void removeRecordedArchive(const QString &record)
{
    const QString archive = WorkFolder::recordedArchive(WorkFolder::readText(record));
    if (!archive.isEmpty())
        QFile::remove(archive);
    // The record goes after its archive: if the process ends between the two, the record still
    // leads the next removeLeftovers() to the archive.
    QFile::remove(record);
}

} // namespace

Utils::expected_str<std::shared_ptr<StagingFolder>> StagingFolder::create(
    const QString &repositoryName, const QString &exampleName)
{
    const auto work = WorkFolder::ensure();
    if (!work)
        return Utils::make_unexpected(work.error());
    const QString cannotCreate = QCoreApplication::translate(
        "Quorlet::Internal::WorkFolder", "Cannot create a folder in %1.")
                                     .arg(QDir::toNativeSeparators(*work));
    // The owner token tells the clean-up at start whose install this is.
    const QString token = InstallLock::ownerToken();
    if (token.isEmpty())
        return Utils::make_unexpected(cannotCreate);
    const QString pattern = WorkFolder::stagingTemplate(token, exampleName);
    auto folder = std::make_unique<QTemporaryDir>(pattern);
    // The last install to end removes the work folder, maybe just after it was made here.
    if (!folder->isValid() && WorkFolder::ensure())
        folder = std::make_unique<QTemporaryDir>(pattern);
    if (!folder->isValid())
        return Utils::make_unexpected(cannotCreate);
    // One name per line; removeLeftovers() splits the text at the line break to name the example
    // again.
    const QString install = repositoryName + QLatin1Char('\n') + exampleName;
    if (!WorkFolder::writeText(entryPath(folder->path(), Entry::InstallRecord), install))
        return Utils::make_unexpected(cannotCreate);
    // Until here an early return lets QTemporaryDir delete the folder; from here on the
    // StagingFolder answers for its removal.
    folder->setAutoRemove(false);
    return std::shared_ptr<StagingFolder>(new StagingFolder(folder->path()));
}

StagingFolder::~StagingFolder()
{
    if (m_path.isEmpty())
        return;
    // The task holds its own copy of the path, because this object may be gone before it runs.
    DiskWork::runOffMainThread([path = m_path] { removeWithWorkFolder(path); });
}

void StagingFolder::dispose()
{
    if (m_path.isEmpty())
        return;
    removeWithWorkFolder(m_path);
    // An empty path tells the destructor, and a second dispose(), that nothing is left to remove.
    m_path.clear();
}

void StagingFolder::removeWithWorkFolder(const QString &path)
{
    remove(path);
    // Gone only once nothing uses it.
    WorkFolder::removeIfEmpty();
}

QString StagingFolder::unpackPath() const
{
    return entryPath(m_path, Entry::Unpacked);
}

QString StagingFolder::asidePath() const
{
    return entryPath(m_path, Entry::Aside);
}

// Only marks the copy aside; the move to the trash comes later, when remove() finds this record.
void StagingFolder::keepAside()
{
    WorkFolder::writeText(entryPath(m_path, Entry::KeepAsideRecord), asidePath());
}

bool StagingFolder::recordArchive(const QString &archive)
{
    return WorkFolder::writeText(entryPath(m_path, Entry::ArchiveRecord),
                                 WorkFolder::archiveRecordText(archive));
}

QList<StagingFolder::Interrupted> StagingFolder::removeLeftovers()
{
    QList<Interrupted> interrupted;
    // entries() lists nothing unless the work folder is a real one: nothing is removed through
    // a link.
    for (const WorkFolder::Entry &entry : WorkFolder::entries()) {
        switch (entry.kind) {
        case WorkFolder::Kind::Staging: {
            if (InstallLock::isOwnerRunning(entry.owner))
                break; // a running process installs there
            qCDebug(Log::service) << "Removing an interrupted install:" << entry.path;
            const QStringList install
                = WorkFolder::readText(entryPath(entry.path, Entry::InstallRecord))
                      .split(QLatin1Char('\n'));
            // A record that does not split into exactly two names reports no example, but its
            // folder is removed all the same.
            if (install.size() == 2)
                interrupted.append({install.at(0), install.at(1)});
            remove(entry.path);
            break;
        }
        case WorkFolder::Kind::DownloadRecord:
            // The archive of a download of a process that is gone.
            if (InstallLock::isOwnerRunning(entry.owner))
                break;
            qCDebug(Log::service) << "Removing an interrupted download:" << entry.path;
            removeRecordedArchive(entry.path);
            break;
        case WorkFolder::Kind::OwnerLock:
            // Owner locks of processes that are gone go as they are looked at.
            InstallLock::isOwnerRunning(entry.owner);
            break;
        case WorkFolder::Kind::ExampleLock:
            InstallLock::removeIfStale(entry.path);
            break;
        }
    }
    WorkFolder::removeIfEmpty();
    return interrupted;
}

void StagingFolder::remove(const QString &path)
{
    // Done first, while the record that names the archive still exists.
    removeRecordedArchive(entryPath(path, Entry::ArchiveRecord));
    const QString aside = entryPath(path, Entry::Aside);
    // Without the record a copy aside is deleted with the folder; with the record but no copy
    // there is nothing to save.
    if (QFileInfo::exists(entryPath(path, Entry::KeepAsideRecord)) && QFileInfo::exists(aside)) {
        const Utils::expected_str<QString> trashed = ExampleFolder::moveToTrash(aside);
        if (!trashed) {
            qCDebug(Log::service) << "Keeping an installed copy that could not be put back:" << aside;
            // The folder and its keep-aside record stay, so a later removeLeftovers() tries the
            // trash again once the owner is gone.
            return;
        }
        qCDebug(Log::service) << "Moved an installed copy that could not be put back to the trash:"
                              << *trashed;
    }
    // Removed ahead of the rest, so that a folder whose removal is cut short is not reported as an
    // interrupted install again.
    QFile::remove(entryPath(path, Entry::InstallRecord));
    // Whatever else an interrupted install left there goes with the folder.
    ExampleFolder::makeRemovable(path);
    QDir(path).removeRecursively();
}

} // namespace Quorlet::Internal
