#pragma once

#include <QString>
#include <QStringList>

// The plug-in's data location and the desktop trash, as the tests set them up and look at them.
namespace DataLocation {

QString folder(); // holds one directory per repository
QString repositoryDir(const QString &repository);
// Removes the data location with everything in it; true when nothing of it is left.
bool cleanDataLocation();

QString trashFolder();
QStringList trashedFiles(); // by their paths below the trash's "files" folder
// Removes the trash folder, or a file that stands in its place; true when nothing is left.
bool cleanTrash();

} // namespace DataLocation
