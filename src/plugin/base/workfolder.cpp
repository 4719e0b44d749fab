/*
 * Builds the paths in and around the work folder, lists what stands there, and writes and checks
 * the small text records. It keeps no state in memory: what processes know of each other is in the
 * file names, which carry an owner token or a hash of the example's names. entries() and
 * installRecords() take apart the names that the path methods put together, so both sides have to
 * change together. The same holds for archiveRecordText(), whose text recordedArchive() parses and
 * compares with the file on disk.
 */
#include "workfolder.h"

#include "foldername.h"
#include "quorletconstants.h"
#include "settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace Quorlet::Internal {

namespace {

// entries() and installRecords() recognise files by some of these strings. After a change to one
// of those, what was made under the old string would no longer be listed.
const QLatin1String STAGING_PREFIX("staging-");
const QLatin1String DOWNLOAD_PREFIX("download-");
const QLatin1String OWNER_PREFIX("owner-");
const QLatin1String LOCK_SUFFIX(".lock");
const QLatin1String INSTALLED_FOLDER("installed");
const QLatin1String RECORD_SUFFIX(".record");
const QLatin1String PENDING_SUFFIX(".pending");
const QLatin1String STATE_SUFFIX(".state");
const QLatin1String CHOSEN_FOLDER("chosen");
const QLatin1String CHOSEN_SUFFIX(".chosen");
const QLatin1String REMOVED_FOLDER("removed");
const QLatin1String REMOVED_SUFFIX(".removed");
// In a staging folder.
const QLatin1String INSTALL_RECORD("install");
const QLatin1String ARCHIVE_RECORD("archive");
const QLatin1String UNPACK_FOLDER("unpacked");
const QLatin1String ASIDE_FOLDER("replaced");
const QLatin1String KEEP_ASIDE_RECORD("keep-replaced");
const QLatin1String RENAMED_ARCHIVE("renamed");
const QLatin1String TAKEN_AWAY("taken");
// How much of an example's name a temporary archive's name keeps: file systems take names of up
// to 255 bytes; the random part and the extension take 14.
const int ARCHIVE_NAME_BYTES = 100;
// How much of an example's name a staging folder's name keeps: the full name is in its record.
const int STAGING_NAME_BYTES = 48;
// What temporaryArchiveTemplate() names a temporary archive: a name, a hyphen, six random
// characters.
const QRegularExpression TEMPORARY_ARCHIVE(QStringLiteral("^[^/\\\\]+-[A-Za-z0-9]{6}\\.tar\\.gz$"));
// Records name paths and a few names; anything larger is no record of ours.
const qint64 MAX_TEXT_SIZE = 64 * 1024;

// The hash makes a file name of 40 hexadecimal digits out of names of whatever length and
// characters. It holds no dot, which installRecords() relies on when it splits a name at the dots,
// and it cannot be turned back into the names.
QString key(const QString &repositoryName, const QString &exampleName)
{
    const QByteArray text = (repositoryName + QLatin1Char('/') + exampleName).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

// The owner token that follows prefix in name, up to the next "-": tokens are hexadecimal.
QString ownerAfter(const QString &name, QLatin1String prefix)
{
    return name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0);
}

} // namespace

QString WorkFolder::path()
{
    return Settings::dataLocation() + QLatin1Char('/') + QLatin1String(Constants::WORK_FOLDER);
}

bool WorkFolder::isReal()
{
    // isDir() follows links and is true for a link to a folder, hence the second test.
    const QFileInfo info(path());
    return info.isDir() && !info.isSymLink();
}

