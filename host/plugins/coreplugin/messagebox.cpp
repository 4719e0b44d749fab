/*
 * Shows warning and information boxes without waiting for an answer. Both kinds go through
 * message(), which picks a parent, shows the box and returns it.
 */
#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>

namespace Core::AsynchronousMessageBox {

namespace {

QWidget *dialogParent()
{
    // An open modal dialog comes first, so that the box belongs to it; without any active window
    // the parent is null.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QWidget *message(QMessageBox::Icon icon, const QString &title, const QString &description)
{
    auto box = new QMessageBox(icon, title, description, QMessageBox::Ok, dialogParent());
    // The box is deleted once closed, so a caller that keeps the pointer needs a QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
    return box;
}

} // namespace

QWidget *warning(const QString &title, const QString &description)
{
    return message(QMessageBox::Warning, title, description);
}

QWidget *information(const QString &title, const QString &description)
{
    return message(QMessageBox::Information, title, description);
}

} // namespace Core::AsynchronousMessageBox
