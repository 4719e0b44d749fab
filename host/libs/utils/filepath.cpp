/*
 * Converts paths between the stored "/" form and the platform's separators, and derives new paths
 * from old ones. New paths are built through fromString(), so they are normalised again.
 */
#include "filepath.h"

#include <QDir>
#include <QFileInfo>

namespace Utils {

FilePath FilePath::fromString(const QString &path)
{
    FilePath result;
    result.m_path = QDir::fromNativeSeparators(path);
    return result;
}

QString FilePath::toFSPathString() const
{
    return QDir::toNativeSeparators(m_path);
}

QString FilePath::toUserOutput() const
{
    return QDir::toNativeSeparators(m_path);
}

QString FilePath::fileName() const
{
    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    // "a/b.txt" has its last slash at 1 and gives "b.txt"; a path ending in "/" gives an empty
    // name.
    return slash < 0 ? m_path : m_path.mid(slash + 1);
}

FilePath FilePath::absoluteFilePath() const
{
    if (m_path.isEmpty())
        return {};
    return fromString(QFileInfo(m_path).absoluteFilePath());
}

FilePath FilePath::pathAppended(const QString &tail) const
{
    if (tail.isEmpty())
        return *this;
    if (m_path.isEmpty())
        return fromString(tail);
    QString joined = m_path;
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    // Drops one leading slash from the tail, so "a" and "/b" join as "a/b", not "a//b".
    joined += tail.startsWith(QLatin1Char('/')) ? tail.mid(1) : tail;
    return fromString(joined);
}

bool FilePath::isReadableFile() const
{
    const QFileInfo info(m_path);
    return !m_path.isEmpty() && info.isFile() && info.isReadable();
}

} // namespace Utils
