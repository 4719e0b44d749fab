#pragma once

#include <utils/expected.h>

#include <QCoreApplication>
#include <QString>

namespace Quorlet::Internal {

// The one rule for names that become a folder or file name of the plug-in's own: repository
// names from the settings and example names from the server. Such folders are written, moved and
// removed recursively, so a name must stay one entry directly inside its parent.
class FolderName
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::FolderName)

public:
    // The longest name, in bytes of the file system's encoding, that a folder can have.
    static constexpr int MAX_BYTES = 255;

    // Why name cannot be used, or nothing when it can.
    static Utils::expected_str<void> check(const QString &name);
    static bool isValid(const QString &name) { return bool(check(name)); }

    // The longest start of name whose encoding fits maxBytes, never ending in half a character.
    static QString prefix(const QString &name, int maxBytes);
};

} // namespace Quorlet::Internal
