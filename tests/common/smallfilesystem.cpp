/*
 * Mounts a tmpfs of limited size by running the system's mount command and unmounts it on
 * destruction. A failure is kept as text for the caller instead of being raised.
 */
#include "smallfilesystem.h"

#include <QDir>
#include <QProcess>

namespace {

bool run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also taken when the program cannot be started; there is no output to quote then, so the
    // process error is reported.
    if (!process.waitForFinished(30000)) {
        *error = program + QLatin1String(": ") + process.errorString();
        return false;
    }
    // A crash can leave an exit code of 0, so the kind of exit is checked as well.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *error = QString::fromLocal8Bit(process.readAll()).trimmed();
    return false;
}

} // namespace

SmallFileSystem::SmallFileSystem(const QString &folder, qint64 bytes)
    : m_folder(folder)
{
    if (!QDir().mkpath(folder)) {
        m_error = QLatin1String("cannot create ") + folder;
        return;
    }
    m_mounted = run(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=%1").arg(bytes), QStringLiteral("quorlet-test"), folder},
                    &m_error);
}

SmallFileSystem::~SmallFileSystem()
{
    // A destructor has nobody to report to, so this text is dropped.
    QString error;
    // Lazily: a file that a test left open must not keep the file system in place.
    if (m_mounted)
        run(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder}, &error);
}
