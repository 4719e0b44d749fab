/*
 * Keeps what is known of an example in the roles of a list item and turns it, with the page's mark
 * and the running install, into one visible state. createInstalled stores the state, detail and
 * tooltip template of a copy once; describe reads them without altering them, so it can run again
 * on the same item whenever a mark or an install changes. describeState takes the decision, and
 * describe writes it to StateRole, the texts, the font and the colours. The other queries read the
 * roles back, so state tells something useful only after describe.
 */
#include "examplerow.h"

#include "installedexamplesscan.h"
#include "repositorystatus.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QListWidgetItem>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace Quorlet::Internal {

// Marked for translation here and translated by tr in createInstalled; the context must stay the
// one that the class declares, or the lookup finds nothing.
const char TOOLTIP1[] = QT_TRANSLATE_NOOP(
    "Quorlet::Internal::OptionsWidget",
    "<table><tbody>"
    "<tr><td style=\"width: 40%;\">Location:&nbsp;</td><td style=\"width: 60%;\">%1</td></tr>"
    "<tr><td style=\"width: 40%;\">Updated:&nbsp;</td><td style=\"width: 60%;\">%2</td></tr>"
    "<tr><td style=\"width: 40%;\">Status:&nbsp;</td><td style=\"width: 60%;\">%3</td></tr>"
    "</tbody></table>");

namespace {

const char UPDATE_COLOR[] = "#E2B2B6";
const char FAILED_COLOR[] = "#B3261E";
const char RETRY_TIME_FORMAT[] = "HH:mm:ss";
// How many files a text names before it counts the rest.
const int NAMED_FILES = 10;

} // namespace

// The item belongs to no list yet: the caller must add it to one or delete it.
QListWidgetItem *ExampleRow::create(const QString &name, const QString &title,
                                    const QStringList &tags)
{
    auto item = new QListWidgetItem(title.isEmpty() ? name : title);
    item->setData(NameRole, name);
    item->setData(TagsRole, tags);
    return item;
}

QListWidgetItem *ExampleRow::createInstalled(const InstalledExample &example, const Stored &stored)
{
    QListWidgetItem *item = create(example.name, example.title, example.tags);
    // A folder that is not empty is what makes isInstalled true for this row.
    item->setData(Qt::UserRole, example.folder);
    item->setData(StoredStateRole, int(stored.state));
    item->setData(StoredDetailRole, detailOf(stored));
    // The three-argument arg fills the places in one pass, so a "%2" in the folder's path is not
    // taken for a place. The third argument puts "%3" back for describe to fill. The path is
    // escaped because the tooltip is HTML.
    item->setData(ToolTipTemplateRole,
                  tr(TOOLTIP1).arg(QDir::toNativeSeparators(example.folder).toHtmlEscaped(),
                                   example.installed.toLocalTime().toString(Qt::TextDate),
                                   QStringLiteral("%3")));
    return item;
}

// One role holds three kinds of text, and the stored state tells which: a path, file names one a
// line, or the summary of changedFiles. Code that reads StoredDetailRole has to look at
// StoredStateRole first.
QString ExampleRow::detailOf(const Stored &stored)
{
    switch (stored.state) {
    case UpdatePolicy::State::Renamed:
        return stored.renamedTo;
    case UpdatePolicy::State::Conflicting:
        return stored.conflicts.join(QLatin1Char('\n'));
    default:
        return changedFiles(stored.changes);
    }
}

