#pragma once

#include <utils/expected.h>

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace Quorlet::Internal {

// The removals that the user applied, one mark per example in the work folder with the time of
// the removal, so that every process that shares the data location knows them: an install that
// began before a removal never puts its copy in place. A mark is written whole (renamed into
// place) and never waits for a lock, so the GUI thread can write it; the installers read it
// under the example's lock. Adding the example back clears it.
class RemovalMarks
{
public:
    static Utils::expected_str<void> mark(const QString &repositoryName, const QString &exampleName,
                                          const QDateTime &at = QDateTime::currentDateTimeUtc());
    static void clear(const QString &repositoryName, const QString &exampleName);
    // When the user removed the example; nothing when it carries no mark.
    static std::optional<QDateTime> removedAt(const QString &repositoryName,
                                              const QString &exampleName);
    // Whether the example was removed at since or later: an install chosen at since ends there.
    static bool removedSince(const QString &repositoryName, const QString &exampleName,
                             const QDateTime &since);
    // The marked examples of the repository.
    static QSet<QString> removed(const QString &repositoryName);
};

} // namespace Quorlet::Internal
