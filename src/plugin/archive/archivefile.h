#pragma once

#include "archivecheck.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

namespace Quorlet::Internal {

// A downloaded archive in the system's temporary folder, written as its bytes arrive. A thread of
// its own writes the pieces to the file and checks the archive as they come (ArchiveCheck), so
// that neither the disk nor the decompression holds up the thread that receives them. The file is
// removed when the object goes, unless whoever took it on was handed the removal (release()).
class ArchiveFile
{
    Q_DISABLE_COPY_MOVE(ArchiveFile)

public:
    ~ArchiveFile();

    // A new empty file "<name>-XXXXXX.tar.gz", open for writing; null when none can be made.
    // A name that is no plain file name is not put in the path; a long one is shortened, so
    // that the file name fits every file system.
    static std::unique_ptr<ArchiveFile> create(const QString &name);

    QString fileName() const { return m_fileName; }

    // On the receiving thread. Hands a piece on to be written; false once writing failed.
    bool write(const QByteArray &bytes);
    // Whether the pieces waiting to be written have reached their limit
    // (ClientLimits::ARCHIVE_QUEUE_BYTES): the receiver stops
    // reading until spaceAvailable, called on the writing thread, tells it to go on.
    bool isFull() const;
    void setSpaceCallback(const std::function<void()> &spaceAvailable);
    bool hasFailed() const; // a write failed: the receiver may stop
    bool isRefused() const; // the check refused the archive: the receiver need not go on
    qint64 size() const;    // what was handed on so far
    void close();           // no more pieces; returns at once

    struct Outcome
    {
        Utils::expected_str<void> written; // every piece was written, or why not
        ArchiveCheck::Result check{Utils::make_unexpected(QString())};
    };
    // Closes, then waits until everything handed on is written and checked; call it off the
    // receiving thread.
    Outcome wait();
    bool finish(); // wait(); false when a write failed
    QString errorString() const;

    void release();

    // While an archive is being downloaded, a record of the work folder names it, so that the
    // archive of a process that was killed meanwhile can be found and removed
    // (StagingFolder::removeLeftovers). Without an owner, no records are kept.
    static void keepRecords(const QString &owner);

private:
    ArchiveFile() = default;

    struct Writer;
    std::shared_ptr<Writer> m_writer;
    QString m_fileName;
};

} // namespace Quorlet::Internal

Q_DECLARE_METATYPE(std::shared_ptr<Quorlet::Internal::ArchiveFile>)
