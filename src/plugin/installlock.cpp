#include "installlock.h"

#include "stagingfolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <memory>

namespace Quorlet::Internal {

namespace {

const int RETRY_MS = 20;

std::atomic_bool abandoned{false};

QString ownerLockPath(const QString &token)
{
    return StagingFolder::workFolder() + QLatin1String("/owner-") + token + QLatin1String(".lock");
}

// Released, and the work folder removed when no longer used, as the process ends.
class Owner
{
public:
    ~Owner()
    {
        if (!m_lock)
            return;
        m_lock.reset();
        QDir().rmdir(m_workFolder);
    }

    QString token()
    {
        QMutexLocker locker(&m_mutex);
        // The data location may have been cleared meanwhile.
        if (m_lock && QFileInfo::exists(ownerLockPath(m_token)))
            return m_token;
        m_lock.reset();
        m_workFolder = StagingFolder::workFolder();
        if (!QDir().mkpath(m_workFolder))
            return {};
        m_token = QString::number(QRandomGenerator::system()->generate64(), 16);
        auto lock = std::make_unique<QLockFile>(ownerLockPath(m_token));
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

QString readToken(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(64)) : QString();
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
    const QString path = ownerLockPath(token);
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
            QDir().mkpath(QFileInfo(path).path());
        } else {
            // A holder that has just made the file may not have written its token yet.
            const QString holder = readToken(path);
            if (!holder.isEmpty() && !isOwnerRunning(holder) && readToken(path) == holder) {
                QFile::remove(path);
                continue;
            }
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

void InstallLock::prepare()
{
    owner();
}

void InstallLock::abandonWaits()
{
    abandoned = true;
}

} // namespace Quorlet::Internal
