#include "stagingfolder.h"

#include "archivefile.h"
#include "diskwork.h"
#include "examplefolder.h"
#include "installlock.h"
#include "logging.h"
#include "quorletconstants.h"
#include "settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace Quorlet::Internal {

namespace {

const QLatin1String WORK_FOLDER(".quorlet");
const QLatin1String STAGING_PREFIX("staging-");
const QLatin1String ARCHIVE_RECORD("archive");
const QLatin1String INSTALL_RECORD("install");
const QLatin1String UNPACK_FOLDER("unpacked");
const QLatin1String ASIDE_FOLDER("replaced");

// Only a temporary archive of this plug-in is removed for a record: a file of the temporary
// folder with the archive extension.
bool isTemporaryArchive(const QString &path)
{
    const QFileInfo file(path);
    return file.fileName().endsWith(QLatin1String(Constants::ARCHIVE_EXTENSION))
           && QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(QDir::tempPath());
}

// Records are hints for the clean-up after a crash, which ignores a record cut short: they are
// not synchronised to disk, which would cost every install a disk flush on the main thread.
bool writeRecord(const QString &path, const QString &text)
{
    QFile record(path);
    const QByteArray bytes = text.toUtf8();
    return record.open(QIODevice::WriteOnly) && record.write(bytes) == bytes.size()
           && record.flush();
}

QString readRecord(const QString &path)
{
    QFile record(path);
    return record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()) : QString();
}

} // namespace

StagingFolder::StagingFolder(const QString &repositoryName, const QString &exampleName)
{
    const QString work = workFolder();
    if (!QDir().mkpath(work))
        return;
    // The owner token tells the clean-up at start whose install this is.
    const QString token = InstallLock::ownerToken();
    if (token.isEmpty())
        return;
    const QString pattern = work + QLatin1Char('/') + STAGING_PREFIX + token + QLatin1Char('-')
                            + exampleName + QLatin1String("-XXXXXX");
    auto folder = std::make_unique<QTemporaryDir>(pattern);
    // The last install to end removes the work folder, maybe just after it was made here.
    if (!folder->isValid() && QDir().mkpath(work))
        folder = std::make_unique<QTemporaryDir>(pattern);
    if (!folder->isValid())
        return;
    const QString install = repositoryName + QLatin1Char('\n') + exampleName;
    if (!writeRecord(folder->path() + QLatin1Char('/') + INSTALL_RECORD, install))
        return;
    folder->setAutoRemove(false);
    m_path = folder->path();
}

StagingFolder::~StagingFolder()
{
    if (!isValid())
        return;
    DiskWork::runOffMainThread([path = m_path] { removeWithWorkFolder(path); });
}

void StagingFolder::dispose()
{
    if (!isValid())
        return;
    removeWithWorkFolder(m_path);
    m_path.clear();
}

void StagingFolder::removeWithWorkFolder(const QString &path)
{
    remove(path);
    // Gone only once no install uses it.
    QDir().rmdir(workFolder());
}

QString StagingFolder::unpackPath() const
{
    return m_path + QLatin1Char('/') + UNPACK_FOLDER;
}

QString StagingFolder::asidePath() const
{
    return m_path + QLatin1Char('/') + ASIDE_FOLDER;
}

bool StagingFolder::recordArchive(const QString &archive)
{
    return writeRecord(m_path + QLatin1Char('/') + ARCHIVE_RECORD, archive);
}

QString StagingFolder::workFolder()
{
    return QFileInfo(Settings::location()).path() + QLatin1Char('/') + WORK_FOLDER;
}

QList<StagingFolder::Interrupted> StagingFolder::removeLeftovers()
{
    QList<Interrupted> interrupted;
    const QDir work(workFolder());
    const QStringList folders = work.entryList({STAGING_PREFIX + QLatin1Char('*')},
                                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden
                                                   | QDir::NoSymLinks);
    for (const QString &name : folders) {
        const QString path = work.filePath(name);
        const QString token = name.mid(STAGING_PREFIX.size()).section(QLatin1Char('-'), 0, 0);
        if (InstallLock::isOwnerRunning(token))
            continue; // a running process installs there
        qCDebug(Log::service) << "Removing an interrupted install:" << path;
        const QStringList install = readRecord(path + QLatin1Char('/') + INSTALL_RECORD)
                                        .split(QLatin1Char('\n'));
        if (install.size() == 2)
            interrupted.append({install.at(0), install.at(1)});
        remove(path);
    }
    // Archives that processes which are gone were downloading.
    const QLatin1String downloadPrefix(ArchiveFile::RECORD_PREFIX);
    for (const QString &name : work.entryList({downloadPrefix + QLatin1Char('*')}, QDir::Files)) {
        const QString token = name.mid(downloadPrefix.size()).section(QLatin1Char('-'), 0, 0);
        if (InstallLock::isOwnerRunning(token))
            continue;
        const QString record = work.filePath(name);
        const QString archive = readRecord(record);
        qCDebug(Log::service) << "Removing an interrupted download:" << archive;
        if (isTemporaryArchive(archive))
            QFile::remove(archive);
        QFile::remove(record);
    }
    // Owner locks of processes that are gone go as they are looked at.
    for (const QString &name : work.entryList({QStringLiteral("owner-*.lock")}, QDir::Files))
        InstallLock::isOwnerRunning(name.mid(6).chopped(5));
    QDir().rmdir(work.path());
    return interrupted;
}

void StagingFolder::remove(const QString &path)
{
    const QString archiveRecord = path + QLatin1Char('/') + ARCHIVE_RECORD;
    const QString archive = readRecord(archiveRecord);
    if (isTemporaryArchive(archive))
        QFile::remove(archive);
    QFile::remove(archiveRecord);
    QFile::remove(path + QLatin1Char('/') + INSTALL_RECORD);
    // Whatever else an interrupted install left there goes with the folder.
    ExampleFolder::makeRemovable(path);
    QDir(path).removeRecursively();
}

} // namespace Quorlet::Internal
