#pragma once

#include <QString>

namespace Quorlet::Internal {

class Example;

// Writes an example's "examples-manifest.xml" from the embedded template.
class ManifestWriter
{
public:
    // Fills in the template for the example unpacked in folder (saving its avatar beside it) and
    // writes the manifest there. False, with a debug line saying why, when that fails; failure
    // then tells the user why.
    static bool write(const QString &repositoryName, const QString &folder, const Example &example,
                      QString *failure = nullptr);
};

} // namespace Quorlet::Internal
