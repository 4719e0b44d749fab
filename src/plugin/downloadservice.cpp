#include "downloadservice.h"

#include "archivecheck.h"
#include "archivefile.h"
#include "diskwork.h"
#include "example.h"
#include "examplefolder.h"
#include "installlock.h"
#include "logging.h"
#include "manifestwriter.h"
#include "quorletconstants.h"
#include "stagingfolder.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <utils/filepath.h>
#include <utils/qtcsettings.h>
#include <utils/unarchiver.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace Quorlet::Internal {

namespace {

const QString ERROR_MESSAGE = QObject::tr("Unable to cast repository from: %1");
const std::chrono::milliseconds REGISTERED_INTERVAL(100);

// How long registration waits for another process that puts the same example in place.
const int LOCK_TIMEOUT_MS = 30000;

std::atomic_int minimumRestartIntervalForTesting{0};

// The restart timer's interval in milliseconds. Shorter intervals than the minimum, 0 among
// them (what a negative or overflowing setting loads as), would reset the repositories at
// nearly every turn of the event loop.
int restartInterval(quint32 seconds)
{
    const int testing = minimumRestartIntervalForTesting;
    const int minimum = testing > 0 ? testing : DownloadService::MIN_RESTART_INTERVAL_MS;
    const quint64 interval = quint64(seconds) * 1000;
    if (interval < quint64(minimum)) {
        qCDebug(Log::service) << "Restart interval too short, using the minimum (s, ms):"
                              << seconds << minimum;
        return minimum;
    }
    return int(std::min<quint64>(interval, std::numeric_limits<int>::max()));
}

} // namespace

DownloadService::DownloadService(QObject *parent)
    : QObject(parent)
    , m_registered(REGISTERED_INTERVAL)
{
    // Every notification makes the host re-read the manifests of every example set and an open
    // options page rescan its folders: a burst of registrations is announced as one.
    connect(&m_registered, &NotificationThrottle::triggered, this, [this] {
        emit updated();
        emit Core::HelpManager::Signals::instance()->documentationChanged();
    });

    m_settings.load(Core::ICore::settings());
    InstallLock::prepare();
    ArchiveFile::keepRecords(StagingFolder::workFolder(), InstallLock::ownerToken());
    for (const StagingFolder::Interrupted &install : StagingFolder::removeLeftovers())
        m_interrupted[install.repositoryName].insert(install.exampleName);

    for (auto it = m_settings.repositories.cbegin(); it != m_settings.repositories.cend(); ++it) {
        const auto repository = QSharedPointer<Repository>::create(it.value().url, this);
        m_repositories.append(repository);
        connect(repository.data(), &Repository::downloaded, this, &DownloadService::onDownloaded);
        connect(repository.data(), &Repository::fetched, this, &DownloadService::onFetched);
        connect(repository.data(), &Repository::statusChanged,
                this, &DownloadService::onRepositoryStatus);
        connect(repository.data(), &Repository::downloadProgress,
                this, &DownloadService::onDownloadProgress);
        connect(repository.data(), &Repository::downloadFailed,
                this, &DownloadService::onDownloadFailed);
    }

    connect(&m_restartTimer, &QTimer::timeout, &m_restartTimer,
            [this] { restartRepositories(); }, Qt::DirectConnection);
    m_restartTimer.setSingleShot(false);
    m_restartTimer.start(restartInterval(m_settings.serviceRestartTimeoutSeconds));

    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                this, &DownloadService::shutdown);
    }
}

DownloadService::~DownloadService()
{
    // The workers use objects of the plug-in that do not outlive it.
    DiskWork::waitForDone();
}

void DownloadService::setMinimumRestartIntervalForTesting(int milliseconds)
{
    minimumRestartIntervalForTesting = milliseconds;
}

void DownloadService::shutdown()
{
    m_shutDown = true;
    // Installs under way finish their disk work; none waits for another process's lock.
    InstallLock::abandonWaits();
    DiskWork::waitForDone();
    m_restartTimer.stop();
    for (const QSharedPointer<Repository> &repository : std::as_const(m_repositories))
        repository->shutdown();
}

Repository::Examples DownloadService::examples(const QString &name) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? repository->examples() : Repository::Examples();
}

void DownloadService::save(const QString &name, const QSet<QString> &names)
{
    const QSharedPointer<Repository> repository = findRepository(name);
    if (!repository) {
        emitStatusChanged(
            tr("Skip downloading examples - unable to find repository for name: %1").arg(name));
        return;
    }
    startDownloads(name, *repository, names);
}

