#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QDebug;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// One project of an online repository group, with its downloaded archive and image.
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

    void setData(const QByteArray &bytes);
    QByteArray data() const;

    void setImage(const QByteArray &bytes);
    QImage image() const;

private:
    const QJsonObject m_object;
    QByteArray m_data;
    mutable QMutex m_dataLock;
    QImage m_image;
    mutable QMutex m_imageLock;
};

QDebug operator<<(QDebug debug, const Example &example);

} // namespace Quorlet::Internal
