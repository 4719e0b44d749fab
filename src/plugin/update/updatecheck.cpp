#include "updatecheck.h"

#include "diskwork.h"
#include "example.h"
#include "examplefolder.h"
#include "examplestate.h"
#include "installedcopy.h"
#include "logging.h"
#include "workfolder.h"

#include <QDebug>
#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>

namespace Quorlet::Internal {

namespace {

using Action = UpdatePolicy::Action;
using State = UpdatePolicy::State;

// The project ids of the copies installed in the repository directory besides the named ones,
// from their stored states: a project that a listing names under a new path may be one of them.
QHash<QString, QString> installedProjects(const QString &repositoryName,
                                          const QSet<QString> &besides)
{
    QHash<QString, QString> projects;
    const QDir directory(ExampleFolder::repositoryDirectory(repositoryName));
    const QStringList folders = directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        if (besides.contains(folder))
            continue;
        const std::optional<ExampleState> state = ExampleState::read(repositoryName, folder);
        if (state && !state->projectId.isEmpty())
            projects.insert(state->projectId, folder);
    }
    return projects;
}

} // namespace

UpdateCheck::UpdateCheck(const QString &repositoryName, Repository *repository,
                         const Repository::Examples &candidates, const QDateTime &lastCheckStart,
                         QObject *parent, Purpose purpose)
    : QObject(parent)
    , m_repositoryName(repositoryName)
    , m_repository(repository)
    , m_lastCheckStart(lastCheckStart)
    , m_purpose(purpose)
{
    for (const Repository::ExamplePtr &example : candidates)
        m_copies.append(Copy{example, {}, false, false, {}});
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

// The commits of the installed copies whose projects moved since their commits were learnt.
void UpdateCheck::askForCommits()
{
    Repository::Examples asked;
    for (Copy &copy : m_copies) {
        const UpdatePolicy::Facts &facts = copy.facts;
        copy.asked = facts.installed && facts.movedSinceLookup && !facts.recordedCommit.isEmpty();
        if (copy.asked)
            asked.append(copy.example);
    }
    if (asked.isEmpty() || !m_repository) {
        compareChanges();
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
    for (Copy &copy : m_copies) {
        const QString commit = commits.value(copy.example->name());
        // A lookup that named nothing leaves the project moved on: its archive will tell.
        if (!copy.asked || commit.isEmpty())
            continue;
        if (commit != copy.facts.upstreamCommit)
            copy.facts.conflicts = 0;
        copy.facts.upstreamCommit = commit;
        copy.facts.movedSinceLookup = false;
    }
    compareChanges();
}

// Only a copy that an update would replace is compared with its record: whether the user
// changed it decides whether the automatic update may replace it.
void UpdateCheck::compareChanges()
{
    afterDiskWork(QtConcurrent::run(DiskWork::pool(), &UpdateCheck::inspectChanges,
                                    m_repositoryName, m_copies, m_purpose),
                  &UpdateCheck::finish);
}

void UpdateCheck::finish()
{
    emit decided(decide());
    deleteLater();
}

// On a disk thread. The copies are read side by side (DiskWork::piecesPool()): each costs a
// manifest, a record and a state to read, and a group may have thousands.
UpdateCheck::Copies UpdateCheck::inspectInstalled(const QString &repositoryName, Copies copies,
                                                  const QDateTime &lastCheckStart)
{
    QtConcurrent::blockingMap(DiskWork::piecesPool(), copies, [&](Copy &copy) {
        const QString name = copy.example->name();
        UpdatePolicy::Facts &facts = copy.facts;
        facts.listing = UpdatePolicy::Listing::Listed;
        const QString folder = ExampleFolder::path(repositoryName, name);
        const QFileInfo info(folder);
        facts.installed = info.isDir() && !info.isSymLink();
        if (!facts.installed)
            return;
        facts.complete = ExampleFolder::isInstalled(folder);
        const auto record = InstallRecord::read(WorkFolder::installRecordPath(repositoryName, name));
        if (record && record->repositoryName == repositoryName && record->exampleName == name) {
            facts.recordedCommit = record->commit;
            facts.mergeable = record->hasContentHashes();
        }
        const std::optional<ExampleState> state = ExampleState::read(repositoryName, name);
        // Activity newer than what is known of the commit is a reason to ask the server. Without
        // a stored state, the start of the day of the last check stands in: a project changed on
        // that day or later may have changed after the check.
        const QDateTime known = state ? state->lookedUp : lastCheckStart;
        facts.movedSinceLookup = copy.example->lastActivity().secsTo(known) <= 0;
        if (state)
            facts.upstreamCommit = state->upstreamCommit;
        // A copy of the commit it came from is known without a lookup.
        if (facts.upstreamCommit.isEmpty())
            facts.upstreamCommit = facts.recordedCommit;
        // Conflicts hold back the update to the commit whose archive showed them, no other.
        if (state)
            facts.conflicts = state->conflictsWith(facts.upstreamCommit);
    });

    QSet<QString> names;
    bool anyMissing = false;
    for (const Copy &copy : std::as_const(copies)) {
        names.insert(copy.example->name());
        anyMissing = anyMissing || !copy.facts.installed;
    }
    if (!anyMissing)
        return copies;
    const QHash<QString, QString> projects = installedProjects(repositoryName, names);
    for (Copy &copy : copies) {
        if (!copy.facts.installed && projects.contains(copy.example->projectId())) {
            qCDebug(Log::service) << "Renamed upstream, installed as:"
                                  << projects.value(copy.example->projectId())
                                  << copy.example->name();
            copy.facts.listing = UpdatePolicy::Listing::Renamed;
        }
    }
    return copies;
}

// On a worker thread.
UpdateCheck::Copies UpdateCheck::inspectChanges(const QString &repositoryName, Copies copies,
                                                Purpose purpose)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Side by side, as the first look: each copy costs a walk and a state to write.
    QtConcurrent::blockingMap(DiskWork::piecesPool(), copies, [&](Copy &copy) {
        const QString name = copy.example->name();
        const UpdatePolicy::Verdict verdict = UpdatePolicy::decide(copy.facts);
        // Looking only, a copy is compared where a newer commit makes the page tell whether it
        // was changed here.
        const bool replacing = copy.facts.installed
                               && (verdict.action == Action::Download
                                   || verdict.action == Action::Merge)
                               && (purpose == Purpose::Decide
                                   || verdict.state == State::UpdateAvailable);
        if (replacing) {
            const InstalledCopy installed = InstalledCopy::inspect(repositoryName, name);
            copy.facts.changed = installed.changed;
            copy.changes = installed.changes;
            copy.inspected = true;
        }
        if (!copy.asked && !copy.inspected)
            return;
        std::optional<ExampleState> state = ExampleState::read(repositoryName, name);
        if (!state)
            state = ExampleState{repositoryName, name, {}, {}, {}, {}, false, {}};
        state->projectId = copy.example->projectId();
        state->installedCommit = copy.facts.recordedCommit;
        state->mergeable = copy.facts.mergeable;
        if (copy.asked && !copy.facts.movedSinceLookup) {
            state->upstreamCommit = copy.facts.upstreamCommit;
            state->lookedUp = now;
        }
        if (copy.inspected) {
            state->changed = copy.facts.changed;
            state->changes = copy.changes;
        }
        if (const auto written = state->write(); !written)
            qCDebug(Log::service) << "Unable to store the state of example:" << name
                                  << written.error();
    });
    return copies;
}

UpdateCheck::Decision UpdateCheck::decide() const
{
    Decision decision;
    decision.lookupsStalled = m_lookupsStalled;
    if (m_purpose == Purpose::LookOnly) {
        for (const Copy &copy : m_copies)
            decision.stored = decision.stored || copy.asked || copy.inspected;
        return decision;
    }
    for (const Copy &copy : m_copies) {
        const QString name = copy.example->name();
        const UpdatePolicy::Verdict verdict = UpdatePolicy::decide(copy.facts);
        decision.stored = decision.stored || copy.asked || copy.inspected;
        switch (verdict.action) {
        case Action::Download:
        case Action::Merge:
            decision.download.insert(name);
            if (copy.facts.installed)
                decision.installed.insert(name);
            break;
        case Action::Keep:
            qCDebug(Log::service) << "Skip example:" << copy.example->displayName();
            if (verdict.state == State::UpToDate) {
                decision.upToDate.append(copy.example->displayName());
            } else {
                decision.changedHere.append({copy.example, copy.changes});
            }
            break;
        case Action::None:
        case Action::ReplaceThroughTrash:
        case Action::ConfirmFirst:
            break;
        }
    }
    return decision;
}

} // namespace Quorlet::Internal
