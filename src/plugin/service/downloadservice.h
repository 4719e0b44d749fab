#pragma once

#include "choseninstalls.h"
#include "exampleinstaller.h"
#include "installtracker.h"
#include "notificationthrottle.h"
#include "repository.h"
#include "settings.h"
#include "settingsstore.h"
#include "updatecycle.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>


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
    // The repositories of the settings the service started with, by name.
    QStringList repositoryNames() const { return m_store.settings().repositories.keys(); }
    // Whether the service holds the named repository: one configured after it started is not.
    bool hasRepository(const QString &name) const { return !findRepository(name).isNull(); }
    // Why the named repository has no listing; Failure::None also while it is still listing.
    Repository::Failure listingFailure(const QString &name) const;
    QString listingFailureText(const QString &name) const
    {
        return textOf(name, &Repository::failureText);
    }
    // The network's cause of the failure, without the request's address
    // (Repository::failureCause()).
    QString listingFailureCause(const QString &name) const
    {
        return textOf(name, &Repository::failureCause);
    }
    // Why the named repository's last listing was cut short; empty when it was whole.
    QString listingCut(const QString &name) const { return textOf(name, &Repository::listingCut); }
    // The server and the group of the named repository as users are shown them
    // ("127.0.0.1:8080", "kiv/examples"); empty for a repository the service does not hold.
    QString server(const QString &name) const { return textOf(name, &Repository::server); }
    QString group(const QString &name) const { return textOf(name, &Repository::group); }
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

    static const int MIN_RESTART_INTERVAL_MS = 5000;
    // The restart timer's interval in milliseconds for the setting in seconds: never below the
    // minimum, at most what a timer takes.
    static int restartIntervalMs(quint32 seconds, int minimumMs);
    // A shorter minimum restart interval for tests; 0 restores the default.
    static void setMinimumRestartIntervalForTesting(int milliseconds);

signals:
    void updated();
    void statusChanged(const QString &status);
    void commitsLearnt(const QString &name);
    // An installed copy of the example went to the trash, to place.
    void movedToTrash(const QString &repositoryName, const QString &example, const QString &place);

private slots:
    void onDownloaded(const Repository::ExamplePtr &example,
                      const std::shared_ptr<ArchiveFile> &archiveFile);
    void onFetched();
    void onRepositoryStatus(const QString &status);
    void onDownloadProgress(const Repository::ExamplePtr &example, qint64 received, qint64 total);
    void onDownloadFailed(const Repository::ExamplePtr &example, const QString &reason);
    void onDownloadWaiting(const Repository::ExamplePtr &example, int httpStatus, qint64 delayMs);
    void onListingWaiting(int httpStatus, qint64 delayMs);

private:
    QSharedPointer<Repository> findRepository(const QString &name) const;
    QString textOf(const QString &name, QString (Repository::*text)() const) const;
    void emitStatusChanged(const QString &status);
    void reportStatus(const QString &repositoryName, const QString &status);
    // retryable: whether trying again may help; a name that cannot become a folder stays one.
    void reportFailure(const QString &repositoryName, const QString &example, const QString &reason,
                       bool retryable = true);
    void startDownloads(const QString &repositoryName, Repository &repository,
                        const QSet<QString> &names, ExampleInstaller::Mode mode);
    void onDownloadsChosen(const QString &repositoryName, const QSet<QString> &names);
    QString repositoryName(const Repository &repository) const;
    bool hasActiveInstalls() const; // downloading or unpacking, in any repository
    void onInstalled(const QString &repositoryName, const Repository::ExamplePtr &example,
                     const ExampleInstaller::Result &result);
    void restartRepositories();
    void restart(const QString &repositoryName, Repository &repository);
    Repository *senderRepository();
    // The example's title as the repository lists it; its name when it is not listed.
    QString titleOf(const QString &repositoryName, const QString &example) const;

    const Settings &settings() const { return m_store.settings(); }
    bool isRemoved(const QString &repositoryName, const QString &example) const
    {
        return settings().repositories.value(repositoryName).removedExamples.contains(example);
    }

    SettingsStore m_store;
    InstallTracker m_tracker;
    ExampleInstaller m_installer;
    UpdateCycle m_cycle;
    ChosenInstalls m_chosen; // installs chosen and not ended, resumed at the next start
    QTimer m_restartTimer;
    // Who asked for the downloads under way, by repository and example name.
    QHash<QString, QHash<QString, ExampleInstaller::Mode>> m_modes;
    // When the downloads under way were chosen: a removal since then wins (RemovalMarks).
    QHash<QString, QHash<QString, QDateTime>> m_chosenAt;
    QHash<QString, QSet<QString>> m_cancelled; // downloads cancelled, until asked for again
    QList<QSharedPointer<Repository>> m_repositories;
    NotificationThrottle m_registered; // updated() and documentationChanged() after registrations
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
