#pragma once

#include "exampleinstaller.h"
#include "updatepolicy.h"

#include <QString>

namespace Quorlet::Internal {

class InstallRecord;
class InstalledCopy;

// The last step of an install, on a disk thread under the example's lock, which keeps another
// process from putting the same example in place meanwhile: decides by the installed copy's
// record what becomes of it (UpdatePolicy), merges the user's changes into the staged copy where
// the record knows them, completes the staged copy with its manifest and puts it in place.
class CopySettler
{
public:
    static ExampleInstaller::Result settle(const ExampleInstaller::Install &install);

    // A shorter wait for another process's lock of an example, for tests; 0 restores the default.
    static void setLockTimeoutForTesting(int milliseconds);

private:
    using Install = ExampleInstaller::Install;
    using Installed = ExampleInstaller::Installed;
    using Result = ExampleInstaller::Result;

    // The installed copy against the archive at hand, for UpdatePolicy.
    static UpdatePolicy::Facts factsOf(const InstalledCopy &copy, const Install &install);
    // Puts the staged copy in place with its record, the installed copy going as disposal says.
    static Result putInPlace(const Install &install, const InstalledCopy &copy,
                             const InstallRecord &record, const QString &staged,
                             bool throughTrash);
    // What is known of the installed copy after the install, for the page and the next check.
    static void storeState(const Install &install, const InstalledCopy &copy,
                           const Installed &installed);
    static QString keepInstalledCopy(const Install &install, const QString &target,
                                     const QString &error);
    // A fresh copy of ours put in place while the example was being removed goes again.
    static void takeAway(const Install &install, const QString &target);
};

} // namespace Quorlet::Internal
