#pragma once

#include <QString>

namespace Quorlet::Internal {

// Locks among the IDE processes that share a data location, at the cost of one disk flush per
// process rather than per install. Each process holds one QLockFile, its owner lock, for as long
// as it runs. The staging folders and example locks it makes carry its owner token and belong to
// a running process exactly while that owner lock is held.
class InstallLock
{
public:
    // This process's token; empty when its owner lock cannot be taken.
    static QString ownerToken();
    static bool isOwnerRunning(const QString &token);

    // Takes the lock file at path, waiting up to timeoutMs for another holder. A lock whose
    // owner is gone is taken over at once; one that names no owner (empty or unreadable: its
    // maker died before it wrote its token) once it is older than a short grace time.
    static bool acquire(const QString &path, int timeoutMs);
    static void release(const QString &path);
    // Removes the lock file at path when nobody holds it.
    static void removeIfStale(const QString &path);

    // Makes the process's owner before the threads that use it, so that it outlives them.
    static void prepare();
    // Waits for a lock end at once, as the IDE quits.
    static void abandonWaits();
};

} // namespace Quorlet::Internal
