/*
 * Makes the rows of the installed-examples list from the copies on disk, the repository's listing,
 * the page's marks and the service's installs. For a copy, storedState compares its record with
 * the listing and lets UpdatePolicy judge; examples without a copy get a row because they are
 * marked or something happened to their install. Each new row passes through describe, whose state
 * count and installable later read back from the items. After a change of marks or installs,
 * describe has to run again before those two are asked.
 */
#include "examplerows.h"

#include "example.h"

#include <QListWidget>
#include <QListWidgetItem>

#include <algorithm>

namespace Quorlet::Internal {

namespace {

// How the listing stands to an installed copy: the path that its project is listed under now,
// when another than its own.
UpdatePolicy::Listing listingOf(const InstalledExample &example,
                                const Repository::Examples &listed, QString *renamedTo)
{
    // Only of a copy that the plug-in installed does it know that the repository listed it.
    if (listed.isEmpty() || !example.state)
        return UpdatePolicy::Listing::Unknown;
    const QString projectId = example.state->projectId;
    UpdatePolicy::Listing listing = UpdatePolicy::Listing::NotListed;
    for (const Repository::ExamplePtr &online : listed) {
        // The same name settles it, even after a project with the same id was met under another
        // name. renamedTo may be filled by then, which does no harm: ExampleRow::detailOf reads it
        // just for the Renamed state.
        if (online->name() == example.name)
            return UpdatePolicy::Listing::Listed;
        // Without this check, a copy with no recorded id would match any listed example that has
        // none either, and pass for renamed.
        if (!projectId.isEmpty() && online->projectId() == projectId) {
            *renamedTo = online->name();
            listing = UpdatePolicy::Listing::Renamed;
        }
    }
    return listing;
}

// What the last check or install stored of an installed copy, as UpdatePolicy reads it. The
// listing's activity alone marks nothing: it is a reason for the next check to ask the server.
ExampleRow::Stored storedState(const InstalledExample &example, const Repository::Examples &listed)
{
    ExampleRow::Stored stored;
    UpdatePolicy::Facts facts;
    facts.installed = true;
    facts.complete = true;
    facts.listing = listingOf(example, listed, &stored.renamedTo);
    // A copy without a record keeps the defaults of the facts, and its listing is Unknown.
    if (example.state) {
        facts.recordedCommit = example.state->installedCommit;
        facts.upstreamCommit = example.state->upstreamCommit;
        facts.changed = example.state->changed;
        facts.mergeable = example.state->mergeable;
        // Asks about the upstream commit set above, so it must stay below that assignment.
        facts.conflicts = example.state->conflictsWith(facts.upstreamCommit);
        stored.changes = example.state->changes;
        stored.conflicts = example.state->conflicts;
    }
    stored.state = UpdatePolicy::decide(facts).state;
    return stored;
}

// The first listed example of the name, for the title and tags of a row that is not installed.
Repository::ExamplePtr findExample(const Repository::Examples &examples, const QString &name)
{
    const auto found = std::find_if(examples.cbegin(), examples.cend(),
                                    [&name](const Repository::ExamplePtr &example) {
                                        return example->name() == name;
                                    });
    return found == examples.cend() ? Repository::ExamplePtr() : *found;
}

ExampleRow::Mark markOf(const Settings::RepositoryInfo &record, const QString &example)
{
    // Removal wins when a name stands in both sets, in line with describeState, which puts that
    // mark before everything else.
    if (record.toRemove.contains(example))
        return ExampleRow::Mark::ToRemove;
    if (record.toAdd.contains(example))
        return ExampleRow::Mark::ToInstall;
    return ExampleRow::Mark::None;
}

} // namespace

// The items come back without an owner; the caller has to add them to a list or delete them.
// Installed copies come first in their given order, the others after them in no fixed order, as
// they pass through a set.
QList<QListWidgetItem *> ExampleRows::create(const Sources &sources, const QWidget *view)
{
    QList<QListWidgetItem *> items;
    QSet<QString> shown;
    for (const InstalledExample &example : sources.installed) {
        QListWidgetItem *item = ExampleRow::createInstalled(example,
                                                            storedState(example, sources.listed));
        // value gives a default ExampleInstall for an example that the service is not working on,
        // so the mark and the stored state decide.
        describe(item, sources.record, sources.installs.value(example.name), view);
        shown.insert(example.name);
        items.append(item);
    }

    // A set, so that an example both marked and installing gets one row. It is a copy, and the
    // record's own marks stay untouched.
    QSet<QString> others = sources.record.toAdd;
    for (auto it = sources.installs.cbegin(); it != sources.installs.cend(); ++it) {
        // An active install gets a row in any case; a finished one needs a reason to be shown. A
        // failure is dropped once the example is among the removed ones, while a stopped install
        // shows just when the page's sources name it as removed.
        const bool failed = it->state == ExampleInstall::Failed
                            && !sources.record.removedExamples.contains(it.key());
        const bool removed = it->state == ExampleInstall::Removed
                             && sources.removed.contains(it.key());
        if (it->isActive() || failed || removed)
            others.insert(it.key());
    }
    for (const QString &example : std::as_const(others)) {
        // A copy being updated is in installs too, but has its row from the first loop.
        if (shown.contains(example))
            continue;
        // An example missing from the listing, or a listing not there yet, gives null; the row
        // then shows the name as its title and has no tags.
        const Repository::ExamplePtr listed = findExample(sources.listed, example);
        QListWidgetItem *item = ExampleRow::create(example,
                                                   listed ? listed->displayName() : QString(),
                                                   listed ? listed->tags() : QStringList());
        describe(item, sources.record, sources.installs.value(example), view);
        items.append(item);
    }
    return items;
}

void ExampleRows::describe(QListWidgetItem *item, const Settings::RepositoryInfo &record,
                           const ExampleInstall &install, const QWidget *view)
{
    ExampleRow::describe(item, markOf(record, ExampleRow::name(item)), install, view);
}

// Rows that install or wait for the server's retry are under way.
InstallCount ExampleRows::count(const QListWidget *list)
{
    // The counters overlap and do not add up to the number of rows: a copy with an update counts
    // as installed and as an update, and a waiting row as active and as waiting.
    InstallCount counts;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        if (ExampleRow::isInstalled(item))
            ++counts.installed;
        switch (ExampleRow::state(item)) {
        case ExampleRow::Installing:
            ++counts.active;
            break;
        case ExampleRow::Waiting:
            ++counts.active;
            ++counts.waiting;
            break;
        case ExampleRow::Failed:
            ++counts.failed;
            break;
        case ExampleRow::UpdateAvailable:
        case ExampleRow::MayHaveUpdate:
            ++counts.updates;
            break;
        case ExampleRow::ChangedHere:
        case ExampleRow::Conflicting:
            ++counts.changedHere;
            break;
        default:
            break;
        }
    }
    return counts;
}

QSet<QString> ExampleRows::installable(const QList<QListWidgetItem *> &rows)
{
    QSet<QString> names;
    for (const QListWidgetItem *item : rows) {
        const ExampleRow::State state = ExampleRow::state(item);
        // Failed belongs here because its tooltip sends the user to Update Now, and Conflicting
        // because the question comes then. Left out are rows under way, marked or removed, and
        // copies whose project is renamed or no longer listed, which no update reaches.
        if (state == ExampleRow::Installed || state == ExampleRow::UpdateAvailable
            || state == ExampleRow::ChangedHere || state == ExampleRow::Failed
            || state == ExampleRow::MayHaveUpdate || state == ExampleRow::Conflicting)
            names.insert(ExampleRow::name(item));
    }
    return names;
}

} // namespace Quorlet::Internal
