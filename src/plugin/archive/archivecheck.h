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
// whole must fit (ClientLimits: the unpacked size, the free space margin, the list of members).
// Reads the whole archive, so run it off the main thread.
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
};

} // namespace Quorlet::Internal
