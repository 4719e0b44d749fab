#pragma once

#include "installedexamplesscan.h"
#include "repositorieschanges.h"
#include "settings.h"

#include <QObject>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class DownloadService;
class GroupLookup;
class Ui_OptionsWidget;

// The options page's repositories: the name and group address of one to add, whose group is
// looked up on its server before it is accepted, the removal of the selected one, and the
// Welcome-screen entry that a repository lacks. What the user accepts waits for Apply
// (RepositoriesChanges); the section says so. The lookup ends with the page.
class RepositoriesSection : public QObject
{
    Q_OBJECT

public:
    RepositoriesSection(Ui_OptionsWidget *ui, Settings &settings, QWidget *page);
    ~RepositoriesSection() override;

    // The combo box's entries, from the page's settings.
    void fillRepositories();
    // Shows what the section has to say of the repository, and of none being configured.
    void showRepository(const QString &name);
    // What the page says before the repository's list: that its examples do not show on the
    // Welcome screen, or what Apply does to it; empty when neither holds.
    QString notice(const QString &name) const;

    RepositoriesChanges::Result apply(const InstalledExamplesScan::Result &installed,
                                      DownloadService *service);

signals:
    // The repositories or what is pending changed: the page shows them again.
    void changed();

private:
    void addRepository();
    void onLookedUp();
    void removeRepository();
    void addEntry();
    void showFeedback(const QString &problem = {});
    QString currentRepository() const;

    Ui_OptionsWidget *ui;
    Settings &m_settings;
    QWidget *m_page;
    RepositoriesChanges m_changes;
    std::unique_ptr<GroupLookup> m_lookup;
    QString m_lookupName;
    QStringList m_applied; // added by the last Apply, until the next change
};

} // namespace Quorlet::Internal
