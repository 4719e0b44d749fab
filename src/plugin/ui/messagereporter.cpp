/*
 * Writes lines to the host's message pane when the tracker or the service signals a change. The
 * handlers get names from the signals and look up the summary, state or title when they run.
 * m_states and m_listingProblems hold what was last seen, so that a repeated signal does not
 * repeat its message. The static functions listingProblem and titleOf supply wording that
 * IdeAnnouncer uses too.
 */
#include "messagereporter.h"

#include "downloadservice.h"
#include "example.h"
#include "repositorystatus.h"

#include <coreplugin/icore.h>
#include <coreplugin/messagemanager.h>

#include <QDir>

namespace Quorlet::Internal {

MessageReporter::MessageReporter(DownloadService *service)
    : QObject(service)
    , m_service(service)
{
    const InstallTracker *tracker = service->tracker();
    connect(tracker, &InstallTracker::checkFinished, this, &MessageReporter::onCheckFinished);
    connect(tracker, &InstallTracker::installChanged, this, &MessageReporter::onInstallChanged);
    // Queued: the client records its failure after it told its status.
    connect(tracker, &InstallTracker::statusChanged, this, &MessageReporter::onStatusChanged,
            Qt::QueuedConnection);
    connect(service, &DownloadService::movedToTrash, this, &MessageReporter::onMovedToTrash);
}

void MessageReporter::onCheckFinished(const QString &repositoryName)
{
    const InstallTracker::CheckSummary summary = m_service->tracker()->checkSummary(repositoryName);
    // Without a valid summary there is nothing to report, and the pane stays untouched.
    if (!summary.isValid())
        return;
    // Both values go into one arg call, so a "%2" inside a repository name is not taken for a
    // placeholder.
    Core::MessageManager::writeSilently(
        tr("%1: %2").arg(repositoryName, RepositoryStatus::checkReport(summary)));
}

void MessageReporter::onInstallChanged(const QString &repositoryName, const QString &exampleName)
{
    const ExampleInstall install = m_service->tracker()->install(repositoryName, exampleName);
    // A reference into the map, so the old state has to be copied before the new one is written
    // through it.
    ExampleInstall::State &seen = m_states[repositoryName][exampleName];
    const ExampleInstall::State before = seen;
    // Stored before the return below, so that states other than Failed count too. Failed twice in
    // a row is told once; Failed, another state and Failed again is told twice.
    seen = install.state;
    if (install.state != ExampleInstall::Failed || before == ExampleInstall::Failed)
        return;
    Core::MessageManager::writeSilently(
        tr("%1: example %2 was not installed: %3")
            .arg(repositoryName, titleOf(m_service, repositoryName, exampleName),
                 RepositoryStatus::namingServers(install.reason)));
}

QString MessageReporter::listingProblem(const DownloadService *service,
                                       const QString &repositoryName)
{
    // A repository that the service no longer has counts as having no problem, which lets callers
    // clear what they showed for it.
    if (!service->hasRepository(repositoryName)
        || service->listingFailure(repositoryName) == Repository::ListingFailure::None)
        return {};
    // Loaded on each call that gets this far, so the problem is worded with the URL stored now. A
    // repository without a record gives a default one.
    Settings settings;
    settings.load(Core::ICore::settings());
    const RepositoryStatus::Listing listing = RepositoryStatus::Listing::of(
        service, repositoryName, settings.repositories.value(repositoryName).url);
    return RepositoryStatus::problem(listing, QDateTime::currentDateTime());
}

void MessageReporter::onStatusChanged(const QString &repositoryName)
{
    const QString problem = listingProblem(m_service, repositoryName);
    // A repository not met before starts with an empty text, so one that lists without trouble
    // writes nothing.
    QString &told = m_listingProblems[repositoryName];
    if (problem == told)
        return;
    // An empty problem is stored as well. It writes no line, but the same problem is then told
    // again if it returns after a recovery.
    told = problem;
    if (!problem.isEmpty())
        Core::MessageManager::writeFlashing(tr("%1: %2").arg(repositoryName, problem));
}

void MessageReporter::onMovedToTrash(const QString &repositoryName, const QString &exampleName,
                                     const QString &place)
{
    // The place comes with the signal and is not looked up; it is shown with the separators of the
    // platform.
    Core::MessageManager::writeSilently(
        tr("%1: moved example %2 to the trash: %3")
            .arg(repositoryName, titleOf(m_service, repositoryName, exampleName),
                 QDir::toNativeSeparators(place)));
}

QString MessageReporter::titleOf(const DownloadService *service, const QString &repositoryName,
                                 const QString &exampleName)
{
    const Repository::Examples examples = service->examples(repositoryName);
    for (const Repository::ExamplePtr &example : examples) {
        // An example named "blinky" with the title "Blink LED" gives "Blink LED (blinky)". If
        // title and name are equal, the loop finds nothing and the name is returned once, without
        // brackets.
        if (example->name() == exampleName && example->displayName() != exampleName)
            return QStringLiteral("%1 (%2)").arg(example->displayName(), exampleName);
    }
    return exampleName;
}

} // namespace Quorlet::Internal
