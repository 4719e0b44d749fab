#include "installcoordinator.h"

#include "archivefile.h"
#include "example.h"
#include "examplefolder.h"
#include "foldername.h"
#include "installedcopy.h"
#include "installtracker.h"
#include "logging.h"
#include "removalmarks.h"
#include "repositoryregistry.h"
#include "servicetext.h"
#include "settingsstore.h"
#include "updatecycle.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Quorlet::Internal {

namespace {

const std::chrono::milliseconds REGISTERED_INTERVAL(100);

} // namespace

InstallCoordinator::InstallCoordinator(SettingsStore &store, InstallTracker &tracker,
                                       UpdateCycle &cycle, const RepositoryRegistry &registry,
                                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_tracker(tracker)
    , m_cycle(cycle)
    , m_registry(registry)
    , m_installer(this)
    , m_registered(REGISTERED_INTERVAL)
{
    // Every notification makes the host re-read the manifests of every example set and an open
    // options page rescan its folders.
    connect(&m_registered, &NotificationThrottle::triggered, this, &InstallCoordinator::registered);
    connect(&m_installer, &ExampleInstaller::finished, this, &InstallCoordinator::onInstalled);
}

void InstallCoordinator::resumeChosen(const QStringList &repositoryNames)
{
    m_chosen.adopt(ChosenInstalls::load(repositoryNames));
    for (const QString &repositoryName : repositoryNames) {
        const QSet<QString> removed
            = m_store.settings().repositories.value(repositoryName).removedExamples;
        for (const QString &example : m_chosen.chosen(repositoryName)) {
            // A removal the user applied since, here or in another process, wins: the install
            // is never resumed.
            if (removed.contains(example) || RemovalMarks::removedAt(repositoryName, example))
                m_chosen.end(repositoryName, example);
            else
                m_cycle.resumeLater(repositoryName, example);
        }
    }
}

void InstallCoordinator::shutdown()
{
    m_shutDown = true;
    m_installer.shutdown();
    ChosenInstalls::waitForWrites();
}

void InstallCoordinator::request(const QString &repositoryName, Repository &repository,
                                 const QSet<QString> &names, ExampleInstaller::Mode mode)
{
    // Adding an example back starts a fresh install.
    for (const QString &example : names) {
        m_store.setRemoved(repositoryName, example, false);
        RemovalMarks::clear(repositoryName, example);
    }
    m_cancelled[repositoryName].subtract(names);
    startDownloads(repositoryName, repository, names, mode);
}

void InstallCoordinator::startChosen(const QString &repositoryName, const QSet<QString> &names)
{
    // Chosen at the last turn of the event loop: what the user removed since stays removed, and
    // its removal took it out of the cycle's count (UpdateCycle::onRemoved()).
    QSet<QString> chosen = names;
    chosen.removeIf([&](const QString &name) { return isRemoved(repositoryName, name); });
    m_cancelled[repositoryName].subtract(chosen);
    const QSharedPointer<Repository> repository = m_registry.find(repositoryName);
    if (!m_shutDown && repository)
        startDownloads(repositoryName, *repository, chosen, ExampleInstaller::Mode::Automatic);
}

Utils::expected_str<QString> InstallCoordinator::remove(const QString &repositoryName,
                                                        const QString &example)
{
    if (const auto usable = FolderName::check(example); !usable)
        return Utils::make_unexpected(usable.error());
    // Stopped first: an install that ends meanwhile must not put the copy back. The mark tells
    // the installs of every process, which read it under the example's lock; it is written
    // without waiting for that lock, which a disk thread or another process may hold for long.
    if (const auto marked = RemovalMarks::mark(repositoryName, example); !marked)
        qCDebug(Log::service) << "Unable to mark the removal of example:" << example
                              << marked.error();
    m_store.setRemoved(repositoryName, example, true);
    m_modes[repositoryName].remove(example);
    m_chosenAt[repositoryName].remove(example);
    m_installer.stop(repositoryName, example);
    m_chosen.end(repositoryName, example);
    m_cycle.onRemoved(repositoryName, example);
    // A download waiting for the server's retry is under way too: its archive goes unused.
    if (m_tracker.install(repositoryName, example).isActive())
        m_tracker.setState(repositoryName, example, ExampleInstall::Removed);
    if (const QSharedPointer<Repository> repository = m_registry.find(repositoryName))
        repository->cancel({example});

    const QString folder = ExampleFolder::path(repositoryName, example);
    const QFileInfo info(folder);
    // A symbolic link may lead anywhere: only a real folder is moved, never a link's target.
    if (!info.isDir() || info.isSymLink())
        return QString();
    const Utils::expected_str<QString> trashed = ExampleFolder::moveToTrash(folder);
    if (!trashed) {
        // The copy stays where it is: the example is not removed.
        m_store.setRemoved(repositoryName, example, false);
        RemovalMarks::clear(repositoryName, example);
        return trashed;
    }
    InstalledCopy::forget(repositoryName, example);
    qCDebug(Log::service) << "Moved to the trash:" << folder << *trashed;
    emit movedToTrash(repositoryName, example, *trashed);
    return trashed;
}

QSet<QString> InstallCoordinator::cancelInstalls(const QString &repositoryName)
{
    QSet<QString> downloading;
    QSet<QString> unpacking;
    const QHash<QString, ExampleInstall> installs = m_tracker.installs(repositoryName);
    for (auto it = installs.cbegin(); it != installs.cend(); ++it) {
        if (it->state == ExampleInstall::Unpacking)
            unpacking.insert(it.key());
        else if (it->isActive())
            downloading.insert(it.key());
    }
    for (const QString &example : downloading + unpacking) {
        m_modes[repositoryName].remove(example);
        m_chosen.end(repositoryName, example);
    }
    // An archive that arrived meanwhile goes unused.
    m_cancelled[repositoryName].unite(downloading);
    if (const QSharedPointer<Repository> repository = m_registry.find(repositoryName))
        repository->cancel(downloading);
    for (const QString &example : std::as_const(downloading))
        fail(repositoryName, example, ServiceText::tr("Cancelled"));
    // The installer reports these as failed, unless one is putting its copy in place already.
    for (const QString &example : std::as_const(unpacking))
        m_installer.cancel(repositoryName, example);
    if (!downloading.isEmpty() || !unpacking.isEmpty()) {
        emit statusReported(repositoryName,
                            ServiceText::tr("Cancelled the installs of %n example(s)", nullptr,
                               int(downloading.size() + unpacking.size())));
    }
    return downloading + unpacking;
}

void InstallCoordinator::startDownloads(const QString &repositoryName, Repository &repository,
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
            const QString status
                = ServiceText::tr("Skip downloading example %1 - invalid example name: %2")
                      .arg(example->displayName(), usable.error());
            emit statusReported(repositoryName, status);
            fail(repositoryName, example->name(), status, false);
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
        const QString status = ServiceText::tr("Skip downloading example %1 - the repository "
                                               "does not list it any more")
                                   .arg(name);
        emit statusReported(repositoryName, status);
        fail(repositoryName, name, status, false);
        accepted.remove(name);
    }
    // Once for all: each change of the chosen installs copies them for their writer.
    m_chosen.choose(repositoryName, accepted);
    repository.download(accepted);
}

