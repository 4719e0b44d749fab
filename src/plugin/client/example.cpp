/*
 * Presents one project's JSON object as a record. The accessors look their members up at each
 * call, and a member that is missing or of another type reads as empty or zero, so a record can be
 * built from any object and isValid() tells whether it is usable. The image alone changes after
 * construction: it is decoded without the lock and stored under m_imageLock, so image() can be
 * called from another thread meanwhile.
 */
#include "example.h"

#include "clientlimits.h"
#include "clienttr.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonValue>
#include <QMutexLocker>

#include <cmath>

namespace Quorlet::Internal {

namespace {

// declared: invalid where the format does not tell its size before decoding.
QImage decodeForWelcomeScreen(QImageReader &reader, const QSize &declared)
{
    const QSize size(ClientLimits::AVATAR_IMAGE_SIZE, ClientLimits::AVATAR_IMAGE_SIZE);
    const QSize shown = declared.scaled(size, Qt::KeepAspectRatio);
    // With a box of 200, an image of 800 × 400 is decoded at 200 × 100, which saves the memory of
    // the full one; one of 50 × 50 is read as it is and enlarged below.
    if (declared.isValid() && (declared.width() > shown.width() || declared.height() > shown.height()))
        reader.setScaledSize(shown);
    const QImage image = reader.read();
    if (image.isNull())
        return image;
    // Smaller ones are scaled up; what the reader could not scale while decoding, after it.
    return image.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
}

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
    // A missing or malformed date gives an invalid QDateTime.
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
    // A missing id, or one that is not a number, reads as 0.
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
    // Adding 0.0 turns a negative zero, as -0.5 truncates to, into plain zero: the text is "0" and
    // not "-0".
    return QString::number(id + 0.0, 'f', 0);
}

Utils::expected_str<void> Example::setImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return setImage(buffer);
}

Utils::expected_str<void> Example::setImage(QIODevice &device)
{
    QImageReader reader(&device);
    const QSize declared = reader.size();
    // Multiplied in 64 bits: 65536 × 65536 is 4294967296, which an int cannot hold. An invalid
    // size is -1 × -1, hence the check of isValid() below. A refusal returns before m_image is
    // touched, so an earlier image stays.
    const qint64 pixels = qint64(declared.width()) * declared.height();
    if (declared.isValid() && pixels > ClientLimits::AVATAR_MAX_PIXELS) {
        return Utils::make_unexpected(
            ClientTr::tr("The avatar of example %1 is not used: its image of %2 × %3 pixels has "
                         "more than %4 million")
                .arg(displayName())
                .arg(declared.width())
                .arg(declared.height())
                .arg(ClientLimits::AVATAR_MAX_PIXELS / 1000000));
    }
    QImage image = decodeForWelcomeScreen(reader, declared);
    if (!image.isNull()) {
        image.setText(QCoreApplication::translate("QObject", "Description"),
                      QCoreApplication::translate("QObject",
                                                  "This file is used by SDK to show image for "
                                                  "example inside Welcome screen.\n"
                                                  "It is not the part of the example."));
    }

    // Locked for the assignment alone. A null image, from bytes that could not be decoded, is
    // stored too and replaces an earlier one.
    QMutexLocker locker(&m_imageLock);
    m_image = image;
    return {};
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
