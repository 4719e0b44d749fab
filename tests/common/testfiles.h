#pragma once

#include <QByteArray>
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

// Every path below root, relative to it and sorted; links are not followed.
QStringList treeOf(const QString &root);

} // namespace TestFiles
