/*
 * Turns the edits collected in the page's copy of the settings into removals, install requests and
 * saved settings. add() and markForRemoval() edit just the two pending sets of a repository's
 * record and keep them disjoint; folders and the store stay untouched until apply(). That goes
 * through the repositories one by one, gathers texts, folders and warnings in a single Result, and
 * saves once at the end. The page's copy and the store are separate objects, so a change to
 * removedExamples is made in both.
 */
#include "pendingchanges.h"

#include "downloadservice.h"
#include "examplefolder.h"
#include "foldername.h"
#include "logging.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <utils/qtcsettings.h>

#include <QDir>
#include <QFileInfo>

#include <optional>

#include <algorithm>

namespace Quorlet::Internal {

// A name in both sets cancels out and leaves both: toAdd {A, B} with toRemove {B, C} becomes {A}
// and {C}.
void PendingChanges::removeDuplicates(QSet<QString> &toAdd, QSet<QString> &toRemove)
{
    // intersect() changes the set it is called on, hence the copy of toAdd.
    const QSet<QString> both = QSet<QString>(toAdd).intersect(toRemove);
    if (both.isEmpty())
        return;
    toAdd.subtract(both);
    toRemove.subtract(both);
}

void PendingChanges::add(Settings::RepositoryInfo &record, const QSet<QString> &chosen,
                         const QStringList &listed)
{
    for (const QString &example : chosen) {
        // Adding back an example marked for removal takes the mark away (removeDuplicates).
        if (record.toRemove.contains(example)) {
            // The row of a marked example is still in the list, so the check below would drop the
            // choice and leave the mark standing.
            record.toAdd.insert(example);
            continue;
        }
        const bool shown = std::any_of(listed.cbegin(), listed.cend(),
                                       [&example](const QString &row) {
                                           return row.compare(example, Qt::CaseInsensitive) == 0;
                                       });
        if (!shown)
            record.toAdd.insert(example);
    }
    // With toRemove {A} and A chosen, both sets end up empty: the copy on disk is neither removed
    // nor downloaded again.
    removeDuplicates(record.toAdd, record.toRemove);
}

ExamplesDialog::Taken PendingChanges::taken(const Settings::RepositoryInfo &record,
                                            const QList<InstalledExample> &installed,
                                            const QHash<QString, ExampleInstall> &installs)
{
    ExamplesDialog::Taken taken;
    for (const InstalledExample &example : installed) {
        if (!record.toRemove.contains(example.name))
            taken.installed.insert(example.name);
    }
    taken.chosen = record.toAdd;
    for (auto it = installs.cbegin(); it != installs.cend(); ++it) {
        // An install that has ended does not hold its example back, so it can be chosen again
        // unless a copy is installed.
        if (it->isActive())
            taken.chosen.insert(it.key());
    }
    return taken;
}

// Marking an example that is still waiting in toAdd withdraws the request instead: both sets lose
// the name, and Apply does nothing for it.
void PendingChanges::markForRemoval(Settings::RepositoryInfo &record, const QStringList &examples)
{
    for (const QString &example : examples)
        record.toRemove.insert(example);
    removeDuplicates(record.toAdd, record.toRemove);
}

PendingChanges::Result PendingChanges::apply(Settings &settings, quint32 days,
                                             DownloadService *service)
{
    // Without the service, which owns the store, its changes are saved the same way.
    std::optional<SettingsStore> own;
    // emplace() builds a store only when there is no service; own lives until the return, and so
    // the reference stays valid.
    SettingsStore &store = service ? service->settingsStore() : own.emplace();
    Result result;
    for (auto it = settings.repositories.begin(); it != settings.repositories.end(); ++it)
        applyRepository(it.key(), it.value(), store, service, result);

    settings.updatesCheckTimeoutDays = days;
    store.setUpdatesCheckTimeoutDays(days);
    // A failed save undoes nothing: the folders are already moved and the pending sets cleared, so
    // it only adds a warning to the result.
    if (const auto saved = store.save(); !saved) {
        result.warnings.append(
            {tr("Settings Not Saved"),
             tr("The settings could not be written to %1. The changes hold until the IDE quits.")
                 .arg(QDir::toNativeSeparators(Core::ICore::settings()->fileName()))});
    }
    return result;
}

void PendingChanges::applyRepository(const QString &name, Settings::RepositoryInfo &record,
                                     SettingsStore &store, DownloadService *service,
                                     Result &result)
{
    qCDebug(Log::main) << "Repository:" << name;
    qCDebug(Log::main) << "Examples to install:" << record.toAdd;
    qCDebug(Log::main) << "Examples to remove:" << record.toRemove;

    // Leaves early so that a repository without changes causes neither a save request nor a
    // documentation signal.
    if (record.toAdd.isEmpty() && record.toRemove.isEmpty())
        return;

    QStringList removed;
    QStringList trashed; // where the folders went, by the names the trash gave them
    // Safe to iterate while removeExample() changes the record, because it touches removedExamples
    // and not toRemove.
    for (const QString &example : std::as_const(record.toRemove)) {
        const std::optional<QString> trashedTo = removeExample(name, example, record, store,
                                                               service, result);
        // A removal that failed is not counted in the status. Its mark is cleared below with the
        // others, so the user has to mark the example again.
        if (!trashedTo)
            continue;
        removed << example;
        if (!trashedTo->isEmpty())
            trashed << *trashedTo;
    }
    if (!removed.isEmpty())
        result.removals.insert(name, removalText(removed, trashed));
    // Asking for an example takes back an earlier removal of it. The sets are disjoint, so this
    // cannot undo a removal made just above.
    for (const QString &example : std::as_const(record.toAdd)) {
        record.removedExamples.remove(example);
        store.setRemoved(name, example, false);
    }

    // Has to come before toAdd is cleared, since the set is what tells the service which examples
    // to install.
    if (service)
        service->save(name, record.toAdd);

    // Carried out: a second apply() must not delete or request the same examples again.
    record.toAdd.clear();
    record.toRemove.clear();

    emit Core::HelpManager::Signals::instance()->documentationChanged();
}

// One line however many went: the count, and the trash folder; a single copy by the name the
// trash gave it, which is not the example's name when the trash held one of that name already.
QString PendingChanges::removalText(QStringList removed, const QStringList &trashed)
{
    if (trashed.isEmpty()) {
        removed.sort();
        if (removed.size() == 1)
            return tr("Removed: %1").arg(removed.constFirst());
        return tr("Removed %1 examples").arg(removed.size());
    }
    // The folder of the first trashed copy stands for all of them; path() drops the last part, so
    // /trash/files/Demo gives /trash/files.
    const QString folder = QDir::toNativeSeparators(QFileInfo(trashed.constFirst()).path());
    if (removed.size() == 1) {
        // Both texts go into one arg() call, so a %2 inside an example's name is not taken for the
        // second placeholder.
        return tr("Moved %1 to the trash: %2")
            .arg(removed.constFirst(), QDir::toNativeSeparators(trashed.constFirst()));
    }
    return tr("Moved %1 examples to the trash (%2)").arg(removed.size()).arg(folder);
}

std::optional<QString> PendingChanges::removeExample(const QString &repository,
                                                     const QString &example,
                                                     Settings::RepositoryInfo &record,
                                                     SettingsStore &store,
                                                     DownloadService *service, Result &result)
{
    // The name becomes part of the path of a folder to be moved, so an invalid one is skipped
    // before any path is built, with a log line but no warning.
    if (!FolderName::isValid(example)) {
        qCDebug(Log::main) << "Skipping example name outside the repository folder:" << example;
        return std::nullopt;
    }

    const QString folder = ExampleFolder::path(repository, example);
    // Resolved before the removal, because canonicalFilePath() returns an empty string once the
    // folder is gone.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // The service stops an install of the example under way and moves the folder, which may
    // hold the user's work, to the trash; where that fails, the folder stays where it is.
    QString trashedTo;
    if (service) {
        const Utils::expected_str<QString> trashed = service->remove(repository, example);
        if (!trashed) {
            result.warnings.append(
                {tr("Example Not Removed"),
                 tr("The folder %1 could not be moved to the trash: %2 It was left as it is.")
                     .arg(QDir::toNativeSeparators(folder), trashed.error())});
            // Returns before the record and the store are touched, so a folder that stays is not
            // noted as removed.
            return std::nullopt;
        }
        trashedTo = *trashed;
    }
    record.removedExamples.insert(example);
    store.setRemoved(repository, example, true);
    // Both spellings are kept because the page compares folder paths as plain strings, and they
    // differ when a symbolic link is part of the path.
    result.removedFolders[repository] << QDir::cleanPath(folder) << canonicalFolder;
    return trashedTo;
}

} // namespace Quorlet::Internal
