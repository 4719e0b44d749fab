#include "archivefile.h"

#include "quorletconstants.h"

#include <QDir>
#include <QTemporaryFile>

namespace Quorlet::Internal {

namespace {

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar::Null);
}

} // namespace

ArchiveFile::~ArchiveFile()
{
    m_file.close();
    if (m_removeWhenGone && !m_fileName.isEmpty())
        QFile::remove(m_fileName);
}

std::unique_ptr<ArchiveFile> ArchiveFile::create(const QString &name)
{
    const QString prefix = isPlainFileName(name) ? name : QStringLiteral("example");
    QTemporaryFile temporary(QStringLiteral("%1%2%3-XXXXXX%4")
                                 .arg(QDir::tempPath(), QStringLiteral("/"), prefix,
                                      QLatin1String(Constants::ARCHIVE_EXTENSION)));
    if (!temporary.open())
        return {};
    // The temporary file object only finds the unique name; this object owns the file.
    temporary.setAutoRemove(false);
    std::unique_ptr<ArchiveFile> file(new ArchiveFile);
    file->m_fileName = temporary.fileName();
    temporary.close();
    file->m_file.setFileName(file->m_fileName);
    if (!file->m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    return file;
}

bool ArchiveFile::write(const QByteArray &bytes)
{
    if (m_failed)
        return false;
    if (m_file.write(bytes) != bytes.size())
        m_failed = true;
    return !m_failed;
}

bool ArchiveFile::finish()
{
    if (!m_failed && !m_file.flush())
        m_failed = true;
    m_file.close();
    return !m_failed;
}

} // namespace Quorlet::Internal
