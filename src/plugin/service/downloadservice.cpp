#include "downloadservice.h"

#include "archivefile.h"
#include "example.h"
#include "examplefolder.h"
#include "foldername.h"
#include "installedcopy.h"
#include "installlock.h"
#include "logging.h"
#include "quorletconstants.h"
#include "removalmarks.h"
#include "stagingfolder.h"
#include "workfolder.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <utils/qtcsettings.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace Quorlet::Internal {

namespace {

const std::chrono::milliseconds REGISTERED_INTERVAL(100);

std::atomic_int minimumRestartIntervalForTesting{0};

// The restart timer's interval in milliseconds. Shorter intervals than the minimum, 0 among
// them (what a negative or overflowing setting loads as), would reset the repositories at
// nearly every turn of the event loop.
int restartInterval(quint32 seconds)
{
    const int testing = minimumRestartIntervalForTesting;
    const int minimum = testing > 0 ? testing : DownloadService::MIN_RESTART_INTERVAL_MS;
    const int interval = DownloadService::restartIntervalMs(seconds, minimum);
    if (quint64(interval) > quint64(seconds) * 1000) {
        qCDebug(Log::service) << "Restart interval too short, using the minimum (s, ms):"
                              << seconds << minimum;
    }
    return interval;
}

} // namespace

DownloadService::DownloadService(QObject *parent)
    : QObject(parent)
    , m_installer(this)
    , m_cycle(m_store, m_tracker, this)
    , m_registered(REGISTERED_INTERVAL)
{
    // Every notification makes the host re-read the manifests of every example set and an open
    // options page rescan its folders: a burst of registrations is announced as one.
    connect(&m_registered, &NotificationThrottle::triggered, this, [this] {
        emit updated();
        emit Core::HelpManager::Signals::instance()->documentationChanged();
    });

    connect(&m_installer, &ExampleInstaller::finished, this, &DownloadService::onInstalled);
    connect(&m_cycle, &UpdateCycle::downloadsChosen, this, &DownloadService::onDownloadsChosen);
    connect(&m_cycle, &UpdateCycle::statusReported, this, &DownloadService::reportStatus);
    connect(&m_cycle, &UpdateCycle::summaryReported, this, &DownloadService::emitStatusChanged);
    connect(&m_cycle, &UpdateCycle::commitsLearnt, this, &DownloadService::commitsLearnt);

    InstallLock::prepare();
    ArchiveFile::keepRecords(InstallLock::ownerToken());
    for (const StagingFolder::Interrupted &install : StagingFolder::removeLeftovers())
        m_cycle.resumeLater(install.repositoryName, install.exampleName);
    m_chosen.adopt(ChosenInstalls::load(settings().repositories.keys()));
    for (auto it = settings().repositories.cbegin(); it != settings().repositories.cend(); ++it) {
        for (const QString &example : m_chosen.chosen(it.key())) {
            // A removal the user applied since, here or in another process, wins: the install
            // is never resumed.
            if (it->removedExamples.contains(example)
                || RemovalMarks::removedAt(it.key(), example))
                m_chosen.end(it.key(), example);
            else
                m_cycle.resumeLater(it.key(), example);
        }
    }
    InstalledCopy::recover();

    for (auto it = settings().repositories.cbegin(); it != settings().repositories.cend(); ++it) {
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
        connect(repository.data(), &Repository::downloadWaiting,
                this, &DownloadService::onDownloadWaiting);
        connect(repository.data(), &Repository::listingWaiting,
                this, &DownloadService::onListingWaiting);
    }

    connect(&m_restartTimer, &QTimer::timeout, &m_restartTimer,
            [this] { restartRepositories(); }, Qt::DirectConnection);
    // Installs need the work folder: say at once why none can be made.
    if (const auto work = WorkFolder::ensure(); !work) {
        for (auto it = settings().repositories.cbegin(); it != settings().repositories.cend(); ++it)
        {
            reportStatus(it.key(), tr("Examples cannot be installed: %1").arg(work.error()));
            m_tracker.setEvent(it.key(), {InstallTracker::Event::Problem, {}, work.error(), {}});
        }
    }

    m_restartTimer.setSingleShot(false);
    m_restartTimer.start(restartInterval(settings().serviceRestartTimeoutSeconds));

    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                this, &DownloadService::shutdown);
    }
}

