#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace Quorlet::Internal {

// A downloaded archive in the system's temporary folder, written as its bytes arrive. The file
// is removed when the object goes, unless whoever took it on was handed the removal (release()).
class ArchiveFile
{
    Q_DISABLE_COPY_MOVE(ArchiveFile)

public:
    ~ArchiveFile();

    // A new empty file "<name>-XXXXXX.tar.gz", open for writing; null when none can be made.
    // A name that is no plain file name is not put in the path.
    static std::unique_ptr<ArchiveFile> create(const QString &name);

    QString fileName() const { return m_fileName; }
    bool write(const QByteArray &bytes);
    bool finish(); // flushes and closes the file; false when a write failed
    QString errorString() const { return m_file.errorString(); }

    void release() { m_removeWhenGone = false; }

private:
    ArchiveFile() = default;

    QFile m_file;
    QString m_fileName;
    bool m_failed = false;
    bool m_removeWhenGone = true;
};

} // namespace Quorlet::Internal
