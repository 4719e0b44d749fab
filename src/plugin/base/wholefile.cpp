/*
 * Writes the bytes to a temporary file and renames it into place once it is complete, so a failed
 * write leaves the old file untouched.
 */
#include "wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Quorlet::Internal::WholeFile {

Utils::expected_str<void> save(const QString &path, const QByteArray &bytes, Durability durability)
{
    if (durability == Durability::Flushed) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return {};
        return Utils::make_unexpected(file.errorString());
    }
    QFile part(path + QLatin1String(".part"));
    const bool written = part.open(QIODevice::WriteOnly | QIODevice::Truncate)
                         && part.write(bytes) == bytes.size() && part.flush();
    part.close();
    // close() can fail as well, so the error is looked at after it.
    if (written && part.error() == QFileDevice::NoError) {
        // QFile::rename() does not overwrite, so the old file has to go first.
        if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
            QFile::remove(path);
        if (part.rename(path))
            return {};
    }
    // Read before remove(), which resets the error.
    const QString error = part.errorString();
    part.remove();
    return Utils::make_unexpected(error);
}

} // namespace Quorlet::Internal::WholeFile
