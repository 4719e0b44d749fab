/*
 * Tests the dialog in which a user picks examples to install: its form, row texts and tooltips,
 * filter, selection result and context menu. Records are built from JSON objects and handed
 * straight to the dialog, so no server is needed. Tests that need the result register a handler
 * with UiTest::whenModal(), call exec(), and read selectedNames() afterwards; the menu tests show
 * the dialog without exec() and use a PopupWatcher together with a UrlRecorder.
 */
#include "uitest.h"

#include "logcapture.h"

#include <example.h>
#include <examplerow.h>
#include <examplesdialog.h>
#include <repository.h>
#include "ui_examplesdialog.h"

#include <utils/fancylineedit.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Quorlet::Internal;

namespace {

Repository::ExamplePtr example(const QString &path,
                               const QString &title = {},
                               const QString &description = {},
                               const QString &lastActivity = QStringLiteral("2024-03-01T13:30:45Z"),
                               const QStringList &tags = {})
{
    QJsonObject object{{"id", 7},
                       {"path", path},
                       {"name", title.isEmpty() ? path : title},
                       {"description", description},
                       {"web_url", "http://example.test/group/" + path}};
    if (!lastActivity.isEmpty())
        object.insert("last_activity_at", lastActivity);
    if (!tags.isEmpty())
        object.insert("tag_list", QJsonArray::fromStringList(tags));
    return Repository::ExamplePtr::create(object);
}

// Repeats the default of example(), for calls that have to pass an activity in order to reach the
// tags argument.
const QString ACTIVITY = QStringLiteral("2024-03-01T13:30:45Z");

// Five records, deliberately out of order. Only charts has a title that differs from its path, and
// Demo-Two carries the tag "Widgets", which is also the path of another record; the filter and
// sorting checks rely on both.
Repository::Examples someExamples()
{
    return {example("widgets"), example("qml-demo", {}, {}, ACTIVITY, {"Quick", "3D"}),
            example("MyQmlApp"), example("Demo-Two", {}, {}, ACTIVITY, {"Widgets"}),
            example("charts", "A demo of charts")};
}

QListWidget *listOf(ExamplesDialog &dialog)
{
    return dialog.findChild<QListWidget *>("examplesListWidget");
}

Utils::FancyLineEdit *filterOf(ExamplesDialog &dialog)
{
    return dialog.findChild<Utils::FancyLineEdit *>("filterLineEdit");
}

QPushButton *button(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox *>("buttonBox")->button(which);
}

} // namespace

// Each slot builds its own dialog, so the tests share no state and can run alone or in any order.
// A slot whose name ends in _data supplies the rows for the slot of the same name without that
// ending.
class tst_ExamplesDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void items();
    void tooltipWithoutActivity();
    void escapedTooltip();
    void titlesAndNames();
    void takenExamplesAreNotOffered();
    void filter_data();
    void filter();
    void acceptSelection();
    void hiddenSelectionStays();
    void nothingAccepted_data();
    void nothingAccepted();
    void emptyList();
    void duplicateNames();
    void noMenuBelowRows();
    void openSelectedLocations();
    void opensOnlyWebAddresses_data();
    void opensOnlyWebAddresses();
};

