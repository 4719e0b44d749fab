#pragma once

#include "exampleinstaller.h"
#include "installtracker.h"
#include "updatecheck.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quorlet::Internal {

// What the update check of each repository found, counted from the check's decision to the end
// of the last install it started, and the changed copies that updates left as they are.
class UpdateTally
{
public:
    void begin(const QString &repository, const UpdateCheck::Decision &decision);
    bool isCounting(const QString &repository) const { return m_checks.contains(repository); }
    // Counts the end of an install, when it is one of the check's.
    void count(const QString &repository, const QString &example,
               const ExampleInstaller::Result &result);
    // The example was removed: its install does not count.
    void forget(const QString &repository, const QString &example);
    // The summary of the repository's check once its last install ended, taken out of the tally.
    std::optional<InstallTracker::CheckSummary> takeFinished(const QString &repository);

    void noteKeptChanged(const QString &repository, const QString &title);
    // The titles of the changed copies left as they are since the last time, sorted.
    QStringList takeKeptChanged(const QString &repository);

    // The status that tells the user what a check found.
    static QString text(const InstallTracker::CheckSummary &summary);
    // What a summary adds when the server did not answer the commit lookups: empty otherwise.
    static QString lookupsNote(const InstallTracker::CheckSummary &summary);

private:
    struct Check
    {
        InstallTracker::CheckSummary summary;
        QSet<QString> pending;   // installs still to end
        QSet<QString> installed; // among them, the examples installed when the check began
    };

    QHash<QString, Check> m_checks;
    QHash<QString, QStringList> m_keptChanged;
};

} // namespace Quorlet::Internal
