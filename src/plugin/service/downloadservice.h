#pragma once

#include "exampleinstaller.h"
#include "installcoordinator.h"
#include "installtracker.h"
#include "repository.h"
#include "repositoryregistry.h"
#include "settings.h"
#include "settingsstore.h"
#include "updatecycle.h"

#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>


namespace Quorlet::Internal {


// Installs the examples of the configured repositories and keeps them up to date.
class DownloadService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadService)

public:
    explicit DownloadService(QObject *parent = nullptr);
    ~DownloadService() override;

    Repository::Examples examples(const QString &name) const;
    // Installs the named examples at the user's request. An installed copy that the user changed
    // is replaced only with Mode::Confirmed, after it went to the trash; else it stays as it is
    // and its install ends asking for the user's consent (Installed::needsConsent).
    void save(const QString &name, const QSet<QString> &names,
              ExampleInstaller::Mode mode = ExampleInstaller::Mode::Requested);
    // Removes an example at the user's request: an install of it under way stops, its installed
    // copy goes to the trash, and nothing installs it again until save() asks for it. The removal
    // is marked for every process at once and recorded in the settings store, which the caller
    // saves (SettingsStore::save). Where the copy went, or why it stays.
    Utils::expected_str<QString> remove(const QString &name, const QString &example);

    // The settings that the service and the options page share.
    SettingsStore &settingsStore() { return m_store; }
    const SettingsStore &settingsStore() const { return m_store; }
    // Stops every download and unpacking of the named repository at the user's request: nothing
    // of them is put in place, installed copies stay as they are, and none resumes at the next
    // start. The examples it stopped.
    QSet<QString> cancelInstalls(const QString &name);

    // The latest status and the installations of every repository, by repository name.
    const InstallTracker *tracker() const { return &m_tracker; }
    // The repositories the service holds, by name: those of the settings it started with, and
    // those started since.
    QStringList repositoryNames() const { return m_store.settings().repositories.keys(); }
    // Whether the service holds the named repository: one configured after it started is not,
    // until startRepository().
    bool hasRepository(const QString &name) const { return !findRepository(name).isNull(); }
    // Starts the named repository that the host's settings configure now, configured after the
    // service started: it lists and installs as the repositories of the start do.
    void startRepository(const QString &name);
    // Stops the downloads and unpackings of the named repository and forgets it; its installed
    // copies stay as they are.
    void stopRepository(const QString &name);
    // Why the named repository has no listing; ListingFailure::None also while it is still
    // listing.
    Repository::ListingFailure listingFailure(const QString &name) const;
    QString listingFailureText(const QString &name) const
    {
        return textOf(name, &Repository::ListingState::failureText);
    }
    // The network's cause of the failure, without the request's address
    // (Repository::ListingState::failureCause).
    QString listingFailureCause(const QString &name) const
    {
        return textOf(name, &Repository::ListingState::failureCause);
    }
    // Why the named repository's last listing was cut short; empty when it was whole.
    QString listingCut(const QString &name) const { return textOf(name, &Repository::ListingState::cut); }
    // The server and the group of the named repository as users are shown them
    // ("127.0.0.1:8080", "kiv/examples"); empty for a repository the service does not hold.
    QString server(const QString &name) const { return textOf(name, &Repository::ListingState::server); }
    QString group(const QString &name) const { return textOf(name, &Repository::ListingState::group); }
    // Starts the named repository afresh now instead of at the next restart check.
    void retry(const QString &name);
    // Checks the named repository for updates now: it is listed again, and the update cycle runs
    // as if it were due, also when automatic updates are off. What it found is the tracker's
    // check summary of the repository.
    void checkNow(const QString &name);
    // Asks the server for the commits of the named repository's installed examples whose
    // projects moved since their commits were learnt; commitsLearnt() follows. Nothing is
    // downloaded.
    void lookUpCommits(const QString &name);

    // Aborts every download and stops restarting repositories; run when the plug-in shuts
    // down or the application quits.
    void shutdown();

    static const int MIN_RESTART_INTERVAL_MS = RepositoryRegistry::MIN_RESTART_INTERVAL_MS;
    // A shorter minimum restart interval for tests; 0 restores the default.
    static void setMinimumRestartIntervalForTesting(int milliseconds);

signals:
    void updated();
    void statusChanged(const QString &status);
    void commitsLearnt(const QString &name);
    // An installed copy of the example went to the trash, to place.
    void movedToTrash(const QString &repositoryName, const QString &example, const QString &place);

private slots:
    // A repository's downloaded() and fetched() found by their sender, which must be a
    // repository: anything else is refused with a status. The service's own repositories are
    // connected knowing their names (connectRepository()).
    void onDownloaded(const Repository::ExamplePtr &example,
                      const std::shared_ptr<ArchiveFile> &archiveFile);
    void onFetched();

private:
    void connectRepository(const QString &name, Repository *repository);
    void onListed(const QString &name, Repository &repository);
    void onRestarting(const QString &name, const Repository *repository);
    // The repository that sent the signal being delivered; null, with the status said, for
    // anything else.
    Repository *senderRepository();
    QSharedPointer<Repository> findRepository(const QString &name) const
    {
        return m_registry.find(name);
    }
    QString textOf(const QString &name, QString Repository::ListingState::*text) const;
    void emitStatusChanged(const QString &status);
    void reportStatus(const QString &repositoryName, const QString &status);
    void restart(const QString &repositoryName) { m_registry.restart(repositoryName); }

    SettingsStore m_store;
    InstallTracker m_tracker;
    UpdateCycle m_cycle;
    InstallCoordinator m_coordinator;
    // Last, so that the repositories go first: nothing they report reaches the parts above.
    RepositoryRegistry m_registry;
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
