/*
 * Takes an unpacked example from its staging folder to its installed place, or leaves the
 * installed copy alone. settle() takes the lock, inspects the installed copy and asks UpdatePolicy
 * twice: first with what the inspection tells, then, if the record has content hashes, with what a
 * planned merge found. putInPlace() does the swap between two checks for a removal, with a pending
 * record that becomes the real one only at the end. Results that keep or replace the copy are also
 * stored as the example's state. Scope guards release the lock and dispose of the staging folder
 * on every return.
 */
#include "copysettler.h"

#include "example.h"
#include "examplefolder.h"
#include "examplestate.h"
#include "installedcopy.h"
#include "installlock.h"
#include "installrecord.h"
#include "logging.h"
#include "manifestwriter.h"
#include "servicetext.h"
#include "stagingfolder.h"
#include "updatemerge.h"
#include "workfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <atomic>
#include <optional>

namespace Quorlet::Internal {

namespace {

// How long an install waits for another process that puts the same example in place.
const int LOCK_TIMEOUT_MS = 30000;
// Atomic, because a test sets it on one thread while installs read it on others.
std::atomic_int lockTimeoutForTesting{0};

// KeepingMine counts as confirmed like Confirmed; the two differ only in how settle() resolves the
// conflicts of a merge.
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
    // Only a value outside the enumeration gets here. The switch has no default, so that a
    // compiler can warn when a new mode is not handled.
    return UpdatePolicy::Who::Automatic;
}

} // namespace

void CopySettler::setLockTimeoutForTesting(int milliseconds)
{
    lockTimeoutForTesting = milliseconds;
}

