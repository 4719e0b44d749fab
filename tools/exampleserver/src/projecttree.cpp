#include "projecttree.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace ExampleServer::Internal {

namespace {

qint64 toMilliseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// The status fields as raw bytes: every group request scans every file of every project.
QByteArray stampOf(const struct stat &info)
{
    const qint64 fields[] = {qint64(info.st_ino),          qint64(info.st_size),
                             qint64(info.st_mtim.tv_sec),  qint64(info.st_mtim.tv_nsec),
                             qint64(info.st_ctim.tv_sec),  qint64(info.st_ctim.tv_nsec),
                             qint64(info.st_mode)};
    return QByteArray(reinterpret_cast<const char *>(fields), sizeof(fields));
}

// Returns whether the folder holds at least one file (directly or below). Reads the folder with
// readdir and stats relative to it: a listing of every project runs on each group request.
bool scanFolder(const QString &absoluteDir, const QByteArray &relativeDir, const QStringList &excluded,
                QList<ProjectEntry> &entries)
{
    DIR *dir = ::opendir(QFile::encodeName(absoluteDir).constData());
    if (!dir)
        return false;
    const int dirFd = ::dirfd(dir);
    QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    bool hasFiles = false;
    while (const struct dirent *entry = ::readdir(dir)) {
        const char *rawName = entry->d_name;
        if (qstrcmp(rawName, ".") == 0 || qstrcmp(rawName, "..") == 0)
            continue;
        // Names that do not decode could not be found again by their decoded form.
        const QString name = decoder(rawName);
        if (decoder.hasError()) {
            decoder.resetState();
            continue;
        }
        if (relativeDir.isEmpty() && excluded.contains(name))
            continue;
        struct stat info;
        if (::fstatat(dirFd, rawName, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString absolutePath = absoluteDir + '/' + name;
        const QByteArray relativePath = relativeDir + name.toUtf8();
        if (S_ISDIR(info.st_mode)) {
            if (name == QLatin1String(".git"))
                continue;
            ProjectEntry folder;
            folder.path = relativePath + '/';
            folder.absolutePath = absolutePath;
            folder.directory = true;
            const qsizetype folderIndex = entries.size();
            entries.append(folder);
            if (scanFolder(absolutePath, folder.path, excluded, entries))
                hasFiles = true;
            else
                entries.remove(folderIndex, entries.size() - folderIndex);
            continue;
        }
        if (!S_ISREG(info.st_mode))
            continue;
        ProjectEntry file;
        file.path = relativePath;
        file.absolutePath = absolutePath;
        file.executable = (info.st_mode & S_IXUSR) != 0;
        file.size = info.st_size;
        file.modifiedMs = toMilliseconds(info.st_mtim);
        file.stamp = stampOf(info);
        entries.append(file);
        hasFiles = true;
    }
    ::closedir(dir);
    return hasFiles;
}

} // namespace

QList<ProjectEntry> ProjectTree::scan(const QString &projectDir, const QStringList &excludedTopLevelFiles)
{
    QList<ProjectEntry> entries;
    scanFolder(projectDir, {}, excludedTopLevelFiles, entries);
    // Byte order of the full paths, folders ending in "/", is the order of git's recursive tree walk.
    std::sort(entries.begin(), entries.end(),
              [](const ProjectEntry &a, const ProjectEntry &b) { return a.path < b.path; });
    return entries;
}

QDateTime ProjectTree::newestModification(const QList<ProjectEntry> &entries)
{
    qint64 newest = -1;
    for (const ProjectEntry &entry : entries) {
        if (!entry.directory)
            newest = std::max(newest, entry.modifiedMs);
    }
    return newest < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(newest, Qt::UTC);
}

QDateTime ProjectTree::oldestModification(const QList<ProjectEntry> &entries)
{
    qint64 oldest = -1;
    for (const ProjectEntry &entry : entries) {
        if (!entry.directory && (oldest < 0 || entry.modifiedMs < oldest))
            oldest = entry.modifiedMs;
    }
    return oldest < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(oldest, Qt::UTC);
}

} // namespace ExampleServer::Internal