QStringList ExampleRow::conflicts(const QListWidgetItem *item)
{
    // In another state the detail is no list of files, and splitting it would give false names.
    if (UpdatePolicy::State(item->data(StoredStateRole).toInt()) != UpdatePolicy::State::Conflicting)
        return {};
    // Skipping empty parts makes an empty detail an empty list, not a list with one empty name.
    return item->data(StoredDetailRole).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ExampleRow::name(const QListWidgetItem *item)
{
    const QVariant name = item->data(NameRole);
    // An item that was not made by create has no NameRole; its text stands in for the name.
    return name.isValid() ? name.toString() : item->text();
}

ExampleRow::State ExampleRow::state(const QListWidgetItem *item)
{
    // An unset role reads as 0, which is Installed, so a row that describe has not reached yet
    // looks installed here even without a folder.
    return State(item->data(StateRole).toInt());
}

bool ExampleRow::isInstalled(const QListWidgetItem *item)
{
    return !item->data(Qt::UserRole).toString().isEmpty();
}

bool ExampleRow::matches(const QListWidgetItem *item, const QString &filter)
{
    if (filter.isEmpty() || item->text().contains(filter, Qt::CaseInsensitive)
        || name(item).contains(filter, Qt::CaseInsensitive))
        return true;
    const QStringList tags = item->data(TagsRole).toStringList();
    return std::any_of(tags.cbegin(), tags.cend(), [&filter](const QString &tag) {
        return tag.contains(filter, Qt::CaseInsensitive);
    });
}

// Sets each part of the look on each call, also back to the default, so nothing of an earlier
// state lingers when a row goes from, say, Failed to Installing.
void ExampleRow::describe(QListWidgetItem *item, Mark mark, const ExampleInstall &install,
                          const QWidget *view)
{
    const bool installed = isInstalled(item);
    // A row without a copy has no stored state. UpToDate fills the gap and decides nothing, as
    // describeState returns for such rows before it looks at it.
    const QVariant stored = item->data(StoredStateRole);
    const Description description = describeState(
        installed,
        stored.isValid() ? UpdatePolicy::State(stored.toInt()) : UpdatePolicy::State::UpToDate,
        item->data(StoredDetailRole).toString(), mark, install);
    const State state = description.state;
    item->setData(StateRole, state);
    item->setStatusTip(description.stateText);
    item->setData(Qt::AccessibleDescriptionRole, description.stateText);
    // The replacement works on a copy of the template, which keeps its "%3" for the next call. The
    // status is escaped before its line breaks become tags; the other way round the tags would
    // show as text.
    item->setToolTip(installed ? item->data(ToolTipTemplateRole)
                                     .toString()
                                     .replace(QLatin1String("%3"),
                                              description.status.toHtmlEscaped().replace(
                                                  QLatin1Char('\n'), QLatin1String("<br/>")))
                               : description.status);

    const bool hasUpdate = state == UpdateAvailable || state == ChangedHere
                           || state == MayHaveUpdate || state == Conflicting;
    item->setBackground(hasUpdate ? QBrush(QColor(QLatin1String(UPDATE_COLOR))) : QBrush());
    const bool gone = state == ToRemove || state == Removed || state == NoLongerListed;
    // Starts from the view's font and not from the item's own, so strike-out and italics are
    // decided anew.
    QFont font = view->font();
    font.setStrikeOut(gone);
    font.setItalic(state == ToInstall || state == Installing || state == Waiting);
    item->setFont(font);
    // The empty brush in the last branch clears the item's colour, and the view's own text colour
    // applies again.
    if (state == Failed)
        item->setForeground(QColor(QLatin1String(FAILED_COLOR)));
    else if (gone)
        item->setForeground(view->palette().brush(QPalette::Disabled, QPalette::Text));
    else
        item->setForeground(QBrush());
}

// The marks of the page come first, then what the service does with the example, then what the
// last check or install stored of the copy.
ExampleRow::Description ExampleRow::describeState(bool installed, UpdatePolicy::State stored,
                                                  const QString &detail, Mark mark,
                                                  const ExampleInstall &install)
{
    // Checked before the install, so an example marked for removal shows that even while it
    // downloads.
    if (mark == Mark::ToRemove)
        return {ToRemove, tr("to be removed"), tr("Removed when you apply the changes")};

    switch (install.state) {
    case ExampleInstall::Downloading: {
        // The division is integral: 450 of 1000 bytes gives 45%, and 999 of 1000 still 99%. A
        // total of 0 or less leaves the percentage out, which also avoids dividing by zero.
        const QString text = install.total > 0 ? tr("installing... %1%")
                                                     .arg(install.received * 100 / install.total)
                                               : tr("installing...");
        return {Installing, text, text};
    }
    case ExampleInstall::Unpacking:
        return {Installing, tr("unpacking..."), tr("unpacking...")};
    case ExampleInstall::Waiting:
        return {Waiting, tr("waiting to retry"),
                tr("The server is busy (%1): the download is tried again at %2")
                    .arg(install.retryStatus)
                    .arg(install.retryAt.toString(QLatin1String(RETRY_TIME_FORMAT)))};
    case ExampleInstall::Failed: {
        QString text = tr("Installation failed: %1").arg(RepositoryStatus::namingServers(install.reason));
        // The hint appears just for failures that a new attempt may cure; it becomes a second line
        // of the tooltip.
        if (install.retryable)
            text += QLatin1Char('\n') + tr("To try again, select it and press Update Now.");
        return {Failed, tr("installation failed"), text};
    }
    default:
        break;
    }

    // Comes after the install states, so an example marked for installing shows its progress or
    // failure once the service has begun with it.
    if (mark == Mark::ToInstall)
        return {ToInstall, tr("to be installed"), tr("Installed when you apply the changes")};
    // With a copy still in place the stopped install says nothing about the row, and the stored
    // state below decides.
    if (install.state == ExampleInstall::Removed && !installed) {
        return {Removed, tr("removed"),
                tr("Removed while it was being installed: the install was stopped")};
    }
    // No copy, no mark and no activity: the row gets the look of ToInstall, but no text beside the
    // title and no tooltip.
    if (!installed)
        return {ToInstall, QString(), QString()};

    using PolicyState = UpdatePolicy::State;
    // From here on a copy exists. States without a case, UpToDate among them, end as Installed
    // with no text beside the title.
    switch (stored) {
    case PolicyState::UpdateAvailable:
        return {UpdateAvailable, tr("update available"), tr("Update available")};
    case PolicyState::ChangedHere:
        return {ChangedHere, tr("update available — changed here"), changedHereText(detail)};
    case PolicyState::Conflicting: {
        const QStringList files = detail.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const int count = int(files.size());
        return {Conflicting, tr("update available — %n conflicts", nullptr, count),
                tr("An update is available, but it changed files that were changed here too: "
                   "%1. Update Now asks whether to keep your versions, with the update's beside "
                   "them, or to take the update's and move yours to the trash.")
                    .arg(namedFiles(files))};
    }
    case PolicyState::MayHaveUpdate:
        return {MayHaveUpdate, tr("may have an update"),
                tr("The project changed online, but the server did not tell whether its files "
                   "did. Update Now downloads it to find out.")};
    case PolicyState::NoLongerListed:
        return {NoLongerListed, tr("no longer listed"),
                tr("The repository no longer lists this example. This copy stays as it is; no "
                   "update reaches it.")};
    case PolicyState::Renamed:
        // "%1" stands twice in the text, and the single arg fills both places.
        return {Renamed, tr("renamed online"),
                tr("The project is listed as %1 now. This copy stays as it is under its old "
                   "name; add %1 to install the project under its new name.")
                    .arg(detail)};
    default:
        return {Installed, QString(), tr("Updated")};
    }
}

QString ExampleRow::changedFiles(const InstallRecord::Changes &changes)
{
    QStringList parts;
    if (!changes.examples.isEmpty()) {
        parts << tr("edited or removed: %1").arg(changes.examples.join(QLatin1String(", ")));
        // The names are samples of the edited and removed files together. With 3 changed, 1
        // removed and 2 named, 3 + 1 - 2 leaves "and 2 more". Without a sample, nothing is said of
        // edited or removed files.
        const int others = changes.changed + changes.removed - int(changes.examples.size());
        if (others > 0)
            parts.last() = tr("%1 and %2 more").arg(parts.last()).arg(others);
    }
    // The named files come first, then one entry a folder: x.cpp and a folder build with 12 files
    // give "added: x.cpp, build: 12 files".
    QStringList added = changes.addedFiles;
    const int addedOthers = changes.added - int(changes.addedFiles.size());
    for (auto it = changes.addedFolders.cbegin(); it != changes.addedFolders.cend(); ++it) {
        added << (it.value() == 1 ? tr("%1: 1 file").arg(it.key())
                                  : tr("%1: %2 files").arg(it.key()).arg(it.value()));
    }
    // The bare remainder is given when no folder counts stand in for it: 5 added with 2 named
    // gives "3 more". Beside folder entries it could count their files twice.
    if (changes.addedFolders.isEmpty() && addedOthers > 0)
        added << tr("%1 more").arg(addedOthers);
    if (!added.isEmpty())
        parts << tr("added: %1").arg(added.join(QLatin1String(", ")));
    return parts.join(QLatin1String("; "));
}

QString ExampleRow::namedFiles(const QStringList &files)
{
    // Ten files are all named; 13 give the first ten "and 3 more".
    if (files.size() <= NAMED_FILES)
        return files.join(QLatin1String(", "));
    return tr("%1 and %2 more").arg(files.mid(0, NAMED_FILES).join(QLatin1String(", ")))
        .arg(files.size() - NAMED_FILES);
}

QString ExampleRow::changedHereText(const QString &files)
{
    // Without a readable record only the files' times tell, and they name no files.
    if (files.isEmpty()) {
        return tr("An update is available, but this copy may have been changed here: it has "
                  "files newer than its installation, or no record of what was installed. "
                  "Update Now asks before it replaces this copy and moves it to the trash.");
    }
    return tr("An update is available, but this copy was changed here (%1). Update Now asks "
              "before it replaces this copy and moves it to the trash.")
        .arg(files);
}

} // namespace Quorlet::Internal