void InstallCoordinator::onDownloadProgress(const QString &repositoryName,
                                            const Repository::ExamplePtr &example,
                                            qint64 received, qint64 total)
{
    // A progress report may arrive after the archive was handed on for unpacking; one after a
    // wait is the next attempt's.
    const ExampleInstall::State state = m_tracker.install(repositoryName, example->name()).state;
    if (state == ExampleInstall::Downloading || state == ExampleInstall::Waiting)
        m_tracker.setProgress(repositoryName, example->name(), received, total);
}

void InstallCoordinator::fail(const QString &repositoryName, const QString &example,
                              const QString &reason, bool retryable)
{
    m_tracker.fail(repositoryName, example, reason, retryable);
    m_tracker.setEvent(repositoryName, {InstallTracker::Event::Failed,
                                        titleOf(repositoryName, example), reason, {}});
    // One worth trying again is taken up at the next start.
    if (!retryable)
        m_chosen.end(repositoryName, example);
    m_cycle.onInstallEnded(repositoryName, example, example,
                           Utils::make_unexpected(InstallError::of(reason)),
                           m_tracker.progress(repositoryName).active > 0);
}

void InstallCoordinator::failDownloads(const QString &repositoryName, const QString &reason)
{
    const QHash<QString, ExampleInstall> installs = m_tracker.installs(repositoryName);
    for (auto it = installs.cbegin(); it != installs.cend(); ++it) {
        if (it->state == ExampleInstall::Downloading || it->state == ExampleInstall::Waiting)
            fail(repositoryName, it.key(), reason);
    }
}

