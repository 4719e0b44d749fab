#pragma once

#include <utils/expected.h>

#include <QCoreApplication>
#include <QString>

namespace Quorlet::Internal {

// Writes a checked archive anew with its top-level folder renamed. A server names that folder
// "<path>-<ref>-<sha>", which for a long project path is longer than a file system takes (255
// bytes): tar could not unpack it. Only such archives are written again.
class ArchiveRewriter
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::ArchiveRewriter)

public:
    // Whether a top-level folder of that name can be unpacked as it is.
    static bool fits(const QString &topLevelFolder);

    // Writes source, whose members all lie in topLevelFolder (ArchiveCheck), to destination as a
    // gzip-compressed tar archive whose members lie in newTopLevelFolder instead.
    static Utils::expected_str<void> renameTopLevelFolder(const QString &source,
                                                          const QString &topLevelFolder,
                                                          const QString &destination,
                                                          const QString &newTopLevelFolder);
};

} // namespace Quorlet::Internal
