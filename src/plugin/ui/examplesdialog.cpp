/*
 * Shows the examples of a repository as rows and hands back the names of those the user selected.
 * The constructor builds the rows once, blocks selection of those installed or chosen already, and
 * connects the filter line to filterExamples, which hides rows but does not remove them. accept
 * copies the selection into m_selectedNames, so selectedNames stays empty until the dialog is
 * accepted.
 */
#include "examplesdialog.h"
#include "ui_examplesdialog.h"

#include "example.h"
#include "examplerow.h"
#include "examplerowdelegate.h"
#include "locationmenu.h"

#include <QListWidgetItem>
#include <QPushButton>

namespace Quorlet::Internal {

// Only marked for translation here; tr(TOOLTIP) in the constructor looks it up, so the context
// must stay the class name. The extern declaration in the header lets other files use this const
// array, which would otherwise be local to this one.
const char TOOLTIP[] = QT_TRANSLATE_NOOP(
    "Quorlet::Internal::ExamplesDialog",
    "<table><tbody>"
    "<tr><td style=\"width: 40%;\">Name:&nbsp;</td><td style=\"width: 60%;\">%1</td></tr>"
    "<tr><td style=\"width: 40%;\">Description:&nbsp;</td><td style=\"width: 60%;\">%2</td></tr>"
    "<tr><td style=\"width: 40%;\">Updated:&nbsp;</td><td style=\"width: 60%;\">%3</td></tr>"
    "<tr><td style=\"width: 40%;\">Location:&nbsp;</td><td style=\"width: 60%;\">%4</td></tr>"
    "</tbody></table>");

namespace {

// A member that the example lacks gives an empty text.
QString memberText(const Example &example, const char *member)
{
    return example.object().value(QLatin1String(member)).toString();
}

// Folding both sides makes the later lookups ignore letter case: "Blinky" and "blinky" both become
// "blinky" and count as one.
QSet<QString> folded(const QSet<QString> &names)
{
    QSet<QString> result;
    for (const QString &name : names)
        result.insert(name.toCaseFolded());
    return result;
}

} // namespace

ExamplesDialog::ExamplesDialog(const Repository::Examples &examples, QWidget *parent,
                               const Taken &taken)
    : QDialog(parent)
    , ui(std::make_unique<Ui_ExamplesDialog>())
{
    ui->setupUi(this);
    ui->filterLineEdit->setFiltering(true);
    ui->filterLineEdit->setPlaceholderText(tr("Title, folder or tag"));
    ui->examplesListWidget->setItemDelegate(new ExampleRowDelegate(ui->examplesListWidget));
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("&Select"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));

    // The menu gets its address from the user role set on each row below; WebPage limits it to
    // http and https.
    LocationMenu::install(ui->examplesListWidget,
                          [](const QString &text) { return QUrl(text, QUrl::TolerantMode); },
                          LocationMenu::Target::WebPage);

    connect(ui->filterLineEdit, &QLineEdit::textChanged, this, &ExamplesDialog::filterExamples);

    const QSet<QString> installed = folded(taken.installed);
    const QSet<QString> chosen = folded(taken.chosen);
    for (const Repository::ExamplePtr &example : examples) {
        const QString webUrl = memberText(*example, "web_url");
        // Server texts go into rich text: escape them, and fill all placeholders at once so
        // that a "%n" inside one of them stays as it is.
        const QString toolTip = tr(TOOLTIP).arg(
            example->displayName().toHtmlEscaped(),
            memberText(*example, "description").toHtmlEscaped(),
            example->lastActivity().toLocalTime().toString(Qt::TextDate),
            webUrl.toHtmlEscaped());
        QListWidgetItem *item = ExampleRow::create(example->name(), example->displayName(),
                                                   example->tags());
        // Set before markTaken runs, because that puts its reason in front of the tooltip it
        // finds.
        item->setToolTip(toolTip);
        item->setData(Qt::UserRole, webUrl);
        const QString key = example->name().toCaseFolded();
        // Installed is tested first, so an example in both sets is shown as installed.
        if (installed.contains(key))
            markTaken(item, tr("This example is installed already."), tr("installed"));
        else if (chosen.contains(key))
            markTaken(item, tr("This example is chosen for install already."), tr("chosen"));
        ui->examplesListWidget->addItem(item);
    }
}

// Defined here because the header only declares Ui_ExamplesDialog, and unique_ptr needs the
// complete type to delete it.
ExamplesDialog::~ExamplesDialog() = default;

// Shown, but it cannot be picked; its tooltip says why.
void ExamplesDialog::markTaken(QListWidgetItem *item, const QString &why, const QString &state)
{
    // Only this flag is cleared: the row stays enabled, and the grey text comes from the brush
    // below.
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    item->setStatusTip(state);
    item->setData(Qt::AccessibleDescriptionRole, why);
    item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
    item->setToolTip(QLatin1String("<p>") + why.toHtmlEscaped() + QLatin1String("</p>")
                     + item->toolTip());
}

void ExamplesDialog::accept()
{
    // Filled before QDialog::accept, which closes the dialog and emits accepted, so that a
    // receiver can read the names by then. Taken rows cannot be selected and so do not get in.
    m_selectedNames.clear();
    const QList<QListWidgetItem *> selected = ui->examplesListWidget->selectedItems();
    for (const QListWidgetItem *item : selected)
        m_selectedNames.insert(ExampleRow::name(item));
    QDialog::accept();
}

void ExamplesDialog::filterExamples(const QString &text)
{
    // Sets the state of each row anew from the text alone, so shortening the filter brings rows
    // back.
    for (int row = 0; row < ui->examplesListWidget->count(); ++row) {
        QListWidgetItem *item = ui->examplesListWidget->item(row);
        item->setHidden(!ExampleRow::matches(item, text));
    }
}

} // namespace Quorlet::Internal
