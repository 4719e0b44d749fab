#pragma once

#include <QString>

namespace Quorlet::Internal {

class ExampleTree;

// The files of an unpacked example that its manifest names.
class ExampleFiles
{
public:
    // The project file at the top of folder, the most recently changed first; empty if none.
    static QString projectFile(const QString &folder);
    // The file the IDE opens first, relative to the tree's folder ("/" and a path), or else the
    // bare project file name.
    static QString fileToOpen(const ExampleTree &tree);
    // The largest 128x128 image of the tree's first "icons" folder that has one, as a canonical
    // path; "dummy.png" if there is none.
    static QString icon(const ExampleTree &tree);
};

} // namespace Quorlet::Internal
