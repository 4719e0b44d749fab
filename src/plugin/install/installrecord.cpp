/*
 * Turns an example folder into a list of entries sorted by path, keeps that list as JSON, and
 * later tells how the folder differs from it. A snapshot walks the folder with direct Linux calls
 * where those are enabled and with Qt otherwise; both fill the same entry fields. write() stores
 * the entries in the order they have, and read() refuses the whole record at the first flaw.
 * compare() takes a new snapshot and merges it with the recorded list in one pass, which works
 * only because both are sorted alike. Content hashes come in through setHashes() and play no part
 * in that comparison.
 */
#include "installrecord.h"

#include "commitlookup.h"
#include "contenthash.h"
#include "quorletconstants.h"
#include "wholefile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "exampletree.h" // QUORLET_LINUX_FILE_CALLS

#ifdef QUORLET_LINUX_FILE_CALLS
#include <dirent.h>
#include <fcntl.h>
#endif
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace Quorlet::Internal {

namespace {

// read() refuses a record with any other version, and a missing one reads as 0. File entries with
// and without a hash share this version: fromJson() tells them apart by the length of their array.
const int FORMAT_VERSION = 1;
// A record of a large example stays far below this; a larger file is no record of ours.
const qint64 MAX_RECORD_SIZE = qint64(256) << 20;
// How many changed paths a comparison names.
const int EXAMPLE_PATHS = 5;

#ifdef QUORLET_LINUX_FILE_CALLS
// One status call per entry, relative to its open folder. QFileInfo would cost several, and its
// lastModified() converts to local time, which takes a process-wide lock of the C library per
// file: records of large examples written on several threads at once waited on it.
void walkWithLinuxCalls(int parent, const QByteArray &name, const QString &relative,
                        const QString &absolute, std::vector<InstallRecord::Entry> &entries)
{
    // O_NOFOLLOW makes the open fail when a folder was swapped for a link after its status was
    // read, so the walk cannot leave the tree. The first call passes an absolute path, for which
    // parent is ignored.
    const int descriptor = ::openat(parent, name.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that cannot be opened keeps the entry its caller made, but nothing below it is
    // listed.
    if (descriptor < 0)
        return;
    DIR *directory = ::fdopendir(descriptor);
    // fdopendir() takes over the descriptor only when it succeeds, and closedir() then closes it.
    // After a failure it must be closed here.
    if (!directory) {
        ::close(descriptor);
        return;
    }
    while (const dirent *found = ::readdir(directory)) {
        // The raw bytes are kept for the recursive openat(), since decoding a name and encoding it
        // again need not give the same bytes.
        const QByteArray entryName(found->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        struct stat status;
        // Without AT_SYMLINK_NOFOLLOW the status would be that of a link's target, and no link
        // would be recognized. An entry deleted since readdir() named it is skipped.
        if (::fstatat(descriptor, found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        InstallRecord::Entry entry;
        const QString decoded = QFile::decodeName(entryName);
        entry.path = relative.isEmpty() ? decoded : relative + QLatin1Char('/') + decoded;
        const QString entryPath = absolute + QLatin1Char('/') + decoded;
        if (S_ISLNK(status.st_mode)) {
            entry.type = InstallRecord::Entry::Link;
            entry.target = QFileInfo(entryPath).symLinkTarget();
        } else if (S_ISDIR(status.st_mode)) {
            entry.type = InstallRecord::Entry::Folder;
        } else {
            // Whatever is neither link nor folder counts as a file.
            entry.type = InstallRecord::Entry::File;
            entry.size = qint64(status.st_size);
            // Whole milliseconds, the rest cut off: 1700000000 s and 250999999 ns give
            // 1700000000250. Entries are compared for equal times, so each way of reading them
            // must give this same unit.
            entry.modified = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        }
        const bool folder = entry.type == InstallRecord::Entry::Folder;
        // Copied first, because the entry is moved into the list before the recursion needs its
        // path.
        const QString path = entry.path;
        entries.push_back(std::move(entry));
        // The descriptor stays open as the parent of the call, so a walk holds one open folder for
        // each level of nesting.
        if (folder)
            walkWithLinuxCalls(descriptor, entryName, path, entryPath, entries);
    }
    ::closedir(directory);
}
#else
// QFileInfo::lastModified() converts to local time, which takes a lock of the C library per file;
// where the POSIX call is there, one status call gives both figures.
void setSizeAndTime(const QFileInfo &info, InstallRecord::Entry &entry)
{
#ifdef Q_OS_UNIX
    struct stat status;
    // lstat() describes a link itself rather than its target. When it fails, the figures come from
    // QFileInfo below.
    if (::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) == 0) {
        entry.size = qint64(status.st_size);
#ifdef Q_OS_MACOS
        const struct timespec &modified = status.st_mtimespec;
#else
        const struct timespec &modified = status.st_mtim;
#endif
        entry.modified = qint64(modified.tv_sec) * 1000 + modified.tv_nsec / 1000000;
        return;
    }
#endif
    entry.size = info.size();
    entry.modified = info.lastModified().toMSecsSinceEpoch();
}

void walkWithQt(const QString &folder, std::vector<InstallRecord::Entry> &entries)
{
    // Skips the folder and the slash after it: for "/a/demo" the prefix is 8, which leaves
    // "src/x.c" of "/a/demo/src/x.c".
    const qsizetype prefix = folder.size() + 1;
    // Hidden brings in dot files, and System brings in broken links. Without FollowSymlinks the
    // iterator lists a link to a folder but does not descend into it.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        InstallRecord::Entry entry;
        entry.path = info.absoluteFilePath().mid(prefix);
        // Asked before isDir(), which follows links and would record a link to a folder as a
        // folder.
        if (info.isSymLink()) {
            entry.type = InstallRecord::Entry::Link;
            entry.target = info.symLinkTarget();
        } else if (info.isDir()) {
            entry.type = InstallRecord::Entry::Folder;
        } else {
            entry.type = InstallRecord::Entry::File;
            setSizeAndTime(info, entry);
        }
        entries.push_back(std::move(entry));
    }
}
#endif

// The one order that snapshot() sorts by, read() checks and compare() merges by. A change here
// makes read() refuse stored records whose entries are not in the new order.
bool lessByPath(const InstallRecord::Entry &a, const InstallRecord::Entry &b)
{
    return a.path < b.path;
}

// The array's length depends on the type: a folder has 2 elements, a link 3, a file 4, or 5 with
// its hash. An example is ["src/x.c","f",1200,1700000000250]. A double holds whole numbers exactly
// up to 2^53, far above such sizes and times.
QJsonArray toJson(const InstallRecord::Entry &entry)
{
    QJsonArray array{entry.path, QString(QChar::fromLatin1(entry.type))};
    if (entry.type == InstallRecord::Entry::File) {
        array << double(entry.size) << double(entry.modified);
        if (entry.hash)
            array << ContentHash::toText(*entry.hash);
    }
    else if (entry.type == InstallRecord::Entry::Link)
        array << entry.target;
    return array;
}

// Returns nothing for an entry that toJson() could not have written. Reading past the end of a
// QJsonArray gives an undefined value, whose text is empty, so the first test also catches short
// arrays and values that are no array.
std::optional<InstallRecord::Entry> fromJson(const QJsonValue &value)
{
    const QJsonArray array = value.toArray();
    const QString type = array.at(1).toString();
    InstallRecord::Entry entry;
    entry.path = array.at(0).toString();
    if (entry.path.isEmpty() || type.size() != 1)
        return {};
    // The cast may give a value outside the enum. The switch has no default, so such a type falls
    // through to the empty result at the end.
    entry.type = InstallRecord::Entry::Type(type.at(0).toLatin1());
    switch (entry.type) {
    case InstallRecord::Entry::File:
        // Records of the first format have no hashes.
        if (array.size() != 4 && array.size() != 5)
            return {};
        // A size that is no number becomes -1, which the test below refuses.
        entry.size = qint64(array.at(2).toDouble(-1));
        entry.modified = qint64(array.at(3).toDouble());
        if (array.size() == 5) {
            entry.hash = ContentHash::fromText(array.at(4).toString());
            if (!entry.hash)
                return {};
        }
        return entry.size >= 0 ? std::make_optional(entry) : std::nullopt;
    case InstallRecord::Entry::Link:
        entry.target = array.at(2).toString();
        return array.size() == 3 ? std::make_optional(entry) : std::nullopt;
    case InstallRecord::Entry::Folder:
        return array.size() == 2 ? std::make_optional(entry) : std::nullopt;
    }
    return {};
}

// Takes the counter as a pointer to member, so that edited and removed paths share one list of
// examples. The counter goes on after the list is full.
void note(InstallRecord::Changes &changes, int InstallRecord::Changes::*count, const QString &path)
{
    ++(changes.*count);
    if (changes.examples.size() < EXAMPLE_PATHS)
        changes.examples.append(path);
}

// Added entries below a folder are counted by their top-level folder ("build/"), which a build
// fills with thousands; added top-level files are named.
void noteAdded(InstallRecord::Changes &changes, const InstallRecord::Entry &entry)
{
    // Counts folders too, whereas the numbers in addedFolders are of files alone. A new "build"
    // with "build/sub" and "build/sub/a.o" adds 3 here and gives "build/" the number 1.
    ++changes.added;
    const qsizetype slash = entry.path.indexOf(QLatin1Char('/'));
    if (slash < 0 && entry.type == InstallRecord::Entry::Folder) {
        // Adding 0 creates the key, so that a new folder without files is still named.
        changes.addedFolders[entry.path + QLatin1Char('/')] += 0;
        return;
    }
    if (slash >= 0) {
        if (entry.type != InstallRecord::Entry::Folder)
            ++changes.addedFolders[entry.path.left(slash + 1)];
        else
            changes.addedFolders[entry.path.left(slash + 1)] += 0;
        return;
    }
    if (changes.addedFiles.size() < EXAMPLE_PATHS)
        changes.addedFiles.append(entry.path);
}

} // namespace

// The manifest and the icon are written by the plug-in, never by the user: they are no change
// of the user's, whatever becomes of them.
bool InstallRecord::isOwnFile(const QString &path)
{
    // Compares the whole relative path, so a file of the same name in a subfolder counts as the
    // user's.
    return path == QLatin1String(Constants::MANIFEST_FILE)
           || path == QLatin1String(Constants::ICON_FILE);
}

// Replaces what the entries held: a file missing from the map loses an earlier hash.
void InstallRecord::setHashes(const QHash<QString, quint64> &hashes)
{
    for (Entry &entry : entries) {
        if (entry.type != Entry::File)
            continue;
        const auto found = hashes.constFind(entry.path);
        entry.hash = found == hashes.cend() ? std::nullopt : std::make_optional(*found);
    }
}

bool InstallRecord::hasContentHashes() const
{
    // The plug-in's own files may lack a hash. A record without files passes.
    return std::all_of(entries.cbegin(), entries.cend(), [](const Entry &entry) {
        return entry.type != Entry::File || entry.hash || isOwnFile(entry.path);
    });
}

// The hash is left out because a snapshot has none: with it, every hashed file would seem changed.
bool InstallRecord::Entry::operator==(const Entry &other) const
{
    return path == other.path && type == other.type && size == other.size
           && modified == other.modified && target == other.target;
}

// An empty folder gives an empty list, not an error. The link test is separate because isDir() is
// also true of a link to a folder.
Utils::expected_str<std::vector<InstallRecord::Entry>> InstallRecord::snapshot(const QString &folder)
{
    const QFileInfo top(folder);
    if (!top.isDir() || top.isSymLink())
        return Utils::make_unexpected(tr("%1 is not a folder.").arg(QDir::toNativeSeparators(folder)));
    std::vector<Entry> entries;
#ifdef QUORLET_LINUX_FILE_CALLS
    walkWithLinuxCalls(AT_FDCWD, QFile::encodeName(top.absoluteFilePath()), QString(),
                       top.absoluteFilePath(), entries);
#else
    walkWithQt(top.absoluteFilePath(), entries);
#endif
    // The walks list entries in whatever order the file system gives them.
    std::sort(entries.begin(), entries.end(), lessByPath);
    return entries;
}

// Walks both sorted lists side by side, always moving on the one with the smaller path. With a, b,
// d recorded and a, c, d found, b is noted as removed and c as added, while a and d are compared.
InstallRecord::Changes InstallRecord::compare(const QString &folder) const
{
    Changes changes;
    const auto now = snapshot(folder);
    if (!now) {
        // A folder that is gone counts as all its recorded entries removed, here including the
        // plug-in's own files and without example paths.
        changes.removed = int(entries.size());
        return changes;
    }
    auto recorded = entries.cbegin();
    auto found = now->cbegin();
    while (recorded != entries.cend() || found != now->cend()) {
        // The end tests come before each access to a path. If one list is at its end, the loop
        // condition ensures that the other is not.
        if (found == now->cend() || (recorded != entries.cend() && recorded->path < found->path)) {
            if (!isOwnFile(recorded->path))
                note(changes, &Changes::removed, recorded->path);
            ++recorded;
        } else if (recorded == entries.cend() || found->path < recorded->path) {
            if (!isOwnFile(found->path))
                noteAdded(changes, *found);
            ++found;
        } else {
            // Folders carry no size or time, so one differs only when its path now holds another
            // type.
            if (!(*recorded == *found) && !isOwnFile(found->path))
                note(changes, &Changes::changed, found->path);
            ++recorded;
            ++found;
        }
    }
    return changes;
}

QString InstallRecord::commitOfTopLevelFolder(const QString &folder)
{
    // The last dash, since the path and the ref may contain dashes themselves.
    const qsizetype dash = folder.lastIndexOf(QLatin1Char('-'));
    const QString commit = dash < 0 ? QString() : folder.mid(dash + 1);
    return CommitLookup::isCommitId(commit) ? commit : QString();
}

Utils::expected_str<InstallRecord> InstallRecord::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Utils::make_unexpected(file.errorString());
    // Checked before readAll() brings the whole file into memory.
    if (file.size() > MAX_RECORD_SIZE)
        return Utils::make_unexpected(tr("The record %1 is too large.").arg(path));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll(), &error).object();
    // JSON that is valid but no object gives an empty object, whose version 0 is refused here as
    // well.
    if (error.error != QJsonParseError::NoError || object.value(QLatin1String("version")).toInt() != FORMAT_VERSION)
        return Utils::make_unexpected(tr("The record %1 cannot be read.").arg(path));
    InstallRecord record;
    record.repositoryName = object.value(QLatin1String("repository")).toString();
    record.exampleName = object.value(QLatin1String("example")).toString();
    record.commit = object.value(QLatin1String("commit")).toString();
    const QJsonArray entries = object.value(QLatin1String("entries")).toArray();
    record.entries.reserve(entries.size());
    for (const QJsonValue &value : entries) {
        const std::optional<Entry> entry = fromJson(value);
        // One bad entry spoils the record: if it were skipped, compare() would report its file as
        // added by the user.
        if (!entry)
            return Utils::make_unexpected(tr("The record %1 cannot be read.").arg(path));
        record.entries.push_back(*entry);
    }
    // On an unsorted list the merge in compare() would report files that are present as removed
    // and added.
    if (!std::is_sorted(record.entries.cbegin(), record.entries.cend(), lessByPath))
        return Utils::make_unexpected(tr("The record %1 cannot be read.").arg(path));
    return record;
}

// Does not sort: entries must already be in the order of lessByPath(), or read() refuses the
// result.
Utils::expected_str<void> InstallRecord::write(const QString &path) const
{
    QJsonArray array;
    for (const Entry &entry : entries)
        array.append(toJson(entry));
    const QJsonObject object{{QLatin1String("version"), FORMAT_VERSION},
                             {QLatin1String("repository"), repositoryName},
                             {QLatin1String("example"), exampleName},
                             {QLatin1String("commit"), commit},
                             {QLatin1String("entries"), array}};
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return Utils::make_unexpected(tr("Cannot create the folder of %1.").arg(path));
    // Unflushed, as the staged copy that it describes: a record cut short by a crash cannot be
    // read, and an unreadable record means unknown.
    return WholeFile::save(path, bytes, WholeFile::Durability::Unflushed);
}

} // namespace Quorlet::Internal
