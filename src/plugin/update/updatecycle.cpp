#include "updatecycle.h"

#include "example.h"
#include "installtracker.h"
#include "logging.h"
#include "servicetext.h"
#include "settingsstore.h"

#include <coreplugin/icore.h>
#include <utils/qtcsettings.h>

#include <QDebug>
#include <QDir>

namespace Quorlet::Internal {

UpdateCycle::UpdateCycle(SettingsStore &store, InstallTracker &tracker, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_tracker(tracker)
{}

void UpdateCycle::resumeLater(const QString &repositoryName, const QString &exampleName)
{
    m_interrupted[repositoryName].insert(exampleName);
}

void UpdateCycle::requestCheck(const QString &repositoryName)
{
    m_checkRequested.insert(repositoryName);
}

void UpdateCycle::onListed(const QString &repositoryName, Repository &repository)
{
    const QSet<QString> resumed = resumeInterrupted(repositoryName, repository);
    const std::optional<QDate> lastChecked = dueCheck(repositoryName);
    if (!lastChecked)
        return;
    // One check of a repository at a time: a listing while one decides or its installs run
    // would choose the same downloads again.
    if (m_checking.contains(repositoryName) || m_tally.isCounting(repositoryName)) {
        qCDebug(Log::service) << "A check of the repository is under way:" << repositoryName;
        return;
    }

    const Repository::Examples examples = repository.examples();
    qCDebug(Log::service) << "Updating examples:" << examples.size();

    saveCheckedDate(repositoryName, QDate::currentDate());

    if (repositoryName.isEmpty()) {
        emit statusReported(
            repositoryName,
            ServiceText::tr("Skip downloading examples - unable to find repository for url: %1")
                .arg(repository.url().toString()));
        return;
    }

    auto check = new UpdateCheck(repositoryName, &repository,
                                 candidates(repositoryName, repository, resumed),
                                 lastChecked->startOfDay(), this);
    connect(check, &UpdateCheck::decided, this,
            [this, repositoryName](const UpdateCheck::Decision &decision) {
                m_checking.remove(repositoryName);
                onDecided(repositoryName, decision);
            });
    m_checking.insert(repositoryName);
    check->start();
}

std::optional<QDate> UpdateCycle::dueCheck(const QString &repositoryName)
{
    const bool requested = m_checkRequested.remove(repositoryName);
    if (m_store.settings().updatesCheckTimeoutDays == 0 && !requested) {
        qCDebug(Log::service) << "Automatic updates disabled";
        return {};
    }
    const QDate today = QDate::currentDate();
    // A check dated ahead of today (the clock was set forward once) tells nothing.
    QDate lastChecked = m_store.settings().lastCheckedDates.value(repositoryName);
    if (lastChecked > today)
        lastChecked = QDate();
    if (!requested && lastChecked.isValid()
        && lastChecked.daysTo(today) <= qint64(m_store.settings().updatesCheckTimeoutDays)) {
        return {};
    }
    return lastChecked;
}

void UpdateCycle::onDecided(const QString &repositoryName, const UpdateCheck::Decision &decision)
{
    if (m_shutDown)
        return;
    for (const auto &[example, changes] : decision.changedHere)
        m_tracker.keepChanged(repositoryName, example->name(), changes);
    m_tally.begin(repositoryName, decision);
    emit downloadsChosen(repositoryName, decision.download);
    // A check that chose nothing ends here; else its last install ends it (onInstallEnded).
    finishCheck(repositoryName);
}

void UpdateCycle::onInstallEnded(const QString &repositoryName, const QString &exampleName,
                                 const QString &title, const ExampleInstaller::Result &result,
                                 bool busy)
{
    if (result && result->outcome == ExampleInstaller::Installed::KeptChanged)
        m_tally.noteKeptChanged(repositoryName, title);
    m_tally.count(repositoryName, exampleName, result);
    finishCheck(repositoryName);
    // Changed copies that an install outside a check left as they are.
    if (!m_tally.isCounting(repositoryName) && !busy)
        reportKeptChanges(repositoryName);
}

void UpdateCycle::onRemoved(const QString &repositoryName, const QString &exampleName)
{
    m_tally.forget(repositoryName, exampleName);
    finishCheck(repositoryName);
}

void UpdateCycle::onStopped(const QString &repositoryName)
{
    const QList<UpdateCheck *> checks = findChildren<UpdateCheck *>(Qt::FindDirectChildrenOnly);
    for (UpdateCheck *check : checks) {
        if (check->repositoryName() == repositoryName)
            delete check;
    }
    m_checking.remove(repositoryName);
    m_lookingUp.remove(repositoryName);
    m_checkRequested.remove(repositoryName);
}

void UpdateCycle::finishCheck(const QString &repositoryName)
{
    const std::optional<InstallTracker::CheckSummary> summary = m_tally.takeFinished(repositoryName);
    if (!summary)
        return;
    m_tracker.setCheckSummary(repositoryName, *summary);
    emit summaryReported(UpdateTally::text(*summary));
    reportKeptChanges(repositoryName);
}

// Once the installs of a repository have ended, one status names the changed copies that the
// automatic update left as they are.
void UpdateCycle::reportKeptChanges(const QString &repositoryName)
{
    const QStringList titles = m_tally.takeKeptChanged(repositoryName);
    if (titles.isEmpty())
        return;
    emit statusReported(repositoryName,
                        ServiceText::tr("An update is available, but these examples were changed "
                                        "here and were left as they are: %1. To replace one, "
                                        "select it and press Update Now; its changed copy goes to "
                                        "the trash.")
                            .arg(titles.join(QLatin1String(", "))));
    m_tracker.setEvent(repositoryName, {InstallTracker::Event::KeptChanged,
                                        titles.join(QLatin1String(", ")), {}, {}});
}

Repository::Examples UpdateCycle::candidates(const QString &repositoryName,
                                             const Repository &repository,
                                             const QSet<QString> &resumed) const
{
    // Removed in this process, or in another one since the store was loaded.
    const QSet<QString> removed = m_store.removedExamples(repositoryName);
    Repository::Examples candidates;
    for (const Repository::ExamplePtr &example : repository.examples()) {
        if (removed.contains(example->name())) {
            qCDebug(Log::service) << "Skip example:" << example->displayName();
            continue;
        }
        // An install under way is not chosen again.
        if (!resumed.contains(example->name())
            && !m_tracker.install(repositoryName, example->name()).isActive())
            candidates.append(example);
    }
    return candidates;
}

void UpdateCycle::lookUp(const QString &repositoryName, Repository &repository)
{
    if (m_shutDown || repositoryName.isEmpty() || m_checking.contains(repositoryName)
        || m_lookingUp.contains(repositoryName) || repository.examples().isEmpty()) {
        return;
    }
    const QDate lastChecked = m_store.settings().lastCheckedDates.value(repositoryName);
    auto check = new UpdateCheck(repositoryName, &repository,
                                 candidates(repositoryName, repository, {}),
                                 lastChecked.isValid() ? lastChecked.startOfDay() : QDateTime(),
                                 this, UpdateCheck::Purpose::LookOnly);
    connect(check, &UpdateCheck::decided, this,
            [this, repositoryName](const UpdateCheck::Decision &decision) {
                m_lookingUp.remove(repositoryName);
                if (!m_shutDown && decision.stored)
                    emit commitsLearnt(repositoryName);
            });
    m_lookingUp.insert(repositoryName);
    check->start();
}

// Installs that an earlier process began and did not finish are carried out whatever the update
// interval says: someone asked for them.
QSet<QString> UpdateCycle::resumeInterrupted(const QString &repositoryName, Repository &repository)
{
    const QSet<QString> interrupted = m_interrupted.take(repositoryName);
    if (repositoryName.isEmpty() || interrupted.isEmpty())
        return {};
    // Removed in this process, or in another one since the store was loaded.
    const QSet<QString> removed = m_store.removedExamples(repositoryName);
    QSet<QString> names;
    for (const Repository::ExamplePtr &example : repository.examples()) {
        if (interrupted.contains(example->name()) && !removed.contains(example->name()))
            names.insert(example->name());
    }
    if (names.isEmpty())
        return {};
    qCDebug(Log::service) << "Resuming interrupted installs:" << names;
    emit downloadsChosen(repositoryName, names);
    return names;
}

void UpdateCycle::saveCheckedDate(const QString &repositoryName, const QDate &date)
{
    m_store.setLastChecked(repositoryName, date);
    if (const auto saved = m_store.save(); !saved) {
        const QString file = Core::ICore::settings()->fileName();
        emit statusReported(repositoryName, ServiceText::tr("Unable to save settings: %1").arg(file));
        m_tracker.setEvent(repositoryName,
                           {InstallTracker::Event::Problem, {},
                            ServiceText::tr("the settings cannot be saved to %1")
                                .arg(QDir::toNativeSeparators(file)),
                            {}});
    }
}

} // namespace Quorlet::Internal
