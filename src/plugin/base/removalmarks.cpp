/*
 * Records the removal of an example as one small JSON file and answers queries by reading those
 * files again, with nothing cached. Writing, clearing and looking up a single mark derive the same
 * path from the repository and example names. Listing a repository goes through the whole folder
 * instead. Both kinds of query go by the names stored inside a file, not by its file name.
 */
#include "removalmarks.h"

#include "workfolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace Quorlet::Internal {

namespace {

const QLatin1String REPOSITORY_KEY("repository");
const QLatin1String EXAMPLE_KEY("example");
const QLatin1String REMOVED_AT_KEY("removedAt"); // milliseconds since the epoch, UTC

struct Mark
{
    QString repositoryName;
    QString exampleName;
    QDateTime at;
};

// Text that is not a JSON object parses to an empty one, so the time falls back to -1 and there is
// no mark; a stored time before 1970 is turned down the same way.
std::optional<Mark> readMark(const QString &path)
{
    const QJsonObject object = QJsonDocument::fromJson(WorkFolder::readText(path).toUtf8()).object();
    const qint64 at = object.value(REMOVED_AT_KEY).toInteger(-1);
    if (at < 0)
        return {};
    return Mark{object.value(REPOSITORY_KEY).toString(), object.value(EXAMPLE_KEY).toString(),
                QDateTime::fromMSecsSinceEpoch(at, Qt::UTC)};
}

} // namespace

Utils::expected_str<void> RemovalMarks::mark(const QString &repositoryName,
                                             const QString &exampleName, const QDateTime &at)
{
    if (const auto folder = WorkFolder::ensure(); !folder)
        return Utils::make_unexpected(folder.error());
    if (!QDir().mkpath(WorkFolder::removalMarkFolder()))
        return Utils::make_unexpected(QDir::toNativeSeparators(WorkFolder::removalMarkFolder()));
    const QJsonObject object{{REPOSITORY_KEY, repositoryName},
                             {EXAMPLE_KEY, exampleName},
                             {REMOVED_AT_KEY, at.toMSecsSinceEpoch()}};
    QSaveFile file(WorkFolder::removalMarkPath(repositoryName, exampleName));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // A short write counts as a failure too. Without commit() the temporary file is dropped and an
    // earlier mark of the example stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Utils::make_unexpected(file.errorString());
    return {};
}

void RemovalMarks::clear(const QString &repositoryName, const QString &exampleName)
{
    QFile::remove(WorkFolder::removalMarkPath(repositoryName, exampleName));
}

std::optional<QDateTime> RemovalMarks::removedAt(const QString &repositoryName,
                                                 const QString &exampleName)
{
    const std::optional<Mark> mark = readMark(
        WorkFolder::removalMarkPath(repositoryName, exampleName));
    // The file names are hashes: a mark is the example's only when it says so.
    if (!mark || mark->repositoryName != repositoryName || mark->exampleName != exampleName)
        return {};
    return mark->at;
}

bool RemovalMarks::removedSince(const QString &repositoryName, const QString &exampleName,
                                const QDateTime &since)
{
    const std::optional<QDateTime> at = removedAt(repositoryName, exampleName);
    // An invalid since matches any mark. Equal times count as removed: a mark at 1000 ms ends an
    // install chosen at 1000 ms, but not one chosen at 1001 ms.
    return at && (!since.isValid() || *at >= since);
}

QSet<QString> RemovalMarks::removed(const QString &repositoryName)
{
    QSet<QString> names;
    const QDir folder(WorkFolder::removalMarkFolder());
    for (const QString &file : folder.entryList(QDir::Files)) {
        // A name cannot be read back from a hash, so each file has to be opened to learn its
        // repository.
        const std::optional<Mark> mark = readMark(folder.filePath(file));
        if (mark && mark->repositoryName == repositoryName)
            names.insert(mark->exampleName);
    }
    return names;
}

} // namespace Quorlet::Internal
