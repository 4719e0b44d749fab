#pragma once

#include "installedexamplesscan.h"
#include "settings.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <utility>

namespace Quorlet::Internal {

class DownloadService;
class SettingsStore;

// The repositories that the user adds and removes on the options page, and the Welcome-screen
// entries asked for, held until Apply carries them out: an added repository is written to the
// settings with its Welcome-screen entry and started by the running service; a removed one is
// stopped and forgotten, its entry goes, and its installed examples stay where they are unless
// the user asked for them to go to the trash.
class RepositoriesChanges
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::OptionsWidget)

public:
    class Addition
    {
    public:
        QString name;
        QUrl url;
    };

    class Result
    {
    public:
        QStringList added;
        QStringList removed;
        QList<std::pair<QString, QString>> warnings; // message boxes: title and text
    };

    // Why the name and address cannot be added as they are; empty when they can be looked up.
    // settings holds the repositories configured, and those the user may not reuse.
    QString refusal(const QString &name, const QString &address, const Settings &settings) const;
    // The address as it is looked up and written: an invalid URL when it is none.
    static QUrl urlOf(const QString &address);

    void add(const QString &name, const QUrl &url) { m_added.append({name, url}); }
    void remove(const QString &name, bool trashExamples);
    void addEntry(const QString &name) { m_entries.insert(name); }

    const QList<Addition> &added() const { return m_added; }
    bool isRemoved(const QString &name) const { return m_removed.contains(name); }
    bool trashesExamples(const QString &name) const { return m_removed.value(name); }
    bool isEntryAdded(const QString &name) const { return m_entries.contains(name); }
    bool isEmpty() const { return m_added.isEmpty() && m_removed.isEmpty() && m_entries.isEmpty(); }

    // Carries out and clears the changes; settings is the page's copy, installed what the
    // page's scan found on disk.
    Result apply(Settings &settings, const InstalledExamplesScan::Result &installed,
                 DownloadService *service);

private:
    void removeRepository(const QString &name, const QList<InstalledExample> &installed,
                          SettingsStore &store, DownloadService *service, Result &result);

    QList<Addition> m_added;
    QHash<QString, bool> m_removed; // whether the examples go to the trash, by repository
    QSet<QString> m_entries;        // configured repositories given their Welcome-screen entry
};

} // namespace Quorlet::Internal
