#pragma once

#include <utils/expected.h>

#include <QCoreApplication>
#include <QList>
#include <QString>

namespace Quorlet::Internal {

// The plug-in's hidden folder of the data location, ".quorlet", and every name in it. Processes
// that share the data location meet there: each holds an owner lock for as long as it runs, and
// the staging folders, download records and example locks it makes carry its owner token, so
// that the clean-up at start can tell what belongs to a process that is gone. The records of the
// installed copies live in its folder "installed".
class WorkFolder
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::WorkFolder)

public:
    static QString path();
    // The folder, made when missing. Refused when something else than a real folder stands in
    // its place: nothing is ever made in, or removed through, a link or a file.
    static Utils::expected_str<QString> ensure();
    // The folder exists and is a real folder; false also when there is none.
    static bool isReal();

    static QString ownerLockPath(const QString &token);
    // The lock that serialises the installs of one example among processes.
    static QString exampleLockPath(const QString &repositoryName, const QString &exampleName);
    // A template for QTemporaryDir: the owner, a short form of the example name, a random part.
    static QString stagingTemplate(const QString &token, const QString &exampleName);
    // What a staging folder holds: the record of its install ("repository\nexample"), the record
    // of its archive, the folder it unpacks into, the installed copy it put aside while the new one
    // goes in place, the record that keeps that copy for the clean-up, an archive rewritten to a
    // shorter top-level folder, and a fresh copy taken away again.
    enum class StagingEntry {
        InstallRecord,
        ArchiveRecord,
        Unpacked,
        Aside,
        KeepAsideRecord,
        RenamedArchive,
        TakenAway
    };
    static QString stagingEntryPath(const QString &stagingFolder, StagingEntry entry);
    // A template for QTemporaryFile naming a download's temporary archive.
    static QString downloadRecordTemplate(const QString &token);
    // A template for QTemporaryFile naming a downloaded archive in the system's temporary folder
    // after its example: what recordedArchive() accepts.
    static QString temporaryArchiveTemplate(const QString &exampleName);
    // A new record of the owner's download of the archive: its path, or why none was written.
    static Utils::expected_str<QString> writeDownloadRecord(const QString &token,
                                                            const QString &archive);
    // What the plug-in knows of the installed copy of an example.
    static QString installRecordPath(const QString &repositoryName, const QString &exampleName);
    // The record of a copy that is being put in place; it becomes the record once it is there.
    static QString pendingInstallRecordPath(const QString &repositoryName,
                                            const QString &exampleName, const QString &token);
    static QString installRecordFolder();
    // What the plug-in last learnt of the example's project and copy (ExampleState).
    static QString exampleStatePath(const QString &repositoryName, const QString &exampleName);
    // The mark of an example that the user removed (RemovalMarks).
    static QString removalMarkPath(const QString &repositoryName, const QString &exampleName);
    static QString removalMarkFolder();
    // The examples of a repository whose installs were chosen and have not ended (ChosenInstalls).
    static QString chosenInstallsPath(const QString &repositoryName);
    static QString chosenInstallsFolder();
    struct Record
    {
        QString path;
        QString owner; // for pending records: the process that puts the copy in place
        bool pending = false;
    };
    static QList<Record> installRecords();

    enum class Kind { Staging, DownloadRecord, OwnerLock, ExampleLock };
    struct Entry
    {
        Kind kind;
        QString path;
        QString owner; // the token of the process it belongs to; empty for example locks
    };
    // The entries of the folder that the plug-in made, by kind; links and unknown names are left
    // out, and nothing at all is listed when the folder is no real folder.
    static QList<Entry> entries();

    // What a record says of a temporary archive that the plug-in made: enough to tell that file
    // from any other, so that a damaged record never removes somebody else's file.
    static QString archiveRecordText(const QString &archive);
    // The archive that a record's text names, while it is the very file that was recorded; empty
    // for anything else.
    static QString recordedArchive(const QString &recordText);

    // A small text file, written whole.
    static bool writeText(const QString &path, const QString &text);
    // Its text; empty when it cannot be read or is larger than a record can be.
    static QString readText(const QString &path);
    // Removes the folder when nothing is left in it.
    static void removeIfEmpty();
};

} // namespace Quorlet::Internal
