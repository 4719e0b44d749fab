#include "example.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QMutexLocker>

#include <cmath>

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

// Formatted from the floating-point value, so that no id sent by the server can overflow an
// integer type.
QString Example::projectId() const
{
    const double id = std::trunc(m_object.value(QLatin1String("id")).toDouble());
    return QString::number(id + 0.0, 'f', 0);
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
