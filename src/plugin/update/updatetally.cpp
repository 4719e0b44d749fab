#include "updatetally.h"

#include "example.h"
#include "servicetext.h"

#include <QDateTime>

namespace Quorlet::Internal {

void UpdateTally::begin(const QString &repository, const UpdateCheck::Decision &decision)
{
    Check check;
    check.summary.upToDate = int(decision.upToDate.size());
    check.summary.changedHere = int(decision.changedHere.size());
    check.summary.lookupsStalled = decision.lookupsStalled;
    check.pending = decision.download;
    check.installed = decision.installed;
    check.summary.firstInstall = decision.installed.isEmpty() && decision.upToDate.isEmpty()
                                 && decision.changedHere.isEmpty();
    m_checks.insert(repository, check);
    for (const auto &changed : decision.changedHere)
        noteKeptChanged(repository, changed.first->displayName());
}

void UpdateTally::count(const QString &repository, const QString &example,
                        const ExampleInstaller::Result &result)
{
    const auto found = m_checks.find(repository);
    if (found == m_checks.end() || !found->pending.remove(example))
        return;
    InstallTracker::CheckSummary &summary = found->summary;
    if (!result)
        ++summary.failed;
    else if (result->outcome == ExampleInstaller::Installed::Removed)
        return;
    else if (result->outcome == ExampleInstaller::Installed::UpToDate)
        ++summary.upToDate;
    else if (result->outcome == ExampleInstaller::Installed::KeptChanged)
        ++summary.changedHere;
    else if (found->installed.contains(example))
        ++summary.updated;
    else
        ++summary.added;
}

void UpdateTally::forget(const QString &repository, const QString &example)
{
    const auto found = m_checks.find(repository);
    if (found != m_checks.end())
        found->pending.remove(example);
}

std::optional<InstallTracker::CheckSummary> UpdateTally::takeFinished(const QString &repository)
{
    const auto found = m_checks.find(repository);
    if (found == m_checks.end() || !found->pending.isEmpty())
        return {};
    InstallTracker::CheckSummary summary = found->summary;
    m_checks.erase(found);
    summary.finished = QDateTime::currentDateTime();
    return summary;
}

void UpdateTally::noteKeptChanged(const QString &repository, const QString &title)
{
    m_keptChanged[repository].append(title);
}

QStringList UpdateTally::takeKeptChanged(const QString &repository)
{
    QStringList titles = m_keptChanged.take(repository);
    titles.sort();
    return titles;
}

QString UpdateTally::text(const InstallTracker::CheckSummary &summary)
{
    return ServiceText::tr("Update check: %1 updated, %2 new, %3 changed here, %4 up to date, "
                           "%5 failed")
               .arg(summary.updated)
               .arg(summary.added)
               .arg(summary.changedHere)
               .arg(summary.upToDate)
               .arg(summary.failed)
           + lookupsNote(summary);
}

QString UpdateTally::lookupsNote(const InstallTracker::CheckSummary &summary)
{
    if (!summary.lookupsStalled)
        return {};
    return QLatin1String(". ")
           + ServiceText::tr("The server did not answer the requests for the examples' commits "
                             "in time: their archives were downloaded instead");
}

} // namespace Quorlet::Internal