Utils::expected_str<QString> WorkFolder::ensure()
{
    const QString folder = path();
    const QFileInfo info(folder);
    // exists() follows links too and is false for a link that leads nowhere, so the link is tested
    // by itself. mkpath() below also succeeds when the folder is already there.
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        return Utils::make_unexpected(
            tr("%1 is not a folder of its own (a link or a file stands there): remove or rename it "
               "to install examples.")
                .arg(QDir::toNativeSeparators(folder)));
    }
    if (!QDir().mkpath(folder))
        return Utils::make_unexpected(
            tr("Cannot create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    return folder;
}

QString WorkFolder::ownerLockPath(const QString &token)
{
    return path() + QLatin1Char('/') + OWNER_PREFIX + token + LOCK_SUFFIX;
}

QString WorkFolder::exampleLockPath(const QString &repositoryName, const QString &exampleName)
{
    return path() + QLatin1Char('/') + key(repositoryName, exampleName) + LOCK_SUFFIX;
}

// For the token 3fa9 and the example Clock this gives "staging-3fa9-Clock-XXXXXX", and
// QTemporaryDir fills in the last six characters. The token must hold no hyphen, because
// ownerAfter() reads up to the first one; hyphens in the example name do no harm.
QString WorkFolder::stagingTemplate(const QString &token, const QString &exampleName)
{
    return path() + QLatin1Char('/') + STAGING_PREFIX + token + QLatin1Char('-')
           + FolderName::prefix(exampleName, STAGING_NAME_BYTES) + QLatin1String("-XXXXXX");
}

QString WorkFolder::stagingEntryPath(const QString &stagingFolder, StagingEntry entry)
{
    // The return type is spelled out because the cases return both QLatin1String and QString.
    const auto name = [entry]() -> QString {
        switch (entry) {
        case StagingEntry::InstallRecord:
            return INSTALL_RECORD;
        case StagingEntry::ArchiveRecord:
            return ARCHIVE_RECORD;
        case StagingEntry::Unpacked:
            return UNPACK_FOLDER;
        case StagingEntry::Aside:
            return ASIDE_FOLDER;
        case StagingEntry::KeepAsideRecord:
            return KEEP_ASIDE_RECORD;
        case StagingEntry::RenamedArchive:
            return RENAMED_ARCHIVE + QLatin1String(Constants::ARCHIVE_EXTENSION);
        case StagingEntry::TakenAway:
            return TAKEN_AWAY;
        }
        return {};
    };
    return stagingFolder + QLatin1Char('/') + name();
}

QString WorkFolder::temporaryArchiveTemplate(const QString &exampleName)
{
    // The name becomes part of a path, so one that is not valid as a folder name is replaced by a
    // fixed word.
    const QString prefix = FolderName::isValid(exampleName)
                               ? FolderName::prefix(exampleName, ARCHIVE_NAME_BYTES)
                               : QStringLiteral("example");
    // recordedArchive() accepts an archive only in this folder and with this ending, so a change
    // here needs the same change in TEMPORARY_ARCHIVE. QTemporaryFile replaces the X's even though
    // the extension follows them.
    return QDir::tempPath() + QLatin1Char('/') + prefix + QLatin1String("-XXXXXX")
           + QLatin1String(Constants::ARCHIVE_EXTENSION);
}

QString WorkFolder::downloadRecordTemplate(const QString &token)
{
    return path() + QLatin1Char('/') + DOWNLOAD_PREFIX + token + QLatin1String("-XXXXXX");
}

Utils::expected_str<QString> WorkFolder::writeDownloadRecord(const QString &token,
                                                            const QString &archive)
{
    if (const auto folder = ensure(); !folder)
        return folder;
    QTemporaryFile record(downloadRecordTemplate(token));
    const QByteArray text = archiveRecordText(archive).toUtf8();
    // When one of these steps fails, auto-removal is still on, and the partial record goes away
    // with the object.
    if (!record.open() || record.write(text) != text.size() || !record.flush())
        return Utils::make_unexpected(record.errorString());
    // From here on the file has to outlive the object, for the clean-up finds the archive through
    // it.
    record.setAutoRemove(false);
    return record.fileName();
}

QString WorkFolder::installRecordFolder()
{
    return path() + QLatin1Char('/') + INSTALLED_FOLDER;
}

QString WorkFolder::installRecordPath(const QString &repositoryName, const QString &exampleName)
{
    return installRecordFolder() + QLatin1Char('/') + key(repositoryName, exampleName)
           + RECORD_SUFFIX;
}

QString WorkFolder::exampleStatePath(const QString &repositoryName, const QString &exampleName)
{
    return installRecordFolder() + QLatin1Char('/') + key(repositoryName, exampleName)
           + STATE_SUFFIX;
}

QString WorkFolder::removalMarkFolder()
{
    return path() + QLatin1Char('/') + REMOVED_FOLDER;
}

QString WorkFolder::removalMarkPath(const QString &repositoryName, const QString &exampleName)
{
    return removalMarkFolder() + QLatin1Char('/') + key(repositoryName, exampleName)
           + REMOVED_SUFFIX;
}

QString WorkFolder::chosenInstallsFolder()
{
    return path() + QLatin1Char('/') + CHOSEN_FOLDER;
}

QString WorkFolder::chosenInstallsPath(const QString &repositoryName)
{
    const QByteArray text = repositoryName.toUtf8();
    return chosenInstallsFolder() + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex())
           + CHOSEN_SUFFIX;
}

// The token in the name keeps two processes from writing the same pending record for one example.
QString WorkFolder::pendingInstallRecordPath(const QString &repositoryName,
                                            const QString &exampleName, const QString &token)
{
    return installRecordFolder() + QLatin1Char('/') + key(repositoryName, exampleName)
           + QLatin1Char('.') + token + PENDING_SUFFIX;
}

