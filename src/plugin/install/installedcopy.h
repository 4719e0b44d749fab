#pragma once

#include "installrecord.h"

#include <utils/expected.h>

#include <QString>

#include <optional>

namespace Quorlet::Internal {

// An installed example folder as the plug-in knows it: whether it is there, whether the user
// changed it since it was installed, and its record (InstallRecord) in the work folder, which
// follows the copy through swaps, removals and the clean-up at start.
class InstalledCopy
{
public:
    bool exists = false;   // something stands where the example folder belongs
    bool complete = false; // it holds a complete examples manifest
    bool changed = false;  // it may hold the user's work
    InstallRecord::Changes changes; // what changed, as far as a record tells
    std::optional<InstallRecord> record;

    // Reads the disk: call it off the main thread. A copy without a record, as those installed
    // before records were kept, is changed when anything below it is newer than its manifest;
    // one whose record cannot be read is changed.
    static InstalledCopy inspect(const QString &repositoryName, const QString &exampleName);

    // The record of a staged copy: its entries as they are, with the hashes of the archive's
    // files, by path below the example folder.
    static Utils::expected_str<InstallRecord> describe(const QString &repositoryName,
                                                       const QString &exampleName,
                                                       const QString &commit,
                                                       const QString &stagedFolder,
                                                       const QHash<QString, quint64> &hashes);
    // Records the staged copy that is about to replace the installed one: the pending record's
    // path, or why none could be written.
    static Utils::expected_str<QString> recordPending(const InstallRecord &record);
    // The staged copy is in place: its pending record becomes its record. Without one, the old
    // record goes, so that the new copy is unknown rather than taken for changed.
    static void commitRecord(const QString &repositoryName, const QString &exampleName,
                             const Utils::expected_str<QString> &pending);
    // The copy was removed.
    static void forget(const QString &repositoryName, const QString &exampleName);

    // At start: a pending record of a process that is gone becomes the record where its copy is
    // in place, and goes otherwise.
    static void recover();
};

} // namespace Quorlet::Internal
