#pragma once

#include "installtracker.h"
#include "updatepolicy.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>

QT_BEGIN_NAMESPACE
class QListWidgetItem;
class QWidget;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class InstalledExample;

extern const char TOOLTIP1[];

// A row of an example list: the example's title is its text; its identifier (the folder name)
// and its tags go with it, for the filter and for the flows that act on the example. A row of
// the installed-examples list also says how its example stands: its state, its look and its
// state text, which the delegate draws beside the title (the row's status tip).
class ExampleRow
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::OptionsWidget)

public:
    enum Role {
        NameRole = Qt::UserRole + 16,
        TagsRole,
        StateRole,           // State
        StoredStateRole,     // an installed row's UpdatePolicy::State, from what is stored
        StoredDetailRole,    // its text: what changed here, the conflicting files (one a line),
                             // or the project's new path
        ToolTipTemplateRole  // an installed row's tooltip with "%3" in place of its status
    };

    enum State {
        Installed,
        UpdateAvailable,
        ToInstall,
        ToRemove,
        Installing,
        Failed,
        Waiting,     // for the server's retry
        ChangedHere, // an update is available, but the installed copy was changed here
        Removed,     // removed while it installed, which stopped the install
        MayHaveUpdate, // the project moved on, and no commit told whether its files did
        NoLongerListed, // the repository does not list the installed example any more
        Renamed,     // the installed example's project is listed under another path
        Conflicting  // an update is available, but it changed files that were changed here
    };

    // How an installed copy stands by what the last check or install stored.
    class Stored
    {
    public:
        UpdatePolicy::State state = UpdatePolicy::State::UpToDate;
        InstallRecord::Changes changes; // ChangedHere
        QString renamedTo;              // Renamed: the project's path now
        QStringList conflicts;          // Conflicting
    };

    // What the page has marked the row's example for, until Apply.
    enum class Mark { None, ToInstall, ToRemove };

    static QListWidgetItem *create(const QString &name, const QString &title,
                                   const QStringList &tags);
    // A row of an installed example: its folder (Qt::UserRole), how it stands by what is stored,
    // and a tooltip that names the folder and the time the manifest was written, when the example
    // was installed.
    static QListWidgetItem *createInstalled(const InstalledExample &example, const Stored &stored);
    static QString detailOf(const Stored &stored);

    // What changed in a copy, in the user's words: edited and removed files first, then added
    // ones, grouped by folder. Empty when the changes name no files.
    static QString changedFiles(const InstallRecord::Changes &changes);
    // A few of the files by name, and how many more.
    static QString namedFiles(const QStringList &files);
    // The files of an installed row whose update conflicts with changes made here.
    static QStringList conflicts(const QListWidgetItem *item);

    // Gives the row its state, its look and its texts; view gives the font and the colours.
    static void describe(QListWidgetItem *item, Mark mark, const ExampleInstall &install,
                         const QWidget *view);

    static QString name(const QListWidgetItem *item);
    static State state(const QListWidgetItem *item);
    static bool isInstalled(const QListWidgetItem *item);
    // The filter text is part of the title, the name or a tag, in any letter case.
    static bool matches(const QListWidgetItem *item, const QString &filter);

private:
    class Description
    {
    public:
        State state = Installed;
        QString stateText; // beside the title
        QString status;    // in the tooltip
    };
    static Description describeState(bool installed, UpdatePolicy::State stored,
                                     const QString &detail, Mark mark,
                                     const ExampleInstall &install);
    static QString changedHereText(const QString &files);
};

} // namespace Quorlet::Internal
