#pragma once

#include <utils/expected.h>

#include <QString>

namespace Quorlet::Internal {

class Example;

// Writes an example's "examples-manifest.xml" from the embedded template.
class ManifestWriter
{
public:
    // Fills in the template for the example unpacked in folder, saves its avatar beside it and
    // writes the manifest there, each file whole or not at all. Paths in the manifest are those
    // the files get once folder is moved to finalFolder. When that fails, a debug line says why
    // and the error tells the user.
    static Utils::expected_str<void> write(const QString &repositoryName, const QString &folder,
                                           const QString &finalFolder, const Example &example);
};

} // namespace Quorlet::Internal