Repository::Failure DownloadService::listingFailure(const QString &name) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? repository->failure() : Repository::Failure::InvalidAddress;
}

QString DownloadService::listingFailureText(const QString &name) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? repository->failureText() : QString();
}

void DownloadService::retry(const QString &name)
{
    const QSharedPointer<Repository> repository = findRepository(name);
    if (!repository || m_shutDown)
        return;
    restart(name, *repository);
}

// The new client starts afresh; the downloads of the old one end with it, unfinished.
void DownloadService::restart(const QString &repositoryName, Repository &repository)
{
    reportStatus(repositoryName,
                 QStringLiteral("%1 (%2)").arg(tr("API client is not ready - restarting"),
                                               repository.url().toString()));
    const QHash<QString, ExampleInstall> installs = m_tracker.installs(repositoryName);
    for (auto it = installs.cbegin(); it != installs.cend(); ++it) {
        if (it->state == ExampleInstall::Downloading)
            reportFailure(repositoryName, it.key(),
                          tr("The download was stopped: the repository was restarted"));
    }
    repository.reset();
}

void DownloadService::startDownloads(const QString &repositoryName, Repository &repository,
                                     const QSet<QString> &names)
{
    const Repository::Examples examples = repository.examples();
    for (const Repository::ExamplePtr &example : examples) {
        if (names.contains(example->name()))
            m_tracker.setState(repositoryName, example->name(), ExampleInstall::Downloading);
    }
    repository.download(names);
}

void DownloadService::onRepositoryStatus(const QString &status)
{
    if (auto repository = qobject_cast<Repository *>(sender()))
        m_tracker.setStatus(repositoryName(*repository), status);
}

void DownloadService::onDownloadProgress(const Repository::ExamplePtr &example, qint64 received,
                                         qint64 total)
{
    auto repository = qobject_cast<Repository *>(sender());
    if (!repository)
        return;
    const QString name = repositoryName(*repository);
    // A progress report may arrive after the archive was handed on for unpacking.
    if (m_tracker.install(name, example->name()).state == ExampleInstall::Downloading)
        m_tracker.setProgress(name, example->name(), received, total);
}

void DownloadService::onDownloadFailed(const Repository::ExamplePtr &example, const QString &reason)
{
    if (auto repository = qobject_cast<Repository *>(sender()))
        reportFailure(repositoryName(*repository), example->name(), reason);
}

QString DownloadService::repositoryName(const Repository &repository) const
{
    return m_settings.findName(repository.url());
}

void DownloadService::reportStatus(const QString &repositoryName, const QString &status)
{
    m_tracker.setStatus(repositoryName, status);
    emitStatusChanged(status);
}

void DownloadService::reportFailure(const QString &repositoryName, const QString &example,
                                    const QString &reason)
{
    m_tracker.fail(repositoryName, example, reason);
}

void DownloadService::onDownloaded(const Repository::ExamplePtr &example,
                                   const std::shared_ptr<ArchiveFile> &archiveFile)
{
    // The service takes the archive on: whatever path this takes, the file goes with it.
    if (m_shutDown)
        return;
    const QString title = example->displayName();
    if (!archiveFile || archiveFile->size() <= 0) {
        const QString status = tr("The data is not downloaded for example: %1").arg(title);
        emitStatusChanged(status);
        if (auto repository = qobject_cast<Repository *>(sender()))
            reportFailure(repositoryName(*repository), example->name(), status);
        return;
    }

    Repository *repository = senderRepository();
    if (!repository)
        return;

    const QString repositoryName = m_settings.findName(repository->url());
    if (repositoryName.isEmpty()) {
        emitStatusChanged(tr("Skip saving example %1 - unable to find repository name for url: %2")
                              .arg(title, repository->url().toString()));
        return;
    }

    const QString name = example->name();
    if (!ExampleFolder::isValidName(name)) {
        const QString status = tr("Skip saving example %1 - invalid example name: %2").arg(title, name);
        reportStatus(repositoryName, status);
        reportFailure(repositoryName, name, status);
        return;
    }

    reportStatus(repositoryName, tr("Unpacking example: %1").arg(title));
    m_tracker.setState(repositoryName, name, ExampleInstall::Unpacking);

    // Everything that writes to disk runs off the main thread: creating the staging folder and
    // its lock and reading the archive through.
    auto watcher = new QFutureWatcher<Prepared>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Prepared prepared = watcher->result();
        if (m_shutDown)
            return;
        if (!prepared.status.isEmpty()) {
            fail(prepared.install, prepared.status, prepared.reason);
            return;
        }
        unpack(prepared.install, *prepared.command);
    });
    watcher->setFuture(QtConcurrent::run(DiskWork::pool(), &DownloadService::prepare,
                                         Install{repositoryName, example, {}, {}},
                                         archiveFile));
}

