#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

#include <utils/expected.h>

QT_BEGIN_NAMESPACE
class QDebug;
class QIODevice;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// One project of an online repository group, with its downloaded image.
class Example
{
    Q_DISABLE_COPY_MOVE(Example)

public:
    explicit Example(const QJsonObject &object);

    const QJsonObject &object() const { return m_object; }
    QString name() const;
    QString displayName() const;
    QDateTime lastActivity() const;
    QStringList tags() const;
    bool isValid() const;
    // The "id" member in decimal, truncated to a whole number, as the archive address takes it.
    QString projectId() const;

    // Decodes the avatar at most at the size the Welcome screen shows; an image that is not one
    // leaves the record without an image. One whose header declares too many pixels is refused
    // unread, with the reason.
    Utils::expected_str<void> setImage(const QByteArray &bytes);
    Utils::expected_str<void> setImage(QIODevice &device);
    QImage image() const;

private:
    const QJsonObject m_object;
    QImage m_image;
    mutable QMutex m_imageLock;
};

QDebug operator<<(QDebug debug, const Example &example);

} // namespace Quorlet::Internal
