#include "downloadservice.h"

#include "archivefile.h"
#include "example.h"
#include "installedcopy.h"
#include "installlock.h"
#include "logging.h"
#include "stagingfolder.h"
#include "workfolder.h"

#include <coreplugin/helpmanager.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

namespace Quorlet::Internal {

DownloadService::DownloadService(QObject *parent)
    : QObject(parent)
    , m_cycle(m_store, m_tracker, this)
    , m_coordinator(m_store, m_tracker, m_cycle, m_registry, this)
    , m_registry(m_store, this)
{
    // A burst of registrations is announced as one.
    connect(&m_coordinator, &InstallCoordinator::registered, this, [this] {
        emit updated();
        emit Core::HelpManager::Signals::instance()->documentationChanged();
    });
    connect(&m_coordinator, &InstallCoordinator::statusReported,
            this, &DownloadService::reportStatus);
    connect(&m_coordinator, &InstallCoordinator::movedToTrash,
            this, &DownloadService::movedToTrash);

    // Queued: the downloads that fail at once end in the cycle, which must not be entered again
    // while it hands them over.
    connect(&m_cycle, &UpdateCycle::downloadsChosen, &m_coordinator,
            &InstallCoordinator::startChosen, Qt::QueuedConnection);
    connect(&m_cycle, &UpdateCycle::statusReported, this, &DownloadService::reportStatus);
    connect(&m_cycle, &UpdateCycle::summaryReported, this, &DownloadService::emitStatusChanged);
    connect(&m_cycle, &UpdateCycle::commitsLearnt, this, &DownloadService::commitsLearnt);

    connect(&m_registry, &RepositoryRegistry::added, this, &DownloadService::connectRepository);
    connect(&m_registry, &RepositoryRegistry::restarting, this, &DownloadService::onRestarting);

    InstallLock::prepare();
    ArchiveFile::keepRecords(InstallLock::ownerToken());
    for (const StagingFolder::Interrupted &install : StagingFolder::removeLeftovers())
        m_cycle.resumeLater(install.repositoryName, install.exampleName);
    m_coordinator.resumeChosen(repositoryNames());
    InstalledCopy::recover();

    m_registry.start();
    // Installs need the work folder: say at once why none can be made.
    if (const auto work = WorkFolder::ensure(); !work) {
        for (const QString &name : repositoryNames()) {
            reportStatus(name, tr("Examples cannot be installed: %1").arg(work.error()));
            m_tracker.setEvent(name, {InstallTracker::Event::Problem, {}, work.error(), {}});
        }
    }

    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                this, &DownloadService::shutdown);
    }
}

DownloadService::~DownloadService() = default;

void DownloadService::setMinimumRestartIntervalForTesting(int milliseconds)
{
    RepositoryRegistry::setMinimumRestartIntervalForTesting(milliseconds);
}

// Each connection knows its repository by name.
void DownloadService::connectRepository(const QString &name, Repository *repository)
{
    connect(repository, &Repository::downloaded, this,
            [this, name](const Repository::ExamplePtr &example,
                         const std::shared_ptr<ArchiveFile> &archive) {
                m_coordinator.onDownloaded(name, example, archive);
            });
    connect(repository, &Repository::fetched, this, [this, name, repository] {
        if (!m_shutDown)
            onListed(name, *repository);
    });
    connect(repository, &Repository::statusChanged, this,
            [this, name](const QString &status) { m_tracker.setStatus(name, status); });
    connect(repository, &Repository::downloadProgress, this,
            [this, name](const Repository::ExamplePtr &example, qint64 received, qint64 total) {
                m_coordinator.onDownloadProgress(name, example, received, total);
            });
    connect(repository, &Repository::downloadFailed, this,
            [this, name](const Repository::ExamplePtr &example, const QString &reason) {
                m_coordinator.fail(name, example->name(), reason);
            });
    connect(repository, &Repository::downloadWaiting, this,
            [this, name](const Repository::ExamplePtr &example, int httpStatus, qint64 delayMs) {
                m_tracker.setWaiting(name, example->name(), httpStatus,
                                     QDateTime::currentDateTime().addMSecs(delayMs));
            });
    connect(repository, &Repository::listingWaiting, this,
            [this, name](int httpStatus, qint64 delayMs) {
                m_tracker.setListingWait(name, {httpStatus,
                                                QDateTime::currentDateTime().addMSecs(delayMs)});
            });
}

void DownloadService::startRepository(const QString &name)
{
    if (m_shutDown || !m_registry.add(name))
        return;
    m_coordinator.resumeChosen({name});
}

void DownloadService::stopRepository(const QString &name)
{
    const QSharedPointer<Repository> repository = findRepository(name);
    if (!repository)
        return;
    cancelInstalls(name);
    // Nothing it reports from now on reaches the service.
    repository->disconnect(this);
    m_registry.drop(name);
    m_cycle.onStopped(name);
    m_tracker.setListingWait(name, {});
}

