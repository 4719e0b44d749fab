#pragma once

#include "examplesdialog.h"
#include "installedexamplesscan.h"
#include "installtracker.h"
#include "settings.h"
#include "settingsstore.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace Quorlet::Internal {

class DownloadService;

// Carries out the changes that the options page collects in its copy of the settings: the
// examples chosen to install (toAdd) and the installed ones marked for removal (toRemove) of
// each repository. Apply moves the removed examples to the trash through the service, asks the
// service to install the chosen ones, and saves the settings through the service's store; what
// it did is for the page to show.
class PendingChanges
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::OptionsWidget)

public:
    class Result
    {
    public:
        QHash<QString, QString> removals;          // what was removed, as a status, by repository
        QHash<QString, QStringList> removedFolders; // the paths of the folders removed
        QList<std::pair<QString, QString>> warnings; // message boxes: title and text
    };

    // Examples chosen in the selection dialog: an example marked for removal keeps its folder,
    // one shown in the list already (in any letter case) is left out.
    static void add(Settings::RepositoryInfo &record, const QSet<QString> &chosen,
                    const QStringList &listed);
    // What the selection dialog shows but does not offer: the installed examples, unless they
    // are marked for removal, and those chosen or installing.
    static ExamplesDialog::Taken taken(const Settings::RepositoryInfo &record,
                                       const QList<InstalledExample> &installed,
                                       const QHash<QString, ExampleInstall> &installs);
    static void markForRemoval(Settings::RepositoryInfo &record, const QStringList &examples);

    // Carries out and clears the pending changes of every repository, then saves them, with the
    // update interval of days, through the service's settings store.
    static Result apply(Settings &settings, quint32 days, DownloadService *service);

private:
    // The changes of one repository, in the order: remove, then install.
    static void applyRepository(const QString &name, Settings::RepositoryInfo &record,
                                SettingsStore &store, DownloadService *service, Result &result);
    // Where the removed example's folder went: empty when nothing was there to move; nothing
    // when it stays.
    static std::optional<QString> removeExample(const QString &repository, const QString &example,
                                                Settings::RepositoryInfo &record,
                                                SettingsStore &store, DownloadService *service,
                                                Result &result);
    static void removeDuplicates(QSet<QString> &toAdd, QSet<QString> &toRemove);
    static QString removalText(QStringList removed, const QStringList &trashed);
};

} // namespace Quorlet::Internal
