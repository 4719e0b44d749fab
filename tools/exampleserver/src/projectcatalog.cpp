/*
 * Turns the subfolders of a root folder into project records. Each listing reads the folder names,
 * takes each description through a cache shared by all threads, fills in defaults and then assigns
 * ids over the whole list. Times need a scan of the project's files, so they are applied only on
 * request, for a range side by side or for a single found project. The lookups build the full list
 * first, because an id can depend on the other projects.
 */
#include "projectcatalog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/stat.h>

namespace ExampleServer::Internal {

namespace {

// Up to 2^53 a double holds every integer exactly, and JSON numbers are read as doubles here.
constexpr qint64 MAX_EXPLICIT_ID = (qint64(1) << 53);
constexpr qint64 MAX_DESCRIPTION_SIZE = 1024 * 1024;

// A pool of its own: the callers may run on pools whose threads are all busy.
Q_GLOBAL_STATIC(QThreadPool, scanPool)

struct Description
{
    QJsonObject object;
    // Invalid when the description is missing or was rejected.
    QDateTime modified;
};

// A missing, oversized or malformed file gives an empty description, so the folder is still
// listed, with defaults.
Description parseDescription(const QString &projectDir)
{
    QFile file(projectDir + '/' + DESCRIPTION_FILE);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_DESCRIPTION_SIZE)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning("example-server: ignoring malformed %s", qPrintable(file.fileName()));
        return {};
    }
    return {document.object(), QFileInfo(file).lastModified().toUTC()};
}

// Every request lists the projects: a description is parsed again only when its file changed.
Description readDescription(const QString &projectDir)
{
    struct Cached
    {
        QByteArray stamp;
        Description description;
    };
    static QMutex mutex;
    static QHash<QString, Cached> cache;

    const QString path = projectDir + '/' + DESCRIPTION_FILE;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // The inode changes when a file is replaced by renaming another over it; size and nanoseconds
    // help to tell apart edits within one second.
    const QByteArray stamp = QByteArray::number(qint64(info.st_ino)) + ':'
                             + QByteArray::number(qint64(info.st_size)) + ':'
                             + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
                             + QByteArray::number(qint64(info.st_mtim.tv_nsec));
    {
        // Held only for the lookup, so that parsing one file does not block other threads. Two
        // threads may then parse the same file, and the later insert wins.
        QMutexLocker locker(&mutex);
        const auto found = cache.constFind(path);
        if (found != cache.cend() && found->stamp == stamp)
            return found->description;
    }
    // The stamp was taken before parsing. If the file changes in between, the new content is
    // stored under the old stamp, and the next call sees a mismatch and parses again. Rejected
    // files are cached too, which keeps the warning from repeating on every request.
    const Description description = parseDescription(projectDir);
    QMutexLocker locker(&mutex);
    cache.insert(path, {stamp, description});
    return description;
}

