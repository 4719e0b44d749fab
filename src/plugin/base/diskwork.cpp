#include "diskwork.h"

#include <QCoreApplication>
#include <QThread>

namespace Quorlet::Internal {

namespace {

// Destroyed, waiting for their tasks, when the plug-in's library goes: the jobs first, which
// wait for their pieces.
struct Pools
{
    ~Pools()
    {
        jobs.waitForDone();
        pieces.waitForDone();
    }

    QThreadPool pieces;
    QThreadPool jobs;
};
Q_GLOBAL_STATIC(Pools, pools)

} // namespace

QThreadPool *DiskWork::pool()
{
    return &pools()->jobs;
}

QThreadPool *DiskWork::piecesPool()
{
    return &pools()->pieces;
}

void DiskWork::runOffMainThread(const std::function<void()> &work)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (pools.isDestroyed() || !application || QThread::currentThread() != application->thread()) {
        work();
        return;
    }
    pools()->jobs.start(work);
}

void DiskWork::waitForDone()
{
    if (!pools.isDestroyed())
        pools()->jobs.waitForDone();
}

} // namespace Quorlet::Internal
