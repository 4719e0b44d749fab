/*
 * Asks one question for a whole set of conflicting updates and hands the answer to a callback. The
 * files are listed by example in the informative text, and the button clicked becomes the install
 * mode that decided receives for all the examples together. The box opens without blocking, so the
 * answer comes after ask has returned.
 */
#include "conflictquestion.h"

#include "examplerow.h"
#include "updatemerge.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace Quorlet::Internal {

QMessageBox *ConflictQuestion::ask(QWidget *parent, const QHash<QString, QStringList> &conflicts,
                                   const QHash<QString, QString> &titles, const Decided &decided)
{
    QStringList described;
    QSet<QString> examples;
    for (auto it = conflicts.cbegin(); it != conflicts.cend(); ++it) {
        examples.insert(it.key());
        described << tr("%1: %2").arg(titles.value(it.key(), it.key()),
                                      ExampleRow::namedFiles(it.value()));
    }
    // A QHash iterates in no fixed order; sorting the finished lines shows the same conflicts in
    // the same order each time.
    described.sort();
    // The singular text reads the first entry, which the size check guarantees. An example without
    // a title is called by its name in both places.
    const QString question
        = conflicts.size() == 1
              ? tr("The update of %1 changed files that were changed here too. Which versions "
                   "do you want to keep?")
                    .arg(titles.value(conflicts.cbegin().key(), conflicts.cbegin().key()))
              : tr("The updates of %1 examples changed files that were changed here too. Which "
                   "versions do you want to keep?")
                    .arg(conflicts.size());
    auto box = new QMessageBox(QMessageBox::Question, tr("Update Conflicts"), question,
                               QMessageBox::Cancel, parent);
    box->setInformativeText(
        described.join(QLatin1Char('\n')) + QLatin1String("\n\n")
        + tr("Keeping your versions puts the update's version of each file beside yours, with "
             "\"%1\" added to its name. Taking the update's moves your copy, with your versions, "
             "to the trash. Cancel leaves everything as it is.")
              .arg(UpdateMerge::newFileSuffix()));
    QPushButton *mine = box->addButton(tr("&Keep My Versions"), QMessageBox::AcceptRole);
    QPushButton *theirs = box->addButton(tr("&Take the Update's"), QMessageBox::DestructiveRole);
    // Enter on the open box cancels, so neither answer is given by accident.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The handlers hold copies of decided and examples, as the locals of ask are gone by the time
    // of a click. They hang on the two buttons and not on the box's finished signal, which Cancel
    // would set off too.
    QObject::connect(mine, &QPushButton::clicked, box, [decided, examples] {
        decided(examples, ExampleInstaller::Mode::KeepingMine);
    });
    QObject::connect(theirs, &QPushButton::clicked, box, [decided, examples] {
        decided(examples, ExampleInstaller::Mode::Confirmed);
    });
    box->open();
    // The box deletes itself on closing, so a caller that keeps the pointer must expect it to go.
    return box;
}

} // namespace Quorlet::Internal
