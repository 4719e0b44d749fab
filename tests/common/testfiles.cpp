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

#include <zlib.h>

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

namespace {

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    appendBigEndian(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png.append(typed);
    appendBigEndian(png, quint32(crc32(crc32(0, nullptr, 0),
                                       reinterpret_cast<const Bytef *>(typed.constData()),
                                       uInt(typed.size()))));
}

// The zlib stream of RGB rows filtered with "none", all of one colour.
QByteArray compressedRows(int width, int rows)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray row(qsizetype(width) * 3 + 1, char(0x80));
    row[0] = 0; // filter type: none
    QByteArray out;
    char buffer[65536];
    for (int i = 0; i <= rows; ++i) {
        const bool last = i == rows;
        stream.next_in = reinterpret_cast<Bytef *>(last ? nullptr : row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return out;
}

} // namespace

QByteArray solidPngBytes(const QSize &size, int rows)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(size.width()));
    appendBigEndian(header, quint32(size.height()));
    header.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, deflate, no interlace
    appendChunk(png, "IHDR", header);
    const int held = rows < 0 ? size.height() : std::min(rows, size.height());
    appendChunk(png, "IDAT", compressedRows(size.width(), held));
    appendChunk(png, "IEND", {});
    return png;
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
