/*
 * Builds a project's source archive as a gzipped tar and keeps the latest one per project
 * directory, so unchanged projects are answered from memory. A request first fetches its project's
 * slot under the map's mutex, then works under the slot's own mutex, so a long build holds up
 * requests for the same project but not for others. There the signature of the entries decides
 * between the stored archive and a new build, which reads the files, derives the commit id from
 * them and names the tar's top folder after it.
 */
#include "archivecache.h"

#include "gzip.h"
#include "tarwriter.h"

#include <QCryptographicHash>
#include <QFile>

namespace ExampleServer::Internal {

namespace {

// Stands for everything the archive depends on without reading a file: path and branch name the
// top folder, the activity time goes into the tar, and the stamps represent the contents.
QByteArray signatureOf(const ProjectInfo &project, const QList<ProjectEntry> &entries)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(project.path.toUtf8() + '\n' + project.defaultBranch.toUtf8() + '\n'
                 + QByteArray::number(project.lastActivityAt.toSecsSinceEpoch()) + '\n');
    for (const ProjectEntry &entry : entries)
        hash.addData(entry.path + '\0' + entry.stamp + '\n');
    return hash.result();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::shared_ptr<const Archive> ArchiveCache::archive(const ProjectInfo &project, const QList<ProjectEntry> &entries)
{
    const std::shared_ptr<Slot> projectSlot = slot(project.absoluteDir);
    const QByteArray signature = signatureOf(project, entries);
    QMutexLocker locker(&projectSlot->mutex);
    if (!projectSlot->archive || projectSlot->signature != signature) {
        // Replaces only the slot's pointer; an archive handed out earlier lives on until its last
        // holder lets go.
        projectSlot->archive = build(project, entries);
        projectSlot->signature = signature;
    }
    return projectSlot->archive;
}

std::shared_ptr<ArchiveCache::Slot> ArchiveCache::slot(const QString &projectDir)
{
    QMutexLocker locker(&m_mutex);
    // The reference points into the hash and holds only under m_mutex; the returned copy keeps the
    // slot alive without it.
    std::shared_ptr<Slot> &result = m_slots[projectDir];
    if (!result)
        result = std::make_shared<Slot>();
    return result;
}

// Needs contents[i] to belong to entries[i]. The size goes in ahead of the bytes, so that the end
// of one file can't pass for the start of the next. Times are left out: the same files give the
// same id.
QString ArchiveCache::commitIdOf(const QList<QByteArray> &contents, const QList<ProjectEntry> &entries)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ProjectEntry &entry = entries[i];
        if (entry.directory)
            continue;
        hash.addData(entry.path + '\0' + (entry.executable ? "100755" : "100644") + '\0'
                     + QByteArray::number(contents[i].size()) + '\0');
        hash.addData(contents[i]);
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::shared_ptr<const Archive> ArchiveCache::build(const ProjectInfo &project, const QList<ProjectEntry> &entries)
{
    QList<QByteArray> contents;
    contents.reserve(entries.size());
    qint64 totalSize = 0;
    for (const ProjectEntry &entry : entries) {
        // Directories get an empty placeholder to keep both lists' indexes equal.
        contents.append(entry.directory ? QByteArray() : readFile(entry.absolutePath));
        // Room for a file's 512-byte tar header and the padding to the next full block.
        totalSize += contents.last().size() + 1024;
    }

    auto archive = std::make_shared<Archive>();
    archive->commitId = commitIdOf(contents, entries);
    archive->topFolder = project.path + '-' + project.defaultBranch + '-' + archive->commitId;
    const QDateTime newest = ProjectTree::newestModification(entries);
    // Without a valid modification time the last activity stands in.
    archive->committedAt = newest.isValid() ? std::min(newest, project.lastActivityAt) : project.lastActivityAt;

    const QByteArray prefix = archive->topFolder.toUtf8() + '/';
    TarWriter tar(project.lastActivityAt.toSecsSinceEpoch());
    tar.reserve(totalSize + 4096);
    tar.addGlobalComment(archive->commitId.toLatin1());
    tar.addDirectory(prefix);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ProjectEntry &entry = entries[i];
        if (entry.directory)
            tar.addDirectory(prefix + entry.path);
        else
            tar.addFile(prefix + entry.path, entry.executable, contents[i]);
    }
    archive->gzip = Gzip::compress(tar.finish());
    return archive;
}

} // namespace ExampleServer::Internal
