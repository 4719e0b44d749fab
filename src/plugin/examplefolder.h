#pragma once

#include <utils/expected.h>

#include <QCoreApplication>
#include <QString>

namespace Quorlet::Internal {

// The folder of one installed example in its repository directory, and the moves that put a
// new copy in its place without losing what the user did with the old one.
class ExampleFolder
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::ExampleFolder)

public:
    static QString repositoryDirectory(const QString &repositoryName);
    static QString path(const QString &repositoryName, const QString &name);

    // The folder holds a complete examples manifest.
    static bool isInstalled(const QString &folder);
    // The folder may hold the user's work: it has no complete manifest, or something below it
    // changed after the manifest was written.
    static bool isChangedByUser(const QString &folder);
    // Gives the owner full access to every folder below folder, so that it can be removed.
    static void makeRemovable(const QString &folder);

    // Moves path to the desktop trash: where it went, or why nothing moved.
    static Utils::expected_str<QString> moveToTrash(const QString &path);

    // Puts the folder staged in place of target: where a changed installed copy went (empty
    // when none did), or why the new copy is not in place. An installed copy that the user
    // changed goes to the trash; an unchanged one is moved to aside and left there for removal.
    // On failure the installed copy stays where it is.
    static Utils::expected_str<QString> replace(const QString &target, const QString &staged,
                                                const QString &aside);
};

} // namespace Quorlet::Internal
