#include "installtracker.h"

namespace Quorlet::Internal {

QString InstallTracker::status(const QString &repository) const
{
    return m_statuses.value(repository);
}

void InstallTracker::setStatus(const QString &repository, const QString &status)
{
    if (m_statuses.value(repository) == status)
        return;
    m_statuses.insert(repository, status);
    emit statusChanged(repository);
}

ExampleInstall InstallTracker::install(const QString &repository, const QString &example) const
{
    return m_installs.value(repository).value(example);
}

QHash<QString, ExampleInstall> InstallTracker::installs(const QString &repository) const
{
    return m_installs.value(repository);
}

InstallTracker::Progress InstallTracker::progress(const QString &repository) const
{
    Progress progress;
    bool lengthsKnown = true;
    qint64 total = 0;
    const QHash<QString, ExampleInstall> installs = m_installs.value(repository);
    for (const ExampleInstall &install : installs) {
        if (!install.isActive())
            continue;
        ++progress.active;
        // An archive that is unpacking has arrived whole, whatever its announced length was.
        const qint64 length = install.state == ExampleInstall::Unpacking ? install.received
                                                                         : install.total;
        progress.received += install.received;
        if (length < 0)
            lengthsKnown = false;
        else
            total += length;
    }
    if (progress.active > 0 && lengthsKnown)
        progress.total = total;
    return progress;
}

void InstallTracker::setState(const QString &repository, const QString &example,
                              ExampleInstall::State state)
{
    ExampleInstall &install = m_installs[repository][example];
    if (state == ExampleInstall::Downloading) {
        install = ExampleInstall();
    } else if (state == ExampleInstall::Unpacking && install.total >= 0) {
        install.received = install.total;
    }
    install.state = state;
    if (state != ExampleInstall::Failed)
        install.reason.clear();
    emit installChanged(repository, example);
}

void InstallTracker::setProgress(const QString &repository, const QString &example,
                                 qint64 received, qint64 total)
{
    ExampleInstall &install = m_installs[repository][example];
    install.state = ExampleInstall::Downloading;
    install.received = received;
    install.total = total > 0 ? total : -1;
    emit installChanged(repository, example);
}

void InstallTracker::fail(const QString &repository, const QString &example, const QString &reason)
{
    ExampleInstall &install = m_installs[repository][example];
    install.state = ExampleInstall::Failed;
    install.reason = reason;
    emit installChanged(repository, example);
}

void InstallTracker::forget(const QString &repository, const QString &example)
{
    const auto found = m_installs.find(repository);
    if (found == m_installs.end() || found->remove(example) == 0)
        return;
    emit installChanged(repository, example);
}

} // namespace Quorlet::Internal
