#pragma once

#include <utils/expected.h>

#include <QCoreApplication>
#include <QString>

#include <functional>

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

    // What becomes of the installed copy that a new one replaces: it goes to the trash when it
    // may hold the user's work, else aside, to be removed with the staging folder.
    enum class Disposal { Trash, Aside };
    // Puts the folder staged in place of target: where the installed copy went when it went to
    // the trash (empty otherwise), or why the new copy is not in place. On failure the installed
    // copy stays where it is, or, where it cannot be put back, goes to the trash.
    static Utils::expected_str<QString> replace(const QString &target, const QString &staged,
                                                const QString &aside, Disposal disposal);

    // For tests: called before each rename of replace(); a false answer makes it fail. An empty
    // function removes the hook.
    using RenameHook = std::function<bool(const QString &from, const QString &to)>;
    static void setRenameHookForTesting(RenameHook hook);
};

} // namespace Quorlet::Internal
