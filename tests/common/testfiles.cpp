#include "testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace TestFiles {

bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(contents) == contents.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray pngBytes(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList treeOf(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

QMap<QString, QByteArray> snapshotOf(const QString &root)
{
    QMap<QString, QByteArray> snapshot;
    for (const QString &path : treeOf(root)) {
        const QFileInfo entry(root + QLatin1Char('/') + path);
        if (entry.isSymLink())
            snapshot.insert(path, "link: " + QFile::encodeName(entry.symLinkTarget()));
        else if (entry.isDir())
            snapshot.insert(path, "folder");
        else
            snapshot.insert(path, "file: " + readFile(entry.filePath()));
    }
    return snapshot;
}

QStringList temporaryArchives()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("*.tar.gz")}, QDir::Files | QDir::Hidden);
}

bool setModified(const QString &path, const QDateTime &time)
{
    const qint64 msecs = time.toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = msecs / 1000;
    times[0].tv_nsec = times[1].tv_nsec = (msecs % 1000) * 1000000;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool setTreeModified(const QString &root, const QDateTime &time)
{
    QStringList paths = treeOf(root);
    for (QString &path : paths)
        path.prepend(root + QLatin1Char('/'));
    paths << root;
    return std::all_of(paths.cbegin(), paths.cend(),
                       [&time](const QString &path) { return setModified(path, time); });
}

bool dropContentHashes(const QString &recordPath)
{
    QJsonObject record = QJsonDocument::fromJson(readFile(recordPath)).object();
    QJsonArray entries;
    bool dropped = false;
    for (const QJsonValue &value : record.value("entries").toArray()) {
        QJsonArray entry = value.toArray();
        if (entry.at(1).toString() == "f" && entry.size() == 5) {
            entry.removeLast();
            dropped = true;
        }
        entries.append(entry);
    }
    record.insert("entries", entries);
    return dropped && writeFile(recordPath, QJsonDocument(record).toJson(QJsonDocument::Compact));
}

} // namespace TestFiles
