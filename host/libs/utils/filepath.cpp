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

FilePath FilePath::fromUserInput(const QString &path)
{
    QString clean = path.trimmed();
    if (clean.startsWith(QLatin1String("~/")))
        clean = QDir::homePath() + clean.mid(1);
    return fromString(QDir::cleanPath(clean));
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
    return slash < 0 ? m_path : m_path.mid(slash + 1);
}

FilePath FilePath::parentDir() const
{
    if (m_path.isEmpty())
        return {};
    return fromString(QFileInfo(m_path).path());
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
    joined += tail.startsWith(QLatin1Char('/')) ? tail.mid(1) : tail;
    return fromString(joined);
}

bool FilePath::exists() const
{
    return !m_path.isEmpty() && QFileInfo::exists(m_path);
}

bool FilePath::isDir() const
{
    return !m_path.isEmpty() && QFileInfo(m_path).isDir();
}

bool FilePath::isFile() const
{
    return !m_path.isEmpty() && QFileInfo(m_path).isFile();
}

bool FilePath::isReadableFile() const
{
    const QFileInfo info(m_path);
    return !m_path.isEmpty() && info.isFile() && info.isReadable();
}

bool FilePath::ensureWritableDir() const
{
    if (m_path.isEmpty())
        return false;
    const QFileInfo info(m_path);
    if (info.isDir())
        return info.isWritable();
    return QDir().mkpath(m_path);
}

} // namespace Utils