// A time without an offset is read as local time before the conversion to UTC; anything unreadable
// gives an invalid time, which applyTimes later fills in.
QDateTime parseTime(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

qint64 explicitId(const QJsonObject &description)
{
    const QJsonValue value = description.value(QLatin1String("id"));
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range is tested first, so the cast is only made on values that fit. 0 means no id: 7 is
    // accepted, while 0, -3 and 7.5 are not.
    if (number < 1 || number > double(MAX_EXPLICIT_ID) || number != qint64(number))
        return 0;
    return qint64(number);
}

// A regular file inside the project folder, given by a plain name relative to it.
QString safeProjectFile(const QString &projectDir, const QString &relativeName)
{
    if (relativeName.isEmpty() || QDir::isAbsolutePath(relativeName))
        return {};
    // Cleaning resolves inner dots before the check: "a/../b.png" becomes "b.png", while
    // "a/../../b.png" becomes "../b.png" and is refused.
    const QString cleaned = QDir::cleanPath(relativeName);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return {};
    const QString absolute = projectDir + '/' + cleaned;
    struct stat info;
    // lstat does not follow a link in the last component, so a name that is itself a symlink is
    // not a regular file here.
    if (::lstat(QFile::encodeName(absolute).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return absolute;
}

QString defaultAvatar(const QString &projectDir)
{
    for (const char *name : {"avatar.png", "avatar.jpg"}) {
        const QString file = safeProjectFile(projectDir, QLatin1String(name));
        if (!file.isEmpty())
            return file;
    }
    return {};
}

QStringList sortedTags(const QJsonValue &value)
{
    QStringList tags;
    for (const QJsonValue &tag : value.toArray()) {
        if (tag.isString() && !tag.toString().isEmpty())
            tags.append(tag.toString());
    }
    tags.removeDuplicates();
    tags.sort();
    return tags;
}

// Leaves the id at 0, since projects can only assign it once all folders are known.
ProjectInfo makeProject(const QString &rootDir, const QString &folder, const Description &description)
{
    const QJsonObject &object = description.object;
    ProjectInfo project;
    project.path = folder;
    project.absoluteDir = rootDir + '/' + folder;
    project.name = object.value(QLatin1String("name")).toString();
    if (project.name.isEmpty())
        project.name = folder;
    project.description = object.value(QLatin1String("description")).toString();
    project.tags = sortedTags(object.value(QLatin1String("tags")));
    const QJsonValue avatar = object.value(QLatin1String("avatar"));
    // A given name that is refused, or an empty one, means no avatar; the default files are tried
    // only when the value is absent or not a string.
    project.avatarFile = avatar.isString() ? safeProjectFile(project.absoluteDir, avatar.toString())
                                           : defaultAvatar(project.absoluteDir);
    project.defaultBranch = object.value(QLatin1String("default_branch")).toString();
    if (project.defaultBranch.isEmpty() || project.defaultBranch.contains('/')
        || project.defaultBranch.startsWith('.'))
        project.defaultBranch = QStringLiteral("main");
    project.createdAt = parseTime(object.value(QLatin1String("created_at")));
    project.lastActivityAt = parseTime(object.value(QLatin1String("last_activity_at")));
    project.descriptionModified = description.modified;
    return project;
}

bool isProjectFolder(const QString &rootDir, const QString &name)
{
    // Hidden folders are left out, and so are symlinks to folders, because lstat reports the link
    // itself.
    if (name.startsWith('.'))
        return false;
    struct stat info;
    return ::lstat(QFile::encodeName(rootDir + '/' + name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

QString ProjectInfo::avatarName() const
{
    return QFileInfo(avatarFile).fileName();
}

// Made absolute once, so a later change of the working directory does not move the root.
ProjectCatalog::ProjectCatalog(const QString &rootDir, const QString &groupPath)
    : m_rootDir(QDir(rootDir).absolutePath())
    , m_groupPath(groupPath)
{}

// The last part of the path: "a/b" gives "b".
QString ProjectCatalog::groupName() const
{
    return m_groupPath.section('/', -1);
}

// The prefix keeps the group's key distinct from a project key with the same path.
qint64 ProjectCatalog::groupId() const
{
    return stableId(QLatin1String("group:") + m_groupPath);
}

qint64 ProjectCatalog::stableId(const QString &key)
{
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    // The first four digest bytes form a big-endian number with the top bit cleared, so it fits a
    // positive 32-bit integer: ff 00 00 01 gives 0x7f000001. Zero is replaced below because it
    // stands for an id not yet set.
    const quint32 value = (quint32(uchar(digest[0])) << 24 | quint32(uchar(digest[1])) << 16
                           | quint32(uchar(digest[2])) << 8 | quint32(uchar(digest[3])))
                          & 0x7fffffff;
    return value == 0 ? 1 : value;
}

QList<ProjectInfo> ProjectCatalog::projects(bool withTimes) const
{
    // The name order also settles id clashes, so the same folders and descriptions give the same
    // ids on each call.
    QStringList folders = QDir(m_rootDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    folders.removeIf([this](const QString &name) { return !isProjectFolder(m_rootDir, name); });

    QList<ProjectInfo> result;
    QList<qint64> explicitIds;
    for (const QString &folder : std::as_const(folders)) {
        const Description description = readDescription(m_rootDir + '/' + folder);
        result.append(makeProject(m_rootDir, folder, description));
        explicitIds.append(explicitId(description.object));
    }

    // Ids from description files first, then ids derived from the path; a clash moves to the next free id.
    QSet<qint64> used;
    // When two folders claim the same id, the first by name keeps it and the other gets a derived
    // one in the next loop.
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (explicitIds[i] != 0 && !used.contains(explicitIds[i])) {
            result[i].id = explicitIds[i];
            used.insert(explicitIds[i]);
        }
    }
    for (ProjectInfo &project : result) {
        if (project.id != 0)
            continue;
        qint64 id = stableId(QLatin1String("project:") + m_groupPath + '/' + project.path);
        // The step wraps around within 1 to 0x7fffffff: 5 moves to 6, and 0x7fffffff moves to 1,
        // never to 0.
        while (used.contains(id))
            id = id % 0x7fffffff + 1;
        project.id = id;
        used.insert(id);
    }

    if (withTimes)
        applyTimes(result, 0, result.size() - 1);
    return result;
}

void ProjectCatalog::applyTimes(QList<ProjectInfo> &projects, qsizetype first, qsizetype last)
{
    // An empty list arrives as first 0 and last -1 and ends here.
    if (first > last)
        return;
    // Each task changes only its own element, so no lock is needed. The call returns when the
    // whole range is done, and the caller must not touch the list meanwhile.
    QtConcurrent::blockingMap(scanPool(), projects.begin() + first, projects.begin() + last + 1,
                              [](ProjectInfo &project) { applyTimes(project, archiveEntries(project)); });
}

std::optional<ProjectInfo> ProjectCatalog::findById(qint64 id, bool withTimes) const
{
    // Listed without times, so that only the project found has its files scanned.
    for (ProjectInfo &project : projects(false)) {
        if (project.id != id)
            continue;
        if (withTimes)
            applyTimes(project, archiveEntries(project));
        return project;
    }
    return std::nullopt;
}

std::optional<ProjectInfo> ProjectCatalog::findByPath(const QString &path, bool withTimes) const
{
    for (ProjectInfo &project : projects(false)) {
        // If folder names differ only in case, the first in the listing's order is returned.
        if (project.path.compare(path, Qt::CaseInsensitive) != 0)
            continue;
        if (withTimes)
            applyTimes(project, archiveEntries(project));
        return project;
    }
    return std::nullopt;
}

void ProjectCatalog::applyTimes(ProjectInfo &project, const QList<ProjectEntry> &entries)
{
    // A second call must not recompute times that may already have been shown.
    if (project.timesApplied)
        return;
    project.timesApplied = true;
    const QDateTime oldest = ProjectTree::oldestModification(entries);
    if (!project.lastActivityAt.isValid()) {
        QDateTime newest = ProjectTree::newestModification(entries);
        // A newer description counts as activity: with files from 1 to 5 March and a description
        // of 7 March, the last activity is 7 March and the creation time 1 March.
        if (project.descriptionModified.isValid() && (!newest.isValid() || project.descriptionModified > newest))
            newest = project.descriptionModified;
        // Without any dated file, the folder's own modification time is used.
        project.lastActivityAt = newest.isValid() ? newest
                                                  : QFileInfo(project.absoluteDir).lastModified().toUTC();
    }
    // Needs lastActivityAt set above. The minimum keeps a derived creation time from lying after a
    // given activity time: oldest file 1 March, activity 1 February, creation 1 February.
    if (!project.createdAt.isValid())
        project.createdAt = oldest.isValid() ? std::min(oldest, project.lastActivityAt) : project.lastActivityAt;
}

QList<ProjectEntry> ProjectCatalog::archiveEntries(const ProjectInfo &project)
{
    // The description file is named to the scan; applyTimes weighs its time separately through
    // descriptionModified.
    return ProjectTree::scan(project.absoluteDir, {QLatin1String(DESCRIPTION_FILE)});
}

} // namespace ExampleServer::Internal
