#include "examplesdialog.h"
#include "ui_examplesdialog.h"

#include "example.h"
#include "plugin.h"

#include <QListWidgetItem>

namespace Quorlet::Internal {

const char TOOLTIP[] = QT_TRANSLATE_NOOP(
    "Quorlet::Internal::ExamplesDialog",
    "<table><tbody>"
    "<tr><td style=\"width: 40%;\">Name:&nbsp;</td><td style=\"width: 60%;\">%1</td></tr>"
    "<tr><td style=\"width: 40%;\">Description:&nbsp;</td><td style=\"width: 60%;\">%2</td></tr>"
    "<tr><td style=\"width: 40%;\">Updated:&nbsp;</td><td style=\"width: 60%;\">%3</td></tr>"
    "<tr><td style=\"width: 40%;\">Location:&nbsp;</td><td style=\"width: 60%;\">%4</td></tr>"
    "</tbody></table>");

namespace {

QString memberText(const Example &example, const char *member)
{
    return example.object().value(QLatin1String(member)).toString();
}

} // namespace

ExamplesDialog::ExamplesDialog(const Repository::Examples &examples, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_ExamplesDialog>())
{
    ui->setupUi(this);
    ui->filterLineEdit->setFiltering(true);

    Plugin::initMenu(ui->examplesListWidget,
                     [](const QString &text) { return QUrl(text, QUrl::TolerantMode); },
                     Plugin::Location::WebPage);

    connect(ui->filterLineEdit, &QLineEdit::textChanged, this, &ExamplesDialog::filterExamples);

    for (const Repository::ExamplePtr &example : examples) {
        const QString webUrl = memberText(*example, "web_url");
        // Server texts go into rich text: escape them, and fill all placeholders at once so
        // that a "%n" inside one of them stays as it is.
        const QString toolTip = tr(TOOLTIP).arg(
            example->displayName().toHtmlEscaped(),
            memberText(*example, "description").toHtmlEscaped(),
            example->lastActivity().toLocalTime().toString(Qt::TextDate),
            webUrl.toHtmlEscaped());
        auto item = new QListWidgetItem(example->name());
        item->setToolTip(toolTip);
        item->setData(Qt::UserRole, webUrl);
        ui->examplesListWidget->addItem(item);
    }
}

ExamplesDialog::~ExamplesDialog() = default;

void ExamplesDialog::accept()
{
    m_selectedNames.clear();
    const QList<QListWidgetItem *> selected = ui->examplesListWidget->selectedItems();
    for (const QListWidgetItem *item : selected)
        m_selectedNames.insert(item->text());
    QDialog::accept();
}

void ExamplesDialog::filterExamples(const QString &text)
{
    for (int row = 0; row < ui->examplesListWidget->count(); ++row) {
        QListWidgetItem *item = ui->examplesListWidget->item(row);
        item->setHidden(!item->text().contains(text, Qt::CaseInsensitive));
    }
}

} // namespace Quorlet::Internal
