#pragma once

#include "installtracker.h"
#include "notificationthrottle.h"
#include "repository.h"
#include "settings.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>

#include <utils/unarchiver.h>

#include <memory>
#include <optional>

namespace Quorlet::Internal {

class ArchiveFile;
class StagingFolder;

// Installs the examples of the configured repositories and keeps them up to date.
class DownloadService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadService)

public:
    explicit DownloadService(QObject *parent = nullptr);
    ~DownloadService() override;

    Repository::Examples examples(const QString &name) const;
    void save(const QString &name, const QSet<QString> &names);

    // The latest status and the installations of every repository, by repository name.
    const InstallTracker *tracker() const { return &m_tracker; }
    // Whether the service holds the named repository: one configured after it started is not.
    bool hasRepository(const QString &name) const { return !findRepository(name).isNull(); }
    // Why the named repository has no listing; Failure::None also while it is still listing.
    Repository::Failure listingFailure(const QString &name) const;
    QString listingFailureText(const QString &name) const;
    // Starts the named repository afresh now instead of at the next restart check.
    void retry(const QString &name);

    // Aborts every download and stops restarting repositories; run when the plug-in shuts
    // down or the application quits.
    void shutdown();

    static const int MIN_RESTART_INTERVAL_MS = 5000;
    // A shorter minimum restart interval for tests; 0 restores the default.
    static void setMinimumRestartIntervalForTesting(int milliseconds);

signals:
    void updated();
    void statusChanged(const QString &status);

private slots:
    void onDownloaded(const Repository::ExamplePtr &example,
                      const std::shared_ptr<ArchiveFile> &archiveFile);
    void onFetched();
    void onRepositoryStatus(const QString &status);
    void onDownloadProgress(const Repository::ExamplePtr &example, qint64 received, qint64 total);
    void onDownloadFailed(const Repository::ExamplePtr &example, const QString &reason);

private:
    QSharedPointer<Repository> findRepository(const QString &name) const;
    void emitStatusChanged(const QString &status);
    void reportStatus(const QString &repositoryName, const QString &status);
    void reportFailure(const QString &repositoryName, const QString &example, const QString &reason);
    void startDownloads(const QString &repositoryName, Repository &repository,
                        const QSet<QString> &names);
    QString repositoryName(const Repository &repository) const;
    // One example on its way from the downloaded archive to its example folder.
    struct Install
    {
        QString repositoryName;
        Repository::ExamplePtr example;
        std::shared_ptr<StagingFolder> staging; // it records the archive, which goes with it
        QString topLevelFolder;
    };

    struct Prepared
    {
        Install install;
        std::optional<Utils::Unarchiver::SourceAndCommand> command;
        QString status; // empty: ready to unpack
        QString reason;
    };
    struct Settled
    {
        QString status; // empty: installed
        QString reason;
        QString trashedTo;
    };

    static Prepared prepare(const Install &install, const std::shared_ptr<ArchiveFile> &archiveFile);
    void unpack(const Install &install, const Utils::Unarchiver::SourceAndCommand &sourceAndCommand);
    void complete(const Install &install);
    static Settled settle(const Install &install);
    bool hasActiveInstalls() const; // downloading or unpacking, in any repository
    void fail(const Install &install, const QString &status, const QString &reason = {});
    QSet<QString> resumeInterrupted(Repository &repository);
    static QSet<QString> storedRemovedExamples(const QUrl &url);
    void restartRepositories();
    void restart(const QString &repositoryName, Repository &repository);
    Repository *senderRepository();
    void saveCheckedDate(const QString &name, const QDate &date);

    Settings m_settings;
    InstallTracker m_tracker;
    QTimer m_restartTimer;
    QHash<QString, QSet<QString>> m_interrupted; // by repository name
    QList<QSharedPointer<Repository>> m_repositories;
    NotificationThrottle m_registered; // updated() and documentationChanged() after registrations
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
