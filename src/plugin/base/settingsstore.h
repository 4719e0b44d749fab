#pragma once

#include "settings.h"

#include <utils/expected.h>

#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

namespace Quorlet::Internal {

// The one settings record of the plug-in, which the download service owns and the options page
// uses through it: loaded once from the host's user settings, changed only through its own
// operations and saved through save(), which merges with what the file holds by then, for
// another IDE, or an administrator, may have written it meanwhile. The removals of other
// processes reach it through the removal marks of the work folder (RemovalMarks).
class SettingsStore
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::SettingsStore)

public:
    SettingsStore();

    const Settings &settings() const { return m_settings; }

    // The examples of the repository that the user removed, in this process or another.
    QSet<QString> removedExamples(const QString &repositoryName) const;
    void setRemoved(const QString &repositoryName, const QString &exampleName, bool removed);
    void setUpdatesCheckTimeoutDays(quint32 days);
    void setLastChecked(const QString &repositoryName, const QDate &date);
    // A repository item added or taken away by the user, written by the next save(); the
    // record's repositories stay as they are until hold() or release().
    void addRepository(const QString &repositoryName, const QUrl &url);
    void removeRepository(const QString &repositoryName);
    // Takes the repository that the settings configure now into the record, for a repository
    // configured after the start; false when they configure none of that name. release() lets
    // the record forget it.
    bool hold(const QString &repositoryName);
    void release(const QString &repositoryName);

    // Takes in what the file holds now, as save() merges it, without writing. The record's
    // repositories stay as loaded, for the service holds one object per entry.
    void refresh();
    // The record with the repositories, and the items the plug-in cannot use, that the host's
    // settings configure now, for the options page.
    Settings configured() const;

    // Writes the record into the host's user settings. What the file holds now is kept where
    // nothing was changed here: the newer check dates, the other repository items, those the
    // plug-in cannot use, the interval another writer set; removals and additions made here are
    // applied to the file's removed examples. Why it failed, naming the file.
    Utils::expected_str<void> save();

private:
    // What the file holds, with the changes made here applied; the record takes in the rest.
    Settings merge();

    Settings m_settings;
    Settings m_configured; // the file's repositories and refused items at the last merge
    // What this process changed since the load, to be applied to what the file holds.
    QHash<QString, QSet<QString>> m_removed;
    QHash<QString, QSet<QString>> m_addedBack;
    QHash<QString, QUrl> m_addedRepositories;
    QSet<QString> m_removedRepositories;
    bool m_daysChanged = false;
};

} // namespace Quorlet::Internal