DownloadService::~DownloadService() = default;

int DownloadService::restartIntervalMs(quint32 seconds, int minimumMs)
{
    const quint64 interval = quint64(seconds) * 1000;
    if (interval < quint64(minimumMs))
        return minimumMs;
    return int(std::min<quint64>(interval, std::numeric_limits<int>::max()));
}

void DownloadService::setMinimumRestartIntervalForTesting(int milliseconds)
{
    minimumRestartIntervalForTesting = milliseconds;
}

void DownloadService::shutdown()
{
    m_shutDown = true;
    m_cycle.shutdown();
    m_installer.shutdown();
    ChosenInstalls::waitForWrites();
    m_restartTimer.stop();
    for (const QSharedPointer<Repository> &repository : std::as_const(m_repositories))
        repository->shutdown();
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
    // Adding an example back starts a fresh install.
    for (const QString &example : names) {
        m_store.setRemoved(name, example, false);
        RemovalMarks::clear(name, example);
    }
    m_cancelled[name].subtract(names);
    startDownloads(name, *repository, names, mode);
}

Utils::expected_str<QString> DownloadService::remove(const QString &name, const QString &example)
{
    if (const auto usable = FolderName::check(example); !usable)
        return Utils::make_unexpected(usable.error());
    // Stopped first: an install that ends meanwhile must not put the copy back. The mark tells
    // the installs of every process, which read it under the example's lock; it is written
    // without waiting for that lock, which a disk thread or another process may hold for long.
    if (const auto marked = RemovalMarks::mark(name, example); !marked)
        qCDebug(Log::service) << "Unable to mark the removal of example:" << example
                              << marked.error();
    m_store.setRemoved(name, example, true);
    m_modes[name].remove(example);
    m_chosenAt[name].remove(example);
    m_installer.stop(name, example);
    m_chosen.end(name, example);
    m_cycle.onRemoved(name, example);
    // A download waiting for the server's retry is under way too: its archive goes unused.
    if (m_tracker.install(name, example).isActive())
        m_tracker.setState(name, example, ExampleInstall::Removed);
    if (const QSharedPointer<Repository> repository = findRepository(name))
        repository->cancel({example});

    const QString folder = ExampleFolder::path(name, example);
    const QFileInfo info(folder);
    // A symbolic link may lead anywhere: only a real folder is moved, never a link's target.
    if (!info.isDir() || info.isSymLink())
        return QString();
    const Utils::expected_str<QString> trashed = ExampleFolder::moveToTrash(folder);
    if (!trashed) {
        // The copy stays where it is: the example is not removed.
        m_store.setRemoved(name, example, false);
        RemovalMarks::clear(name, example);
        return trashed;
    }
    InstalledCopy::forget(name, example);
    qCDebug(Log::service) << "Moved to the trash:" << folder << *trashed;
    emit movedToTrash(name, example, *trashed);
    return trashed;
}

QSet<QString> DownloadService::cancelInstalls(const QString &name)
{
    QSet<QString> downloading;
    QSet<QString> unpacking;
    const QHash<QString, ExampleInstall> installs = m_tracker.installs(name);
    for (auto it = installs.cbegin(); it != installs.cend(); ++it) {
        if (it->state == ExampleInstall::Unpacking)
            unpacking.insert(it.key());
        else if (it->isActive())
            downloading.insert(it.key());
    }
    for (const QString &example : downloading + unpacking) {
        m_modes[name].remove(example);
        m_chosen.end(name, example);
    }
    // An archive that arrived meanwhile goes unused.
    m_cancelled[name].unite(downloading);
    if (const QSharedPointer<Repository> repository = findRepository(name))
        repository->cancel(downloading);
    for (const QString &example : std::as_const(downloading))
        reportFailure(name, example, tr("Cancelled"));
    // The installer reports these as failed, unless one is putting its copy in place already.
    for (const QString &example : std::as_const(unpacking))
        m_installer.cancel(name, example);
    if (!downloading.isEmpty() || !unpacking.isEmpty()) {
        reportStatus(name, tr("Cancelled the installs of %n example(s)", nullptr,
                              int(downloading.size() + unpacking.size())));
    }
    return downloading + unpacking;
}

