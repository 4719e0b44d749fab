#pragma once

#include <utils/expected.h>

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Quorlet::Internal {

// What the plug-in installed as an example folder: every entry below it with its size and
// modification time, and the commit that its archive came from. Kept in the work folder, never in
// the example folder, so that an update can tell the user's changes from its own copy, whatever
// the file times say of the clock. A record that is missing or cannot be read is unknown, never
// "unchanged".
class InstallRecord
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::InstallRecord)

public:
    struct Entry
    {
        enum Type : char { File = 'f', Folder = 'd', Link = 'l' };

        QString path; // relative to the example folder
        Type type = File;
        qint64 size = 0;       // files: bytes; links: none
        qint64 modified = 0;   // files: milliseconds since the epoch; folders: none
        QString target;        // links: where they point
        // Files: the content hash (ContentHash) of what was installed; none in records of the
        // first format, and never of the plug-in's own files.
        std::optional<quint64> hash;

        // By size and time (and link target), not by content.
        bool operator==(const Entry &other) const;
    };

    // How a folder differs from its record, leaving out the manifest and the icon, which are the
    // plug-in's own.
    class Changes
    {
    public:
        int added = 0;
        int changed = 0;
        int removed = 0;
        QStringList examples;   // a few of the edited and removed paths, for the user
        QStringList addedFiles; // a few of the added top-level files
        QMap<QString, int> addedFolders; // files added below each top-level folder ("build/")

        bool any() const { return added + changed + removed > 0; }

        friend bool operator==(const Changes &, const Changes &) = default;
    };

    QString repositoryName;
    QString exampleName;
    QString commit;         // empty when the archive named none
    std::vector<Entry> entries; // sorted by path

    // The entries of folder as they are now. Folder times are not kept: they move when anything
    // is renamed into a folder.
    static Utils::expected_str<std::vector<Entry>> snapshot(const QString &folder);
    Changes compare(const QString &folder) const;
    // Gives the files their hashes, by path; those without one keep none.
    void setHashes(const QHash<QString, quint64> &hashes);
    // Every file but the plug-in's own has its content hash: the record can tell a changed file
    // from an unchanged one by content, whatever its size and time.
    bool hasContentHashes() const;
    // The manifest and the icon, which the plug-in writes into every copy.
    static bool isOwnFile(const QString &path);

    // The commit that a GitLab archive's top-level folder "<path>-<ref>-<sha>" names; empty when
    // it names none.
    static QString commitOfTopLevelFolder(const QString &folder);

    static Utils::expected_str<InstallRecord> read(const QString &path);
    // Written whole or not at all.
    Utils::expected_str<void> write(const QString &path) const;
};

} // namespace Quorlet::Internal
