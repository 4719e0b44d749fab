#pragma once

#include "installrecord.h"

#include <utils/expected.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <vector>

namespace Quorlet::Internal {

// An update of a copy that the user changed, file by file, as package managers treat
// configuration files. With "installed" the copy's record, "mine" the copy and "theirs" the new
// copy staged from the new archive: a file the user did not touch takes theirs; one the user
// changed, added or removed, which upstream left as installed, stays the user's; one that both
// changed differently (or one removed and the other changed) is a conflict. The plug-in's own
// manifest and icon are never the user's.
class UpdateMerge
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::UpdateMerge)

public:
    // What a conflicting file becomes: the user's version, with upstream's beside it as
    // "<file>.new", or upstream's (the user's stays in the old copy, which goes to the trash).
    enum class Resolution { KeepMine, TakeTheirs };

    // Compares the three by content; reads the copy's files whose content may matter. installed
    // must have content hashes (InstallRecord::hasContentHashes), theirs describes theirsFolder.
    // Fails when the copy cannot be read.
    static Utils::expected_str<UpdateMerge> plan(const InstallRecord &installed, const QString &mineFolder,
                            const std::vector<InstallRecord::Entry> &theirs,
                            const QString &theirsFolder);

    // The copy differs from its record by content.
    bool userChanged() const { return m_userChanged; }
    QStringList conflicts() const;

    // Makes the staged copy the merged one: the user's files are copied in (with their times), the
    // files the user removed are removed. The copy itself is only read.
    Utils::expected_str<void> apply(Resolution resolution) const;

    static QString newFileSuffix();

private:
    enum class Step { CarryMine, RemoveTheirs, RemoveFolder, Conflict };
    struct Item
    {
        QString path;
        Step step = Step::CarryMine;
        bool mineExists = false;
        bool theirsExists = false;
    };

    Utils::expected_str<void> carry(const QString &path) const;
    Utils::expected_str<void> removeTheirs(const QString &path) const;

    QString m_mine;
    QString m_theirs;
    std::vector<Item> m_items;
    bool m_userChanged = false;
};

} // namespace Quorlet::Internal
