#pragma once

#include <QCoreApplication>
#include <QString>

namespace Quorlet::Internal {

// The folder of one installed example in its repository directory, and the moves that put a
// new copy in its place without losing what the user did with the old one.
class ExampleFolder
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::ExampleFolder)

public:
    // A name that, appended to a repository directory, stays one folder directly inside it.
    // Names come from the server and from the settings; the folder is moved and removed.
    static bool isValidName(const QString &name);

    static QString repositoryDirectory(const QString &repositoryName);
    static QString path(const QString &repositoryName, const QString &name);
    // The lock file that serialises the installs of one example among processes.
    static QString lockPath(const QString &repositoryName, const QString &name);

    // The folder holds a complete examples manifest.
    static bool isInstalled(const QString &folder);
    // The folder may hold the user's work: it has no complete manifest, or something below it
    // changed after the manifest was written.
    static bool isChangedByUser(const QString &folder);
    // Gives the owner full access to every folder below folder, so that it can be removed.
    static void makeRemovable(const QString &folder);

    // Moves path to the desktop trash. On failure nothing moves and error says why.
    static bool moveToTrash(const QString &path, QString *trashedTo, QString *error);

    struct Replaced
    {
        QString error;     // empty: the new copy is in place
        QString trashedTo; // where the changed installed copy went
    };
    // Puts the folder staged in place of target. An installed copy that the user changed goes to
    // the trash; an unchanged one is moved to aside and left there for removal. On failure the
    // installed copy stays where it is.
    static Replaced replace(const QString &target, const QString &staged, const QString &aside);
};

} // namespace Quorlet::Internal
