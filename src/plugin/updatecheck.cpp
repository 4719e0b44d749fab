#include "updatecheck.h"

#include "diskwork.h"
#include "example.h"
#include "examplefolder.h"
#include "installedcopy.h"
#include "logging.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace Quorlet::Internal {

UpdateCheck::UpdateCheck(const QString &repositoryName, const Repository::Examples &candidates,
                         const QDateTime &lastCheckStart, QObject *parent)
    : QObject(parent)
    , m_repositoryName(repositoryName)
    , m_candidates(candidates)
    , m_lastCheckStart(lastCheckStart)
{}

void UpdateCheck::start()
{
    auto watcher = new QFutureWatcher<QList<Copy>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const QList<Copy> copies = watcher->result();
        for (const Copy &copy : copies) {
            if (copy.installed && !copy.changedUpstream)
                qCDebug(Log::service) << "Skip example:" << copy.example->displayName();
        }
        emit decided(decide(copies));
        deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(DiskWork::pool(), &UpdateCheck::inspect, m_repositoryName,
                                         m_candidates, m_lastCheckStart));
}

// On a worker thread.
QList<UpdateCheck::Copy> UpdateCheck::inspect(const QString &repositoryName,
                                              const Repository::Examples &candidates,
                                              const QDateTime &lastCheckStart)
{
    QList<Copy> copies;
    copies.reserve(candidates.size());
    for (const Repository::ExamplePtr &example : candidates) {
        Copy copy;
        copy.example = example;
        copy.installed = ExampleFolder::isInstalled(ExampleFolder::path(repositoryName,
                                                                        example->name()));
        // The test compares with the start of the day of the last check, not with its time:
        // a project changed on that day or later may have changed after the check.
        copy.changedUpstream = example->lastActivity().secsTo(lastCheckStart) <= 0;
        copies.append(copy);
    }
    return copies;
}

// Without the commit of each project, an installed copy whose project moved is downloaded: its
// archive names the commit, and the install leaves a copy of the same commit as it is.
UpdateCheck::Decision UpdateCheck::decide(const QList<Copy> &copies)
{
    Decision decision;
    for (const Copy &copy : copies) {
        const QString name = copy.example->name();
        if (copy.installed && !copy.changedUpstream) {
            decision.upToDate.append(copy.example->displayName());
            continue;
        }
        decision.download.insert(name);
        if (copy.installed)
            decision.installed.insert(name);
    }
    return decision;
}

} // namespace Quorlet::Internal
