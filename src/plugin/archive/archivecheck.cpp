#include "archivecheck.h"

#include "clientlimits.h"
#include "contenthash.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QDir>
#include <QLocale>
#include <QStorageInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace Quorlet::Internal {

namespace {

// Every entry costs at least a header block on disk, whatever its size says.
const qint64 ENTRY_COST = 512;
// What a member costs in the check's list beside its name and link target.
const qint64 MEMBER_OVERHEAD = 128;

struct ArchiveDeleter
{
    void operator()(archive *reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveDeleter>;

enum class Kind { File, Folder, SymLink, HardLink, Other };

struct Member
{
    Kind kind = Kind::Other;
    QByteArray name;
    QByteArray linkTarget;
    std::optional<quint64> hash; // files
};

Kind kindOf(archive_entry *entry)
{
    if (archive_entry_hardlink(entry))
        return Kind::HardLink;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return Kind::File;
    case AE_IFDIR: return Kind::Folder;
    case AE_IFLNK: return Kind::SymLink;
    default: return Kind::Other;
    }
}

// The name in the locale's encoding, as tar writes it, or in UTF-8 where the locale cannot
// represent it.
QByteArray bytes(const char *text, const char *utf8)
{
    if (text)
        return QByteArray(text);
    return utf8 ? QByteArray(utf8) : QByteArray();
}

// The components of a relative path without empty and "." parts; nullopt for an absolute path
// or one with a ".." component.
std::optional<QByteArrayList> containedComponents(const QByteArray &path)
{
    if (path.startsWith('/'))
        return {};
    QByteArrayList components;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return {};
        components << part;
    }
    return components;
}

QString displayed(const QByteArray &path)
{
    return QString::fromLocal8Bit(path);
}

// The members' top-level folder, or why they must not be unpacked. Names and link targets are
// relative and never climb, everything lies in one top-level folder, and a link may only lead
// into that folder, so nothing can be written through a link to somewhere else.
Utils::expected_str<QString> checkMembers(const QList<Member> &members)
{
    QSet<QByteArray> names;
    QSet<QByteArray> topLevelNames;
    for (const Member &member : members) {
        const std::optional<QByteArrayList> components = containedComponents(member.name);
        if (!components)
            return Utils::make_unexpected(ArchiveCheck::tr("The member \"%1\" leaves the destination folder.")
                .arg(displayed(member.name)));
        if (components->isEmpty()) {
            // "." or "./": only a folder may name the destination itself.
            if (member.kind != Kind::Folder)
                return Utils::make_unexpected(ArchiveCheck::tr("The member \"%1\" would replace the destination folder.")
                    .arg(displayed(member.name)));
            continue;
        }
        if (components->size() == 1 && member.kind != Kind::Folder)
            return Utils::make_unexpected(ArchiveCheck::tr("The member \"%1\" is not inside the archive's folder.")
                .arg(displayed(member.name)));
        names.insert(components->join('/'));
        topLevelNames.insert(components->constFirst());
    }
    if (topLevelNames.isEmpty())
        return Utils::make_unexpected(ArchiveCheck::tr("The archive holds no folder."));
    if (topLevelNames.size() > 1)
        return Utils::make_unexpected(ArchiveCheck::tr("The archive holds more than one top-level folder."));
    const QByteArray top = *topLevelNames.cbegin();

    for (const Member &member : members) {
        const QString name = displayed(member.name);
        switch (member.kind) {
        case Kind::File:
        case Kind::Folder:
            break;
        case Kind::HardLink: {
            const std::optional<QByteArrayList> target = containedComponents(member.linkTarget);
            if (!target || !names.contains(target->join('/')))
                return Utils::make_unexpected(ArchiveCheck::tr("The hard link \"%1\" points outside the archive.").arg(name));
            break;
        }
        case Kind::SymLink: {
            const std::optional<QByteArrayList> target = containedComponents(member.linkTarget);
            if (member.linkTarget.isEmpty() || !target)
                return Utils::make_unexpected(ArchiveCheck::tr("The symbolic link \"%1\" points outside the archive.")
                    .arg(name));
            QByteArrayList resolved = *containedComponents(member.name);
            resolved.removeLast();
            resolved += *target;
            if (resolved.isEmpty() || resolved.constFirst() != top)
                return Utils::make_unexpected(ArchiveCheck::tr("The symbolic link \"%1\" points outside the archive.")
                    .arg(name));
            break;
        }
        case Kind::Other:
            return Utils::make_unexpected(ArchiveCheck::tr("The member \"%1\" is not a regular file, folder or link.")
                .arg(name));
        }
    }
    return QFile::decodeName(top);
}

// The path below the top-level folder, as the unpacked file's path below the example folder.
QString pathBelowTop(const QByteArray &name)
{
    QByteArrayList components = *containedComponents(name);
    components.removeFirst();
    return QFile::decodeName(components.join('/'));
}

// The hashes of the accepted members' files; a hard link has its target's. A later member of
// the same name replaces an earlier one, as it does when unpacked.
QHash<QString, quint64> hashesOf(const QList<Member> &members)
{
    QHash<QString, quint64> hashes;
    QHash<QByteArray, quint64> byName;
    for (const Member &member : members) {
        const QByteArray name = containedComponents(member.name)->join('/');
        std::optional<quint64> hash = member.hash;
        if (member.kind == Kind::HardLink) {
            const auto target = byName.constFind(containedComponents(member.linkTarget)->join('/'));
            if (target != byName.cend())
                hash = *target;
        }
        if (!hash || !name.contains('/')) {
            byName.remove(name);
            continue;
        }
        byName.insert(name, *hash);
        hashes.insert(pathBelowTop(member.name), *hash);
    }
    return hashes;
}

// Reads the member's data through and hashes it; holes of a sparse file read as zeros.
std::optional<quint64> hashData(archive *reader, la_int64_t fileSize)
{
    static const QByteArray zeros(ClientLimits::HOLE_PIECE, '\0');
    ContentHash hash;
    la_int64_t position = 0;
    const auto fillTo = [&](la_int64_t end) {
        while (position < end) {
            const la_int64_t gap = std::min<la_int64_t>(end - position, zeros.size());
            hash.add(zeros.constData(), qsizetype(gap));
            position += gap;
        }
    };
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status = ARCHIVE_OK;
    while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK
           || status == ARCHIVE_WARN) {
        fillTo(offset);
        hash.add(block, qsizetype(size));
        position = offset + la_int64_t(size);
    }
    if (status != ARCHIVE_EOF)
        return {};
    fillTo(fileSize);
    return hash.result();
}