Repository::Failure DownloadService::listingFailure(const QString &name) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? repository->failure() : Repository::Failure::InvalidAddress;
}

// What the named repository tells, or an empty text when the service does not hold it.
QString DownloadService::textOf(const QString &name, QString (Repository::*text)() const) const
{
    const QSharedPointer<Repository> repository = findRepository(name);
    return repository ? (repository.data()->*text)() : QString();
}

void DownloadService::retry(const QString &name)
{
    const QSharedPointer<Repository> repository = findRepository(name);
    if (!repository || m_shutDown)
        return;
    restart(name, *repository);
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
    if (repository->isReady() && repository->failure() == Repository::Failure::None) {
        repository->fetch();
        return;
    }
    restart(name, *repository);
}

void DownloadService::lookUpCommits(const QString &name)
{
    const QSharedPointer<Repository> repository = findRepository(name);
    if (repository && !m_shutDown && repository->isReady())
        m_cycle.lookUp(name, *repository);
}

// The new client starts afresh; the downloads of the old one end with it, unfinished.
void DownloadService::restart(const QString &repositoryName, Repository &repository)
{
    reportStatus(repositoryName,
                 QStringLiteral("%1 (%2)").arg(tr("API client is not ready - restarting"),
                                               repository.url().toString()));
    m_tracker.setListingWait(repositoryName, {});
    const QHash<QString, ExampleInstall> installs = m_tracker.installs(repositoryName);
    for (auto it = installs.cbegin(); it != installs.cend(); ++it) {
        if (it->state == ExampleInstall::Downloading || it->state == ExampleInstall::Waiting)
            reportFailure(repositoryName, it.key(),
                          tr("The download was stopped: the repository was restarted"));
    }
    repository.reset();
}

void DownloadService::startDownloads(const QString &repositoryName, Repository &repository,
                                     const QSet<QString> &names, ExampleInstaller::Mode mode)
{
    QSet<QString> accepted = names;
    QSet<QString> unlisted = names;
    const Repository::Examples examples = repository.examples();
    for (const Repository::ExamplePtr &example : examples) {
        if (!names.contains(example->name()))
            continue;
        unlisted.remove(example->name());
        // A name that cannot become a folder is refused before anything is downloaded.
        if (const auto usable = FolderName::check(example->name()); !usable) {
            const QString status = tr("Skip downloading example %1 - invalid example name: %2")
                                       .arg(example->displayName(), usable.error());
            reportStatus(repositoryName, status);
            reportFailure(repositoryName, example->name(), status, false);
            accepted.remove(example->name());
            continue;
        }
        m_tracker.setState(repositoryName, example->name(), ExampleInstall::Downloading);
        // An install that the user asked for stays one, whatever asks for it again meanwhile.
        ExampleInstaller::Mode &held = m_modes[repositoryName][example->name()];
        held = std::max(held, mode);
        if (!m_chosenAt[repositoryName].contains(example->name()))
            m_chosenAt[repositoryName].insert(example->name(), QDateTime::currentDateTimeUtc());
    }
    // A name that the last listing does not hold (the project went, or a check chose it from an
    // earlier listing) ends at once, so that nothing waits for its install.
    for (const QString &name : std::as_const(unlisted)) {
        const QString status = tr("Skip downloading example %1 - the repository does not list it "
                                  "any more")
                                   .arg(name);
        reportStatus(repositoryName, status);
        reportFailure(repositoryName, name, status, false);
        accepted.remove(name);
    }
    // Once for all: each change of the chosen installs copies them for their writer.
    m_chosen.choose(repositoryName, accepted);
    repository.download(accepted);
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
    // A progress report may arrive after the archive was handed on for unpacking; one after a
    // wait is the next attempt's.
    const ExampleInstall::State state = m_tracker.install(name, example->name()).state;
    if (state == ExampleInstall::Downloading || state == ExampleInstall::Waiting)
        m_tracker.setProgress(name, example->name(), received, total);
}

