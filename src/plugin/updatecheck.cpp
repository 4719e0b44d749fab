#include "updatecheck.h"

#include "diskwork.h"
#include "example.h"
#include "examplefolder.h"
#include "installedcopy.h"
#include "logging.h"
#include "workfolder.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>

namespace Quorlet::Internal {

bool UpdateCheck::Copy::hasNewCommit() const
{
    return !recordedCommit.isEmpty() && !serverCommit.isEmpty() && serverCommit != recordedCommit;
}

UpdateCheck::UpdateCheck(const QString &repositoryName, Repository *repository,
                         const Repository::Examples &candidates, const QDateTime &lastCheckStart,
                         QObject *parent)
    : QObject(parent)
    , m_repositoryName(repositoryName)
    , m_repository(repository)
    , m_lastCheckStart(lastCheckStart)
{
    for (const Repository::ExamplePtr &example : candidates)
        m_copies.append(Copy{example});
}

void UpdateCheck::start()
{
    afterDiskWork(QtConcurrent::run(DiskWork::pool(), &UpdateCheck::inspectInstalled,
                                    m_repositoryName, m_copies, m_lastCheckStart),
                  &UpdateCheck::askForCommits);
}

void UpdateCheck::afterDiskWork(const QFuture<Copies> &work, void (UpdateCheck::*next)())
{
    auto watcher = new QFutureWatcher<Copies>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, next] {
        m_copies = watcher->result();
        watcher->deleteLater();
        (this->*next)();
    });
    watcher->setFuture(work);
}

// The commits of the installed copies whose projects moved since the last check.
void UpdateCheck::askForCommits()
{
    Repository::Examples asked;
    for (const Copy &copy : std::as_const(m_copies)) {
        if (copy.installed && copy.changedUpstream && !copy.recordedCommit.isEmpty())
            asked.append(copy.example);
    }
    if (asked.isEmpty() || !m_repository) {
        finish();
        return;
    }
    connect(m_repository, &Repository::commitsFound, this, &UpdateCheck::onCommitsFound);
    m_lookup = m_repository->findCommits(asked);
}

void UpdateCheck::onCommitsFound(int id, const QHash<QString, QString> &commits, bool stalled)
{
    if (id != m_lookup)
        return;
    m_lookupsStalled = stalled;
    disconnect(m_repository, &Repository::commitsFound, this, &UpdateCheck::onCommitsFound);
    for (Copy &copy : m_copies)
        copy.serverCommit = commits.value(copy.example->name());
    compareChanges();
}

// Only a copy with a newer commit on the server is compared with its record: whether the user
// changed it decides whether the automatic update may replace it.
void UpdateCheck::compareChanges()
{
    const bool anyNew = std::any_of(m_copies.cbegin(), m_copies.cend(),
                                    [](const Copy &copy) { return copy.hasNewCommit(); });
    if (!anyNew) {
        finish();
        return;
    }
    afterDiskWork(QtConcurrent::run(DiskWork::pool(), &UpdateCheck::inspectChanges,
                                    m_repositoryName, m_copies),
                  &UpdateCheck::finish);
}

void UpdateCheck::finish()
{
    for (const Copy &copy : std::as_const(m_copies)) {
        if (copy.installed && !copy.changedUpstream)
            qCDebug(Log::service) << "Skip example:" << copy.example->displayName();
    }
    emit decided(decide());
    deleteLater();
}

// On a disk thread. The copies are read side by side (DiskWork::piecesPool()): each costs a
// manifest and a record to read, and a group may have thousands.
UpdateCheck::Copies UpdateCheck::inspectInstalled(const QString &repositoryName, Copies copies,
                                                  const QDateTime &lastCheckStart)
{
    QtConcurrent::blockingMap(DiskWork::piecesPool(), copies, [&](Copy &copy) {
        const QString name = copy.example->name();
        copy.installed = ExampleFolder::isInstalled(ExampleFolder::path(repositoryName, name));
        // The test compares with the start of the day of the last check, not with its time:
        // a project changed on that day or later may have changed after the check.
        copy.changedUpstream = copy.example->lastActivity().secsTo(lastCheckStart) <= 0;
        if (!copy.installed || !copy.changedUpstream)
            return;
        const auto record = InstallRecord::read(WorkFolder::installRecordPath(repositoryName, name));
        if (record && record->repositoryName == repositoryName && record->exampleName == name)
            copy.recordedCommit = record->commit;
    });
    return copies;
}

// On a worker thread.
UpdateCheck::Copies UpdateCheck::inspectChanges(const QString &repositoryName, Copies copies)
{
    for (Copy &copy : copies) {
        if (!copy.hasNewCommit())
            continue;
        const InstalledCopy installed = InstalledCopy::inspect(repositoryName, copy.example->name());
        copy.changed = installed.changed;
        copy.changes = installed.changes;
    }
    return copies;
}

UpdateCheck::Decision UpdateCheck::decide() const
{
    Decision decision;
    decision.lookupsStalled = m_lookupsStalled;
    for (const Copy &copy : m_copies) {
        const QString name = copy.example->name();
        const bool sameCommit = !copy.recordedCommit.isEmpty()
                                && copy.serverCommit == copy.recordedCommit;
        if (copy.installed && (!copy.changedUpstream || sameCommit)) {
            decision.upToDate.append(copy.example->displayName());
            continue;
        }
        if (copy.hasNewCommit() && copy.changed) {
            decision.changedHere.append({copy.example, copy.changes});
            continue;
        }
        decision.download.insert(name);
        if (copy.installed)
            decision.installed.insert(name);
    }
    return decision;
}

} // namespace Quorlet::Internal
