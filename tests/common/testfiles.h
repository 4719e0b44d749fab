#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

// Files and folders that tests lay out and inspect.
namespace TestFiles {

// Writes the file, creating missing folders; true when every byte was written.
bool writeFile(const QString &path, const QByteArray &contents);
QByteArray readFile(const QString &path);

// A PNG image of the given size, as its file would hold it.
QByteArray pngBytes(const QSize &size);
// A PNG of one colour (8-bit RGB) of the given size, made a row at a time: 100 KiB for 30
// million pixels. With rows below the height, its data ends after that many rows, whatever its
// header declares.
QByteArray solidPngBytes(const QSize &size, int rows = -1);

// Every path below root, relative to it and sorted; links are not followed.
QStringList treeOf(const QString &root);

// Every path below root with the bytes of each file (folders and links: their target), to
// compare a tree byte for byte.
QMap<QString, QByteArray> snapshotOf(const QString &root);

// Files directly in the temporary folder whose names end with ".tar.gz", hidden ones too.
QStringList temporaryArchives();

// Sets the modification time of a file or folder (not of a link's target).
bool setModified(const QString &path, const QDateTime &time);
// Files directly in the temporary folder whose names end with ".tar.gz", hidden ones too.
QStringList temporaryArchives();

// Sets the modification time of every entry below root, root included, to time.
bool setTreeModified(const QString &root, const QDateTime &time);

// Rewrites an install record as records were written before they kept content hashes.
bool dropContentHashes(const QString &recordPath);

} // namespace TestFiles
