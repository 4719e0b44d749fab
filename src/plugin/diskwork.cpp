#include "diskwork.h"

#include <QCoreApplication>
#include <QThread>

namespace Quorlet::Internal {

namespace {

// Destroyed, waiting for its tasks, when the plug-in's library goes.
Q_GLOBAL_STATIC(QThreadPool, diskPool)

} // namespace

QThreadPool *DiskWork::pool()
{
    return diskPool();
}

void DiskWork::runOffMainThread(const std::function<void()> &work)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (diskPool.isDestroyed() || !application || QThread::currentThread() != application->thread()) {
        work();
        return;
    }
    diskPool()->start(work);
}

void DiskWork::waitForDone()
{
    if (!diskPool.isDestroyed())
        diskPool()->waitForDone();
}

} // namespace Quorlet::Internal
