#include "example.h"

#include "archivefile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonValue>
#include <QMutexLocker>

#include <utility>

namespace Quorlet::Internal {

namespace {

const int IMAGE_SIZE = 128;

} // namespace

Example::Example(const QJsonObject &object)
    : m_object(object)
{}

QString Example::name() const
{
    return m_object.value(QLatin1String("path")).toString();
}

QString Example::displayName() const
{
    return m_object.value(QLatin1String("name")).toString();
}

QDateTime Example::lastActivity() const
{
    return QDateTime::fromString(m_object.value(QLatin1String("last_activity_at")).toString(),
                                 Qt::ISODateWithMs);
}

QStringList Example::tags() const
{
    QStringList tags;
    const QJsonArray tagList = m_object.value(QLatin1String("tag_list")).toArray();
    for (const QJsonValue &tag : tagList)
        tags.append(tag.toString());
    if (tags.isEmpty())
        return {QStringLiteral("Qt"), QCoreApplication::translate("QObject", "example")};
    return tags;
}

bool Example::isValid() const
{
    if (m_object.value(QLatin1String("id")).toDouble() == 0)
        return false;
    if (displayName().isEmpty())
        return false;
    return !m_object.value(QLatin1String("web_url")).toString().isEmpty();
}

void Example::setArchiveFile(const std::shared_ptr<ArchiveFile> &file)
{
    std::shared_ptr<ArchiveFile> previous; // removed after the lock is released
    QMutexLocker locker(&m_dataLock);
    previous = std::exchange(m_archive, file);
}

std::shared_ptr<ArchiveFile> Example::archiveFile() const
{
    QMutexLocker locker(&m_dataLock);
    return m_archive;
}

std::shared_ptr<ArchiveFile> Example::takeArchiveFile()
{
    QMutexLocker locker(&m_dataLock);
    return std::exchange(m_archive, {});
}

bool Example::setData(const QByteArray &bytes)
{
    std::shared_ptr<ArchiveFile> file = ArchiveFile::create(name());
    if (!file || !file->write(bytes) || !file->finish())
        return false;
    setArchiveFile(file);
    return true;
}

QByteArray Example::data() const
{
    const std::shared_ptr<ArchiveFile> file = archiveFile();
    if (!file || !file->finish())
        return {};
    QFile archive(file->fileName());
    return archive.open(QIODevice::ReadOnly) ? archive.readAll() : QByteArray();
}

void Example::setImage(const QByteArray &bytes)
{
    QImage image = QImage::fromData(bytes);
    if (!image.isNull()) {
        image = image.scaled(IMAGE_SIZE, IMAGE_SIZE, Qt::KeepAspectRatio, Qt::FastTransformation);
        image.setText(QCoreApplication::translate("QObject", "Description"),
                      QCoreApplication::translate("QObject",
                                                  "This file is used by SDK to show image for "
                                                  "example inside Welcome screen.\n"
                                                  "It is not the part of the example."));
    }

    QMutexLocker locker(&m_imageLock);
    m_image = image;
}

QImage Example::image() const
{
    QMutexLocker locker(&m_imageLock);
    return m_image;
}

QDebug operator<<(QDebug debug, const Example &example)
{
    debug << example.object().toVariantMap();
    return debug;
}

} // namespace Quorlet::Internal
