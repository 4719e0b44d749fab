/*
 * Wraps a path string so that paths have their own type, usable in comparisons, sorted containers,
 * hashes and QVariant. fromString() is the way in for text, and it settles the separators that the
 * operators then rely on.
 */
#pragma once

#include "utils_global.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

namespace Utils {

// A path on the local file system, kept with "/" separators.
class UTILS_EXPORT FilePath
{
public:
    FilePath() = default;

    static FilePath fromString(const QString &path);

    QString toString() const { return m_path; }
    QString path() const { return m_path; }
    QString toFSPathString() const;
    QString toUserOutput() const;

    QString fileName() const;
    FilePath absoluteFilePath() const;
    FilePath pathAppended(const QString &tail) const;

    bool isEmpty() const { return m_path.isEmpty(); }
    bool isReadableFile() const;

    // Compares the text alone, case-sensitively and without resolving anything: "a/../b" and "b"
    // are different paths.
    friend bool operator==(const FilePath &a, const FilePath &b) { return a.m_path == b.m_path; }
    friend bool operator!=(const FilePath &a, const FilePath &b) { return a.m_path != b.m_path; }
    friend bool operator<(const FilePath &a, const FilePath &b) { return a.m_path < b.m_path; }
    friend size_t qHash(const FilePath &path, size_t seed = 0) { return qHash(path.m_path, seed); }

private:
    QString m_path;
};

} // namespace Utils

// Has to stand outside the namespace, with the fully qualified name.
Q_DECLARE_METATYPE(Utils::FilePath)
