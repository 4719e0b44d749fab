/*
 * Merges a user's changed copy into a newly staged one by a three-way comparison. plan() takes the
 * union of the paths in the installed record, the user's copy and the new copy, and turns each
 * difference made by the user into an item with a step; it changes nothing on disk. apply() then
 * carries out the items in path order on the staged folder, which already holds upstream's
 * version, so a path without an item needs no work. The caller can look at conflicts() in between
 * to choose the resolution.
 */
#include "updatemerge.h"

#include "contenthash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace Quorlet::Internal {

namespace {

using Entry = InstallRecord::Entry;

// One side's entry at a path, with its content hash read from the disk when first needed.
class Side
{
public:
    Side(const Entry *entry, const QString &folder) : m_entry(entry), m_folder(folder) {}

    bool exists() const { return m_entry != nullptr; }
    const Entry &entry() const { return *m_entry; }

    // Must not be called when exists() is false. A hash in the entry wins over the disk; otherwise
    // the file is read at most once, and a failed read is remembered as no hash rather than tried
    // again.
    std::optional<quint64> hash() const
    {
        if (m_entry->hash)
            return m_entry->hash;
        if (!m_read && !m_folder.isEmpty()) {
            m_read = true;
            m_hash = ContentHash::ofFile(m_folder + QLatin1Char('/') + m_entry->path);
        }
        return m_hash;
    }

private:
    const Entry *m_entry;
    QString m_folder; // empty: the content is known only by the entry's hash
    mutable bool m_read = false;
    mutable std::optional<quint64> m_hash;
};

// Same type and content; a file that cannot be read is never the same.
bool same(const Side &a, const Side &b)
{
    if (!a.exists() || !b.exists())
        return a.exists() == b.exists();
    if (a.entry().type != b.entry().type)
        return false;
    switch (a.entry().type) {
    case Entry::Folder:
        return true;
    case Entry::Link:
        return a.entry().target == b.entry().target;
    case Entry::File:
        break;
    }
    // Files of different size are told apart here without reading either of them.
    if (a.entry().size != b.entry().size)
        return false;
    const std::optional<quint64> first = a.hash();
    // Two missing hashes would compare equal, so the first must be present. An installed entry
    // without a hash therefore makes its file count as changed by the user, which is why plan()
    // needs a record with content hashes.
    return first && first == b.hash();
}

// The pointers lead into the given vector, which must outlive the result and stay unmodified. A
// path that is not found gives a null pointer, which Side takes as an absent entry.
QHash<QString, const Entry *> byPath(const std::vector<Entry> &entries)
{
    QHash<QString, const Entry *> found;
    found.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries)
        found.insert(entry.path, &entry);
    return found;
}

} // namespace

QString UpdateMerge::newFileSuffix()
{
    return QStringLiteral(".new");
}

Utils::expected_str<UpdateMerge> UpdateMerge::plan(const InstallRecord &installed,
                                                   const QString &mineFolder,
                                                   const std::vector<Entry> &theirs,
                                                   const QString &theirsFolder)
{
    UpdateMerge merge;
    merge.m_mine = mineFolder;
    merge.m_theirs = theirsFolder;
    const Utils::expected_str<std::vector<Entry>> mine = InstallRecord::snapshot(mineFolder);
    if (!mine)
        return Utils::make_unexpected(mine.error());
    const QHash<QString, const Entry *> installedEntries = byPath(installed.entries);
    const QHash<QString, const Entry *> mineEntries = byPath(*mine);
    const QHash<QString, const Entry *> theirsEntries = byPath(theirs);

    QStringList paths = installedEntries.keys() + mineEntries.keys() + theirsEntries.keys();
    // Sorting puts a folder before what it contains, as "src" before "src/main.cpp". apply()
    // relies on it: carry() clears the staged path first, so a folder carried after its files
    // would wipe them.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    for (const QString &path : std::as_const(paths)) {
        // Skipped before m_userChanged is set, so a difference in these files does not count as
        // the user's.
        if (InstallRecord::isOwnFile(path))
            continue;
        const Side base(installedEntries.value(path), QString());
        const Side ours(mineEntries.value(path), mineFolder);
        const Side upstream(theirsEntries.value(path), theirsFolder);
        // Untouched by the user: the staged copy already shows upstream's state, whether changed,
        // added or removed.
        if (same(base, ours))
            continue;
        // Set even when no item follows, as when the user and upstream made the same change.
        merge.m_userChanged = true;
        Item item{path, Step::CarryMine, ours.exists(), upstream.exists()};
        // Only the user changed it. With content A installed, B in the user's copy and A upstream,
        // B is carried; if the user deleted the file, upstream's A is removed.
        if (same(base, upstream)) {
            if (ours.exists())
                item.step = Step::CarryMine;
            else if (upstream.exists() && upstream.entry().type == Entry::Folder)
                item.step = Step::RemoveFolder;
            else if (upstream.exists())
                item.step = Step::RemoveTheirs;
            else
                continue;
        } else if (same(ours, upstream)) {
            // Both made the same change, for example from A to C, and the staged copy has it
            // already.
            continue;
        } else {
            // Three different states, such as A installed, B the user's and C upstream. A file
            // that one side removed and the other changed also ends here.
            item.step = Step::Conflict;
        }
        merge.m_items.push_back(item);
    }
    return merge;
}

