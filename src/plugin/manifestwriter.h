#pragma once

#include <QString>

namespace Quorlet::Internal {

class Example;

// Writes an example's "examples-manifest.xml" from the embedded template.
class ManifestWriter
{
public:
    // Fills in the template for the example unpacked in folder, saves its avatar beside it and
    // writes the manifest there, each file whole or not at all. Paths in the manifest are those
    // the files get once folder is moved to finalFolder. False, with a debug line saying why,
    // when that fails; failure then tells the user why.
    static bool write(const QString &repositoryName, const QString &folder,
                      const QString &finalFolder, const Example &example,
                      QString *failure = nullptr);
};

} // namespace Quorlet::Internal
