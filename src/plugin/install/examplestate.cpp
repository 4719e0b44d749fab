/*
 * Keeps an ExampleState on disk as one compact JSON object, in the file that WorkFolder names for
 * a repository and example, and reads it back from there. Writing and reading share the key names
 * and the format version but no schema, so a key renamed on one side only is read as missing on
 * the other, without an error. Reading gives either a state that passed every check on size,
 * syntax, version and identity, or nothing, and does not tell why. A caller therefore treats a
 * damaged file like one that was never written.
 */
#include "examplestate.h"

#include "wholefile.h"
#include "workfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Quorlet::Internal {

namespace {

// Raise this when a key changes its meaning: a file with another number is then read as no state.
// A file without a number yields 0 and is turned away too.
const int FORMAT_VERSION = 1;
// A state names a few paths; a larger file is no state of ours.
const qint64 MAX_STATE_SIZE = 1 << 20;

QJsonArray toArray(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

// A value that is missing or no array gives an empty list. An entry that is no string stays in the
// list as an empty one, so the count is that of the array.
QStringList toStrings(const QJsonValue &value)
{
    QStringList texts;
    for (const QJsonValue &text : value.toArray())
        texts.append(text.toString());
    return texts;
}

QJsonObject toJson(const InstallRecord::Changes &changes)
{
    QJsonObject folders;
    for (auto it = changes.addedFolders.cbegin(); it != changes.addedFolders.cend(); ++it)
        folders.insert(it.key(), it.value());
    return {{QLatin1String("added"), changes.added},
            {QLatin1String("changed"), changes.changed},
            {QLatin1String("removed"), changes.removed},
            {QLatin1String("paths"), toArray(changes.examples)},
            {QLatin1String("addedFiles"), toArray(changes.addedFiles)},
            {QLatin1String("addedFolders"), folders}};
}

// The counterpart of toJson(), key by key; note that "paths" holds the examples. Missing or
// mistyped values become 0 or empty instead of failing the read.
InstallRecord::Changes changesFromJson(const QJsonObject &object)
{
    InstallRecord::Changes changes;
    changes.added = object.value(QLatin1String("added")).toInt();
    changes.changed = object.value(QLatin1String("changed")).toInt();
    changes.removed = object.value(QLatin1String("removed")).toInt();
    changes.examples = toStrings(object.value(QLatin1String("paths")));
    changes.addedFiles = toStrings(object.value(QLatin1String("addedFiles")));
    const QJsonObject folders = object.value(QLatin1String("addedFolders")).toObject();
    for (auto it = folders.constBegin(); it != folders.constEnd(); ++it)
        changes.addedFolders.insert(it.key(), it.value().toInt());
    return changes;
}

} // namespace

std::optional<ExampleState> ExampleState::read(const QString &repositoryName,
                                               const QString &exampleName)
{
    QFile file(WorkFolder::exampleStatePath(repositoryName, exampleName));
    // The size is looked at before readAll(), so that an oversized file is never loaded into
    // memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_STATE_SIZE)
        return {};
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError
        || object.value(QLatin1String("version")).toInt() != FORMAT_VERSION) {
        return {};
    }
    ExampleState state;
    state.repositoryName = object.value(QLatin1String("repository")).toString();
    state.exampleName = object.value(QLatin1String("example")).toString();
    // The file names are hashes: a state is of the example only when it says so.
    if (state.repositoryName != repositoryName || state.exampleName != exampleName)
        return {};
    state.projectId = object.value(QLatin1String("project")).toString();
    state.installedCommit = object.value(QLatin1String("installed")).toString();
    state.upstreamCommit = object.value(QLatin1String("commit")).toString();
    // JSON numbers are doubles, which hold whole milliseconds exactly up to 2^53, far beyond
    // present dates. A missing value becomes 0, which is the start of 1970 and a valid time, not a
    // null one.
    state.lookedUp = QDateTime::fromMSecsSinceEpoch(
        qint64(object.value(QLatin1String("lookedUp")).toDouble()), Qt::UTC);
    state.changed = object.value(QLatin1String("changedHere")).toBool();
    state.mergeable = object.value(QLatin1String("mergeable")).toBool();
    state.changes = changesFromJson(object.value(QLatin1String("changes")).toObject());
    state.conflicts = toStrings(object.value(QLatin1String("conflicts")));
    state.conflictCommit = object.value(QLatin1String("conflictCommit")).toString();
    return state;
}

Utils::expected_str<void> ExampleState::write() const
{
    const QJsonObject object{{QLatin1String("version"), FORMAT_VERSION},
                             {QLatin1String("repository"), repositoryName},
                             {QLatin1String("example"), exampleName},
                             {QLatin1String("project"), projectId},
                             {QLatin1String("installed"), installedCommit},
                             {QLatin1String("commit"), upstreamCommit},
                             {QLatin1String("lookedUp"), double(lookedUp.toMSecsSinceEpoch())},
                             {QLatin1String("changedHere"), changed},
                             {QLatin1String("mergeable"), mergeable},
                             {QLatin1String("changes"), toJson(changes)},
                             {QLatin1String("conflicts"), toArray(conflicts)},
                             {QLatin1String("conflictCommit"), conflictCommit}};
    const QString path = WorkFolder::exampleStatePath(repositoryName, exampleName);
    // mkpath() also succeeds when the folder is already there, so only a real failure ends the
    // write here.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return Utils::make_unexpected(QStringLiteral("cannot create the folder of %1").arg(path));
    return WholeFile::save(path, QJsonDocument(object).toJson(QJsonDocument::Compact),
                           WholeFile::Durability::Unflushed);
}

// With two conflicts held for commit "abc", asking for "abc" gives 2 and for "def" 0. The check
// for an empty commit matters because an unknown commit would otherwise equal an unset
// conflictCommit.
int ExampleState::conflictsWith(const QString &commit) const
{
    return !commit.isEmpty() && commit == conflictCommit ? int(conflicts.size()) : 0;
}

// The result of the removal is ignored, so forgetting an example that has no state does nothing.
void ExampleState::forget(const QString &repositoryName, const QString &exampleName)
{
    QFile::remove(WorkFolder::exampleStatePath(repositoryName, exampleName));
}

} // namespace Quorlet::Internal