// On a worker thread: gives the archive a new staging folder and checks it.
DownloadService::Prepared DownloadService::prepare(const Install &install,
                                                   const std::shared_ptr<ArchiveFile> &archiveFile)
{
    Prepared prepared;
    prepared.install = install;
    const QString name = install.example->name();
    const QString title = install.example->displayName();

    // The archive was checked while it was written.
    const ArchiveFile::Outcome outcome = archiveFile->wait();
    if (!outcome.writeError.isEmpty()) {
        prepared.status = tr("Skip saving example %1 - unable to save the archive: %2")
                              .arg(title, outcome.writeError);
        return prepared;
    }

    const auto staging = std::make_shared<StagingFolder>(install.repositoryName, name);
    if (!staging->isValid()) {
        prepared.status = tr("Skip saving example %1 - unable to create a folder in %2")
                              .arg(title, QDir::toNativeSeparators(StagingFolder::workFolder()));
        return prepared;
    }
    if (!staging->recordArchive(archiveFile->fileName())) {
        prepared.status = tr("Skip saving example %1 - unable to save the archive: %2")
                              .arg(title, QDir::toNativeSeparators(archiveFile->fileName()));
        return prepared;
    }
    qCDebug(Log::service) << "Saved temp file:" << archiveFile->fileName();

    const Utils::FilePath archive = Utils::FilePath::fromString(archiveFile->fileName());
    const auto sourceAndCommand = Utils::Unarchiver::sourceAndCommand(archive);
    if (!sourceAndCommand) {
        prepared.status = tr("Downloaded file is not an archive");
        return prepared;
    }
    // From here on the staging folder removes the archive when it goes.
    archiveFile->release();
    prepared.install.staging = staging;

    // Others may have taken room since the download began.
    ArchiveCheck::Result result = outcome.check;
    const qint64 sizeLimit = ArchiveCheck::sizeLimit(staging->path());
    if (result.error.isEmpty() && result.unpackedSize > sizeLimit)
        result.error = ArchiveCheck::sizeRefusal(sizeLimit);
    if (!result.error.isEmpty()) {
        staging->dispose();
        prepared.status = tr("Refusing to unpack example %1: %2").arg(title, result.error);
        prepared.reason = result.error;
        return prepared;
    }
    prepared.install.topLevelFolder = result.topLevelFolder;
    prepared.command = *sourceAndCommand;
    return prepared;
}

void DownloadService::unpack(const Install &install,
                             const Utils::Unarchiver::SourceAndCommand &sourceAndCommand)
{
    auto unarchiver = new Utils::Unarchiver;
    unarchiver->setSourceAndCommand(sourceAndCommand);
    unarchiver->setDestDir(Utils::FilePath::fromString(install.staging->unpackPath()));
    unarchiver->setParent(this);

    connect(unarchiver, &Utils::Unarchiver::outputReceived, this, [](const QString &output) {
        qCDebug(Log::arch) << "Unpacking output:" << output;
    });
    connect(unarchiver, &Utils::Unarchiver::done, this,
            [this, install, unarchiver](Tasking::DoneResult result) {
                // The archive goes with the staging folder, which records it, off the main
                // thread: removing a large file waits for the file system.
                if (result == Tasking::DoneResult::Success)
                    complete(install);
                else
                    fail(install, tr("There was an error while unarchiving"));
                unarchiver->deleteLater();
            });

    unarchiver->start();
}

