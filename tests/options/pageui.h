#pragma once

#include <QListWidget>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>

// The options page as a user works it: its widgets by name, the state text of a row, the
// selection dialog behind Add... and the message boxes it shows.
namespace PageUi {

template<typename T>
T *child(QWidget &widget, const char *name)
{
    return widget.findChild<T *>(QLatin1String(name));
}

// Waits until the page has shown what its latest scan of the disk found.
bool scanned(QWidget &widget);
// Shows the page and waits until it is on screen with what its scan found.
bool opened(QWidget &widget);

QListWidget *listOf(QWidget &widget);
QListWidgetItem *row(QWidget &widget, const QString &name); // nullptr: no such row
QString stateOf(QWidget &widget, const QString &name); // "<no row>" when there is none

// The status line: where the repository stands, then its latest event after the event's time.
QString statusSummary(QWidget &widget);
QString latestEvent(QWidget &widget); // without its time; empty when there is none

void click(QWidget &widget, const char *button);
// Clicks Add... and picks names in the selection dialog, then presses OK or Cancel.
void addThroughDialog(QWidget &widget, const QStringList &names, bool accept = true);

QMessageBox *shownMessageBox();
// Clicks the box's button of that text, as a user does; false when it has none.
bool clickButton(QMessageBox *box, const QString &text);

} // namespace PageUi
