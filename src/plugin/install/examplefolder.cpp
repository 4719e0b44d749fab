/*
 * Locates the folders of installed examples, tells whether they are complete or changed, and swaps
 * a new copy for an old one. A complete manifest marks a folder as installed, and its time is the
 * reference for finding later changes. replace() moves whole folders by renaming them and hands
 * the old copy to moveToTrash() or to an aside path, from which it can be put back. moveToTrash()
 * checks where the folder ended up before it reports success.
 */
#include "examplefolder.h"

#include "quorletconstants.h"
#include "settings.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace Quorlet::Internal {

namespace {

// The installed folder's own time changes when the manifest is renamed into it, just after the
// manifest's time was taken.
const qint64 FOLDER_TIME_TOLERANCE_MS = 2000;

QString manifestPath(const QString &folder)
{
    return folder + QLatin1Char('/') + QLatin1String(Constants::MANIFEST_FILE);
}

// A manifest cut off in the middle leaves elements open, which the reader reports as an error at
// the end of the data. An error also makes atEnd() true, so the loop ends on broken input too.
bool isCompleteManifest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// A freedesktop trash keeps its files in "files" of a folder named "Trash" or ".Trash..."; other
// platforms name their own.
bool isInTrash(const QString &path)
{
    const QFileInfo trashed(path);
    if (!trashed.isAbsolute())
        return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QDir files = trashed.dir();
    QDir trash = files;
    // For example, .local/share/Trash/files/Demo and .Trash-1000/files/Demo below a mount point
    // both pass, while work/files/Demo fails, as the folder above "files" is named "work".
    const bool inFiles = files.dirName() == QLatin1String("files") && trash.cdUp();
    return inFiles
           && (trash.dirName() == QLatin1String("Trash")
               || trash.dirName().startsWith(QLatin1String(".Trash")));
#else
    return true;
#endif
}

// Qt falls back to the home trash and, where that cannot be made, to a folder below the working
// directory: the home trash is made first, and without it nothing is moved.
bool prepareHomeTrash()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                          + QLatin1String("/Trash");
    // Only a trash made here is restricted to its owner; one that exists keeps its permissions.
    if (!QFileInfo(trash).isDir()) {
        if (!QDir().mkpath(trash))
            return false;
        QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ExeOwner);
    }
    // A freedesktop trash needs both folders: "files" for the content and "info" for where each
    // item came from.
    return QDir().mkpath(trash + QLatin1String("/files")) && QDir().mkpath(trash + QLatin1String("/info"));
#else
    return true;
#endif
}

// The one hook of the process, made at first use; the reference lets callers read it and set it.
ExampleFolder::RenameHook &renameHook()
{
    static ExampleFolder::RenameHook hook;
    return hook;
}

bool renameFolder(const QString &from, const QString &to)
{
    // A hook that returns false makes this rename fail with the disk untouched, so a test can fail
    // any single step of replace(). Otherwise the real rename follows.
    if (renameHook() && !renameHook()(from, to))
        return false;
    return QDir().rename(from, to);
}

} // namespace

QString ExampleFolder::repositoryDirectory(const QString &repositoryName)
{
    // The location is a pattern, in which arg() fills in the repository name.
    return Settings::location().arg(repositoryName);
}

QString ExampleFolder::path(const QString &repositoryName, const QString &name)
{
    return repositoryDirectory(repositoryName) + QLatin1Char('/') + name;
}

bool ExampleFolder::isInstalled(const QString &folder)
{
    const QFileInfo info(folder);
    // A link is refused even if it leads to a complete example, since the folder behind it is not
    // the installed one.
    return info.isDir() && !info.isSymLink() && isCompleteManifest(manifestPath(folder));
}

bool ExampleFolder::isChangedByUser(const QString &folder)
{
    // A folder without a complete manifest has no time to compare with, so it counts as changed.
    if (!isInstalled(folder))
        return true;
    const QDateTime written = QFileInfo(manifestPath(folder)).lastModified();
    // With a manifest written at 12:00:00.000, a folder time of 12:00:01.500 is still within the
    // tolerance and 12:00:02.001 is a change. The entries below get no tolerance.
    if (QFileInfo(folder).lastModified() > written.addMSecs(FOLDER_TIME_TOLERANCE_MS))
        return true;
    // Hidden entries are listed too, so that a changed dot file counts. Linked folders are not
    // entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().lastModified() > written)
            return true;
    }
    return false;
}