QList<WorkFolder::Record> WorkFolder::installRecords()
{
    const QFileInfo folder(installRecordFolder());
    // isReal() speaks for the work folder alone, so the folder inside it is tested for a link as
    // well.
    if (!isReal() || !folder.isDir() || folder.isSymLink())
        return {};
    QList<Record> records;
    const QFileInfoList infos = QDir(folder.filePath()).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : infos) {
        const QString name = info.fileName();
        if (info.isSymLink())
            continue;
        // A pending name has three parts between its dots, so section 1 of "ab12.3fa9.pending" is
        // the owner 3fa9. Other files here, such as the example states, match neither suffix and
        // are passed over.
        if (name.endsWith(RECORD_SUFFIX))
            records.append({info.filePath(), {}, false});
        else if (name.endsWith(PENDING_SUFFIX))
            records.append({info.filePath(), name.section(QLatin1Char('.'), 1, 1), true});
    }
    return records;
}

QList<WorkFolder::Entry> WorkFolder::entries()
{
    if (!isReal())
        return {};
    const QDir folder(path());
    QList<Entry> entries;
    const QFileInfoList infos = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                     | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : infos) {
        // Has to come before the tests below, since isDir() and isFile() would answer for the
        // link's target.
        if (info.isSymLink())
            continue;
        const QString name = info.fileName();
        if (info.isDir() && name.startsWith(STAGING_PREFIX)) {
            // From "staging-3fa9-Clock-aB3xY9" the owner read is 3fa9.
            entries.append({Kind::Staging, info.filePath(), ownerAfter(name, STAGING_PREFIX)});
        } else if (!info.isFile()) {
            continue;
        } else if (name.startsWith(DOWNLOAD_PREFIX)) {
            entries.append({Kind::DownloadRecord, info.filePath(), ownerAfter(name, DOWNLOAD_PREFIX)});
        } else if (name.startsWith(OWNER_PREFIX) && name.endsWith(LOCK_SUFFIX)) {
            // Owner locks end in ".lock" too, so they are told apart before the general case,
            // which would list them as example locks without an owner. "owner-3fa9.lock" loses six
            // characters in front and five at the end, which leaves 3fa9.
            entries.append({Kind::OwnerLock, info.filePath(),
                            name.mid(OWNER_PREFIX.size()).chopped(LOCK_SUFFIX.size())});
        } else if (name.endsWith(LOCK_SUFFIX)) {
            entries.append({Kind::ExampleLock, info.filePath(), {}});
        }
    }
    return entries;
}

// Records are hints for the clean-up after a crash, which ignores a record cut short: they are
// not synchronised to disk, which would cost every install a disk flush.
bool WorkFolder::writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // The length is compared in bytes, not characters: an "é" takes two in UTF-8.
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size() && file.flush();
}

QString WorkFolder::readText(const QString &path)
{
    QFile file(path);
    // A file of exactly 65536 bytes still passes. The limit on read() also holds if the file grows
    // after the size was tested. An empty result does not tell an empty file from one that could
    // not be read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_TEXT_SIZE)
        return {};
    return QString::fromUtf8(file.read(MAX_TEXT_SIZE));
}

QString WorkFolder::archiveRecordText(const QString &archive)
{
    // The archive must exist by now, since a missing file has no birth time and would be recorded
    // with -1. The text is the path, a line break and the milliseconds, with no break at the end.
    const QDateTime born = QFileInfo(archive).birthTime();
    return archive + QLatin1Char('\n')
           + QString::number(born.isValid() ? born.toMSecsSinceEpoch() : -1);
}

QString WorkFolder::recordedArchive(const QString &recordText)
{
    const QStringList lines = recordText.split(QLatin1Char('\n'));
    // A record cut short before the line break has one part, and one with a trailing break has
    // three; both are turned down.
    if (lines.size() != 2)
        return {};
    const QString archive = lines.at(0);
    const QFileInfo file(archive);
    // The file must lie directly in the temporary folder, not deeper. cleanPath() makes "/tmp/"
    // and "/tmp" compare equal.
    if (!file.isAbsolute() || !file.isFile() || file.isSymLink()
        || QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(QDir::tempPath())
        || !TEMPORARY_ARCHIVE.match(file.fileName()).hasMatch()) {
        return {};
    }
    bool isNumber = false;
    // The flag is needed because toLongLong() returns 0 for text that is no number.
    const qint64 born = lines.at(1).toLongLong(&isNumber);
    if (!isNumber)
        return {};
    // Where the file system keeps no birth time, the name alone tells.
    const QDateTime fileBorn = file.birthTime();
    // Another file made later under the same path has another birth time and does not match.
    // Without birth times both sides are -1 and match; a recorded -1 against a real time does not.
    const qint64 actual = fileBorn.isValid() ? fileBorn.toMSecsSinceEpoch() : -1;
    return actual == born ? archive : QString();
}

void WorkFolder::removeIfEmpty()
{
    // rmdir() fails on a folder that still holds something, so no test is needed first and the
    // result can be ignored.
    QDir().rmdir(path());
}

} // namespace Quorlet::Internal