void DownloadService::onFetched()
{
    if (m_shutDown)
        return;
    Repository *repository = senderRepository();
    if (!repository)
        return;

    emit updated();

    const QSet<QString> resumed = resumeInterrupted(*repository);

    if (m_settings.updatesCheckTimeoutDays == 0) {
        qCDebug(Log::service) << "Automatic updates disabled";
        return;
    }

    const QString name = m_settings.findName(repository->url());
    const QDate today = QDate::currentDate();
    const QDate lastChecked = m_settings.lastCheckedDates.value(name);
    if (lastChecked.isValid()
        && lastChecked.daysTo(today) <= qint64(m_settings.updatesCheckTimeoutDays)) {
        return;
    }

    const Repository::Examples examples = repository->examples();
    qCDebug(Log::service) << "Updating examples:" << examples.size();

    saveCheckedDate(name, today);

    if (name.isEmpty()) {
        emitStatusChanged(tr("Skip downloading examples - unable to find repository for url: %1")
                              .arg(repository->url().toString()));
        return;
    }

    const QSet<QString> removed = storedRemovedExamples(repository->url());

    const QDateTime lastCheckStart = lastChecked.startOfDay();
    QSet<QString> names;
    for (const Repository::ExamplePtr &example : examples) {
        if (removed.contains(example->name())) {
            qCDebug(Log::service) << "Skip example:" << example->displayName();
            continue;
        }
        const bool unchanged = example->lastActivity().secsTo(lastCheckStart) > 0;
        if (unchanged && ExampleFolder::isInstalled(ExampleFolder::path(name, example->name()))) {
            qCDebug(Log::service) << "Skip example:" << example->displayName();
            continue;
        }
        names.insert(example->name());
    }
    startDownloads(name, *repository, names.subtract(resumed));
}

// Installs that an earlier process began and did not finish are carried out whatever the update
// interval says: someone asked for them.
// The options page may have removed examples since the service's copy was loaded.
QSet<QString> DownloadService::storedRemovedExamples(const QUrl &url)
{
    Settings stored;
    stored.load(Core::ICore::settings());
    for (const Settings::RepositoryInfo &info : std::as_const(stored.repositories)) {
        if (info.url == url)
            return info.removedExamples;
    }
    return {};
}

QSet<QString> DownloadService::resumeInterrupted(Repository &repository)
{
    const QString name = repositoryName(repository);
    const QSet<QString> interrupted = m_interrupted.take(name);
    if (name.isEmpty() || interrupted.isEmpty())
        return {};
    const QSet<QString> removed = storedRemovedExamples(repository.url());
    QSet<QString> names;
    for (const Repository::ExamplePtr &example : repository.examples()) {
        if (interrupted.contains(example->name()) && !removed.contains(example->name()))
            names.insert(example->name());
    }
    if (names.isEmpty())
        return {};
    qCDebug(Log::service) << "Resuming interrupted installs:" << names;
    startDownloads(name, repository, names);
    return names;
}

QSharedPointer<Repository> DownloadService::findRepository(const QString &name) const
{
    const QUrl url = m_settings.repositories.value(name).url;
    if (url.isEmpty())
        return {};
    for (const QSharedPointer<Repository> &repository : m_repositories) {
        if (repository->url() == url)
            return repository;
    }
    return {};
}

void DownloadService::emitStatusChanged(const QString &status)
{
    if (!status.isEmpty())
        qCDebug(Log::service) << "Status:" << status;
    emit statusChanged(status);
}

void DownloadService::complete(const Install &install)
{
    if (!findRepository(install.repositoryName)) {
        emitStatusChanged(
            tr("Skip registering example %1 - unable to find repository for name: %2")
                .arg(install.example->displayName(), install.repositoryName));
        return;
    }
    auto watcher = new QFutureWatcher<Settled>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, install] {
        watcher->deleteLater();
        const Settled settled = watcher->result();
        if (m_shutDown)
            return;
        const QString name = install.example->name();
        if (!settled.status.isEmpty()) {
            fail(install, settled.status, settled.reason);
        } else {
            m_tracker.setState(install.repositoryName, name, ExampleInstall::Installed);
            // For the page only: the service reports no status of its own for a success.
            m_tracker.setStatus(install.repositoryName,
                                tr("Installed example: %1").arg(install.example->displayName()));
        }
        if (!settled.trashedTo.isEmpty())
            reportStatus(install.repositoryName,
                         tr("Moved the changed copy of example %1 to the trash: %2")
                             .arg(install.example->displayName(),
                                  QDir::toNativeSeparators(settled.trashedTo)));
        m_registered.request();
        // The last registration of a burst is announced at once, not at the interval's end.
        if (!hasActiveInstalls())
            m_registered.flush();
    });
    watcher->setFuture(QtConcurrent::run(DiskWork::pool(), &DownloadService::settle, install));
}