void InstallCoordinator::onDownloaded(const QString &repositoryName,
                                      const Repository::ExamplePtr &example,
                                      const std::shared_ptr<ArchiveFile> &archive)
{
    // The archive is taken on here: whatever path this takes, the file goes with it.
    if (m_shutDown)
        return;
    const QString title = example->displayName();
    if (!archive || archive->size() <= 0) {
        const QString status
            = ServiceText::tr("The data is not downloaded for example: %1").arg(title);
        emit statusReported(repositoryName, status);
        fail(repositoryName, example->name(), status);
        return;
    }

    const QString name = example->name();
    if (!FolderName::isValid(name)) {
        const QString status
            = ServiceText::tr("Skip saving example %1 - invalid example name: %2").arg(title, name);
        emit statusReported(repositoryName, status);
        fail(repositoryName, name, status, false);
        return;
    }

    const ExampleInstaller::Mode mode = m_modes[repositoryName].take(name);
    const QDateTime chosenAt = m_chosenAt[repositoryName].take(name);
    // Removed or cancelled while it downloaded: the archive goes unused.
    if (isRemoved(repositoryName, name) || m_cancelled.value(repositoryName).contains(name))
        return;

    emit statusReported(repositoryName, ServiceText::tr("Unpacking example: %1").arg(title));
    m_tracker.setEvent(repositoryName, {InstallTracker::Event::Unpacking, title, {}, {}});
    m_tracker.setState(repositoryName, name, ExampleInstall::Unpacking);
    m_installer.install(repositoryName, example, archive, mode, chosenAt);
}

void InstallCoordinator::onInstalled(const QString &repositoryName,
                                     const Repository::ExamplePtr &example,
                                     const ExampleInstaller::Result &result)
{
    if (m_shutDown)
        return;
    const QString name = example->name();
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
        emit statusReported(repositoryName, result.error().status);
        fail(repositoryName, name, result.error().reason);
    } else {
        reportInstalled(repositoryName, example, *result);
    }
    // Attempts that got as far as registering are announced, and copies found up to date, which
    // another process may have put in place: listeners read them again. A changed copy left as
    // it was changes nothing on disk.
    const bool registered = result ? result->outcome != ExampleInstaller::Installed::KeptChanged
                                   : result.error().registering;
    if (registered)
        m_registered.request();
    m_cycle.onInstallEnded(repositoryName, name, example->displayName(), result,
                           m_tracker.progress(repositoryName).active > 0);
    // The last registration of a burst is announced at once, not at the interval's end.
    if (!hasActiveInstalls())
        m_registered.flush();
}

void InstallCoordinator::reportInstalled(const QString &repositoryName,
                                         const Repository::ExamplePtr &example,
                                         const ExampleInstaller::Installed &installed)
{
    const QString name = example->name();
    const QString title = example->displayName();
    if (installed.outcome == ExampleInstaller::Installed::KeptChanged) {
        m_tracker.keepChanged(repositoryName, name, installed.changes);
        if (!installed.conflicts.isEmpty()) {
            emit statusReported(
                repositoryName,
                ServiceText::tr("Example %1 was left as it is: its update changed %n files that "
                                "were changed here too. Update Now asks which versions to keep.",
                                nullptr, int(installed.conflicts.size()))
                    .arg(title));
        } else if (installed.needsConsent) {
            emit statusReported(
                repositoryName,
                ServiceText::tr("Example %1 was changed here and was left as it is: the update "
                                "replaces it once you agree that the changed copy goes to the "
                                "trash.")
                    .arg(title));
            m_tracker.setEvent(repositoryName, {InstallTracker::Event::NeedsConsent, title, {}, {}});
        }
        return;
    }
    m_tracker.setState(repositoryName, name, ExampleInstall::Installed);
    // No status of its own is reported for a success; the tracker keeps it.
    const bool upToDate = installed.outcome == ExampleInstaller::Installed::UpToDate;
    m_tracker.setStatus(repositoryName,
                        upToDate ? ServiceText::tr("Example %1 is up to date").arg(title)
                                 : ServiceText::tr("Installed example: %1").arg(title));
    m_tracker.setEvent(repositoryName, {upToDate ? InstallTracker::Event::UpToDate
                                                 : InstallTracker::Event::Installed,
                                        title, {}, {}});
    if (installed.trashedTo.isEmpty())
        return;
    emit statusReported(repositoryName,
                        ServiceText::tr("Moved the changed copy of example %1 to the trash: %2")
                            .arg(title, QDir::toNativeSeparators(installed.trashedTo)));
    m_tracker.setEvent(repositoryName,
                       {InstallTracker::Event::Trashed, title, installed.trashedTo, {}});
    emit movedToTrash(repositoryName, name, installed.trashedTo);
}

bool InstallCoordinator::hasActiveInstalls() const
{
    const QStringList names = m_registry.names();
    return std::any_of(names.cbegin(), names.cend(), [this](const QString &name) {
        return m_tracker.progress(name).active > 0;
    });
}

bool InstallCoordinator::isRemoved(const QString &repositoryName, const QString &example) const
{
    return m_store.settings().repositories.value(repositoryName).removedExamples.contains(example);
}

QString InstallCoordinator::titleOf(const QString &repositoryName, const QString &example) const
{
    if (const QSharedPointer<Repository> repository = m_registry.find(repositoryName)) {
        for (const Repository::ExamplePtr &listed : repository->examples()) {
            if (listed->name() == example)
                return listed->displayName();
        }
    }
    return example;
}

} // namespace Quorlet::Internal
