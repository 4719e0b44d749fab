#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

#include <memory>

QT_BEGIN_NAMESPACE
class QDebug;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class ArchiveFile;

// One project of an online repository group, with its downloaded archive file and image.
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

    // The archive as it was downloaded: a file, never the bytes in memory.
    void setArchiveFile(const std::shared_ptr<ArchiveFile> &file);
    std::shared_ptr<ArchiveFile> archiveFile() const;
    std::shared_ptr<ArchiveFile> takeArchiveFile(); // the record keeps it no more

    // An archive of these bytes, written to a file of its own; false when it cannot be written.
    bool setData(const QByteArray &bytes);
    // The whole archive read back into memory, empty without one: for small archives only.
    QByteArray data() const;

    void setImage(const QByteArray &bytes);
    QImage image() const;

private:
    const QJsonObject m_object;
    std::shared_ptr<ArchiveFile> m_archive;
    mutable QMutex m_dataLock;
    QImage m_image;
    mutable QMutex m_imageLock;
};

QDebug operator<<(QDebug debug, const Example &example);

} // namespace Quorlet::Internal