ExampleInstaller::Result CopySettler::settle(const Install &install)
{
    // Whatever the outcome, the staging folder and the archive it records are gone by the time
    // it is reported.
    const auto disposeStaging = qScopeGuard([&install] { install.staging->dispose(); });
    const Example &example = *install.example;
    const QString title = example.displayName();
    const QString target = ExampleFolder::path(install.repositoryName, example.name());
    const QString staged = install.staging->unpackPath() + QLatin1Char('/')
                           + install.topLevelFolder;
    // isDir() follows links, so a link to a folder would pass it; the second test makes sure that
    // the steps below work on the unpacked folder itself.
    const QFileInfo stagedInfo(staged);
    if (!stagedInfo.isDir() || stagedInfo.isSymLink())
        return Utils::make_unexpected(InstallError::whileRegistering(
            ServiceText::tr("There was an error while unarchiving")));
    // An archive can bring folders that their owner may not write to. The manifest has to go into
    // this one, and the whole tree must be movable and deletable later.
    ExampleFolder::makeRemovable(staged);

    const QString lockPath = WorkFolder::exampleLockPath(install.repositoryName, example.name());
    // Zero or a negative test value means the default: 0 waits up to 30000 ms, 50 waits up to 50
    // ms.
    const int lockTimeout = lockTimeoutForTesting > 0 ? lockTimeoutForTesting.load() : LOCK_TIMEOUT_MS;
    if (!InstallLock::acquire(lockPath, lockTimeout)) {
        return Utils::make_unexpected(InstallError::whileRegistering(
            ServiceText::tr("Skip registering example %1 - another process keeps it locked")
                .arg(title)));
    }
    // Declared after the staging guard, so it runs before it: other processes need not wait while
    // the staging folder is deleted.
    const auto unlock = qScopeGuard([&lockPath] { InstallLock::release(lockPath); });
    const Installed removed{Installed::Removed, {}, {}, install.commit};
    // Asked only with the lock held, since the wait for it can be long and the example may be
    // removed meanwhile.
    if (ExampleInstaller::isRemoved(install))
        return removed;

    // The last moment a cancel keeps the installed copy as it is.
    if (*install.cancelled)
        return Utils::make_unexpected(ExampleInstaller::cancelledError(install));
    // Inspected under the lock, so that no other install swaps the copy between this look and the
    // decision built on it.
    const InstalledCopy copy = InstalledCopy::inspect(install.repositoryName, example.name());
    const QString commit = install.commit;
    UpdatePolicy::Facts facts = factsOf(copy, install);
    UpdatePolicy::Verdict verdict = UpdatePolicy::decide(facts);
    // Ends the install without touching the installed folder. The state is stored all the same, so
    // that the upstream commit and the conflicts found now are known later. Everything is captured
    // by reference, so this must not outlive settle().
    const auto keep = [&](const UpdatePolicy::Verdict &kept, const QStringList &conflicts) {
        Installed result{kept.state == UpdatePolicy::State::UpToDate ? Installed::UpToDate
                                                                      : Installed::KeptChanged,
                         {}, copy.changes, commit};
        result.needsConsent = kept.action == UpdatePolicy::Action::ConfirmFirst;
        result.conflicts = conflicts;
        storeState(install, copy, result);
        return result;
    };
    // Returns before the manifest is written and the staged files are described, work that an
    // unchanged copy does not need.
    if (verdict.state == UpdatePolicy::State::UpToDate)
        return keep(verdict, {});

    // Has to come before describe(), whose record is to cover the manifest and the icon too.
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
    // Without a record that has content hashes there is no merge: the first verdict stands, and a
    // copy that gets replaced goes to the trash.
    if (copy.exists && copy.record && copy.record->hasContentHashes()) {
        Utils::expected_str<UpdateMerge> planned = UpdateMerge::plan(*copy.record, target,
                                                                     record->entries, staged);
        if (!planned) {
            return Utils::make_unexpected(InstallError::whileRegistering(
                ServiceText::tr("Unable to install example %1: %2").arg(title, planned.error())));
        }
        merge = std::move(*planned);
        // The findings by content replace those of the inspection, and the policy decides anew.
        // With two conflicting files, for instance, facts.conflicts is 2 here, while the first
        // decision did not know of any.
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
        // Dereferences merge, so the policy may choose Merge only where a plan was made above: the
        // copy exists and its record has content hashes. KeepingMine is the one mode that resolves
        // conflicts for the user's files.
        const auto merged = merge->apply(install.mode == ExampleInstaller::Mode::KeepingMine
                                             ? UpdateMerge::Resolution::KeepMine
                                             : UpdateMerge::Resolution::TakeTheirs);
        if (!merged) {
            return Utils::make_unexpected(InstallError::whileRegistering(
                ServiceText::tr("Unable to install example %1: %2").arg(title, merged.error()),
                merged.error()));
        }
        // The old copy goes to the trash although its changes were merged. The record was made
        // before the merge and so describes the archive alone.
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
    // A copy proven unchanged is moved aside and goes with the staging folder. With nothing
    // installed, merge is empty and verified is false, so the trash is asked for;
    // ExampleFolder::replace() then finds nothing to move and just renames the staged folder.
    return putInPlace(install, copy, *record, staged,
                      verdict.action == UpdatePolicy::Action::ReplaceThroughTrash || !verified);
}

// Needs the example's lock, which settle() holds, and a staged folder that is complete, as it is
// renamed into place as a whole. The order is: pending record, check for a removal, swap, second
// check, final record, state.
ExampleInstaller::Result CopySettler::putInPlace(const Install &install,
                                                      const InstalledCopy &copy,
                                                      const InstallRecord &record,
                                                      const QString &staged, bool throughTrash)
{
    const Example &example = *install.example;
    const QString title = example.displayName();
    const QString target = ExampleFolder::path(install.repositoryName, example.name());
    const QString repositoryDirectory = ExampleFolder::repositoryDirectory(install.repositoryName);
    // The parent folder must exist before the rename, which does not create it.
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
    if (ExampleInstaller::isRemoved(install)) {
        // No copy went in, so no pending record may stay behind. It can be empty if it was not
        // written, and there is nothing to delete then.
        if (pending)
            QFile::remove(*pending);
        return removed;
    }
    // The aside path belongs to the staging folder, so a copy moved there is deleted when settle()
    // disposes of that folder.
    const Utils::expected_str<QString> replaced = ExampleFolder::replace(
        target, staged, install.staging->asidePath(),
        throughTrash ? ExampleFolder::Disposal::Trash : ExampleFolder::Disposal::Aside);
    if (!replaced) {
        if (pending)
            QFile::remove(*pending);
        // Must run before this returns to settle(), whose guard disposes of the staging folder and
        // of a copy left aside in it.
        const QString reason = keepInstalledCopy(install, target, replaced.error());
        return Utils::make_unexpected(InstallError::whileRegistering(
            ServiceText::tr("Unable to install example %1: %2").arg(title, reason), reason));
    }
    // The removal came during the swap: the new copy is taken out again and the result is Removed,
    // as if the first check had seen it.
    if (ExampleInstaller::isRemoved(install)) {
        takeAway(install, target);
        if (pending)
            QFile::remove(*pending);
        return removed;
    }
    // Only after the second check, so that a removed example does not get a valid record.
    InstalledCopy::commitRecord(install.repositoryName, example.name(), pending);
    // The second value is the path of the old copy in the trash, empty when nothing went there.
    const Installed installed{Installed::Replaced, *replaced, copy.changes, record.commit};
    storeState(install, copy, installed);
    return installed;
}

UpdatePolicy::Facts CopySettler::factsOf(const InstalledCopy &copy, const Install &install)
{
    UpdatePolicy::Facts facts;
    facts.installed = copy.exists;
    facts.complete = copy.complete;
    facts.changed = copy.changed;
    facts.mergeable = copy.record && copy.record->hasContentHashes();
    // Without a record the commit is empty, and that makes movedSinceLookup true below: an empty
    // recorded commit against any upstream commit counts as moved.
    facts.recordedCommit = copy.record ? copy.record->commit : QString();
    facts.upstreamCommit = install.commit;
    // The archive is at hand: where no two commits can be compared, it replaces the copy.
    facts.movedSinceLookup = facts.recordedCommit.isEmpty() || facts.upstreamCommit.isEmpty();
    facts.listing = UpdatePolicy::Listing::Listed;
    facts.who = who(install.mode);
    return facts;
}

void CopySettler::storeState(const Install &install, const InstalledCopy &copy,
                                  const Installed &installed)
{
    const Example &example = *install.example;
    // Starts from the stored state, so that what is not set below survives; the fallback is a
    // blank state for an example that has none yet.
    ExampleState state = ExampleState::read(install.repositoryName, example.name())
                             .value_or(ExampleState{install.repositoryName, example.name(), {}, {},
                                                    {}, {}, false, {}});
    state.projectId = example.projectId();
    // Any outcome but Replaced leaves the old copy in place, so its commit and changes come from
    // the inspection and its record, not from the archive.
    const bool kept = installed.outcome != Installed::Replaced;
    state.installedCommit = kept ? (copy.record ? copy.record->commit : QString())
                                 : installed.commit;
    // An install without a known commit learned nothing about upstream; the earlier commit and its
    // lookup time stay together.
    if (!installed.commit.isEmpty()) {
        state.upstreamCommit = installed.commit;
        state.lookedUp = QDateTime::currentDateTimeUtc();
    }
    // Conflicts alone mark a kept copy as changed: with copy.changed false and two conflicts,
    // changed is true and conflictCommit names the archive they were found against. A replaced
    // copy starts with no changes and no conflicts.
    state.changed = kept && (copy.changed || !installed.conflicts.isEmpty());
    state.changes = state.changed ? copy.changes : InstallRecord::Changes();
    state.mergeable = !kept || (copy.record && copy.record->hasContentHashes());
    state.conflicts = kept ? installed.conflicts : QStringList();
    state.conflictCommit = state.conflicts.isEmpty() ? QString() : installed.commit;
    // Only logged, since the outcome on disk stands whether or not its state could be stored.
    if (const auto written = state.write(); !written)
        qCDebug(Log::service) << "Unable to store the state of example:" << example.name()
                              << written.error();
}

// After a failed swap: an installed copy that could not be put back must not go with the staging
// folder. It goes to the trash, or stays in the staging folder for the clean-up at the next start.
QString CopySettler::keepInstalledCopy(const Install &install, const QString &target,
                                            const QString &error)
{
    const QString aside = install.staging->asidePath();
    // If the target exists, a copy is in place; if nothing is aside, there is nothing to rescue,
    // as when the old copy went to the trash before the swap failed.
    if (QFileInfo::exists(target) || !QFileInfo::exists(aside))
        return error;
    const Utils::expected_str<QString> trashed = ExampleFolder::moveToTrash(aside);
    if (!trashed) {
        // Has to be called before settle() returns, because its guard calls dispose() on this same
        // staging folder.
        install.staging->keepAside();
        return error;
    }
    return ServiceText::tr("%1 The installed copy was moved to the trash: %2")
        .arg(error, QDir::toNativeSeparators(*trashed));
}

void CopySettler::takeAway(const Install &install, const QString &target)
{
    // Moved into the staging folder, the copy leaves its place in one rename and is deleted with
    // that folder.
    const QString taken = WorkFolder::stagingEntryPath(install.staging->path(),
                                                       WorkFolder::StagingEntry::TakenAway);
    if (!QFile::rename(target, taken))
        qCDebug(Log::service) << "Unable to take away the copy of a removed example:" << target;
    // Done even if the rename failed: the record and the state of a removed example go in either
    // case.
    InstalledCopy::forget(install.repositoryName, install.example->name());
    ExampleState::forget(install.repositoryName, install.example->name());
}

} // namespace Quorlet::Internal
