/*
 * Gives a list widget a context menu that opens the addresses of its selected rows with the
 * desktop's applications. install connects one handler, which turns the text of each selected row
 * into a URL with toUrl and asks refusal whether the list's Target allows it. Rows that are
 * refused or fail to open are gathered and told together in one warning.
 */
#include "locationmenu.h"

#include "logging.h"

#include <coreplugin/messagebox.h>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>

namespace Quorlet::Internal {

namespace {

// The context here must match the one in the QT_TRANSLATE_NOOP marks of the callers; otherwise no
// translation is found and the source text is shown.
QString menuText(const char *text)
{
    return QCoreApplication::translate("Quorlet::Internal::Plugin", text);
}

// Why the row's address is not opened, or an empty text when it may be. The addresses come
// from the server or from the disk: only what the list is meant to open goes to the desktop.
QString refusal(const QString &text, const QUrl &url, LocationMenu::Target kind)
{
    if (kind == LocationMenu::Target::Folder) {
        // Tested before the URL, so that an example without a folder gets this message and not one
        // about a missing folder with no name.
        if (text.isEmpty()) {
            return menuText(QT_TRANSLATE_NOOP("Quorlet::Internal::Plugin",
                                              "This example is not installed yet."));
        }
        // isDir is false for a missing path and for a plain file, so both are refused with the
        // same message.
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir()) {
            return menuText(QT_TRANSLATE_NOOP("Quorlet::Internal::Plugin",
                                              "The folder %1 does not exist."))
                .arg(QDir::toNativeSeparators(text));
        }
        return {};
    }
    const QString scheme = url.scheme().toLower();
    // Scheme and host must both fit: a "file:" address fails by its scheme, and an "http:" address
    // without a host fails as well.
    const bool web = url.isValid() && !url.host().isEmpty()
                     && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (web)
        return {};
    return menuText(QT_TRANSLATE_NOOP("Quorlet::Internal::Plugin",
                                      "Only web addresses (http, https) are opened, not \"%1\"."))
        .arg(text);
}

} // namespace

void LocationMenu::install(QListWidget *list, std::function<QUrl(const QString &)> toUrl,
                           Target kind)
{
    // Qt emits customContextMenuRequested only under this policy.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list is also the context object, so the connection ends with it and the captured pointer
    // is not used afterwards. toUrl is captured by value because the handler runs after install
    // has returned.
    QObject::connect(
        list, &QListWidget::customContextMenuRequested, list,
        [list, toUrl, kind](const QPoint &position) {
            if (!list->itemAt(position))
                return;
            QMenu menu;
            QAction *open = menu.addAction(
                QCoreApplication::translate("Quorlet::Internal::Plugin", "Open location..."));
            // exec returns null when the menu is dismissed, which also differs from open.
            if (menu.exec(list->mapToGlobal(position)) != open)
                return;
            QStringList problems;
            const QList<QListWidgetItem *> selected = list->selectedItems();
            for (const QListWidgetItem *item : selected) {
                const QString text = item->data(Qt::UserRole).toString();
                const QUrl url = toUrl(text);
                // A problem does not end the loop: with three rows selected and one refused, the
                // other two are still tried and the warning has one line for the refused one.
                if (const QString why = refusal(text, url, kind); !why.isEmpty()) {
                    qCDebug(Log::main) << "Refusing to open location:" << text;
                    problems << why;
                } else if (!QDesktopServices::openUrl(url)) {
                    qCDebug(Log::main) << "Unable to open location:" << text;
                    problems << menuText(QT_TRANSLATE_NOOP("Quorlet::Internal::Plugin",
                                                           "No application could open %1."))
                                    .arg(text);
                }
            }
            if (!problems.isEmpty()) {
                // Does not wait for the user, so the handler returns while the box is open.
                Core::AsynchronousMessageBox::warning(
                    menuText(QT_TRANSLATE_NOOP("Quorlet::Internal::Plugin", "Cannot Open Location")),
                    problems.join(QLatin1Char('\n')));
            }
        },
        Qt::DirectConnection);
}

} // namespace Quorlet::Internal
