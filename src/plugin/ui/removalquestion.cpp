#include "removalquestion.h"

#include "examplerow.h"

#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>

namespace Quorlet::Internal {

namespace {

// How many changed copies the question names; the rest it leaves out.
const int NAMED_IN_QUESTION = 10;

} // namespace

// Several examples, or a copy that the last check found changed here, are marked only after the
// question: their folders go to the trash at Apply.
void RemovalQuestion::ask(QWidget *parent, const QList<QListWidgetItem *> &selected,
                          const QString &firstTitle, const Marked &marked)
{
    QStringList examples;
    QStringList changed;
    int installed = 0;
    for (const QListWidgetItem *item : selected) {
        examples << ExampleRow::name(item);
        if (!ExampleRow::isInstalled(item))
            continue;
        ++installed;
        const QString files = item->data(ExampleRow::StoredDetailRole).toString();
        if (ExampleRow::state(item) == ExampleRow::ChangedHere && changed.size() < NAMED_IN_QUESTION)
            changed << tr("%1 (%2)").arg(item->text(), files.isEmpty() ? tr("changed here") : files);
    }
    if (installed <= 1 && changed.isEmpty()) {
        marked(examples);
        return;
    }

    auto box = new QMessageBox(QMessageBox::Question, tr("Remove Examples"),
                               installed == 1
                                   ? tr("Remove %1? Its folder goes to the trash when you apply "
                                        "the changes.").arg(firstTitle)
                                   : tr("Remove %1 examples? Their folders go to the trash when "
                                        "you apply the changes.").arg(installed),
                               QMessageBox::Cancel, parent);
    if (!changed.isEmpty())
        box->setInformativeText(tr("Changed here: %1").arg(changed.join(QLatin1String("; "))));
    QPushButton *remove = box->addButton(tr("&Remove"), QMessageBox::AcceptRole);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(remove, &QPushButton::clicked, parent,
                     [marked, examples] { marked(examples); });
    box->open();
}

} // namespace Quorlet::Internal