// What the archive reader reads from when it is handed the archive piece by piece.
struct Pieces
{
    std::function<QByteArray()> next;
    QByteArray current; // the reader uses it until it asks for the next piece
};

la_ssize_t readPiece(archive *, void *clientData, const void **buffer)
{
    auto pieces = static_cast<Pieces *>(clientData);
    pieces->current = pieces->next();
    *buffer = pieces->current.constData();
    return pieces->current.size();
}

Utils::unexpected<QString> unreadable(archive *reader)
{
    return Utils::make_unexpected(
        ArchiveCheck::tr("Cannot read the archive: %1")
            .arg(QString::fromLocal8Bit(reader ? archive_error_string(reader) : nullptr)));
}

// Reads the members' headers from an opened archive and decides.
ArchiveCheck::Result checkMembers(archive *reader, const ArchiveCheck::SizeLimit &sizeLimit)
{
    ArchiveCheck::Accepted accepted;
    QList<Member> members;
    qint64 listBytes = 0;
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK
           || status == ARCHIVE_WARN) {
        Member member;
        member.kind = kindOf(entry);
        member.name = bytes(archive_entry_pathname(entry), archive_entry_pathname_utf8(entry));
        member.linkTarget = member.kind == Kind::HardLink
                                ? bytes(archive_entry_hardlink(entry),
                                        archive_entry_hardlink_utf8(entry))
                                : bytes(archive_entry_symlink(entry),
                                        archive_entry_symlink_utf8(entry));
        if (member.name.isEmpty())
            return Utils::make_unexpected(ArchiveCheck::tr("The archive holds a member without a name."));
        listBytes += MEMBER_OVERHEAD + member.name.size() + member.linkTarget.size();
        if (listBytes > ClientLimits::MAXIMUM_MEMBER_LIST) {
            return Utils::make_unexpected(
                ArchiveCheck::tr("The archive lists more files and folders, or longer names, than "
                                 "an example may have: their list takes more than %1.")
                    .arg(QLocale().formattedDataSize(ClientLimits::MAXIMUM_MEMBER_LIST, 1,
                                                     QLocale::DataSizeTraditionalFormat)));
        }
        members << member;
        accepted.unpackedSize += ENTRY_COST + std::max<qint64>(0, archive_entry_size(entry));
        if (const auto admitted = sizeLimit.admit(accepted.unpackedSize); !admitted)
            return Utils::make_unexpected(admitted.error());
        if (member.kind == Kind::File) {
            members.last().hash = hashData(reader, archive_entry_size(entry));
            if (!members.last().hash) {
                status = ARCHIVE_FATAL;
                break;
            }
            continue;
        }
        const int skipped = archive_read_data_skip(reader);
        if (skipped != ARCHIVE_OK && skipped != ARCHIVE_WARN) {
            status = skipped;
            break;
        }
    }
    if (status != ARCHIVE_EOF)
        return unreadable(reader);
    const Utils::expected_str<QString> top = checkMembers(members);
    if (!top)
        return Utils::make_unexpected(top.error());
    accepted.topLevelFolder = *top;
    accepted.hashes = hashesOf(members);
    return accepted;
}

} // namespace