void DownloadService::onDownloadFailed(const Repository::ExamplePtr &example, const QString &reason)
{
    if (auto repository = qobject_cast<Repository *>(sender()))
        reportFailure(repositoryName(*repository), example->name(), reason);
}

void DownloadService::onDownloadWaiting(const Repository::ExamplePtr &example, int httpStatus,
                                        qint64 delayMs)
{
    if (auto repository = qobject_cast<Repository *>(sender())) {
        m_tracker.setWaiting(repositoryName(*repository), example->name(), httpStatus,
                             QDateTime::currentDateTime().addMSecs(delayMs));
    }
}

void DownloadService::onListingWaiting(int httpStatus, qint64 delayMs)
{
    if (auto repository = qobject_cast<Repository *>(sender())) {
        m_tracker.setListingWait(repositoryName(*repository),
                                 {httpStatus, QDateTime::currentDateTime().addMSecs(delayMs)});
    }
}

QString DownloadService::repositoryName(const Repository &repository) const
{
    return settings().findName(repository.url());
}

void DownloadService::reportStatus(const QString &repositoryName, const QString &status)
{
    m_tracker.setStatus(repositoryName, status);
    emitStatusChanged(status);
}

void DownloadService::reportFailure(const QString &repositoryName, const QString &example,
                                    const QString &reason, bool retryable)
{
    m_tracker.fail(repositoryName, example, reason, retryable);
    m_tracker.setEvent(repositoryName,
                       {InstallTracker::Event::Failed, titleOf(repositoryName, example), reason, {}});
    // One worth trying again is taken up at the next start.
    if (!retryable)
        m_chosen.end(repositoryName, example);
    m_cycle.onInstallEnded(repositoryName, example, example,
                           Utils::make_unexpected(ExampleInstaller::Failure{reason, reason, false}),
                           m_tracker.progress(repositoryName).active > 0);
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
        auto repository = qobject_cast<Repository *>(sender());
        if (!repository) {
            emitStatusChanged(status);
            return;
        }
        reportStatus(repositoryName(*repository), status);
        reportFailure(repositoryName(*repository), example->name(), status);
        return;
    }

    Repository *repository = senderRepository();
    if (!repository)
        return;

    const QString repositoryName = settings().findName(repository->url());
    if (repositoryName.isEmpty()) {
        emitStatusChanged(tr("Skip saving example %1 - unable to find repository name for url: %2")
                              .arg(title, repository->url().toString()));
        return;
    }

    const QString name = example->name();
    if (!FolderName::isValid(name)) {
        const QString status = tr("Skip saving example %1 - invalid example name: %2").arg(title, name);
        reportStatus(repositoryName, status);
        reportFailure(repositoryName, name, status, false);
        return;
    }

    const ExampleInstaller::Mode mode = m_modes[repositoryName].take(name);
    const QDateTime chosenAt = m_chosenAt[repositoryName].take(name);
    // Removed or cancelled while it downloaded: the archive goes unused.
    if (isRemoved(repositoryName, name) || m_cancelled.value(repositoryName).contains(name))
        return;

    reportStatus(repositoryName, tr("Unpacking example: %1").arg(title));
    m_tracker.setEvent(repositoryName, {InstallTracker::Event::Unpacking, title, {}, {}});
    m_tracker.setState(repositoryName, name, ExampleInstall::Unpacking);
    m_installer.install(repositoryName, example, archiveFile, mode, chosenAt);
}

void DownloadService::onFetched()
{
    if (m_shutDown)
        return;
    Repository *repository = senderRepository();
    if (!repository)
        return;

    emit updated();

    const QString name = settings().findName(repository->url());
    m_tracker.setListingWait(name, {});
    m_cycle.onListed(name, *repository);
}

void DownloadService::onDownloadsChosen(const QString &repositoryName, const QSet<QString> &names)
{
    m_cancelled[repositoryName].subtract(names);
    const QSharedPointer<Repository> repository = findRepository(repositoryName);
    if (!m_shutDown && repository)
        startDownloads(repositoryName, *repository, names, ExampleInstaller::Mode::Automatic);
}

