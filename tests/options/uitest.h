#pragma once

#include <examplerow.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace UiTest {

// Calls action with the widget that becomes the active modal widget (a dialog run with
// exec(), a message box), from inside its event loop. Looks again on every turn until found.
inline void whenModal(const std::function<void(QWidget *)> &action, int attempts = 3000)
{
    QTimer::singleShot(10, qApp, [action, attempts] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible())
            action(modal);
        else if (attempts > 0)
            whenModal(action, attempts - 1);
    });
}

// While it exists, watches for the popup menu that a context-menu request opens and calls
// action on the first one seen, from inside the menu's event loop.
class PopupWatcher
{
public:
    explicit PopupWatcher(const std::function<void(QMenu *)> &action)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, action] {
            auto menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            m_timer.stop();
            m_seen = true;
            action(menu);
        });
        m_timer.start(10);
    }

    bool seen() const { return m_seen; }

private:
    QTimer m_timer;
    bool m_seen = false;
};

// A right-click at position (viewport coordinates), through the view's window as the
// window system delivers it, so that the press also produces the context-menu event.
inline void rightClick(QAbstractItemView *view, const QPoint &position)
{
    QWidget *viewport = view->viewport();
    QWindow *window = viewport->window()->windowHandle();
    const QPoint inWindow = viewport->mapTo(viewport->window(), position);
    QTest::mousePress(window, Qt::RightButton, {}, inWindow);
    QTest::mouseRelease(window, Qt::RightButton, {}, inWindow);
}

inline void clickAction(QMenu *menu, const QString &text)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text) {
            // Point at the entry first, as a user does; the menu makes it current on hover.
            const QPoint centre = menu->actionGeometry(action).center();
            QTest::mouseMove(menu, centre);
            QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
            return;
        }
    }
    menu->close();
}

// The rows of the example with this identifier (its folder name), whatever their title.
inline QList<QListWidgetItem *> rowsNamed(const QListWidget *list, const QString &name)
{
    QList<QListWidgetItem *> rows;
    for (int row = 0; row < list->count(); ++row) {
        if (Quorlet::Internal::ExampleRow::name(list->item(row)) == name)
            rows << list->item(row);
    }
    return rows;
}

// Selects the rows of the examples with the given identifiers with Ctrl-clicks, as a user does.
inline void selectRows(QListWidget *list, const QStringList &texts)
{
    list->clearSelection();
    for (const QString &text : texts) {
        const QList<QListWidgetItem *> items = rowsNamed(list, text);
        for (QListWidgetItem *item : items) {
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualItemRect(item).center());
        }
    }
}

// The identifiers of the examples that the rows show, in the list's order.
inline QStringList rowTexts(const QListWidget *list, bool visibleOnly = false)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        if (!visibleOnly || !list->item(row)->isHidden())
            texts << Quorlet::Internal::ExampleRow::name(list->item(row));
    }
    return texts;
}

// Receives the addresses that QDesktopServices::openUrl hands to it for its schemes.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    explicit UrlRecorder(const QStringList &schemes)
        : m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }

    ~UrlRecorder() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }

private:
    QStringList m_schemes;
};

} // namespace UiTest
