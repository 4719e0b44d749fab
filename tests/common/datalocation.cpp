/*
 * Finds the plug-in's data location through its own settings and the trash below the user's
 * generic data folder, and empties both for the tests.
 */
#include "datalocation.h"

#include "testfiles.h"

#include <settings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace DataLocation {

QString folder()
{
    // Any name will do: if the location for "x" is /data/x, its parent /data holds all
    // repositories.
    return QFileInfo(repositoryDir(QStringLiteral("x"))).path();
}

QString repositoryDir(const QString &repository)
{
    return Quorlet::Internal::Settings::location().arg(repository);
}

bool cleanDataLocation()
{
    QDir location(folder());
    // A folder that does not exist counts as clean.
    return !location.exists() || location.removeRecursively();
}

QString trashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QLatin1String("/Trash");
}

QStringList trashedFiles()
{
    return TestFiles::treeOf(trashFolder() + QLatin1String("/files"));
}

bool cleanTrash()
{
    const QString trash = trashFolder();
    if (QFileInfo(trash).isDir())
        return QDir(trash).removeRecursively();
    return !QFileInfo::exists(trash) || QFile::remove(trash);
}

} // namespace DataLocation
