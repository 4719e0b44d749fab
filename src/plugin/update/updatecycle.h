#pragma once

#include "exampleinstaller.h"
#include "repository.h"
#include "updatecheck.h"
#include "updatetally.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace Quorlet::Internal {

class InstallTracker;
class SettingsStore;

// The update cycle of the download service: each time a repository has listed its examples, it
// resumes the installs that an earlier process did not finish and, at most once per the
// configured number of days or when the user asked, checks the repository (UpdateCheck) and
// chooses what to download. It records the day of each check in the settings store and tallies
// what the check found (UpdateTally) for the page.
class UpdateCycle : public QObject
{
    Q_OBJECT

public:
    UpdateCycle(SettingsStore &store, InstallTracker &tracker, QObject *parent);

    // An install that an earlier process began: it is carried out at the repository's next
    // listing, whatever the update interval says, unless the user removed the example.
    void resumeLater(const QString &repositoryName, const QString &exampleName);
    // The next listing of the repository checks it as if a check were due.
    void requestCheck(const QString &repositoryName);
    void onListed(const QString &repositoryName, Repository &repository);
    // An install of the repository ended; more still run when busy.
    void onInstallEnded(const QString &repositoryName, const QString &exampleName,
                        const QString &title, const ExampleInstaller::Result &result, bool busy);
    void onRemoved(const QString &repositoryName, const QString &exampleName);
    // The repository was stopped: its checks under way end without a decision, for its client
    // answers their commit lookups no more.
    void onStopped(const QString &repositoryName);
    // Asks the server for the commits of the installed examples whose projects moved since their
    // commits were learnt, and stores them, without choosing anything to download.
    void lookUp(const QString &repositoryName, Repository &repository);
    void shutdown() { m_shutDown = true; }

signals:
    // Connected queued: the failures of downloads that end at once come back through
    // onInstallEnded(), which must not run while the cycle hands the downloads over.
    void downloadsChosen(const QString &repositoryName, const QSet<QString> &names);
    void statusReported(const QString &repositoryName, const QString &status);
    // The summary of a check, for the log and the service's status signal; the tracker holds the
    // check's end as its own event.
    void summaryReported(const QString &status);
    // What lookUp() learnt is stored with the installed copies.
    void commitsLearnt(const QString &repositoryName);

private:
    QSet<QString> resumeInterrupted(const QString &repositoryName, Repository &repository);
    // The listed examples that a check considers: not removed, not installing.
    Repository::Examples candidates(const QString &repositoryName, const Repository &repository,
                                    const QSet<QString> &resumed) const;
    // When a check is due: the date of the last one, invalid when there was none.
    std::optional<QDate> dueCheck(const QString &repositoryName);
    void onDecided(const QString &repositoryName, const UpdateCheck::Decision &decision);
    void finishCheck(const QString &repositoryName);
    void reportKeptChanges(const QString &repositoryName);
    void saveCheckedDate(const QString &repositoryName, const QDate &date);
    SettingsStore &m_store;
    InstallTracker &m_tracker;
    UpdateTally m_tally;
    QHash<QString, QSet<QString>> m_interrupted; // by repository name
    QSet<QString> m_checkRequested;
    QSet<QString> m_checking; // repositories whose UpdateCheck has not decided yet
    QSet<QString> m_lookingUp; // repositories whose lookUp() has not ended
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
