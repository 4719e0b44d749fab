#include "archivefile.h"

#include "clientlimits.h"
#include "settings.h"
#include "workfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QTemporaryFile>
#include <QWaitCondition>

#include <thread>

namespace Quorlet::Internal {

namespace {

QMutex recordsMutex;
QString recordOwner;

// The record that names a download's archive; empty when none is kept or none can be written.
QString writeRecord(const QString &archive)
{
    QString owner;
    {
        QMutexLocker locker(&recordsMutex);
        owner = recordOwner;
    }
    if (owner.isEmpty())
        return {};
    const Utils::expected_str<QString> record = WorkFolder::writeDownloadRecord(owner, archive);
    return record ? *record : QString();
}

} // namespace

// Shared by the object and its writing thread; everything but the file is guarded by the mutex.
struct ArchiveFile::Writer
{
    QString fileName;

    mutable QMutex mutex;
    QWaitCondition piecesQueued;
    QWaitCondition ended;
    QList<QByteArray> queue;
    qint64 queuedBytes = 0;
    qint64 handedOn = 0;
    bool closed = false;
    bool cancelled = false;
    bool receiverWaits = false;
    bool refused = false;
    std::function<void()> spaceAvailable;
    bool done = false;
    bool removeWhenGone = true;
    QString record;
    QString writeError; // the first write that failed
    ArchiveCheck::Result check{Utils::make_unexpected(QString())};

    std::thread thread;

    void run();
    QByteArray takePiece(QFile &file, bool keep);
};

// The archive is checked as it is written; once it is decided, the rest is written only when it
// may be unpacked: a refused archive, a bomb among them, takes no more room on disk.
void ArchiveFile::Writer::run()
{
    const QString written = writeRecord(fileName);
    bool released = false;
    {
        QMutexLocker locker(&mutex);
        released = !removeWhenGone;
        if (!released)
            record = written;
    }
    // Released before the writer began: the staging folder names the archive already.
    if (released)
        QFile::remove(written);
    QFile file(fileName);
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened) {
        QMutexLocker locker(&mutex);
        writeError = file.errorString();
    }
    // Where the archive is unpacked: the data location, whose free space bounds it.
    const ArchiveCheck::SizeLimit limit = ArchiveCheck::sizeLimit(Settings::dataLocation());
    ArchiveCheck::Result checked = ArchiveCheck::check([this, &file] { return takePiece(file, true); },
                                                     limit);
    const bool keep = bool(checked);
    if (!keep) {
        QMutexLocker locker(&mutex);
        refused = true;
    }
    while (!takePiece(file, keep).isEmpty()) {
    }
    if (opened && !file.flush()) {
        QMutexLocker locker(&mutex);
        if (writeError.isEmpty())
            writeError = file.errorString();
    }
    file.close();

    QMutexLocker locker(&mutex);
    check = checked;
    done = true;
    ended.wakeAll();
}

// The next piece, written to the file when kept; an empty one at the end or when cancelled.
QByteArray ArchiveFile::Writer::takePiece(QFile &file, bool keep)
{
    QByteArray piece;
    {
        QMutexLocker locker(&mutex);
        while (queue.isEmpty() && !closed && !cancelled)
            piecesQueued.wait(&mutex);
        if (cancelled || queue.isEmpty())
            return {};
        piece = queue.takeFirst();
        queuedBytes -= piece.size();
        if (receiverWaits && queuedBytes <= ClientLimits::ARCHIVE_QUEUE_BYTES / 2) {
            receiverWaits = false;
            if (spaceAvailable)
                spaceAvailable();
        }
        keep = keep && writeError.isEmpty();
    }
    if (keep && file.write(piece) != piece.size()) {
        QMutexLocker locker(&mutex);
        writeError = file.errorString();
    }
    return piece;
}

