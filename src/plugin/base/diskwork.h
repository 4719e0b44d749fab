#pragma once

#include <QThreadPool>

namespace Quorlet::Internal {

// The threads that installs do their disk work on: saving, checking, completing and removing
// archives and folders read and write whole trees and wait for the disk. They never wait behind
// the downloads of the global pool, and the main thread never waits for the disk.
class DiskWork
{
public:
    static QThreadPool *pool();
    // For the pieces of one disk job that run side by side, which a job on pool() waits for.
    // Nothing here waits for other work: a job that waited for its pieces on its own pool could
    // take every thread and wait forever (QtConcurrent's blocking calls do not run the pieces
    // in the waiting thread).
    static QThreadPool *piecesPool();
    // Runs work on the pool when called on the main thread, else at once.
    static void runOffMainThread(const std::function<void()> &work);
    static void waitForDone();
};

} // namespace Quorlet::Internal
