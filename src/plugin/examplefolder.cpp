#include "examplefolder.h"

#include "quorletconstants.h"
#include "settings.h"
#include "stagingfolder.h"

#include <QCryptographicHash>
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
    if (!QFileInfo(trash).isDir()) {
        if (!QDir().mkpath(trash))
            return false;
        QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ExeOwner);
    }
    return QDir().mkpath(trash + QLatin1String("/files")) && QDir().mkpath(trash + QLatin1String("/info"));
#else
    return true;
#endif
}

// Names that Windows reads as something else than one folder of that name: it drops trailing
// dots and spaces ("..." then names the repository directory itself, "demo." the folder of the
// example demo), reads ":" as a drive or a data stream, and opens a device for CON, PRN, AUX,
// NUL, COM0-9 and LPT0-9, with any suffix. They are refused on every platform, so that an
// example installs alike on every desktop. (Characters that Windows merely refuses in names
// only make the install fail there.)
bool isPortableName(const QString &name)
{
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    if (name.contains(QLatin1Char(':')))
        return false;
    QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    if (stem == QLatin1String("CON") || stem == QLatin1String("PRN")
        || stem == QLatin1String("AUX") || stem == QLatin1String("NUL"))
        return false;
    if (stem.size() != 4 || !(stem.startsWith(QLatin1String("COM"))
                              || stem.startsWith(QLatin1String("LPT"))))
        return true;
    const char16_t number = stem.at(3).unicode();
    return !((number >= u'0' && number <= u'9') || number == u'\u00B9' || number == u'\u00B2'
             || number == u'\u00B3');
}

} // namespace

bool ExampleFolder::isValidName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar::Null) && isPortableName(name);
}

QString ExampleFolder::repositoryDirectory(const QString &repositoryName)
{
    return Settings::location().arg(repositoryName);
}

QString ExampleFolder::path(const QString &repositoryName, const QString &name)
{
    return repositoryDirectory(repositoryName) + QLatin1Char('/') + name;
}

QString ExampleFolder::lockPath(const QString &repositoryName, const QString &name)
{
    const QByteArray key = (repositoryName + QLatin1Char('/') + name).toUtf8();
    return StagingFolder::workFolder() + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex())
           + QLatin1String(".lock");
}

bool ExampleFolder::isInstalled(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink() && isCompleteManifest(manifestPath(folder));
}

bool ExampleFolder::isChangedByUser(const QString &folder)
{
    if (!isInstalled(folder))
        return true;
    const QDateTime written = QFileInfo(manifestPath(folder)).lastModified();
    if (QFileInfo(folder).lastModified() > written.addMSecs(FOLDER_TIME_TOLERANCE_MS))
        return true;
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
        if ((permissions & ownerAll) != ownerAll)
            QFile::setPermissions(path, permissions | ownerAll);
    };
    const QFileInfo top(folder);
    if (!top.isDir() || top.isSymLink())
        return;
    fix(folder);
    // Folders are fixed before the iterator lists them: it goes into each right after it.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System
                                | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        fix(it.next());
}

bool ExampleFolder::moveToTrash(const QString &path, QString *trashedTo, QString *error)
{
    if (!prepareHomeTrash()) {
        *error = tr("The trash cannot be used here.");
        return false;
    }
    QFile file(path);
    if (!file.moveToTrash()) {
        *error = file.errorString().isEmpty() ? tr("The trash cannot be used here.")
                                              : file.errorString();
        return false;
    }
    // Where Qt cannot set up a trash folder it may move the file below the working directory
    // instead; that is no trash, so the move is taken back.
    if (!isInTrash(file.fileName())) {
        QDir().rename(file.fileName(), path);
        *error = tr("The trash cannot be used here.");
        return false;
    }
    *trashedTo = file.fileName();
    return true;
}

ExampleFolder::Replaced ExampleFolder::replace(const QString &target, const QString &staged,
                                               const QString &aside)
{
    Replaced result;
    const QFileInfo installed(target);
    if (!installed.exists() && !installed.isSymLink()) {
        if (!QDir().rename(staged, target))
            result.error = tr("Cannot move the new copy to %1.").arg(QDir::toNativeSeparators(target));
        return result;
    }
    if (installed.isSymLink() || !installed.isDir()) {
        result.error = tr("%1 is not a folder; it was left as it is.")
                           .arg(QDir::toNativeSeparators(target));
        return result;
    }

    if (isChangedByUser(target)) {
        QString error;
        if (!moveToTrash(target, &result.trashedTo, &error)) {
            result.error = tr("The installed copy %1 holds changes and cannot be moved to the "
                              "trash (%2); it was left as it is.")
                               .arg(QDir::toNativeSeparators(target), error);
            return result;
        }
        if (!QDir().rename(staged, target))
            result.error = tr("Cannot move the new copy to %1.").arg(QDir::toNativeSeparators(target));
        return result;
    }

    if (!QDir().rename(target, aside)) {
        result.error = tr("Cannot move the installed copy %1 aside.")
                           .arg(QDir::toNativeSeparators(target));
        return result;
    }
    if (!QDir().rename(staged, target)) {
        QDir().rename(aside, target);
        result.error = tr("Cannot move the new copy to %1.").arg(QDir::toNativeSeparators(target));
    }
    return result;
}

} // namespace Quorlet::Internal
