/*
 * Downloads the selected examples again, asking first where a copy with changes made here would be
 * replaced. start() splits the selection: copies with conflicts go to ConflictQuestion, the rest
 * are inspected in the disk pool, and updateAfterQuestion() takes the result back on the page's
 * thread. Each path that saves calls m_service->save() and then m_shown. Answers and inspection
 * results arrive later, so every continuation tests m_service again, a QPointer that turns null
 * once the service is destroyed.
 */
#include "updateflow.h"

#include "conflictquestion.h"
#include "diskwork.h"
#include "downloadservice.h"
#include "examplerow.h"
#include "examplerows.h"
#include "installedcopy.h"

#include <coreplugin/messagebox.h>

#include <QFutureWatcher>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QtConcurrent>

namespace Quorlet::Internal {

namespace {

// How many examples a question names; the rest it counts.
const int NAMED_IN_QUESTION = 10;

} // namespace

UpdateFlow::UpdateFlow(QWidget *page, DownloadService *service, const TitleOf &titleOf,
                       const Shown &shown)
    : m_page(page)
    , m_service(service)
    , m_titleOf(titleOf)
    , m_shown(shown)
{}

void UpdateFlow::start(const QString &name, const QList<QListWidgetItem *> &selected)
{
    if (!m_service)
        return;
    QSet<QString> names = ExampleRows::installable(selected);
    // Copies whose update conflicts with changes made here wait for the user's decision.
    QHash<QString, QStringList> conflicts;
    QHash<QString, QString> titles;
    for (const QListWidgetItem *item : selected) {
        if (const QStringList files = ExampleRow::conflicts(item); !files.isEmpty()) {
            conflicts.insert(ExampleRow::name(item), files);
            titles.insert(ExampleRow::name(item), item->text());
            // A conflicting example leaves the set, so it is saved only through the answer below.
            // With A, B and C installable and B in conflict, A and C go on to the inspection.
            names.remove(ExampleRow::name(item));
        }
    }
    if (!conflicts.isEmpty()) {
        ConflictQuestion::ask(m_page, conflicts, titles,
                              [this, name](const QSet<QString> &examples, ExampleInstaller::Mode mode) {
                                  if (!m_service)
                                      return;
                                  m_service->save(name, examples, mode);
                                  m_shown(name);
                              });
        if (names.isEmpty())
            return;
    }
    // Reached only without conflicts, since the branch above has already returned when nothing but
    // conflicting copies was selected.
    if (names.isEmpty()) {
        Core::AsynchronousMessageBox::information(
            tr("Nothing to Update"),
            tr("None of the selected examples is installed. Select installed examples to "
               "download them again, or select none to check the repository for updates."));
        return;
    }
    // Whether a copy was changed here is read from the disk now, not from the last check. A copy
    // whose record knows its contents is updated file by file and asks nothing unless its update
    // conflicts with the changes.
    auto watcher = new QFutureWatcher<QHash<QString, InstallRecord::Changes>>(m_page);
    // Connected before setFuture(), so that a quick inspection cannot finish unnoticed. With the
    // page as context the call runs on its thread and is dropped when the page is destroyed; the
    // captured this must stay valid until then.
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_page, [this, watcher, name, names] {
        watcher->deleteLater();
        updateAfterQuestion(name, names, watcher->result());
    });
    // The lambda holds its own copies of the names and touches no member or widget, because it
    // runs on another thread.
    watcher->setFuture(QtConcurrent::run(DiskWork::pool(), [name, names] {
        QHash<QString, InstallRecord::Changes> changed;
        for (const QString &example : names) {
            const InstalledCopy copy = InstalledCopy::inspect(name, example);
            const bool mergeable = copy.record && copy.record->hasContentHashes();
            // Left for the question are changed copies with no record, or with one that lacks
            // content hashes.
            if (copy.exists && copy.changed && !mergeable)
                changed.insert(example, copy.changes);
        }
        return changed;
    }));
}

void UpdateFlow::updateAfterQuestion(const QString &name, const QSet<QString> &names,
                                        const QHash<QString, InstallRecord::Changes> &changed)
{
    if (!m_service)
        return;
    // With nothing to confirm, the whole set is saved in the default mode, changed but mergeable
    // copies included.
    if (changed.isEmpty()) {
        m_service->save(name, names);
        m_shown(name);
        return;
    }
    QStringList described;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        const QString files = ExampleRow::changedFiles(it.value());
        described << tr("%1 (%2)").arg(m_titleOf(it.key()), files.isEmpty() ? tr("changed here")
                                                                           : files);
    }
    // QHash has no defined order; sorting before the cut keeps the named examples the same each
    // time. Of 13 entries, the first 10 stay and the last line counts 3 more.
    described.sort();
    if (described.size() > NAMED_IN_QUESTION) {
        const int more = int(described.size()) - NAMED_IN_QUESTION;
        described = described.mid(0, NAMED_IN_QUESTION);
        described << tr("and %1 more").arg(more);
    }
    const QString question
        = changed.size() == 1
              ? tr("%1 was changed here. Updating replaces it with the server's version and moves "
                   "your copy to the trash.")
                    .arg(m_titleOf(changed.cbegin().key()))
              : tr("%1 of the examples to update were changed here. Updating replaces them with "
                   "the server's version and moves your copies to the trash.")
                    .arg(changed.size());
    auto box = new QMessageBox(QMessageBox::Question, tr("Replace Changed Examples"), question,
                               QMessageBox::Cancel, m_page);
    box->setInformativeText(described.join(QLatin1Char('\n')));
    QPushButton *update = box->addButton(tr("&Update and Move to Trash"), QMessageBox::AcceptRole);
    box->setDefaultButton(QMessageBox::Cancel);
    // open() returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Only this button saves. Cancel leaves the unchanged copies alone too, as they wait for the
    // same answer.
    QObject::connect(update, &QPushButton::clicked, m_page, [this, name, names, changed] {
        if (!m_service)
            return;
        QSet<QString> unchanged = names;
        QSet<QString> replaced;
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
            unchanged.remove(it.key());
            replaced.insert(it.key());
        }
        // Two calls, because only the copies the user was asked about may carry Confirmed: of 5
        // names with 2 changed, 3 are saved in the default mode and 2 as confirmed.
        if (!unchanged.isEmpty())
            m_service->save(name, unchanged);
        m_service->save(name, replaced, ExampleInstaller::Mode::Confirmed);
        m_shown(name);
    });
    box->open();
}

} // namespace Quorlet::Internal
