#pragma once

#include <QString>
#include <QStringList>

namespace Quorlet::Internal {

// Where the examples of a repository live and how an example's folder is named and settled.
class ExampleFolder
{
public:
    // A name that, appended to a repository directory, stays one folder directly inside it.
    // Names come from the server and from the settings; the folder is moved and removed.
    static bool isValidName(const QString &name);

    static QString repositoryDirectory(const QString &repositoryName);
    static QString path(const QString &repositoryName, const QString &name);

    // Keeps the newest folder that belongs to the example, removes the others and names the kept
    // one after the example. Folders of the other examples in exampleNames are left alone.
    static void settle(const QString &repositoryName, const QString &name,
                       const QStringList &exampleNames);
};

} // namespace Quorlet::Internal