void ExampleFolder::makeRemovable(const QString &folder)
{
    const QFileDevice::Permissions ownerAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner;
    const auto fix = [ownerAll](const QString &path) {
        const QFileDevice::Permissions permissions = QFile::permissions(path);
        // Adds the owner's bits and keeps all others: 0555 becomes 0755, and 0755 is left alone.
        if ((permissions & ownerAll) != ownerAll)
            QFile::setPermissions(path, permissions | ownerAll);
    };
    const QFileInfo top(folder);
    // Setting permissions follows links, so a link here would alter a folder elsewhere.
    if (!top.isDir() || top.isSymLink())
        return;
    // The top folder is not among the entries of the iterator and must be readable before it can
    // be listed.
    fix(folder);
    // Folders are fixed before the iterator lists them: it goes into each right after it.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System
                                | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        fix(it.next());
}

Utils::expected_str<QString> ExampleFolder::moveToTrash(const QString &path)
{
    if (!prepareHomeTrash())
        return Utils::make_unexpected(tr("The trash cannot be used here."));
    QFile file(path);
    // On success QFile takes the new path as its fileName(), which is what the check below
    // examines and the caller gets.
    if (!file.moveToTrash()) {
        return Utils::make_unexpected(file.errorString().isEmpty()
                                          ? tr("The trash cannot be used here.")
                                          : file.errorString());
    }
    // Where Qt cannot set up a trash folder it may move the file below the working directory
    // instead; that is no trash, so the move is taken back.
    if (!isInTrash(file.fileName())) {
        QDir().rename(file.fileName(), path);
        return Utils::make_unexpected(tr("The trash cannot be used here."));
    }
    return file.fileName();
}

void ExampleFolder::setRenameHookForTesting(RenameHook hook)
{
    renameHook() = std::move(hook);
}

// Returns the path of the old copy in the trash, or an empty string when nothing went there; both
// are success.
Utils::expected_str<QString> ExampleFolder::replace(const QString &target, const QString &staged,
                                                    const QString &aside, Disposal disposal)
{
    const QString cannotMove = tr("Cannot move the new copy to %1.")
                                   .arg(QDir::toNativeSeparators(target));
    const QFileInfo installed(target);
    // exists() is false for a link whose target is missing. The second test catches it, so that
    // such a link is refused below and not taken for a free place.
    if (!installed.exists() && !installed.isSymLink()) {
        if (!renameFolder(staged, target))
            return Utils::make_unexpected(cannotMove);
        return QString();
    }
    if (installed.isSymLink() || !installed.isDir()) {
        return Utils::make_unexpected(tr("%1 is not a folder; it was left as it is.")
                                          .arg(QDir::toNativeSeparators(target)));
    }

    // The target must be free before the new copy can be renamed to it. If the trash refuses the
    // old copy, nothing has moved yet.
    if (disposal == Disposal::Trash) {
        const Utils::expected_str<QString> trashed = moveToTrash(target);
        if (!trashed) {
            return Utils::make_unexpected(
                tr("The installed copy %1 holds changes and cannot be moved to the trash (%2); it "
                   "was left as it is.")
                    .arg(QDir::toNativeSeparators(target), trashed.error()));
        }
        if (!renameFolder(staged, target))
            return Utils::make_unexpected(cannotMove);
        return *trashed;
    }

    // If this rename fails, nothing has changed. If the next one fails, the old copy is renamed
    // back, and only if that fails too is the target missing, with the old copy left at aside.
    if (!renameFolder(target, aside)) {
        return Utils::make_unexpected(tr("Cannot move the installed copy %1 aside.")
                                          .arg(QDir::toNativeSeparators(target)));
    }
    if (renameFolder(staged, target))
        return QString();
    if (renameFolder(aside, target))
        return Utils::make_unexpected(cannotMove);
    // The caller keeps the installed copy from going with the staging folder.
    return Utils::make_unexpected(
        tr("Cannot move the new copy to %1, nor the installed copy back from %2.")
            .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(aside)));
}

} // namespace Quorlet::Internal