QSharedPointer<Repository> DownloadService::findRepository(const QString &name) const
{
    const QUrl url = settings().repositories.value(name).url;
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

void DownloadService::onInstalled(const QString &repositoryName,
                                  const Repository::ExamplePtr &example,
                                  const ExampleInstaller::Result &result)
{
    if (m_shutDown)
        return;
    const QString name = example->name();
    const QString title = example->displayName();
    // Removed in another process while it installed.
    if (result && result->outcome == ExampleInstaller::Installed::Removed)
        m_store.setRemoved(repositoryName, name, true);
    const bool removed = isRemoved(repositoryName, name);
    if (result || removed)
        m_chosen.end(repositoryName, name);
    if (removed) {
        // Removed while it was put in place: the fresh copy goes again.
        if (result && result->outcome == ExampleInstaller::Installed::Replaced)
            remove(repositoryName, name);
        m_tracker.setState(repositoryName, name, ExampleInstall::Removed);
    } else if (!result) {
        reportStatus(repositoryName, result.error().status);
        reportFailure(repositoryName, name, result.error().reason);
    } else if (result->outcome == ExampleInstaller::Installed::KeptChanged) {
        m_tracker.keepChanged(repositoryName, name, result->changes);
        if (!result->conflicts.isEmpty()) {
            reportStatus(repositoryName,
                         tr("Example %1 was left as it is: its update changed %n files that were "
                            "changed here too. Update Now asks which versions to keep.",
                            nullptr, int(result->conflicts.size()))
                             .arg(title));
        } else if (result->needsConsent) {
            reportStatus(repositoryName,
                         tr("Example %1 was changed here and was left as it is: the update "
                            "replaces it once you agree that the changed copy goes to the trash.")
                             .arg(title));
            m_tracker.setEvent(repositoryName, {InstallTracker::Event::NeedsConsent, title, {}, {}});
        }
    } else {
        m_tracker.setState(repositoryName, name, ExampleInstall::Installed);
        // The service reports no status of its own for a success; the tracker keeps it.
        const bool upToDate = result->outcome == ExampleInstaller::Installed::UpToDate;
        m_tracker.setStatus(repositoryName, upToDate ? tr("Example %1 is up to date").arg(title)
                                                     : tr("Installed example: %1").arg(title));
        m_tracker.setEvent(repositoryName, {upToDate ? InstallTracker::Event::UpToDate
                                                     : InstallTracker::Event::Installed,
                                            title, {}, {}});
        if (!result->trashedTo.isEmpty()) {
            reportStatus(repositoryName,
                         tr("Moved the changed copy of example %1 to the trash: %2")
                             .arg(title, QDir::toNativeSeparators(result->trashedTo)));
            m_tracker.setEvent(repositoryName, {InstallTracker::Event::Trashed, title,
                                                result->trashedTo, {}});
            emit movedToTrash(repositoryName, name, result->trashedTo);
        }
    }
    // Attempts that got as far as registering are announced, and copies found up to date, which
    // another process may have put in place: listeners read them again. A changed copy left as
    // it was changes nothing on disk.
    const bool registered = result ? result->outcome != ExampleInstaller::Installed::KeptChanged
                                   : result.error().registering;
    if (registered)
        m_registered.request();
    m_cycle.onInstallEnded(repositoryName, name, title, result,
                           m_tracker.progress(repositoryName).active > 0);
    // The last registration of a burst is announced at once, not at the interval's end.
    if (!hasActiveInstalls())
        m_registered.flush();
}

bool DownloadService::hasActiveInstalls() const
{
    for (auto it = settings().repositories.cbegin(); it != settings().repositories.cend(); ++it) {
        if (m_tracker.progress(it.key()).active > 0)
            return true;
    }
    return false;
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

QString DownloadService::titleOf(const QString &repositoryName, const QString &example) const
{
    for (const Repository::ExamplePtr &listed : examples(repositoryName)) {
        if (listed->name() == example)
            return listed->displayName();
    }
    return example;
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

} // namespace Quorlet::Internal
