#pragma once

#include <utils/expected.h>

#include <QByteArray>
#include <QString>

namespace Quorlet::Internal {

// Writes a file whole or not at all.
namespace WholeFile {

enum class Durability {
    // Flushed to disk before it takes the place of the old file (QSaveFile).
    Flushed,
    // Renamed into place unflushed: for files of a staged copy, whose other files tar wrote
    // without flushing either, and what describes them. A flush per install would make every
    // install wait for the disk.
    Unflushed
};

Utils::expected_str<void> save(const QString &path, const QByteArray &bytes, Durability durability);

} // namespace WholeFile

} // namespace Quorlet::Internal
