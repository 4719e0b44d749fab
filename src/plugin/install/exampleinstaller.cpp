#include "exampleinstaller.h"

#include "archivecheck.h"
#include "archivefile.h"
#include "archiverewriter.h"
#include "copysettler.h"
#include "diskwork.h"
#include "example.h"
#include "foldername.h"
#include "installlock.h"
#include "logging.h"
#include "removalmarks.h"
#include "servicetext.h"
#include "settings.h"
#include "stagingfolder.h"
#include "workfolder.h"

#include <QDebug>
#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <atomic>

namespace Quorlet::Internal {

namespace {

// The name of an archive's top-level folder that is too long to unpack, as it is unpacked.
const int SHORT_TOP_LEVEL_BYTES = 64;

} // namespace

void ExampleInstaller::setLockTimeoutForTesting(int milliseconds)
{
    CopySettler::setLockTimeoutForTesting(milliseconds);
}

ExampleInstaller::~ExampleInstaller()
{
    // The workers use objects of the plug-in that do not outlive it.
    DiskWork::waitForDone();
}

void ExampleInstaller::shutdown()
{
    m_shutDown = true;
    // Installs under way finish their disk work; none waits for another process's lock.
    InstallLock::abandonWaits();
    DiskWork::waitForDone();
}

void ExampleInstaller::install(const QString &repositoryName,
                               const Repository::ExamplePtr &example,
                               const std::shared_ptr<ArchiveFile> &archive, Mode mode,
                               const QDateTime &chosenAt)
{
    // Everything that writes to disk runs off the main thread: creating the staging folder and
    // its lock and reading the archive through.
    auto watcher = new QFutureWatcher<PrepareResult>(this);
    Install install{repositoryName, example, mode, {}, {}, {}, {}, chosenAt, {}};
    install.cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancelFlags.insert(keyOf(repositoryName, example->name()), install.cancelled);
    m_stopped.remove(keyOf(repositoryName, example->name()));
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, install] {
        watcher->deleteLater();
        const PrepareResult prepared = watcher->result();
        if (m_shutDown)
            return;
        if (prepared && (prepared->removed || isStopped(install))) {
            discard(prepared->install, Installed{Installed::Removed, {}, {}, {}});
            return;
        }
        if (!prepared) {
            report(install, Utils::make_unexpected(prepared.error()));
            return;
        }
        if (*install.cancelled) {
            discard(prepared->install, Utils::make_unexpected(cancelledError(install)));
            return;
        }
        unpack(*prepared);
    });
    watcher->setFuture(QtConcurrent::run(DiskWork::pool(), &ExampleInstaller::prepare, install,
                                         archive));
}

// On a worker thread: gives the archive a new staging folder and checks it.
ExampleInstaller::PrepareResult ExampleInstaller::prepare(const Install &install,
                                                          const std::shared_ptr<ArchiveFile> &archive)
{
    const QString title = install.example->displayName();

    // The archive was checked while it was written.
    const ArchiveFile::Outcome outcome = archive->wait();
    if (isRemoved(install)) // by another process, while it downloaded
        return Prepared{install, archive->fileName(), {}, true};
    if (!outcome.written) {
        return Utils::make_unexpected(InstallError::of(
            ServiceText::tr("Skip saving example %1 - unable to save the archive: %2")
                .arg(title, outcome.written.error())));
    }

    const auto staging = StagingFolder::create(install.repositoryName, install.example->name());
    if (!staging) {
        return Utils::make_unexpected(InstallError::of(
            ServiceText::tr("Skip saving example %1: %2").arg(title, staging.error()),
            staging.error()));
    }
    if (!(*staging)->recordArchive(archive->fileName())) {
        return Utils::make_unexpected(InstallError::of(
            ServiceText::tr("Skip saving example %1 - unable to save the archive: %2")
                .arg(title, QDir::toNativeSeparators(archive->fileName()))));
    }
    qCDebug(Log::service) << "Saved temp file:" << archive->fileName();

    // From here on the staging folder removes the archive when it goes.
    archive->release();

    // Others may have taken room since the download began.
    ArchiveCheck::Result checked = outcome.check;
    if (checked) {
        const auto admitted = ArchiveCheck::sizeLimit(Settings::dataLocation())
                                  .admit(checked->unpackedSize);
        if (!admitted)
            checked = Utils::make_unexpected(admitted.error());
    }
    Install staged = install;
    staged.staging = *staging;
    if (!checked)
        return Prepared{staged, archive->fileName(), checked.error()};

    staged.topLevelFolder = checked->topLevelFolder;
    staged.hashes = checked->hashes;
    staged.commit = InstallRecord::commitOfTopLevelFolder(checked->topLevelFolder);
    QString unpacked = archive->fileName();
    // A folder name that the file system cannot take is unpacked under a short one.
    if (!ArchiveRewriter::fits(staged.topLevelFolder)) {
        unpacked = WorkFolder::stagingEntryPath((*staging)->path(),
                                                WorkFolder::StagingEntry::RenamedArchive);
        staged.topLevelFolder = FolderName::prefix(install.example->name(), SHORT_TOP_LEVEL_BYTES);
        const auto rewritten = ArchiveRewriter::renameTopLevelFolder(
            archive->fileName(), checked->topLevelFolder, unpacked, staged.topLevelFolder);
        if (!rewritten) {
            return Utils::make_unexpected(InstallError::of(
                ServiceText::tr("Skip saving example %1 - unable to save the archive: %2")
                    .arg(title, rewritten.error())));
        }
    }
    return Prepared{staged, unpacked, {}};
}

