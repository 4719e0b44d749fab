#include "pageui.h"

#include "uitest.h"

#include <examplerow.h>
#include <examplesdialog.h>
#include <installedexamplesscan.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>

namespace PageUi {

bool scanned(QWidget &widget)
{
    const auto scan = widget.findChild<Quorlet::Internal::InstalledExamplesScan *>();
    return scan && QTest::qWaitFor([scan] { return !scan->isRunning(); }, 60000);
}

bool opened(QWidget &widget)
{
    widget.show();
    return QTest::qWaitForWindowExposed(&widget) && scanned(widget);
}

QListWidget *listOf(QWidget &widget)
{
    return child<QListWidget>(widget, "examplesListWidget");
}

QListWidgetItem *row(QWidget &widget, const QString &name)
{
    const QList<QListWidgetItem *> rows = UiTest::rowsNamed(listOf(widget), name);
    return rows.isEmpty() ? nullptr : rows.first();
}

QString stateOf(QWidget &widget, const QString &name)
{
    QListWidgetItem *item = row(widget, name);
    return item ? item->statusTip() : QStringLiteral("<no row>");
}

namespace {

QStringList statusLines(QWidget &widget)
{
    return child<QLabel>(widget, "statusLabel")->text().split('\n');
}

} // namespace

QString statusSummary(QWidget &widget)
{
    return statusLines(widget).value(0);
}

QString latestEvent(QWidget &widget)
{
    return statusLines(widget).value(1).section(' ', 1);
}

void click(QWidget &widget, const char *button)
{
    QTest::mouseClick(child<QPushButton>(widget, button), Qt::LeftButton);
}

void addThroughDialog(QWidget &widget, const QStringList &names, bool accept)
{
    UiTest::whenModal([names, accept](QWidget *modal) {
        auto dialog = qobject_cast<Quorlet::Internal::ExamplesDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        UiTest::selectRows(dialog->findChild<QListWidget *>("examplesListWidget"), names);
        auto box = dialog->findChild<QDialogButtonBox *>("buttonBox");
        QTest::mouseClick(box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    click(widget, "addButton");
}

QMessageBox *shownMessageBox()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            return box;
    }
    return nullptr;
}

bool clickButton(QMessageBox *box, const QString &text)
{
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        if (button->text() == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

} // namespace PageUi
