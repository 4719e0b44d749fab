#include "exampleinstaller.h"

#include "archivecheck.h"
#include "archivefile.h"
#include "archiverewriter.h"
#include "diskwork.h"
#include "example.h"
#include "examplefolder.h"
#include "foldername.h"
#include "examplestate.h"
#include "installedcopy.h"
#include "installlock.h"
#include "logging.h"
#include "manifestwriter.h"
#include "quorletconstants.h"
#include "removalmarks.h"
#include "servicetext.h"
#include "settings.h"
#include "stagingfolder.h"
#include "updatemerge.h"
#include "workfolder.h"

#include <utils/filepath.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QScopeGuard>
#include <QtConcurrent>

#include <atomic>

namespace Quorlet::Internal {

namespace {

// How long an install waits for another process that puts the same example in place.
const int LOCK_TIMEOUT_MS = 30000;
std::atomic_int lockTimeoutForTesting{0};
// The name of an archive's top-level folder that is too long to unpack, as it is unpacked.
const int SHORT_TOP_LEVEL_BYTES = 64;

UpdatePolicy::Who who(ExampleInstaller::Mode mode)
{
    switch (mode) {
    case ExampleInstaller::Mode::Automatic:
        return UpdatePolicy::Who::Automatic;
    case ExampleInstaller::Mode::Requested:
        return UpdatePolicy::Who::Requested;
    case ExampleInstaller::Mode::Confirmed:
    case ExampleInstaller::Mode::KeepingMine:
        return UpdatePolicy::Who::Confirmed;
    }
    return UpdatePolicy::Who::Automatic;
}

} // namespace

ExampleInstaller::~ExampleInstaller()
{
    // The workers use objects of the plug-in that do not outlive it.
    DiskWork::waitForDone();
}

void ExampleInstaller::setLockTimeoutForTesting(int milliseconds)
{
    lockTimeoutForTesting = milliseconds;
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
        unpacked = (*staging)->path() + QLatin1String("/renamed") + QLatin1String(Constants::ARCHIVE_EXTENSION);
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

void ExampleInstaller::takeAway(const Install &install, const QString &target)
{
    const QString taken = install.staging->path() + QLatin1String("/taken");
    if (!QFile::rename(target, taken))
        qCDebug(Log::service) << "Unable to take away the copy of a removed example:" << target;
    InstalledCopy::forget(install.repositoryName, install.example->name());
    ExampleState::forget(install.repositoryName, install.example->name());
}

void ExampleInstaller::complete(const Install &install)
{
    auto watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, install] {
        watcher->deleteLater();
        if (!m_shutDown)
            report(install, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(DiskWork::pool(), &ExampleInstaller::settle, install));
}

// On a worker thread, under the example's lock, which keeps another process from putting the
// same example in place meanwhile: decides what becomes of the installed copy by its record,
// completes the staged copy with its manifest and puts it in place.
ExampleInstaller::Result ExampleInstaller::settle(const Install &install)
{
    // Whatever the outcome, the staging folder and the archive it records are gone by the time
    // it is reported.
    const auto disposeStaging = qScopeGuard([&install] { install.staging->dispose(); });
    const Example &example = *install.example;
    const QString title = example.displayName();
    const QString target = ExampleFolder::path(install.repositoryName, example.name());
    const QString staged = install.staging->unpackPath() + QLatin1Char('/')
                           + install.topLevelFolder;
    const QFileInfo stagedInfo(staged);
    if (!stagedInfo.isDir() || stagedInfo.isSymLink())
        return Utils::make_unexpected(InstallError::whileRegistering(ServiceText::tr("There was an error while unarchiving")));
    ExampleFolder::makeRemovable(staged);

    const QString lockPath = WorkFolder::exampleLockPath(install.repositoryName, example.name());
    const int lockTimeout = lockTimeoutForTesting > 0 ? lockTimeoutForTesting.load() : LOCK_TIMEOUT_MS;
    if (!InstallLock::acquire(lockPath, lockTimeout)) {
        return Utils::make_unexpected(InstallError::whileRegistering(
            ServiceText::tr("Skip registering example %1 - another process keeps it locked")
                .arg(title)));
    }
    const auto unlock = qScopeGuard([&lockPath] { InstallLock::release(lockPath); });
    const Installed removed{Installed::Removed, {}, {}, install.commit};
    if (isRemoved(install))
        return removed;

    // The last moment a cancel keeps the installed copy as it is.
    if (*install.cancelled)
        return Utils::make_unexpected(cancelledError(install));
    const InstalledCopy copy = InstalledCopy::inspect(install.repositoryName, example.name());
    const QString commit = install.commit;
    UpdatePolicy::Facts facts = factsOf(copy, install);
    UpdatePolicy::Verdict verdict = UpdatePolicy::decide(facts);
    const auto keep = [&](const UpdatePolicy::Verdict &kept, const QStringList &conflicts) {
        Installed result{kept.state == UpdatePolicy::State::UpToDate ? Installed::UpToDate
                                                                      : Installed::KeptChanged,
                         {}, copy.changes, commit};
        result.needsConsent = kept.action == UpdatePolicy::Action::ConfirmFirst;
        result.conflicts = conflicts;
        storeState(install, copy, result);
        return result;
    };
    if (verdict.state == UpdatePolicy::State::UpToDate)
        return keep(verdict, {});

    const Utils::expected_str<void> written
        = ManifestWriter::write(install.repositoryName, staged, target, example);
    if (!written) {
        return Utils::make_unexpected(InstallError::whileRegistering(
            ServiceText::tr("There was an error while creating example mainfest: %1")
                .arg(written.error()),
            written.error()));
    }
    // What the archive installs, with its manifest and icon: the user's files that an update
    // carries over are not in it, so they stay the user's at the next update too.
    const Utils::expected_str<InstallRecord> record = InstalledCopy::describe(
        install.repositoryName, example.name(), commit, staged, install.hashes);
    if (!record) {
        return Utils::make_unexpected(InstallError::whileRegistering(
            ServiceText::tr("Unable to install example %1: %2").arg(title, record.error())));
    }

    // Where the record knows the installed contents, the user's changes are told by content,
    // file by file, whatever sizes and times say.
    std::optional<UpdateMerge> merge;
    if (copy.exists && copy.record && copy.record->hasContentHashes()) {
        Utils::expected_str<UpdateMerge> planned = UpdateMerge::plan(*copy.record, target,
                                                                     record->entries, staged);
        if (!planned) {
            return Utils::make_unexpected(InstallError::whileRegistering(
                ServiceText::tr("Unable to install example %1: %2").arg(title, planned.error())));
        }
        merge = std::move(*planned);
        facts.changed = merge->userChanged();
        facts.mergeable = true;
        facts.conflicts = int(merge->conflicts().size());
        verdict = UpdatePolicy::decide(facts);
    }
    const QStringList conflicts = merge ? merge->conflicts() : QStringList();
    switch (verdict.action) {
    case UpdatePolicy::Action::None:
    case UpdatePolicy::Action::Keep:
    case UpdatePolicy::Action::ConfirmFirst:
        return keep(verdict, conflicts);
    case UpdatePolicy::Action::Merge: {
        const auto merged = merge->apply(install.mode == Mode::KeepingMine
                                             ? UpdateMerge::Resolution::KeepMine
                                             : UpdateMerge::Resolution::TakeTheirs);
        if (!merged) {
            return Utils::make_unexpected(InstallError::whileRegistering(
                ServiceText::tr("Unable to install example %1: %2").arg(title, merged.error()),
                merged.error()));
        }
        Result result = putInPlace(install, copy, *record, staged, true);
        if (result) {
            result->merged = true;
            result->conflicts = conflicts;
        }
        return result;
    }
    case UpdatePolicy::Action::Download:
    case UpdatePolicy::Action::ReplaceThroughTrash:
        break;
    }
    // Only a copy that matches its record by content is removed; any other goes to the trash.
    const bool verified = merge && !merge->userChanged();
    return putInPlace(install, copy, *record, staged,
                      verdict.action == UpdatePolicy::Action::ReplaceThroughTrash || !verified);
}

ExampleInstaller::Result ExampleInstaller::putInPlace(const Install &install,
                                                      const InstalledCopy &copy,
                                                      const InstallRecord &record,
                                                      const QString &staged, bool throughTrash)
{
    const Example &example = *install.example;
    const QString title = example.displayName();
    const QString target = ExampleFolder::path(install.repositoryName, example.name());
    const QString repositoryDirectory = ExampleFolder::repositoryDirectory(install.repositoryName);
    if (!QDir().mkpath(repositoryDirectory)) {
        return Utils::make_unexpected(InstallError::whileRegistering(
            ServiceText::tr("Unable to install example %1: cannot create %2")
                .arg(title, QDir::toNativeSeparators(repositoryDirectory))));
    }
    // Recorded before the copy is in place, so that no copy of ours is ever without its record:
    // a process killed in between leaves the pending record for the clean-up at start.
    const auto pending = InstalledCopy::recordPending(record);
    const Installed removed{Installed::Removed, {}, {}, install.commit};
    // A removal applied elsewhere writes its mark without the lock: it is read again right before
    // the swap and right after it.
    if (isRemoved(install)) {
        if (pending)
            QFile::remove(*pending);
        return removed;
    }
    const Utils::expected_str<QString> replaced = ExampleFolder::replace(
        target, staged, install.staging->asidePath(),
        throughTrash ? ExampleFolder::Disposal::Trash : ExampleFolder::Disposal::Aside);
    if (!replaced) {
        if (pending)
            QFile::remove(*pending);
        const QString reason = keepInstalledCopy(install, target, replaced.error());
        return Utils::make_unexpected(InstallError::whileRegistering(
            ServiceText::tr("Unable to install example %1: %2").arg(title, reason), reason));
    }
    if (isRemoved(install)) {
        takeAway(install, target);
        if (pending)
            QFile::remove(*pending);
        return removed;
    }
    InstalledCopy::commitRecord(install.repositoryName, example.name(), pending);
    const Installed installed{Installed::Replaced, *replaced, copy.changes, record.commit};
    storeState(install, copy, installed);
    return installed;
}

UpdatePolicy::Facts ExampleInstaller::factsOf(const InstalledCopy &copy, const Install &install)
{
    UpdatePolicy::Facts facts;
    facts.installed = copy.exists;
    facts.complete = copy.complete;
    facts.changed = copy.changed;
    facts.mergeable = copy.record && copy.record->hasContentHashes();
    facts.recordedCommit = copy.record ? copy.record->commit : QString();
    facts.upstreamCommit = install.commit;
    // The archive is at hand: where no two commits can be compared, it replaces the copy.
    facts.movedSinceLookup = facts.recordedCommit.isEmpty() || facts.upstreamCommit.isEmpty();
    facts.listing = UpdatePolicy::Listing::Listed;
    facts.who = who(install.mode);
    return facts;
}

void ExampleInstaller::storeState(const Install &install, const InstalledCopy &copy,
                                  const Installed &installed)
{
    const Example &example = *install.example;
    ExampleState state = ExampleState::read(install.repositoryName, example.name())
                             .value_or(ExampleState{install.repositoryName, example.name(), {}, {},
                                                    {}, {}, false, {}});
    state.projectId = example.projectId();
    const bool kept = installed.outcome != Installed::Replaced;
    state.installedCommit = kept ? (copy.record ? copy.record->commit : QString())
                                 : installed.commit;
    if (!installed.commit.isEmpty()) {
        state.upstreamCommit = installed.commit;
        state.lookedUp = QDateTime::currentDateTimeUtc();
    }
    state.changed = kept && (copy.changed || !installed.conflicts.isEmpty());
    state.changes = state.changed ? copy.changes : InstallRecord::Changes();
    state.mergeable = !kept || (copy.record && copy.record->hasContentHashes());
    state.conflicts = kept ? installed.conflicts : QStringList();
    state.conflictCommit = state.conflicts.isEmpty() ? QString() : installed.commit;
    if (const auto written = state.write(); !written)
        qCDebug(Log::service) << "Unable to store the state of example:" << example.name()
                              << written.error();
}

// After a failed swap: an installed copy that could not be put back must not go with the staging
// folder. It goes to the trash, or stays in the staging folder for the clean-up at the next start.
QString ExampleInstaller::keepInstalledCopy(const Install &install, const QString &target,
                                            const QString &error)
{
    const QString aside = install.staging->asidePath();
    if (QFileInfo::exists(target) || !QFileInfo::exists(aside))
        return error;
    const Utils::expected_str<QString> trashed = ExampleFolder::moveToTrash(aside);
    if (!trashed) {
        install.staging->keepAside();
        return error;
    }
    return ServiceText::tr("%1 The installed copy was moved to the trash: %2")
        .arg(error, QDir::toNativeSeparators(*trashed));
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