// On the main thread, the only one that uses the unarchiver, which is not thread-safe.
void ExampleInstaller::unpack(const Prepared &prepared)
{
    const Install install = prepared.install;
    const auto sourceAndCommand = Utils::Unarchiver::sourceAndCommand(
        Utils::FilePath::fromString(prepared.archive));
    if (!sourceAndCommand) {
        discard(install, Utils::make_unexpected(
                             InstallError::of(ServiceText::tr("Downloaded file is not an archive"))));
        return;
    }
    if (!prepared.refusal.isEmpty()) {
        discard(install, Utils::make_unexpected(
                             InstallError::of(ServiceText::tr("Refusing to unpack example %1: %2")
                                         .arg(install.example->displayName(), prepared.refusal),
                                     prepared.refusal)));
        return;
    }

    auto unarchiver = new Utils::Unarchiver;
    unarchiver->setSourceAndCommand(*sourceAndCommand);
    unarchiver->setDestDir(Utils::FilePath::fromString(install.staging->unpackPath()));
    unarchiver->setParent(this);

    connect(unarchiver, &Utils::Unarchiver::outputReceived, this, [](const QString &output) {
        qCDebug(Log::arch) << "Unpacking output:" << output;
    });
    connect(unarchiver, &Utils::Unarchiver::done, this,
            [this, install, unarchiver](Tasking::DoneResult result) {
                m_unpacking.remove(keyOf(install.repositoryName, install.example->name()));
                // The archive goes with the staging folder, which records it, off the main
                // thread: removing a large file waits for the file system.
                if (*install.cancelled)
                    discard(install, Utils::make_unexpected(cancelledError(install)));
                else if (result == Tasking::DoneResult::Success)
                    complete(install);
                else
                    report(install, Utils::make_unexpected(
                                        InstallError::of(ServiceText::tr("There was an error while unarchiving"))));
                unarchiver->deleteLater();
            });

    m_unpacking.insert(keyOf(install.repositoryName, install.example->name()),
                       {unarchiver, install});
    unarchiver->start();
}

// The staging folder, with the archive it records, is removed on the disk threads before the
// failure is reported.
void ExampleInstaller::discard(const Install &install, const Result &result)
{
    auto watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, install, result] {
        watcher->deleteLater();
        if (!m_shutDown)
            report(install, result);
    });
    watcher->setFuture(QtConcurrent::run(DiskWork::pool(), [staging = install.staging] {
        if (staging)
            staging->dispose();
    }));
}

void ExampleInstaller::stop(const QString &repositoryName, const QString &exampleName)
{
    const QString key = keyOf(repositoryName, exampleName);
    m_stopped.insert(key);
    const auto unpacking = m_unpacking.constFind(key);
    if (unpacking == m_unpacking.cend())
        return;
    // Deleting the unarchiver kills its process, and its done() does not come.
    const Install install = unpacking->install;
    delete unpacking->unarchiver;
    m_unpacking.remove(key);
    discard(install, Installed{Installed::Removed, {}, {}, {}});
}

bool ExampleInstaller::isStopped(const Install &install) const
{
    return m_stopped.contains(keyOf(install.repositoryName, install.example->name()));
}

QString ExampleInstaller::keyOf(const QString &repositoryName, const QString &exampleName)
{
    return repositoryName + QLatin1Char('/') + exampleName;
}

bool ExampleInstaller::isRemoved(const Install &install)
{
    return RemovalMarks::removedSince(install.repositoryName, install.example->name(),
                                      install.chosenAt);
}

void ExampleInstaller::complete(const Install &install)
{
    auto watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, install] {
        watcher->deleteLater();
        if (!m_shutDown)
            report(install, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(DiskWork::pool(), &CopySettler::settle, install));
}

void ExampleInstaller::cancel(const QString &repositoryName, const QString &exampleName)
{
    if (const auto flag = m_cancelFlags.value(keyOf(repositoryName, exampleName)))
        *flag = true;
}

InstallError ExampleInstaller::cancelledError(const Install &install)
{
    return InstallError::of(ServiceText::tr("The install of example %1 was cancelled")
                       .arg(install.example->displayName()),
                   ServiceText::tr("Cancelled"));
}

void ExampleInstaller::report(const Install &install, const Result &result)
{
    const QString installKey = keyOf(install.repositoryName, install.example->name());
    if (m_cancelFlags.value(installKey) == install.cancelled)
        m_cancelFlags.remove(installKey);
    emit finished(install.repositoryName, install.example, result);
}

} // namespace Quorlet::Internal