void DownloadService::shutdown()
{
    m_shutDown = true;
    m_cycle.shutdown();
    m_coordinator.shutdown();
    m_registry.shutdown();
}

Repository::Examples DownloadService::examples(const QString &name) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? repository->examples() : Repository::Examples();
}

void DownloadService::save(const QString &name, const QSet<QString> &names,
                           ExampleInstaller::Mode mode)
{
    const QSharedPointer<Repository> repository = findRepository(name);
    if (!repository) {
        reportStatus(name, tr("Skip downloading examples - unable to find repository for name: %1")
                               .arg(name));
        return;
    }
    m_coordinator.request(name, *repository, names, mode);
}

Utils::expected_str<QString> DownloadService::remove(const QString &name, const QString &example)
{
    return m_coordinator.remove(name, example);
}

QSet<QString> DownloadService::cancelInstalls(const QString &name)
{
    return m_coordinator.cancelInstalls(name);
}

Repository::ListingFailure DownloadService::listingFailure(const QString &name) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? repository->listingState().failure
                      : Repository::ListingFailure::InvalidAddress;
}

// What the named repository tells, or an empty text when the service does not hold it.
QString DownloadService::textOf(const QString &name, QString Repository::ListingState::*text) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? repository->listingState().*text : QString();
}

void DownloadService::retry(const QString &name)
{
    if (!m_shutDown)
        restart(name);
}

void DownloadService::checkNow(const QString &name)
{
    const QSharedPointer<Repository> repository = findRepository(name);
    if (!repository || m_shutDown)
        return;
    m_cycle.requestCheck(name);
    // A listing under way checks the repository when it ends.
    if (repository->isBusy())
        return;
    // A client that listed the repository lists it again, and its downloads go on; one that
    // failed starts afresh.
    if (repository->isReady() && repository->listingState().failure == Repository::ListingFailure::None) {
        repository->fetch();
        return;
    }
    restart(name);
}

void DownloadService::lookUpCommits(const QString &name)
{
    const QSharedPointer<Repository> repository = findRepository(name);
    if (repository && !m_shutDown && repository->isReady())
        m_cycle.lookUp(name, *repository);
}

// The new client starts afresh; the downloads of the old one end with it, unfinished.
void DownloadService::onRestarting(const QString &name, const Repository *repository)
{
    reportStatus(name, QStringLiteral("%1 (%2)").arg(tr("API client is not ready - restarting"),
                                                     repository->url().toString()));
    m_tracker.setListingWait(name, {});
    m_coordinator.failDownloads(name, tr("The download was stopped: the repository was restarted"));
}

void DownloadService::reportStatus(const QString &repositoryName, const QString &status)
{
    m_tracker.setStatus(repositoryName, status);
    emitStatusChanged(status);
}

void DownloadService::onDownloaded(const Repository::ExamplePtr &example,
                                   const std::shared_ptr<ArchiveFile> &archiveFile)
{
    // The service takes the archive on: whatever path this takes, the file goes with it.
    if (m_shutDown)
        return;
    const QString title = example->displayName();
    if ((!archiveFile || archiveFile->size() <= 0) && !qobject_cast<Repository *>(sender())) {
        emitStatusChanged(tr("The data is not downloaded for example: %1").arg(title));
        return;
    }
    const Repository *repository = senderRepository();
    if (!repository)
        return;
    const QString name = m_registry.nameOf(repository);
    if (name.isEmpty()) {
        emitStatusChanged(tr("Skip saving example %1 - unable to find repository name for url: %2")
                              .arg(title, repository->url().toString()));
        return;
    }
    m_coordinator.onDownloaded(name, example, archiveFile);
}

void DownloadService::onFetched()
{
    if (m_shutDown)
        return;
    if (Repository *repository = senderRepository())
        onListed(m_registry.nameOf(repository), *repository);
}

void DownloadService::onListed(const QString &name, Repository &repository)
{
    emit updated();
    m_tracker.setListingWait(name, {});
    m_cycle.onListed(name, repository);
}

Repository *DownloadService::senderRepository()
{
    QObject *object = sender();
    if (auto repository = qobject_cast<Repository *>(object))
        return repository;
    // Translated here, not at static initialisation, which runs before the translator is installed.
    emitStatusChanged(QObject::tr("Unable to cast repository from: %1").arg(
        object ? QString::fromLatin1(object->metaObject()->className()) : QString()));
    return nullptr;
}

void DownloadService::emitStatusChanged(const QString &status)
{
    if (!status.isEmpty())
        qCDebug(Log::service) << "Status:" << status;
    emit statusChanged(status);
}

} // namespace Quorlet::Internal