ArchiveFile::~ArchiveFile()
{
    if (!m_writer)
        return;
    {
        QMutexLocker locker(&m_writer->mutex);
        m_writer->cancelled = true;
        m_writer->spaceAvailable = {};
        m_writer->piecesQueued.wakeAll();
    }
    m_writer->thread.join();
    if (m_writer->removeWhenGone)
        QFile::remove(m_fileName);
    if (!m_writer->record.isEmpty())
        QFile::remove(m_writer->record);
}

std::unique_ptr<ArchiveFile> ArchiveFile::create(const QString &name)
{
    QTemporaryFile temporary(WorkFolder::temporaryArchiveTemplate(name));
    if (!temporary.open())
        return {};
    // The temporary file object only finds the unique name; the writer owns the file.
    temporary.setAutoRemove(false);
    std::unique_ptr<ArchiveFile> file(new ArchiveFile);
    file->m_fileName = temporary.fileName();
    temporary.close();
    file->m_writer = std::make_shared<Writer>();
    file->m_writer->fileName = file->m_fileName;
    Writer *writer = file->m_writer.get();
    writer->thread = std::thread([writer] { writer->run(); });
    return file;
}

bool ArchiveFile::write(const QByteArray &bytes)
{
    QMutexLocker locker(&m_writer->mutex);
    if (!m_writer->writeError.isEmpty() || m_writer->closed)
        return false;
    if (bytes.isEmpty())
        return true;
    m_writer->queue.append(bytes);
    m_writer->queuedBytes += bytes.size();
    m_writer->handedOn += bytes.size();
    m_writer->piecesQueued.wakeOne();
    return true;
}

bool ArchiveFile::isFull() const
{
    QMutexLocker locker(&m_writer->mutex);
    if (m_writer->queuedBytes < ClientLimits::ARCHIVE_QUEUE_BYTES)
        return false;
    m_writer->receiverWaits = true;
    return true;
}

void ArchiveFile::setSpaceCallback(const std::function<void()> &spaceAvailable)
{
    QMutexLocker locker(&m_writer->mutex);
    m_writer->spaceAvailable = spaceAvailable;
}

bool ArchiveFile::hasFailed() const
{
    QMutexLocker locker(&m_writer->mutex);
    return !m_writer->writeError.isEmpty();
}

bool ArchiveFile::isRefused() const
{
    QMutexLocker locker(&m_writer->mutex);
    return m_writer->refused;
}

qint64 ArchiveFile::size() const
{
    QMutexLocker locker(&m_writer->mutex);
    return m_writer->handedOn;
}

void ArchiveFile::close()
{
    QMutexLocker locker(&m_writer->mutex);
    m_writer->closed = true;
    m_writer->spaceAvailable = {};
    m_writer->piecesQueued.wakeAll();
}

ArchiveFile::Outcome ArchiveFile::wait()
{
    close();
    QMutexLocker locker(&m_writer->mutex);
    while (!m_writer->done)
        m_writer->ended.wait(&m_writer->mutex);
    Outcome outcome;
    if (!m_writer->writeError.isEmpty())
        outcome.written = Utils::make_unexpected(m_writer->writeError);
    outcome.check = m_writer->check;
    return outcome;
}

bool ArchiveFile::finish()
{
    return bool(wait().written);
}

QString ArchiveFile::errorString() const
{
    QMutexLocker locker(&m_writer->mutex);
    return m_writer->writeError;
}

void ArchiveFile::release()
{
    QString record;
    {
        QMutexLocker locker(&m_writer->mutex);
        m_writer->removeWhenGone = false;
        record = std::exchange(m_writer->record, {});
    }
    // From here on whoever took the archive on names it. Removed without the lock, which the
    // receiving thread takes: removing a file waits for the disk, for long while it is busy.
    if (!record.isEmpty())
        QFile::remove(record);
}

void ArchiveFile::keepRecords(const QString &owner)
{
    QMutexLocker locker(&recordsMutex);
    recordOwner = owner;
}

} // namespace Quorlet::Internal