QStringList UpdateMerge::conflicts() const
{
    QStringList paths;
    for (const Item &item : m_items) {
        if (item.step == Step::Conflict)
            paths.append(item.path);
    }
    return paths;
}

// Stops at the first step that fails and returns its error; the steps already done in the staged
// copy are not undone.
Utils::expected_str<void> UpdateMerge::apply(Resolution resolution) const
{
    QStringList foldersToRemove;
    for (const Item &item : m_items) {
        Utils::expected_str<void> done;
        switch (item.step) {
        case Step::CarryMine:
            done = carry(item.path);
            break;
        case Step::RemoveTheirs:
            done = removeTheirs(item.path);
            break;
        case Step::RemoveFolder:
            foldersToRemove.prepend(item.path); // the deepest first
            break;
        case Step::Conflict:
            // The staged copy already holds upstream's version, or lacks the file if upstream
            // removed it.
            if (resolution == Resolution::TakeTheirs)
                break;
            // Upstream's file moves away before carry(), which would delete it: "main.cpp" becomes
            // "main.cpp.new", then the user's "main.cpp" is copied in. If the user had removed the
            // file, only the ".new" one remains.
            if (item.theirsExists) {
                const QString from = m_theirs + QLatin1Char('/') + item.path;
                const QString to = from + newFileSuffix();
                if (!QDir().rename(from, to)) {
                    done = Utils::make_unexpected(
                        tr("Cannot put upstream's version beside %1.").arg(QDir::toNativeSeparators(from)));
                }
            }
            if (done && item.mineExists)
                done = carry(item.path);
            break;
        }
        if (!done)
            return done;
    }
    // A folder that the user removed goes when the update left nothing in it.
    for (const QString &folder : std::as_const(foldersToRemove))
        QDir(m_theirs).rmdir(folder);
    return {};
}

Utils::expected_str<void> UpdateMerge::carry(const QString &path) const
{
    const QString from = m_mine + QLatin1Char('/') + path;
    const QString to = m_theirs + QLatin1Char('/') + path;
    const auto cannotCarry = [&] {
        return Utils::make_unexpected(tr("Cannot carry %1 into the new copy.")
                                          .arg(QDir::toNativeSeparators(from)));
    };
    const QFileInfo source(from);
    // Whatever is staged there goes first, since QFile::copy() does not overwrite and the old
    // entry may be of another type. The parent folder may be missing from the new copy.
    if (!removeTheirs(path) || !QDir().mkpath(QFileInfo(to).path()))
        return cannotCarry();
    // Tested before isDir(), which follows links and would turn a link to a folder into a real
    // folder.
    if (source.isSymLink())
        return QFile::link(source.symLinkTarget(), to) ? Utils::expected_str<void>() : cannotCarry();
    // Only the folder itself is made; its contents are compared and carried as paths of their own.
    if (source.isDir())
        return QDir().mkpath(to) ? Utils::expected_str<void>() : cannotCarry();
    if (!QFile::copy(from, to))
        return cannotCarry();
    // The user's build sees its files as it left them.
    QFile copied(to);
    // A modification time that cannot be set does not fail the carry.
    if (copied.open(QIODevice::ReadOnly))
        copied.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
    return {};
}

Utils::expected_str<void> UpdateMerge::removeTheirs(const QString &path) const
{
    const QString staged = m_theirs + QLatin1Char('/') + path;
    const QFileInfo info(staged);
    // exists() follows links and is false for a dangling one, which still has to be removed.
    // Nothing staged at the path counts as success.
    if (!info.exists() && !info.isSymLink())
        return {};
    // A link to a folder is removed as a link, so that the contents of its target are left alone.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(staged).removeRecursively()
                                                           : QFile::remove(staged);
    if (!removed) {
        return Utils::make_unexpected(tr("Cannot remove %1 from the new copy.")
                                          .arg(QDir::toNativeSeparators(staged)));
    }
    return {};
}

} // namespace Quorlet::Internal
