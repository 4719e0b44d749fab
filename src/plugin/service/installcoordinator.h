#pragma once

#include "choseninstalls.h"
#include "exampleinstaller.h"
#include "notificationthrottle.h"
#include "repository.h"

#include <utils/expected.h>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace Quorlet::Internal {

class ArchiveFile;
class InstallTracker;
class RepositoryRegistry;
class SettingsStore;
class UpdateCycle;

// Who asked for which download, and what becomes of it: starts the downloads that the user or
// the update cycle chose, hands each downloaded archive to the installer unless the example was
// removed or cancelled meanwhile, and takes the installer's result to the tracker, the update
// cycle and the chosen installs that the next start resumes. Repositories are known by name.
class InstallCoordinator : public QObject
{
    Q_OBJECT

public:
    InstallCoordinator(SettingsStore &store, InstallTracker &tracker, UpdateCycle &cycle,
                       const RepositoryRegistry &registry, QObject *parent);

    // Takes up the installs that earlier processes chose and did not end: the update cycle
    // resumes them at the repository's next listing, unless the user removed the example since.
    void resumeChosen(const QStringList &repositoryNames);

    // The user asked for the examples: a removal of them is undone, and they download.
    void request(const QString &repositoryName, Repository &repository, const QSet<QString> &names,
                 ExampleInstaller::Mode mode);
    // The update cycle chose the examples.
    void startChosen(const QString &repositoryName, const QSet<QString> &names);
    // DownloadService::remove().
    Utils::expected_str<QString> remove(const QString &repositoryName, const QString &example);
    // DownloadService::cancelInstalls().
    QSet<QString> cancelInstalls(const QString &repositoryName);

    void onDownloaded(const QString &repositoryName, const Repository::ExamplePtr &example,
                      const std::shared_ptr<ArchiveFile> &archive);
    void onDownloadProgress(const QString &repositoryName, const Repository::ExamplePtr &example,
                            qint64 received, qint64 total);
    // retryable: whether trying again may help; a name that cannot become a folder stays one.
    void fail(const QString &repositoryName, const QString &example, const QString &reason,
              bool retryable = true);
    // The downloads under way of the repository end unfinished, for this reason.
    void failDownloads(const QString &repositoryName, const QString &reason);

    // Nothing is reported after this, and the installs under way finish their disk work.
    void shutdown();

signals:
    void statusReported(const QString &repositoryName, const QString &status);
    void movedToTrash(const QString &repositoryName, const QString &example, const QString &place);
    // Installed copies changed: a burst of registrations is announced as one.
    void registered();

private:
    void startDownloads(const QString &repositoryName, Repository &repository,
                        const QSet<QString> &names, ExampleInstaller::Mode mode);
    void onInstalled(const QString &repositoryName, const Repository::ExamplePtr &example,
                     const ExampleInstaller::Result &result);
    void reportInstalled(const QString &repositoryName, const Repository::ExamplePtr &example,
                         const ExampleInstaller::Installed &installed);
    bool hasActiveInstalls() const; // downloading or unpacking, in any repository
    bool isRemoved(const QString &repositoryName, const QString &example) const;
    // The example's title as the repository lists it; its name when it is not listed.
    QString titleOf(const QString &repositoryName, const QString &example) const;

    SettingsStore &m_store;
    InstallTracker &m_tracker;
    UpdateCycle &m_cycle;
    const RepositoryRegistry &m_registry;
    ExampleInstaller m_installer;
    ChosenInstalls m_chosen; // installs chosen and not ended, resumed at the next start
    // Who asked for the downloads under way, by repository and example name.
    QHash<QString, QHash<QString, ExampleInstaller::Mode>> m_modes;
    // When the downloads under way were chosen: a removal since then wins (RemovalMarks).
    QHash<QString, QHash<QString, QDateTime>> m_chosenAt;
    QHash<QString, QSet<QString>> m_cancelled; // downloads cancelled, until asked for again
    NotificationThrottle m_registered;
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
