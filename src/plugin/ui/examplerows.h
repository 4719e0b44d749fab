#pragma once

#include "examplerow.h"
#include "installedexamplesscan.h"
#include "installtracker.h"
#include "repository.h"
#include "repositorystatus.h"
#include "settings.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

QT_BEGIN_NAMESPACE
class QListWidget;
class QListWidgetItem;
class QWidget;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// The rows of the installed-examples list for one repository: its installed examples, each
// marked where the online project changed after it was installed, and the examples that are not
// installed but chosen with Add..., installing, failed, or removed by the page while they
// installed. Also what the rows add up to, and which of them Update Now downloads again.
class ExampleRows
{
public:
    // What the rows are made of.
    class Sources
    {
    public:
        QList<InstalledExample> installed; // as the scan found them
        Repository::Examples listed;       // the repository's last listing
        QHash<QString, ExampleInstall> installs;
        Settings::RepositoryInfo record;   // its pending changes and removed examples
        QSet<QString> removed;             // removed by the user (the settings store)
    };

    // Complete rows, in no order; view gives the font and the colours.
    static QList<QListWidgetItem *> create(const Sources &sources, const QWidget *view);
    static void describe(QListWidgetItem *item, const Settings::RepositoryInfo &record,
                         const ExampleInstall &install, const QWidget *view);
    static InstallCount count(const QListWidget *list);
    // The examples of the rows that are installed, or whose install failed.
    static QSet<QString> installable(const QList<QListWidgetItem *> &rows);
};

} // namespace Quorlet::Internal