qint64 ArchiveCheck::freeSpaceMargin(qint64 fileSystemBytes)
{
    return std::clamp<qint64>(fileSystemBytes / 100 * ClientLimits::FREE_SPACE_MARGIN_PERCENT, 0,
                              ClientLimits::MAXIMUM_FREE_SPACE_MARGIN);
}

ArchiveCheck::SizeLimit ArchiveCheck::fixedSizeLimit(qint64 bytes)
{
    SizeLimit limit;
    limit.bytes = bytes;
    return limit;
}

ArchiveCheck::SizeLimit ArchiveCheck::sizeLimit(const QString &folder)
{
    SizeLimit limit = fixedSizeLimit(ClientLimits::value(ClientLimits::MaximumUnpackedBytes));
    // A folder yet to be made lies on the file system of the nearest folder that exists.
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isRoot() && !existing.filePath().isEmpty())
        existing.setFile(existing.absolutePath());
    const QStorageInfo storage(existing.absoluteFilePath());
    if (!storage.isValid())
        return limit;
    limit.folder = existing.absoluteFilePath();
    limit.freeBytes = storage.bytesAvailable();
    limit.marginBytes = freeSpaceMargin(storage.bytesTotal());
    const qint64 room = std::max<qint64>(0, limit.freeBytes - limit.marginBytes);
    if (room < limit.bytes) {
        limit.bytes = room;
        limit.byFreeSpace = true;
    }
    return limit;
}

Utils::expected_str<void> ArchiveCheck::SizeLimit::admit(qint64 unpackedSize) const
{
    if (unpackedSize <= bytes)
        return {};
    const QLocale locale;
    const auto size = [&locale](qint64 bytes) {
        return locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    };
    if (!byFreeSpace) {
        return Utils::make_unexpected(
            tr("The archive unpacks to more than %1, the most an example may take.")
                .arg(size(bytes)));
    }
    return Utils::make_unexpected(
        tr("The archive needs more than %1, but %2 has only %3 free, of which %4 is kept free.")
            .arg(size(unpackedSize), QDir::toNativeSeparators(folder), size(freeBytes),
                 size(marginBytes)));
}

ArchiveCheck::Result ArchiveCheck::check(const std::function<QByteArray()> &next,
                                         const SizeLimit &sizeLimit)
{
    const ArchiveReader reader(archive_read_new());
    if (!reader)
        return unreadable(nullptr);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    Pieces pieces{next, {}};
    if (archive_read_open(reader.get(), &pieces, nullptr, &readPiece, nullptr) != ARCHIVE_OK)
        return unreadable(reader.get());
    return checkMembers(reader.get(), sizeLimit);
}

} // namespace Quorlet::Internal