// Pins down the object names, sizes, modes and texts of the form, since the other tests here find
// the widgets by these names and depend on multiple selection and sorting.
void tst_ExamplesDialog::form()
{
    ExamplesDialog dialog(someExamples(), nullptr);

    QCOMPARE(dialog.objectName(), QString("Quorlet__Internal__ExamplesDialog"));
    QCOMPARE(dialog.size(), QSize(640, 480));
    QCOMPARE(dialog.windowTitle(), QString("Select Examples to Install"));

    QListWidget *list = listOf(dialog);
    QVERIFY(list);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(list->uniformItemSizes());
    QVERIFY(list->isSortingEnabled());
    QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);

    Utils::FancyLineEdit *filter = filterOf(dialog);
    QVERIFY(filter);
    QCOMPARE(filter->toolTip(), QString("Filter examples"));
    QVERIFY(filter->isFiltering());

    auto box = dialog.findChild<QDialogButtonBox *>("buttonBox");
    QVERIFY(box);
    QCOMPARE(box->orientation(), Qt::Horizontal);
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // The filter with its label on top, so that the tab order follows the layout.
    auto layout = qobject_cast<QVBoxLayout *>(dialog.layout());
    // The layout has exactly three entries from top to bottom: the row with label and filter, the
    // list, the buttons.
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QString("verticalLayout"));
    QCOMPARE(layout->count(), 3);
    QLayout *filterRow = layout->itemAt(0)->layout();
    QVERIFY(filterRow);
    auto label = qobject_cast<QLabel *>(filterRow->itemAt(0)->widget());
    QVERIFY(label);
    QCOMPARE(label->text(), QString("&Filter:"));
    // The buddy makes the label's mnemonic, Alt+F, move the focus to the filter.
    QCOMPARE(label->buddy(), filter);
    QCOMPARE(filterRow->itemAt(1)->widget(), filter);
    QCOMPARE(layout->itemAt(1)->widget(), list);
    QCOMPARE(layout->itemAt(2)->widget(), box);
    QCOMPARE(box->button(QDialogButtonBox::Ok)->text(), QString("&Select"));
    QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QString("&Cancel"));
    QCOMPARE(filter->placeholderText(), QString("Title, folder or tag"));

    // The generated form keeps the four pointers under these names.
    Ui_ExamplesDialog form;
    // A plain dialog is enough here, since only the generated form is checked and not the class
    // that uses it.
    QDialog other;
    form.setupUi(&other);
    QCOMPARE(form.verticalLayout->objectName(), QString("verticalLayout"));
    QCOMPARE(form.examplesListWidget->parent(), &other);
    QCOMPARE(form.filterLineEdit->objectName(), QString("filterLineEdit"));
    QCOMPARE(form.buttonBox->objectName(), QString("buttonBox"));
}

void tst_ExamplesDialog::items()
{
    // The records go in as widgets, charts and must come out sorted. The second has a time with an
    // offset and milliseconds: 13:30:45.250 at +02:00 is 11:30:45 in UTC, which is the time
    // expected in its tooltip.
    ExamplesDialog dialog({example("widgets", "Widgets Gallery", "Classic widgets."),
                           example("charts", "Charts", "Bars & lines.",
                                   "2024-03-01T13:30:45.250+02:00")},
                          nullptr);
    QListWidget *list = listOf(dialog);

    // rowTexts() yields identifiers, not titles: the row listed here as widgets has the text
    // "Widgets Gallery".
    QCOMPARE(UiTest::rowTexts(list), (QStringList{"charts", "widgets"}));

    QListWidgetItem *widgets = list->item(1);
    QCOMPARE(widgets->text(), QString("Widgets Gallery"));
    // Qt::UserRole holds the project's web address.
    QCOMPARE(widgets->data(Qt::UserRole).toString(), QString("http://example.test/group/widgets"));
    QCOMPARE(widgets->toolTip(),
             QString("<table><tbody>"
                     "<tr><td style=\"width: 40%;\">Name:&nbsp;</td><td style=\"width: 60%;\">Widgets Gallery</td></tr>"
                     "<tr><td style=\"width: 40%;\">Description:&nbsp;</td><td style=\"width: 60%;\">Classic widgets.</td></tr>"
                     "<tr><td style=\"width: 40%;\">Updated:&nbsp;</td><td style=\"width: 60%;\">Fri Mar 1 13:30:45 2024</td></tr>"
                     "<tr><td style=\"width: 40%;\">Location:&nbsp;</td><td style=\"width: 60%;\">http://example.test/group/widgets</td></tr>"
                     "</tbody></table>"));

    // Shown in local time (the suite runs with TZ=UTC).
    QVERIFY(list->item(0)->toolTip().contains(
        "Updated:&nbsp;</td><td style=\"width: 60%;\">Fri Mar 1 11:30:45 2024</td>"));
    // The tooltip is rich text, so a plain ampersand in a description has to arrive as an entity.
    QVERIFY(list->item(0)->toolTip().contains("Bars &amp; lines."));
}

