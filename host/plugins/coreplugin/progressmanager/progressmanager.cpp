#include "progressmanager.h"

#include "futureprogress.h"
#include "progressview.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace Core {

namespace {

// How long a finished task stays in the progress area before it goes.
const int FINISHED_SHOWN_MS = 1500;

} // namespace

ProgressManager::ProgressManager() = default;

ProgressManager *ProgressManager::instance()
{
    static ProgressManager *theInstance = new ProgressManager; // outlives every indicator
    return theInstance;
}

FutureProgress *ProgressManager::addTask(const QFuture<void> &future, const QString &title,
                                         Utils::Id type, ProgressFlags flags)
{
    ProgressManager *manager = instance();
    auto progress = new FutureProgress(future);
    progress->setTitle(title);
    progress->m_keepOnFinish = flags.testFlag(KeepOnFinish);
    progress->m_type = type;
    manager->m_tasks.append(progress);
    connect(progress, &FutureProgress::finished, manager,
            [manager, progress, type] { manager->onTaskFinished(progress, type); });
    if (auto view = Internal::ProgressView::current())
        view->addProgressWidget(progress);
    emit manager->taskStarted(type);
    return progress;
}

void ProgressManager::cancelTasks(Utils::Id type)
{
    for (FutureProgress *progress : std::as_const(instance()->m_tasks)) {
        if (progress->m_type == type)
            progress->future().cancel();
    }
}

void ProgressManager::onTaskFinished(FutureProgress *progress, Utils::Id type)
{
    disconnect(progress, &FutureProgress::finished, this, nullptr);
    const bool othersRun = std::any_of(m_tasks.cbegin(), m_tasks.cend(), [&](FutureProgress *task) {
        return task != progress && task->m_type == type
               && !task->future().isFinished();
    });
    if (!othersRun)
        emit allTasksFinished(type);
    if (progress->m_keepOnFinish)
        return;
    QPointer<FutureProgress> finished = progress;
    QTimer::singleShot(FINISHED_SHOWN_MS, this, [this, finished] {
        if (!finished)
            return;
        m_tasks.removeOne(finished.data());
        if (auto view = Internal::ProgressView::current())
            view->removeProgressWidget(finished);
        finished->deleteLater();
    });
}

} // namespace Core
