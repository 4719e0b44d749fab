#pragma once

#include <utils/expected.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QString>

#include <functional>

namespace Quorlet::Internal {

// Reads the headers of a downloaded gzip-compressed tar archive and decides whether it may be
// unpacked: everything must stay inside one top-level folder, as the server makes it, and the
// whole must fit. Reads the whole archive, so run it off the main thread.
class ArchiveCheck
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::ArchiveCheck)

public:
    // What an archive that may be unpacked holds.
    class Accepted
    {
    public:
        QString topLevelFolder;
        qint64 unpackedSize = 0;
        // The content hash (ContentHash) of every file, hard links included, by its path below
        // the top-level folder: the check reads every member anyway.
        QHash<QString, quint64> hashes;
    };
    // The archive may be unpacked, or why not.
    using Result = Utils::expected_str<Accepted>;

    // An archive is refused when its members would take more than this (8 GiB), or more than
    // the free space of the folder it is unpacked into less a margin: 2 % of the file system,
    // at most MAXIMUM_FREE_SPACE_MARGIN, so that small examples install on small disks too.
    static constexpr qint64 MAXIMUM_UNPACKED_SIZE = qint64(8) << 30;
    static constexpr qint64 MAXIMUM_FREE_SPACE_MARGIN = qint64(256) << 20;
    static constexpr int FREE_SPACE_MARGIN_PERCENT = 2;
    // The check keeps every member's name and link target until it decides: an archive whose
    // list of members would take more than this (64 MiB, about 500,000 members with names of
    // usual length) is refused, whatever it unpacks to.
    static constexpr qint64 MAXIMUM_MEMBER_LIST = qint64(64) << 20;

    // How much an archive may unpack to, and why.
    class SizeLimit
    {
    public:
        qint64 bytes = 0;
        bool byFreeSpace = false; // else the fixed maximum decides
        qint64 freeBytes = -1;    // what the file system has free; -1 when unknown
        qint64 marginBytes = 0;   // what is kept free of it
        QString folder;

        // Whether an archive that unpacks to unpackedSize may be unpacked, and why not.
        Utils::expected_str<void> admit(qint64 unpackedSize) const;
    };
    // The limit for an archive unpacked into folder, decided now: the free space changes.
    static SizeLimit sizeLimit(const QString &folder);
    static SizeLimit fixedSizeLimit(qint64 bytes);
    static qint64 freeSpaceMargin(qint64 fileSystemBytes);

    // The archive is read piece by piece as it arrives: next() returns the next piece, an empty
    // one at the end. Returns as soon as the archive is decided, before its end when it is
    // refused or its padding follows.
    static Result check(const std::function<QByteArray()> &next, const SizeLimit &sizeLimit);

    // Tests lower the fixed cap to try it with small archives; 0 restores it.
    static void setMaximumUnpackedSizeForTesting(qint64 bytes);
};

} // namespace Quorlet::Internal
