#pragma once

#include <QByteArray>
#include <QCoreApplication>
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
    struct Result
    {
        QString error; // empty: the archive may be unpacked
        QString topLevelFolder;
        qint64 unpackedSize = 0;
    };

    // An archive is refused when its members would take more than this (8 GiB), or more than
    // the free space of the folder it is unpacked into less FREE_SPACE_MARGIN.
    static constexpr qint64 MAXIMUM_UNPACKED_SIZE = qint64(8) << 30;
    static constexpr qint64 FREE_SPACE_MARGIN = qint64(256) << 20;

    // How much the archive may unpack to when unpacked into folder.
    static qint64 sizeLimit(const QString &folder);
    static QString sizeRefusal(qint64 sizeLimit);
    // The archive is read piece by piece as it arrives: next() returns the next piece, an empty
    // one at the end. Returns as soon as the archive is decided, before its end when it is
    // refused or its padding follows.
    static Result check(const std::function<QByteArray()> &next, qint64 sizeLimit);

    // Tests lower the fixed cap to try it with small archives; 0 restores it.
    static void setMaximumUnpackedSizeForTesting(qint64 bytes);
};

} // namespace Quorlet::Internal
