#include <coreplugin/dialogs/ioptionspage.h>
#include <coreplugin/messagebox.h>
#include <utils/fancylineedit.h>
#include <utils/qtcsettings.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// Only the page reaches its widget's apply, cancel and finish, as in the framework; and the
// settings store is no QSettings to its users.
template<typename Widget>
concept CallableFromOutside = requires(Widget &widget) {
    widget.apply();
    widget.cancel();
    widget.finish();
};
static_assert(!CallableFromOutside<Core::IOptionsPageWidget>);
static_assert(!std::is_convertible_v<Utils::QtcSettings *, QSettings *>);

class CountingWidget : public Core::IOptionsPageWidget
{
public:
    void apply() override { ++applied; }
    void cancel() override { ++cancelled; }
    void finish() override { ++*finished; }

    int applied = 0;
    int cancelled = 0;
    int *finished = &ownFinished;

private:
    int ownFinished = 0;
};

class TestPage : public Core::IOptionsPage
{
public:
    explicit TestPage(bool registerGlobally = true)
        : Core::IOptionsPage(registerGlobally)
    {
        setId("Test.Page");
        setDisplayName("Test Page");
        setCategory("T.Test");
    }

    using Core::IOptionsPage::setWidgetCreator;
};

// As in the real framework, a page's widget is made as an IOptionsPageWidget.
static_assert(std::is_same_v<Core::IOptionsPage::WidgetCreator,
                             std::function<Core::IOptionsPageWidget *()>>);

QToolButton *buttonOf(QLineEdit &edit, QAction *action)
{
    const QList<QToolButton *> buttons = edit.findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->defaultAction() == action)
            return button;
    }
    return nullptr;
}

} // namespace

class tst_HostWidgets : public QObject
{
    Q_OBJECT

private slots:
    void filteringLineEdit();
    void filteringSwitchedOff();
    void pageRegistration();
    void pageWidgetLifecycle();
    void pageWithBaseWidget();
    void pageWidgetTakenByDialog();
    void messageBox_data();
    void messageBox();
};

void tst_HostWidgets::filteringLineEdit()
{
    Utils::FancyLineEdit edit;
    QVERIFY(!edit.clearAction());
    edit.setFiltering(true);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));

    QCOMPARE(edit.placeholderText(), QString("Filter"));
    QAction *clear = edit.clearAction();
    QVERIFY(clear);
    QVERIFY(!clear->icon().isNull());
    QToolButton *button = buttonOf(edit, clear);
    QVERIFY(button);
    QVERIFY(!clear->isVisible());
    QVERIFY(!button->isVisible());

    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    QTest::keyClicks(&edit, "qml");
    QCOMPARE(edit.text(), QString("qml"));
    QVERIFY(clear->isVisible());
    QTRY_VERIFY(button->isVisible());
    QVERIFY(button->geometry().center().x() > edit.width() / 2);

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(edit.text(), QString());
    QCOMPARE(changes.count(), 4);
    QCOMPARE(changes.last().first().toString(), QString());
    QVERIFY(!clear->isVisible());

    edit.setText("again");
    QVERIFY(clear->isVisible());
}

void tst_HostWidgets::filteringSwitchedOff()
{
    Utils::FancyLineEdit edit;
    edit.setFiltering(true);
    QPointer<QAction> clear = edit.clearAction();
    edit.setFiltering(false);

    QVERIFY(!clear);
    QVERIFY(!edit.clearAction());
    QCOMPARE(edit.placeholderText(), QString());
    QVERIFY(edit.actions().isEmpty());
}

void tst_HostWidgets::pageRegistration()
{
    const qsizetype before = Core::IOptionsPage::allOptionsPages().size();
    {
        TestPage global;
        TestPage local(false);
        const QList<Core::IOptionsPage *> pages = Core::IOptionsPage::allOptionsPages();
        QCOMPARE(pages.size(), before + 1);
        QVERIFY(pages.contains(&global));
        QVERIFY(!pages.contains(&local));
        QCOMPARE(global.id(), Utils::Id("Test.Page"));
        QCOMPARE(global.displayName(), QString("Test Page"));
        QCOMPARE(global.category(), Utils::Id("T.Test"));
    }
    QCOMPARE(Core::IOptionsPage::allOptionsPages().size(), before);
}

void tst_HostWidgets::pageWidgetLifecycle()
{
    TestPage page;
    int created = 0;
    page.setWidgetCreator([&created] {
        ++created;
        return new CountingWidget;
    });

    auto widget = static_cast<CountingWidget *>(page.widget());
    QVERIFY(widget);
    QCOMPARE(page.widget(), widget);
    QCOMPARE(created, 1);

    page.apply();
    page.apply();
    page.cancel();
    QCOMPARE(widget->applied, 2);
    QCOMPARE(widget->cancelled, 1);

    QPointer<QWidget> guard = widget;
    int finished = 0;
    widget->finished = &finished;
    page.finish();
    QVERIFY(!guard);
    QCOMPARE(finished, 1);

    QVERIFY(page.widget());
    QCOMPARE(created, 2);
}

// A page without a creator, and one whose widget keeps the base class's apply, cancel and finish.
void tst_HostWidgets::pageWithBaseWidget()
{
    TestPage empty;
    QVERIFY(!empty.widget());
    empty.apply();
    empty.finish();

    TestPage plain;
    plain.setWidgetCreator([] { return new Core::IOptionsPageWidget; });
    QPointer<QWidget> widget = plain.widget();
    QVERIFY(qobject_cast<Core::IOptionsPageWidget *>(widget));
    plain.apply();
    plain.cancel();
    plain.finish();
    QVERIFY(!widget);
}

void tst_HostWidgets::pageWidgetTakenByDialog()
{
    auto dialog = std::make_unique<QWidget>();
    TestPage page;
    page.setWidgetCreator([] { return new CountingWidget; });
    QWidget *first = page.widget();
    first->setParent(dialog.get());

    dialog.reset();
    page.apply();
    QWidget *second = page.widget();
    QVERIFY(second);
    QVERIFY(second->parent() == nullptr);
}

void tst_HostWidgets::messageBox_data()
{
    QTest::addColumn<bool>("warning");
    QTest::addColumn<int>("icon");

    QTest::newRow("warning") << true << int(QMessageBox::Warning);
    QTest::newRow("information") << false << int(QMessageBox::Information);
}

void tst_HostWidgets::messageBox()
{
    QFETCH(bool, warning);
    QFETCH(int, icon);

    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QWidget *shown = warning ? Core::AsynchronousMessageBox::warning("Title", "Some text")
                             : Core::AsynchronousMessageBox::information("Title", "Some text");

    // Returned while the box is still open: nothing waited for the user.
    auto box = qobject_cast<QMessageBox *>(shown);
    QVERIFY(box);
    QPointer<QMessageBox> guard = box;
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QString("Title"));
    QCOMPARE(box->text(), QString("Some text"));
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(box->parentWidget(), &window);
    QTRY_COMPARE(QApplication::activeModalWidget(), box);

    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!guard);
}

QTEST_MAIN(tst_HostWidgets)

#include "tst_hostwidgets.moc"