// A row shows the title; the identifier, drawn under it, is what the dialog hands back.
void tst_ExamplesDialog::titlesAndNames()
{
    ExamplesDialog dialog({example("widgets", "Widgets Gallery"), example("plain")}, nullptr);
    QListWidget *list = listOf(dialog);

    QCOMPARE(list->item(0)->text(), QString("Widgets Gallery"));
    QCOMPARE(list->item(0)->data(ExampleRow::NameRole).toString(), QString("widgets"));
    // A record without a title shows its path as the title.
    QCOMPARE(list->item(1)->text(), QString("plain"));

    // At a large font, as at a large scale factor, a row has room for both of its lines.
    QFont large = list->font();
    // Three times the size makes a row height fixed in pixels, or one computed for a single line,
    // fail the check below.
    large.setPointSizeF(large.pointSizeF() * 3);
    list->setFont(large);
    const int rowHeight = list->sizeHintForRow(0);
    QVERIFY2(rowHeight >= 2 * QFontMetrics(large).height(), qPrintable(QString::number(rowHeight)));

    UiTest::whenModal([list](QWidget *modal) {
        // The row is picked by its identifier, although its text is "Widgets Gallery".
        UiTest::selectRows(list, {"widgets"});
        QTest::mouseClick(button(modal, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    dialog.exec();
    QCOMPARE(dialog.selectedNames(), QSet<QString>{"widgets"});
}

// Installed examples and those chosen already show, marked, but cannot be picked, not even
// with Select All; the tooltip says why. Letter case does not tell examples apart here.
void tst_ExamplesDialog::takenExamplesAreNotOffered()
{
    // The third argument holds two sets: the installed names, then those already chosen. "WIDGETS"
    // must match the record widgets.
    ExamplesDialog dialog(someExamples(), nullptr, {{"WIDGETS"}, {"charts"}});
    QListWidget *list = listOf(dialog);
    QListWidgetItem *widgets = UiTest::rowsNamed(list, "widgets").first();
    QListWidgetItem *charts = UiTest::rowsNamed(list, "charts").first();

    QCOMPARE(widgets->statusTip(), QString("installed"));
    // The reason comes before the usual table and does not replace it.
    QVERIFY2(widgets->toolTip().startsWith("<p>This example is installed already.</p><table>"),
             qPrintable(widgets->toolTip()));
    QCOMPARE(charts->statusTip(), QString("chosen"));
    QVERIFY(charts->toolTip().startsWith("<p>This example is chosen for install already.</p>"));
    // An example that can still be picked has an empty status tip.
    QVERIFY(UiTest::rowsNamed(list, "qml-demo").first()->statusTip().isEmpty());

    UiTest::whenModal([list](QWidget *modal) {
        // Taken rows are tried in both ways, selected directly and through Ctrl+A. Of the five
        // records, two are taken, so the other three must be the result.
        UiTest::selectRows(list, {"widgets", "charts", "qml-demo"});
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QTest::mouseClick(button(modal, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    dialog.exec();
    QCOMPARE(dialog.selectedNames(), (QSet<QString>{"qml-demo", "MyQmlApp", "Demo-Two"}));
}

void tst_ExamplesDialog::tooltipWithoutActivity()
{
    // The null string overrides the default activity, so the record has no last_activity_at. The
    // row for the date stays in the table with an empty cell.
    ExamplesDialog dialog({example("plain", "Plain", "No date.", QString())}, nullptr);

    QVERIFY(listOf(dialog)->item(0)->toolTip().contains(
        "Updated:&nbsp;</td><td style=\"width: 60%;\"></td>"));
}

void tst_ExamplesDialog::escapedTooltip()
{
    // The texts contain %2 and %4, which look like QString::arg() placeholders. Filling the table
    // with one arg() call after another could replace them with a later value, so they must come
    // out unchanged, while the tags in the title are escaped.
    ExamplesDialog dialog({example("odd", "<b>Bold</b> %4", "50% off %2")}, nullptr);
    const QString toolTip = listOf(dialog)->item(0)->toolTip();

    QVERIFY(toolTip.contains("Name:&nbsp;</td><td style=\"width: 60%;\">&lt;b&gt;Bold&lt;/b&gt; %4</td>"));
    QVERIFY(toolTip.contains("Description:&nbsp;</td><td style=\"width: 60%;\">50% off %2</td>"));
}

void tst_ExamplesDialog::filter_data()
{
    // Each row gives the text typed and the identifiers still visible after it.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("visible");

    // In the list's order, by title: charts is "A demo of charts".
    QTest::newRow("capitals") << "DEMO" << QStringList{"charts", "Demo-Two", "qml-demo"};
    QTest::newRow("mixed case") << "Qml" << QStringList{"MyQmlApp", "qml-demo"};
    // Matches the title "A demo of charts" only; the path charts does not contain the words.
    QTest::newRow("title") << "a demo OF" << QStringList{"charts"};
    // Found in two places: the path of widgets and the tag "Widgets" of Demo-Two.
    QTest::newRow("tag") << "widgets" << QStringList{"Demo-Two", "widgets"};
    QTest::newRow("part of a tag") << "3D" << QStringList{"qml-demo"};
    QTest::newRow("nothing matches") << "xyz" << QStringList{};
}

void tst_ExamplesDialog::filter()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, visible);

    ExamplesDialog dialog(someExamples(), nullptr);
    dialog.show();
    // The window has to be on screen before key events are sent to the filter.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListWidget *list = listOf(dialog);

    // The characters arrive one by one, as from a keyboard, so the filter also passes through the
    // shorter texts before the one checked.
    QTest::keyClicks(filterOf(dialog), typed);
    QCOMPARE(UiTest::rowTexts(list, true), visible);
    // Filtering hides rows and does not remove them: all five are still in the list.
    QCOMPARE(list->count(), 5);

    // An empty filter must bring every row back in the same title order, where charts comes first
    // because of its title "A demo of charts".
    filterOf(dialog)->clear();
    QCOMPARE(UiTest::rowTexts(list, true),
             (QStringList{"charts", "Demo-Two", "MyQmlApp", "qml-demo", "widgets"}));
}

void tst_ExamplesDialog::acceptSelection()
{
    ExamplesDialog dialog(someExamples(), nullptr);
    QListWidget *list = listOf(dialog);

    // Registered before exec(), which blocks in its own event loop until the handler has pressed a
    // button.
    UiTest::whenModal([list](QWidget *modal) {
        UiTest::selectRows(list, {"widgets", "MyQmlApp"});
        QTest::mouseClick(button(modal, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));

    QCOMPARE(dialog.selectedNames(), (QSet<QString>{"widgets", "MyQmlApp"}));
}

// A filter typed after the selection must not change it: a picked row that is hidden still counts
// when OK is pressed.
void tst_ExamplesDialog::hiddenSelectionStays()
{
    ExamplesDialog dialog(someExamples(), nullptr);
    QListWidget *list = listOf(dialog);
    Utils::FancyLineEdit *filter = filterOf(dialog);

    UiTest::whenModal([list, filter](QWidget *modal) {
        UiTest::selectRows(list, {"widgets", "qml-demo"});
        QTest::keyClicks(filter, "demo");
        // "demo" occurs in qml-demo but nowhere in widgets, so one of the two picked rows is now
        // hidden. Without this check the test could pass without covering a hidden row.
        QVERIFY(UiTest::rowsNamed(list, "widgets").first()->isHidden());
        QTest::mouseClick(button(modal, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    dialog.exec();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Both names come back, the hidden one included.
    QCOMPARE(dialog.selectedNames(), (QSet<QString>{"widgets", "qml-demo"}));
}

void tst_ExamplesDialog::nothingAccepted_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("escape") << "escape";
    QTest::newRow("window closed") << "close";
}

void tst_ExamplesDialog::nothingAccepted()
{
    QFETCH(QString, how);

    ExamplesDialog dialog(someExamples(), nullptr);
    QListWidget *list = listOf(dialog);

    UiTest::whenModal([list, how](QWidget *modal) {
        // Rows are selected first, so that an empty result must come from the rejection and not
        // from an empty selection.
        UiTest::selectRows(list, {"widgets", "charts"});
        if (how == "cancel")
            QTest::mouseClick(button(modal, QDialogButtonBox::Cancel), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(list, Qt::Key_Escape);
        else
            modal->close();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));

    QVERIFY(dialog.selectedNames().isEmpty());
}

// With no records the dialog can still be accepted, so a caller must not take Accepted to mean
// that at least one name was chosen.
void tst_ExamplesDialog::emptyList()
{
    ExamplesDialog dialog({}, nullptr);
    QCOMPARE(listOf(dialog)->count(), 0);

    UiTest::whenModal([](QWidget *modal) {
        QTest::mouseClick(button(modal, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(dialog.selectedNames().isEmpty());
}

void tst_ExamplesDialog::duplicateNames()
{
    ExamplesDialog dialog({example("twin", "First"), example("twin", "Second"), example("other")},
                          nullptr);
    QListWidget *list = listOf(dialog);
    // Titles are compared with letter case, capitals before small letters: "First", "Second",
    // "other". Ignoring case would put "other" between the twins.
    QCOMPARE(UiTest::rowTexts(list), (QStringList{"twin", "twin", "other"})); // First, Second

    UiTest::whenModal([list](QWidget *modal) {
        UiTest::selectRows(list, {"twin"});
        // Both rows with the same identifier are selected, yet the set returned below holds the
        // name just once.
        QCOMPARE(list->selectedItems().size(), 2);
        QTest::mouseClick(button(modal, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    dialog.exec();

    QCOMPARE(dialog.selectedNames(), QSet<QString>{"twin"});
}

void tst_ExamplesDialog::noMenuBelowRows()
{
    UiTest::UrlRecorder recorder({"http"});
    ExamplesDialog dialog({example("one"), example("two")}, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListWidget *list = listOf(dialog);
    // With every row selected, a missing menu can only be due to the place of the click and not to
    // an empty selection.
    list->selectAll();

    {
        // The block ends this watcher before the next one starts, so the menu opened later is not
        // seen by both.
        const UiTest::PopupWatcher watcher([](QMenu *menu) { menu->close(); });
        const QRect last = list->visualItemRect(list->item(1));
        // 20 pixels under the last row; the check that follows makes sure that no item is there.
        const QPoint below(last.center().x(), last.bottom() + 20);
        QVERIFY(!list->itemAt(below));
        UiTest::rightClick(list, below);

        // A menu would have run its loop inside the click, and been seen and closed there.
        QVERIFY(!watcher.seen());
        QVERIFY(recorder.urls.isEmpty());
    }

    // The same click on a row does open the menu.
    const UiTest::PopupWatcher onRow([](QMenu *menu) { menu->close(); });
    UiTest::rightClick(list, list->visualItemRect(list->item(0)).center());
    QVERIFY(onRow.seen());
    // Closing the menu without choosing an action opens no address.
    QVERIFY(recorder.urls.isEmpty());
}

void tst_ExamplesDialog::openSelectedLocations()
{
    UiTest::UrlRecorder recorder({"http"});
    ExamplesDialog dialog(someExamples(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListWidget *list = listOf(dialog);
    UiTest::selectRows(list, {"charts", "qml-demo", "widgets"});

    // Filled inside the callback, because the menu is finished by the time the click returns.
    QString menuText;
    const UiTest::PopupWatcher watcher([&menuText](QMenu *menu) {
        menuText = menu->actions().value(0)->text();
        UiTest::clickAction(menu, "Open location...");
    });
    // The click lands on one of the three selected rows, and the action has to open the addresses
    // of all three, not just the one under the pointer.
    const QListWidgetItem *row = UiTest::rowsNamed(list, "qml-demo").first();
    UiTest::rightClick(list, list->visualItemRect(row).center());

    QVERIFY(watcher.seen());
    QCOMPARE(menuText, QString("Open location..."));
    QSet<QUrl> opened(recorder.urls.cbegin(), recorder.urls.cend());
    // The set compared below ignores order but would also hide an address opened twice, so the
    // number of recorded addresses is checked separately.
    QCOMPARE(recorder.urls.size(), 3);
    QCOMPARE(opened, (QSet<QUrl>{QUrl("http://example.test/group/charts"),
                                 QUrl("http://example.test/group/qml-demo"),
                                 QUrl("http://example.test/group/widgets")}));
}

void tst_ExamplesDialog::opensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("webUrl");
    QTest::addColumn<bool>("opened");

    QTest::newRow("http") << "http://example.test/group/one" << true;
    QTest::newRow("https") << "https://example.test/group/one" << true;
    // The scheme has to be recognised whatever its letter case.
    QTest::newRow("upper-case scheme") << "HTTPS://example.test/group/one" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("custom scheme") << "kiv-run://example.test/start" << false;
    QTest::newRow("ftp") << "ftp://example.test/group/one" << false;
    // A web scheme alone is not enough: an address without a host is refused too.
    QTest::newRow("no host") << "http:///group/one" << false;
    QTest::newRow("relative") << "group/one" << false;
    QTest::newRow("empty") << "" << false;
}

// The project's address comes from the server: only web pages go to the desktop, anything else
// is refused with a message that says so.
void tst_ExamplesDialog::opensOnlyWebAddresses()
{
    QFETCH(QString, webUrl);
    QFETCH(bool, opened);

    // The refused schemes are recorded as well, so that opening one of them by mistake would show
    // up in urls.
    UiTest::UrlRecorder recorder({"http", "https", "file", "javascript", "kiv-run", "ftp"});
    // Built by hand because example() derives the web address from the path, while here the
    // address is what varies.
    const auto record = Repository::ExamplePtr::create(QJsonObject{
        {"id", 7}, {"path", "one"}, {"name", "One"}, {"web_url", webUrl}});
    ExamplesDialog dialog({record}, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListWidget *list = listOf(dialog);
    list->item(0)->setSelected(true);

    // Capturing starts before the click, since the refusal may be logged while the menu action
    // runs.
    LogCapture log;
    const UiTest::PopupWatcher watcher([](QMenu *menu) { UiTest::clickAction(menu, "Open location..."); });
    UiTest::rightClick(list, list->visualItemRect(list->item(0)).center());
    QVERIFY(watcher.seen());

    const auto shownBox = []() -> QMessageBox * {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (auto candidate = qobject_cast<QMessageBox *>(window); candidate && candidate->isVisible())
                return candidate;
        }
        return nullptr;
    };
    if (opened) {
        // QUrl turns the scheme into lower case when it parses an address, so the row with "HTTPS"
        // compares equal too.
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(webUrl, QUrl::TolerantMode)});
        QVERIFY(!shownBox());
        return;
    }
    QVERIFY(recorder.urls.isEmpty());
    // The box may show at the next turn of the event loop, once the menu has closed.
    QMessageBox *box = nullptr;
    // The macro evaluates the expression again on each try, so every attempt searches the windows
    // anew and box ends up with the one found. The extra parentheses mark the assignment as
    // intended.
    QTRY_VERIFY((box = shownBox()));
    QCOMPARE(box->windowTitle(), QString("Cannot Open Location"));
    // The address is quoted as the record gave it; for the empty one the text ends in not "".
    QCOMPARE(box->text(), QString("Only web addresses (http, https) are opened, not \"%1\".").arg(webUrl));
    QVERIFY(log.contains("Refusing to open location: \"" + webUrl + "\"", "kiv.quorlet.plugin"));
    // shownBox() searches all top-level windows of the application, so a box left visible could be
    // mistaken for that of a later row.
    box->close();
}

// One application object serves all the slots, so windows and handlers a test leaves behind would
// reach the tests after it.
QTEST_MAIN(tst_ExamplesDialog)

#include "tst_examplesdialog.moc"
