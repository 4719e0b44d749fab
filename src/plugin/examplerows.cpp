#include "examplerows.h"

#include "example.h"

#include <QDateTime>
#include <QListWidget>
#include <QListWidgetItem>

#include <algorithm>

namespace Quorlet::Internal {

namespace {

// The latest activity of the examples of each name. An example has an update when one of its
// name changed at least a second after its manifest was written, that is when the latest did.
QHash<QString, QDateTime> latestActivities(const Repository::Examples &examples)
{
    QHash<QString, QDateTime> latest;
    for (const Repository::ExamplePtr &example : examples) {
        const QDateTime activity = example->lastActivity();
        if (!activity.isValid())
            continue;
        QDateTime &known = latest[example->name()];
        if (!known.isValid() || activity > known)
            known = activity;
    }
    return latest;
}

bool hasUpdate(const InstalledExample &example,
               const QHash<QString, QDateTime> &latestActivities)
{
    const auto latest = latestActivities.constFind(example.name);
    return latest != latestActivities.constEnd() && example.installed.secsTo(*latest) > 0;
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
    if (record.toRemove.contains(example))
        return ExampleRow::Mark::ToRemove;
    if (record.toAdd.contains(example))
        return ExampleRow::Mark::ToInstall;
    return ExampleRow::Mark::None;
}

} // namespace

QList<QListWidgetItem *> ExampleRows::create(const Sources &sources, const QWidget *view)
{
    const QHash<QString, QDateTime> latest = latestActivities(sources.listed);
    QList<QListWidgetItem *> items;
    QSet<QString> shown;
    for (const InstalledExample &example : sources.installed) {
        QListWidgetItem *item = ExampleRow::createInstalled(example, hasUpdate(example, latest));
        describe(item, sources.record, sources.installs.value(example.name), view);
        shown.insert(example.name);
        items.append(item);
    }

    QSet<QString> others = sources.record.toAdd;
    for (auto it = sources.installs.cbegin(); it != sources.installs.cend(); ++it) {
        const bool failed = it->state == ExampleInstall::Failed
                            && !sources.record.removedExamples.contains(it.key());
        const bool removed = it->state == ExampleInstall::Removed
                             && sources.removedHere.contains(it.key());
        if (it->isActive() || failed || removed)
            others.insert(it.key());
    }
    for (const QString &example : std::as_const(others)) {
        if (shown.contains(example))
            continue;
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

RepositoryStatus::Counts ExampleRows::count(const QListWidget *list)
{
    RepositoryStatus::Counts counts;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        if (ExampleRow::isInstalled(item))
            ++counts.installed;
        switch (ExampleRow::state(item)) {
        case ExampleRow::Installing:
            ++counts.installing;
            break;
        case ExampleRow::Waiting:
            ++counts.waiting;
            break;
        case ExampleRow::Failed:
            ++counts.failed;
            break;
        case ExampleRow::UpdateAvailable:
            ++counts.updates;
            break;
        case ExampleRow::ChangedHere:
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
        if (state == ExampleRow::Installed || state == ExampleRow::UpdateAvailable
            || state == ExampleRow::ChangedHere || state == ExampleRow::Failed)
            names.insert(ExampleRow::name(item));
    }
    return names;
}

} // namespace Quorlet::Internal
