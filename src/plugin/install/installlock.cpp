#include "installlock.h"

#include "workfolder.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace Quorlet::Internal {

namespace {

const int RETRY_MS = 20;
// How long a lock file may name no owner: its maker writes its token right after making it.
const qint64 UNNAMED_LOCK_GRACE_MS = 5000;
const int TOKEN_MAX_LENGTH = 64;

std::atomic_bool abandoned{false};

// Released, and the work folder removed when no longer used, as the process ends.
class Owner
{
public:
    ~Owner()
    {
        if (!m_lock)
            return;
        m_lock.reset();
        // Statics that WorkFolder::path() uses may be gone by now.
        QDir().rmdir(m_workFolder);
    }

    QString token()
    {
        QMutexLocker locker(&m_mutex);
        // The data location may have been cleared meanwhile.
        if (m_lock && QFileInfo::exists(WorkFolder::ownerLockPath(m_token)))
            return m_token;
        m_lock.reset();
        const auto workFolder = WorkFolder::ensure();
        if (!workFolder)
            return {};
        m_workFolder = *workFolder;
        m_token = QString::number(QRandomGenerator::system()->generate64(), 16);
        auto lock = std::make_unique<QLockFile>(WorkFolder::ownerLockPath(m_token));
        lock->setStaleLockTime(0); // stale only when its process is gone
        if (!lock->tryLock(0))
            return {};
        m_lock = std::move(lock);
        return m_token;
    }

    bool isMine(const QString &token)
    {
        QMutexLocker locker(&m_mutex);
        return m_lock && token == m_token;
    }

private:
    QMutex m_mutex;
    QString m_token;
    QString m_workFolder;
    std::unique_ptr<QLockFile> m_lock;
};

Owner &owner()
{
    static Owner instance;
    return instance;
}

// The owner token that a lock file names; empty when it names none that a process could have.
QString readToken(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray token = file.read(TOKEN_MAX_LENGTH + 1);
    if (token.isEmpty() || token.size() > TOKEN_MAX_LENGTH)
        return {};
    for (const char c : token) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    return QString::fromLatin1(token);
}

enum class Holder { Running, Gone, Unknown };

// Whether the lock file at path is held. A holder that has just made the file may not have
// written its token yet: a lock without one is given a grace time.
Holder holderOf(const QString &path)
{
    const QString holder = readToken(path);
    if (!holder.isEmpty()) {
        if (InstallLock::isOwnerRunning(holder) || readToken(path) != holder)
            return Holder::Running;
        return Holder::Gone;
    }
    const QFileInfo info(path);
    if (!info.exists())
        return Holder::Gone;
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
    return std::abs(age) > UNNAMED_LOCK_GRACE_MS ? Holder::Gone : Holder::Unknown;
}

} // namespace

QString InstallLock::ownerToken()
{
    return owner().token();
}

bool InstallLock::isOwnerRunning(const QString &token)
{
    if (token.isEmpty())
        return false;
    if (owner().isMine(token))
        return true;
    const QString path = WorkFolder::ownerLockPath(token);
    if (!QFileInfo::exists(path))
        return false;
    QLockFile lock(path);
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return false; // its process is gone: the lock goes with this one
    // Held, or unreadable: taken for running, so that nothing of it is removed.
    return true;
}

bool InstallLock::acquire(const QString &path, int timeoutMs)
{
    const QString token = ownerToken();
    if (token.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QFile lock(path);
        if (lock.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QByteArray bytes = token.toLatin1();
            return lock.write(bytes) == bytes.size() && lock.flush();
        }
        if (!QFileInfo::exists(path)) {
            // Its folder went with the last install of another process.
            if (!WorkFolder::ensure())
                return false;
        } else if (holderOf(path) == Holder::Gone) {
            QFile::remove(path);
            continue;
        }
        if (deadline.hasExpired() || abandoned)
            return false;
        QThread::msleep(RETRY_MS);
    }
}

void InstallLock::release(const QString &path)
{
    QFile::remove(path);
}

void InstallLock::removeIfStale(const QString &path)
{
    if (holderOf(path) == Holder::Gone)
        QFile::remove(path);
}

void InstallLock::prepare()
{
    owner();
}

void InstallLock::abandonWaits()
{
    abandoned = true;
}

} // namespace Quorlet::Internal