// On a worker thread, under the example's lock, which keeps another process from putting the
// same example in place meanwhile: completes the staged copy with its manifest and puts it in
// place of the installed one. The newest copy becomes the example folder: an installed copy
// changed after this one was unpacked stays, and only gets a new manifest.
DownloadService::Settled DownloadService::settle(const Install &install)
{
    // Whatever the outcome, the staging folder and the archive it records are gone by the time
    // it is reported.
    const auto disposeStaging = qScopeGuard([&install] { install.staging->dispose(); });
    Settled settled;
    const Example &example = *install.example;
    const QString title = example.displayName();
    const QString target = ExampleFolder::path(install.repositoryName, example.name());
    const QString staged = install.staging->unpackPath() + QLatin1Char('/')
                           + install.topLevelFolder;
    const QFileInfo stagedInfo(staged);
    if (!stagedInfo.isDir() || stagedInfo.isSymLink()) {
        settled.status = tr("There was an error while unarchiving");
        return settled;
    }
    ExampleFolder::makeRemovable(staged);

    const QString lockPath = ExampleFolder::lockPath(install.repositoryName, example.name());
    if (!InstallLock::acquire(lockPath, LOCK_TIMEOUT_MS)) {
        settled.status = tr("Skip registering example %1 - another process keeps it locked")
                             .arg(title);
        return settled;
    }
    const auto unlock = qScopeGuard([&lockPath] { InstallLock::release(lockPath); });

    const QFileInfo installed(target);
    const bool keepInstalled = installed.isDir() && !installed.isSymLink()
                               && installed.lastModified() > stagedInfo.lastModified();
    QString failure;
    if (!ManifestWriter::write(install.repositoryName, keepInstalled ? target : staged, target,
                               example, &failure)) {
        settled.status = tr("There was an error while creating example mainfest: %1").arg(failure);
        settled.reason = failure;
        return settled;
    }
    if (keepInstalled)
        return settled;

    const QString repositoryDirectory = ExampleFolder::repositoryDirectory(install.repositoryName);
    if (!QDir().mkpath(repositoryDirectory)) {
        settled.status = tr("Unable to install example %1: cannot create %2")
                             .arg(title, QDir::toNativeSeparators(repositoryDirectory));
        return settled;
    }
    const ExampleFolder::Replaced replaced = ExampleFolder::replace(target, staged,
                                                                    install.staging->asidePath());
    if (!replaced.error.isEmpty()) {
        settled.status = tr("Unable to install example %1: %2").arg(title, replaced.error);
        settled.reason = replaced.error;
    }
    settled.trashedTo = replaced.trashedTo;
    return settled;
}

bool DownloadService::hasActiveInstalls() const
{
    for (auto it = m_settings.repositories.cbegin(); it != m_settings.repositories.cend(); ++it) {
        if (m_tracker.progress(it.key()).active > 0)
            return true;
    }
    return false;
}

void DownloadService::fail(const Install &install, const QString &status, const QString &reason)
{
    reportStatus(install.repositoryName, status);
    reportFailure(install.repositoryName, install.example->name(),
                  reason.isEmpty() ? status : reason);
}

void DownloadService::restartRepositories()
{
    const QList<QSharedPointer<Repository>> repositories = m_repositories;
    bool allReady = true;
    for (const QSharedPointer<Repository> &repository : repositories) {
        if (repository->isReady())
            continue;
        allReady = false;
        // A search or listing still in flight may yet succeed: resetting would cancel it.
        if (repository->isBusy())
            continue;
        restart(repositoryName(*repository), *repository);
    }
    if (allReady)
        m_restartTimer.stop();
}

Repository *DownloadService::senderRepository()
{
    QObject *object = sender();
    if (auto repository = qobject_cast<Repository *>(object))
        return repository;
    emitStatusChanged(ERROR_MESSAGE.arg(
        object ? QString::fromLatin1(object->metaObject()->className()) : QString()));
    return nullptr;
}

void DownloadService::saveCheckedDate(const QString &name, const QDate &date)
{
    m_settings.lastCheckedDates[name] = date;

    // Only this repository's date is merged into what is stored now: the options page may have
    // saved other values since this copy was loaded.
    Utils::QtcSettings *store = Core::ICore::settings();
    Settings stored;
    stored.load(store);
    stored.lastCheckedDates[name] = date;
    if (!stored.save(store))
        reportStatus(name, tr("Unable to save settings: %1").arg(store->fileName()));
}

} // namespace Quorlet::Internal
