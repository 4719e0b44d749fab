#pragma once

#include "installrecord.h"

#include <utils/expected.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quorlet::Internal {

// What the plug-in last decided of one installed example: the commit of the copy and the one that
// the server named for its project and when, the project's id, and what the last look at the copy
// found of the user's changes. The install record stays the truth of what was installed; this
// is what the update check and the installer found from it. Kept in the work folder beside the record, so that the options
// page shows after a restart exactly what the last check decided.
class ExampleState
{
public:
    QString repositoryName;
    QString exampleName;
    QString projectId;      // empty when unknown
    QString installedCommit; // of the copy as installed; empty when unknown
    QString upstreamCommit; // the latest the server named; empty when it named none
    QDateTime lookedUp;     // when the server was asked, or the archive arrived (UTC)
    bool changed = false;   // the copy held changes of the user's then
    bool mergeable = false; // its record tells the user's changes by content
    InstallRecord::Changes changes;
    // The files that both the user and the archive of conflictCommit changed, when the update
    // to that commit was held back for them.
    QStringList conflicts;
    QString conflictCommit;

    // The conflicts known of an update to commit.
    int conflictsWith(const QString &commit) const;

    // Call these off the main thread.
    static std::optional<ExampleState> read(const QString &repositoryName,
                                            const QString &exampleName);
    Utils::expected_str<void> write() const;
    static void forget(const QString &repositoryName, const QString &exampleName);
};

} // namespace Quorlet::Internal
