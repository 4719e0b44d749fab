/*
 * Drives the examples options page as a user would, with key presses, clicks and message boxes,
 * and checks what it shows, stores and leaves on disk. One local server and one plug-in object are
 * shared by the tests, while the data folder is emptied around each of them. A test usually writes
 * settings, restarts the service so that it reads them, puts example folders in place, and then
 * opens the page. Tests that need Apply go through PageDialog; the others build the widget
 * directly. Changes stay pending in the page until Apply, so the checks on files and saved
 * settings come after it.
 */
#include "optionsfixture.h"
#include "pagedialog.h"
#include "pageui.h"
#include "uitest.h"

#include <logcapture.h>
#include <testfiles.h>

#include <downloadservice.h>
#include <examplerow.h>
#include <examplesdialog.h>
#include <optionswidget.h>
#include <plugin.h>
#include <quorletconstants.h>
#include <settings.h>

#include <coreplugin/dialogs/ioptionspage.h>
#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/fancylineedit.h>
#include <utils/qtcsettings.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace Quorlet::Internal;
using namespace OptionsFixture;
using namespace PageUi;

namespace {

const char ALPHA[] = "alpha";
const char GAMMA[] = "gamma";
// The four served projects share this activity time. The trailing Z makes it UTC, and updateMark()
// counts back from it to get install times.
const QString ACTIVITY = QStringLiteral("2024-03-01T12:00:00Z");

// Finds the box by object name, so renaming it in the page breaks the tests that go through here.
QComboBox *comboOf(QWidget &widget) { return child<QComboBox>(widget, "repositoryComboBox"); }

// "name: state text" of every row, as the delegate draws them.
QStringList rowStates(const QListWidget *list)
{
    // The state is read from the status tip. A row with nothing pending has an empty one, so it
    // comes out as "widgets: " with the trailing space, which the expected lists have to include.
    QStringList states;
    for (int row = 0; row < list->count(); ++row)
        states << ExampleRow::name(list->item(row)) + ": " + list->item(row)->statusTip();
    return states;
}

// Every value of every row that the page sets, in row order.
QStringList rowValues(const QListWidget *list)
{
    // Joining the values into one string per row lets two pages be compared with a single
    // QCOMPARE, and a mismatch prints the whole row. An unmarked row has a default brush, whose
    // colour name is that of black, so the text stays comparable for marked and unmarked rows
    // alike.
    QStringList rows;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        rows << QStringList{item->text(), ExampleRow::name(item), item->statusTip(), item->toolTip(),
                            item->data(Qt::UserRole).toString(),
                            item->data(ExampleRow::StateRole).toString(),
                            item->background().color().name(),
                            item->isHidden() ? "hidden" : "shown"}
                    .join('|');
    }
    return rows;
}

// Sorted, because selectedItems() promises no order. Duplicates are kept on purpose: two selected
// rows with the same title give two entries.
QStringList selectedTexts(const QListWidget *list)
{
    QStringList texts;
    for (const QListWidgetItem *item : list->selectedItems())
        texts << item->text();
    texts.sort();
    return texts;
}

// Selects the rows and presses Remove; several installed ones are marked once the question that
// counts them is answered.
void removeRows(QWidget &widget, const QStringList &names)
{
    // With no matching row selected, the press of Remove below brings up the box that asks for a
    // selection instead, and the title check then fails.
    UiTest::selectRows(listOf(widget), names);
    QTest::mouseClick(child<QPushButton>(widget, "removeButton"), Qt::LeftButton);
    // A single marked row brings no question, so the absence of a box is a normal outcome here.
    // The checks in this helper only leave the helper when they fail; the calling test runs on
    // with the failure recorded.
    if (QMessageBox *question = shownMessageBox()) {
        QCOMPARE(question->windowTitle(), QString("Remove Examples"));
        QVERIFY(clickButton(question, "&Remove"));
        // Waits until the question has gone, since a later shownMessageBox() in the test would
        // otherwise find it and take it for the answer to the next step.
        QTRY_VERIFY(!shownMessageBox());
    }
}

// Moves through the box with the arrow keys, so that the page sees a change made by a user rather
// than by a setter.
void selectRepository(QWidget &widget, const QString &name)
{
    QComboBox *combo = comboOf(widget);
    const int target = combo->findText(name);
    // An unknown name gives a target of -1 and leaves the box alone. Otherwise the loop ends only
    // on reaching the target, so it relies on each key press moving the index: from alpha at 0 to
    // gamma at 1 takes one Down.
    while (combo->currentIndex() != target && target >= 0) {
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
}

// Resolves links as well as dots, to match the folder that the page keeps in its rows. A path that
// does not exist gives an empty string, so call this only while the folder is there; otherwise it
// would equal a row that has no folder.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString toolTip1(const QString &location, const QString &updated, const QString &status)
{
    // The three values go in through one arg() call, which replaces the places in a single pass.
    // Chained calls would also replace a "%2" that happened to stand in the location.
    return QString("<table><tbody>"
                   "<tr><td style=\"width: 40%;\">Location:&nbsp;</td><td style=\"width: 60%;\">%1</td></tr>"
                   "<tr><td style=\"width: 40%;\">Updated:&nbsp;</td><td style=\"width: 60%;\">%2</td></tr>"
                   "<tr><td style=\"width: 40%;\">Status:&nbsp;</td><td style=\"width: 60%;\">%3</td></tr>"
                   "</tbody></table>")
        .arg(location, updated, status);
}

// Apply logs three consecutive lines for a repository: its name, the examples to install and the
// examples to remove. This returns those three, or an empty list when they are not all there.
QStringList logLinesFor(const LogCapture &log, const QString &repository)
{
    const QStringList texts = log.texts("kiv.quorlet.plugin");
    // Finds the first block for the repository. A test that applies twice has to clear the log in
    // between, or it reads the first block again.
    const qsizetype at = texts.indexOf("Repository: \"" + repository + "\"");
    // Two more lines must follow the name: with the name at index 4, seven lines are enough and
    // six are not. Callers use value(), so an empty result shows up as a failed comparison and not
    // as an access out of range.
    if (at < 0 || at + 2 >= texts.size())
        return {};
    return texts.mid(at, 3);
}

} // namespace

// The private slots are the tests, and a slot ending in _data supplies the rows for the test of
// the same name. The server and the plug-in live as long as this object's run, so a test must not
// rely on settings that an earlier one left; it provisions its own.
class tst_OptionsWidget : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls the first two once for the whole run, and init() and cleanup() around each
    // test, which for a test with data means around each of its rows.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pageRegistration();
    void form_data();
    void form();
    void formLayout();
    void tabOrderFollowsTheLayout();
    void deleteKeyMarksForRemoval();
    void comboOrder();
    void noRepositories();
    void welcomeScreenEntry_data();
    void welcomeScreenEntry();
    void intervalClamped();
    void updateMark_data();
    void updateMark();
    void rows();
    void rescan();
    void burstOfRescansShowsWhatANewPageShows();
    void filter();
    void titlesAndTags_data();
    void titlesAndTags();
    void addOffersOnlyWhatIsNotTaken();
    void switchRepositoryRebuilds();
    void removeThenAddCancels();
    void addThenRemoveCancels();
    void addSkipsNameDifferingInCase();
    void addCancelled();
    void addWithoutExamples();
    void removeWithoutSelection();
    void applyRemovalsOnly();
    void applyNothingPending();
    void applyKeepsNewerCheckDates_data();
    void applyKeepsNewerCheckDates();
    void applyReportsSettingsThatCannotBeSaved();
    void removedPersistedAndClearedOnReinstall();
    void applyMovesRemovedFoldersToTheTrash_data();
    void applyMovesRemovedFoldersToTheTrash();
    void applyRefusesOutsidePaths_data();
    void applyRefusesOutsidePaths();
    void noMenuBelowRows();
    void openSelectedLocations();
    void openPlainRow();
    void pageLeavesWithPlugin();
    void appliedIntervalHoldsForTheRunningService();

private:
    // Returns false when the service could not be restarted. Wrap the call in QVERIFY, because the
    // rest of the test would otherwise run against a service with old settings.
    bool provisionAlpha(quint32 days = 0, bool withGamma = false);

    // Declared before m_plugin, so that the plug-in is destroyed first if the members are left to
    // the destructor. The server then outlives the service that sends requests to it.
    World m_world;
    // Owns the plug-in object, and through it the service that Plugin::downloadService() returns.
    // It is null once pageLeavesWithPlugin() has reset it.
    std::unique_ptr<Plugin> m_plugin;
};

void tst_OptionsWidget::initTestCase()
{
    // The order of these steps matters: the group address comes from the running server, and the
    // settings have to be stored before initialize(), which brings up the service that works from
    // them.
    QVERIFY(m_world.start({{"qml-demo", "QML Demo", ACTIVITY},
                           {"MyQmlApp", "My QML App", ACTIVITY},
                           {"widgets", "Widgets", ACTIVITY},
                           {"charts", "Charts", ACTIVITY}}));
    QVERIFY(cleanDataLocation());
    m_world.provision({{ALPHA, m_world.groupUrl()}});

    m_plugin = std::make_unique<Plugin>();
    QVERIFY(m_plugin->initialize({}, nullptr));
    QVERIFY(Plugin::downloadService());
}

void tst_OptionsWidget::cleanupTestCase()
{
    // The plug-in goes before the server stops, so no service is left talking to a server that has
    // gone. Resetting an empty pointer does nothing.
    m_plugin.reset();
    m_world.stop();
    QVERIFY(cleanDataLocation());
}

void tst_OptionsWidget::init()
{
    // Cleaned here as well as in cleanup(), so that a test starts with no example folders even if
    // an earlier run ended before its cleanup.
    QVERIFY(cleanDataLocation());
}

void tst_OptionsWidget::cleanup()
{
    // Some tests end with a box still open, and a failed check can leave one too. It must go now,
    // or shownMessageBox() in the next test would find it.
    if (QMessageBox *box = shownMessageBox())
        box->close();
    QVERIFY(cleanDataLocation());
}

// alpha is the served group; gamma is configured after the service started, so the service
// does not hold it.
bool tst_OptionsWidget::provisionAlpha(quint32 days, bool withGamma)
{
    // The settings are stored first and the service restarted after, because it takes its
    // repositories from the settings when it starts.
    m_world.provision({{ALPHA, m_world.groupUrl()}}, days);
    if (!m_world.restartService())
        return false;
    // This second provisioning is deliberately not followed by a restart: the page, which reads
    // the settings when it is made, shows gamma, while the service knows only alpha. The days are
    // given again because the settings are written again.
    if (withGamma) {
        // Gamma points to the same local server, at a path outside the served group, so no test
        // request leaves the machine.
        QUrl other = m_world.server()->baseUrl();
        other.setPath("/nowhere/gamma");
        m_world.provision({{ALPHA, m_world.groupUrl()}, {GAMMA, other}}, days);
    }
    return true;
}

// The interval that Apply sets holds for the running service at once: its next listing finds
// automatic updates off.
void tst_OptionsWidget::appliedIntervalHoldsForTheRunningService()
{
    QVERIFY(provisionAlpha(1));
    PageDialog options;
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    child<QSpinBox>(widget, "timeoutSpinBox")->setValue(0);
    options.apply();
    DownloadService *service = Plugin::downloadService();
    // Reads the service's own view of the settings. The stored value alone would not show that the
    // running service has the new interval.
    QCOMPARE(service->settingsStore().settings().updatesCheckTimeoutDays, 0u);

    // Capturing starts after Apply, so the line looked for below comes from the listing that
    // retry() starts.
    LogCapture log;
    // The spy has to exist before retry(), or a quick listing could send its signal unseen and the
    // wait would run into its limit.
    QSignalSpy updated(service, &DownloadService::updated);
    service->retry(ALPHA);
    QVERIFY(updated.wait(60000));
    QVERIFY(log.contains("Automatic updates disabled", "kiv.quorlet.plugin.service"));
}

void tst_OptionsWidget::pageRegistration()
{
    // The page is looked for in the registry of the IDE, as the options dialog does, so the test
    // covers its registration and not only the class.
    Core::IOptionsPage *page = nullptr;
    const QList<Core::IOptionsPage *> pages = Core::IOptionsPage::allOptionsPages();
    for (Core::IOptionsPage *candidate : pages) {
        if (candidate->id() == Utils::Id(Quorlet::Constants::OPTIONS_PAGE_ID))
            page = candidate;
    }
    QVERIFY(page);
    QCOMPARE(page->id().name(), QByteArray("Kiv.Quorlet.Plugin.Settings.Page"));
    QCOMPARE(page->category().name(), QByteArray("H.Help"));
    QCOMPARE(page->displayName(), QString("Kiv OS Examples"));

    QVERIFY(provisionAlpha(3));
    auto widget = qobject_cast<OptionsWidget *>(page->widget());
    QVERIFY(widget);
    // A second call must return the same widget. If it built a new one, the edits made below would
    // be in a widget that Apply does not read.
    QCOMPARE(page->widget(), widget);
    QCOMPARE(child<QSpinBox>(*widget, "timeoutSpinBox")->value(), 3);

    // The dialog's Apply reaches the widget.
    child<QSpinBox>(*widget, "timeoutSpinBox")->setValue(7);
    page->apply();
    QCOMPARE(m_world.savedSettings().updatesCheckTimeoutDays, 7u);

    // The QPointer turns null when the widget is deleted, which is how the test sees that finish()
    // destroys the widget and does not merely hide it.
    QPointer<QWidget> guard = widget;
    page->finish();
    QVERIFY(!guard);
}

void tst_OptionsWidget::form_data()
{
    // One row for each element that users or other tests find by name. The text is left empty for
    // elements that are neither group box, label nor push button, because form() reads a text from
    // those kinds only.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("groupBox") << "groupBox" << "QGroupBox" << "Installed Examples"
                              << "Add or remove examples from selected repository";
    QTest::newRow("repositoryComboBox") << "repositoryComboBox" << "QComboBox" << ""
                                        << "Selected repository name";
    QTest::newRow("examplesListWidget") << "examplesListWidget" << "QListWidget" << ""
                                        << "List of installed examples";
    // The class name is the one of the meta-object, which includes the namespace.
    QTest::newRow("filterLineEdit") << "filterLineEdit" << "Utils::FancyLineEdit" << ""
                                    << "Filter examples";
    QTest::newRow("addButton") << "addButton" << "QPushButton" << "&Add..."
                               << "Add examples from online repository";
    QTest::newRow("removeButton") << "removeButton" << "QPushButton" << "Re&move"
                                  << "Remove selected installed examples";
    QTest::newRow("updateButton")
        << "updateButton" << "QPushButton" << "Update &Now"
        << "Download the selected examples again now, or check the repository for updates when "
           "none is selected";
    QTest::newRow("retryButton") << "retryButton" << "QPushButton" << "Re&try"
                                 << "List the examples of the repository again now";
    QTest::newRow("progressBar") << "progressBar" << "QProgressBar" << ""
                                 << "Progress of the examples being installed";
    QTest::newRow("timeoutSpinBox")
        << "timeoutSpinBox" << "QSpinBox" << ""
        << "Timeout for checking example updates and downloading new examples.\n"
           "Set 0 to disable automatic updates.";
}

void tst_OptionsWidget::form()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);

    OptionsWidget widget(Plugin::downloadService());

    QVERIFY(scanned(widget));
    auto element = widget.findChild<QWidget *>(name);
    QVERIFY(element);
    // Compares the exact class; a subclass with its own Q_OBJECT would fail here even though
    // findChild() accepts it as a QWidget.
    QCOMPARE(QString(element->metaObject()->className()), className);
    QCOMPARE(element->toolTip(), toolTip);

    // Stays empty for combo boxes, lists and the like, which matches the empty text in their data
    // rows.
    QString shown;
    if (auto box = qobject_cast<QGroupBox *>(element))
        shown = box->title();
    else if (auto label = qobject_cast<QLabel *>(element))
        shown = label->text();
    else if (auto button = qobject_cast<QPushButton *>(element))
        shown = button->text();
    QCOMPARE(shown, text);
}

// Where the elements are, as the user sees them: the texts beside what they name, the list under
// the repository, its filter and status under it, the buttons to its right.
void tst_OptionsWidget::formLayout()
{
    QVERIFY(provisionAlpha(3));
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(scanned(widget));
    QCOMPARE(widget.objectName(), QString("Quorlet__Internal__OptionsWidget"));
    // Read before show(), since a window manager may give the shown window another size.
    QCOMPARE(widget.size(), QSize(538, 400));
    QCOMPARE(widget.toolTip(), QString());
    widget.show();
    // Positions are final only once the layout has run for the shown window, so the geometry is
    // read after this.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    // The elements sit in different parents, and their own geometry is relative to those. Mapping
    // to the page gives rectangles that can be compared with each other.
    const auto place = [&widget](const QWidget *element) {
        return QRect(element->mapTo(&widget, QPoint(0, 0)), element->size());
    };
    // Labels are searched first and only while visible, then the titles of group boxes. The
    // ampersand of a mnemonic is part of the text, so it has to be given too. Returns null if
    // nothing matches.
    const auto labelled = [&widget](const QString &text) -> QWidget * {
        const auto labels = widget.findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->text() == text && label->isVisible())
                return label;
        }
        const auto groups = widget.findChildren<QGroupBox *>();
        for (QGroupBox *group : groups) {
            if (group->title() == text)
                return group;
        }
        return nullptr;
    };
    const QStringList texts{"Installed Examples", "&Repository:", "&Filter:", "Online Updates",
                            "Automatic &updates:"};
    // Checks that each text is found before place() is called with it below, because place() would
    // dereference a null pointer.
    for (const QString &text : texts)
        QVERIFY2(labelled(text), qPrintable(text));

    const QRect installed = place(labelled("Installed Examples"));
    const QRect updates = place(labelled("Online Updates"));
    QVERIFY(installed.bottom() < updates.top());

    const QRect repositoryLabel = place(labelled("&Repository:"));
    const QRect filterLabel = place(labelled("&Filter:"));
    const QRect combo = place(comboOf(widget));
    const QRect rows = place(listOf(widget));
    const QRect filterPlace = place(child<QWidget>(widget, "filterLineEdit"));
    const QRect status = place(child<QWidget>(widget, "statusLabel"));
    QVERIFY(repositoryLabel.right() < combo.left());
    // Allows for different heights of label and box: their centres may differ by less than the
    // height of the box, which still puts them in one row.
    QVERIFY(qAbs(repositoryLabel.center().y() - combo.center().y()) < combo.height());
    // The filter above the list that it filters, in the tab order's order.
    QVERIFY(combo.bottom() < filterPlace.top());
    QVERIFY(filterPlace.bottom() < rows.top());
    QVERIFY(rows.bottom() < status.top());
    QVERIFY(filterLabel.right() < filterPlace.left());
    QVERIFY(qAbs(filterLabel.center().y() - filterPlace.center().y()) < filterPlace.height());
    // The list and the filter share the left edge of the repository box, and the filter is as wide
    // as the list, so the three form one column.
    QCOMPARE(rows.left(), combo.left());
    QCOMPARE(filterPlace.left(), rows.left());
    QCOMPARE(filterPlace.width(), rows.width());
    QVERIFY(installed.contains(status));

    // A null rectangle marks the first button, which has no button above it to be compared with.
    QRect previous;
    for (const char *name : {"addButton", "removeButton", "updateButton"}) {
        const QRect button = place(child<QWidget>(widget, name));
        QVERIFY2(button.left() > rows.right(), name);
        // The first button may start level with the list but not above it, and each later one has
        // to start below the bottom of the one before. The order of the names in the loop is thus
        // the order on the page.
        QVERIFY2(button.top() >= rows.top(), name);
        if (!previous.isNull())
            QVERIFY2(button.top() > previous.bottom(), name);
        previous = button;
    }

    const QRect every = place(labelled("Automatic &updates:"));
    const QRect spinPlace = place(child<QWidget>(widget, "timeoutSpinBox"));
    QVERIFY(every.right() < spinPlace.left());
    QVERIFY(updates.contains(spinPlace));
    // The row is kept to the left, the spin box at its own width; the room is left free on the
    // right.
    QCOMPARE(spinPlace.width(), child<QWidget>(widget, "timeoutSpinBox")->sizeHint().width());
    // Asks for free room on the right of more than the spin box's own width. With a width of 60
    // and a group ending at 500, the spin box has to end before 440.
    QVERIFY(spinPlace.right() < updates.right() - spinPlace.width());

    QListWidget *list = listOf(widget);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(list->uniformItemSizes());
    QVERIFY(list->isSortingEnabled());
    QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);

    auto spin = child<QSpinBox>(widget, "timeoutSpinBox");
    QCOMPARE(spin->minimum(), 0);
    // This upper limit is what cuts larger stored values; intervalClamped() shows the effect.
    QCOMPARE(spin->maximum(), 99);
    QCOMPARE(spin->singleStep(), 1);

    auto filter = child<Utils::FancyLineEdit>(widget, "filterLineEdit");
    QVERIFY(filter->isFiltering());
    QCOMPARE(filter->placeholderText(), QString("Title, folder or tag"));
}

// Tab goes from the repository and its removal to the filter, the list it filters, the buttons
// that act on the list, the fields of a repository to add and the interval; Shift+Tab goes back.
void tst_OptionsWidget::tabOrderFollowsTheLayout()
{
    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(scanned(widget));
    widget.show();
    // Key focus is only given inside the active window, so the window has to be active before the
    // focus is set and the first Tab is sent.
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    comboOf(widget)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), comboOf(widget));

    const QStringList order{"repositoryComboBox", "removeRepositoryButton", "filterLineEdit",
                            "examplesListWidget", "addButton", "removeButton", "updateButton",
                            "repositoryNameEdit", "repositoryAddressEdit", "addRepositoryButton",
                            "timeoutSpinBox"};
    // The starting element is recorded before the first key, so eleven names need ten key presses,
    // and the loop starts at 1.
    QStringList forward{QApplication::focusWidget()->objectName()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(forward, order);

    // Starts where the forward run ended, at the spin box, and reaches the repository box after
    // ten steps. The names come in reverse and are turned round to be compared with the same list.
    QStringList backward{QApplication::focusWidget()->objectName()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backward << QApplication::focusWidget()->objectName();
    }
    std::reverse(backward.begin(), backward.end());
    QCOMPARE(backward, order);

    // Each label's mnemonic takes the focus to its field.
    QTest::keyClick(&widget, Qt::Key_F, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(widget, "filterLineEdit"));
    QTest::keyClick(&widget, Qt::Key_U, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(widget, "timeoutSpinBox"));
}

// Delete in the list does what Remove does: it marks the selected rows, and asks for a
// selection when there is none.
void tst_OptionsWidget::deleteKeyMarksForRemoval()
{
    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    // Two examples are installed so that the test can tell the selected row from its neighbour:
    // only widgets may be marked and removed.
    QVERIFY(!installFixture(ALPHA, "charts").isEmpty());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(scanned(widget));
    widget.show();
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    QListWidget *list = listOf(widget);
    list->setFocus();

    // Nothing is selected yet, so the key leads to the notice and marks no row.
    QTest::keyClick(list, Qt::Key_Delete);
    QMessageBox *box = shownMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("Examples Not Selected"));
    box->close();
    QTRY_VERIFY(!shownMessageBox());

    UiTest::selectRows(list, {"widgets"});
    // The message box took the focus away, and the key has to go to the list again.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    // So far the row is only marked. The folder goes with Apply, as the two checks after it show.
    QCOMPARE(rowStates(list), (QStringList{"charts: ", "widgets: to be removed"}));
    options.apply();
    QVERIFY(!QFileInfo::exists(repositoryDir(ALPHA) + "/widgets"));
    QVERIFY(QFileInfo::exists(repositoryDir(ALPHA) + "/charts"));
}

void tst_OptionsWidget::comboOrder()
{
    const QUrl base = m_world.server()->baseUrl();
    // No restart of the service follows, because the box is filled from the settings. The three
    // names are stored out of order, and two of them differ only in case, which must give two
    // separate entries.
    m_world.provision({{"beta", base.resolved(QUrl("/g/beta"))},
                       {"Alpha", base.resolved(QUrl("/g/Alpha"))},
                       {"alpha", m_world.groupUrl()}});
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(scanned(widget));
    QComboBox *combo = comboOf(widget);

    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    QCOMPARE(texts, (QStringList{"Alpha", "alpha", "beta"}));
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(combo->itemIcon(0).isNull());
    // Without a role, itemData() reads the user role. It is expected to be empty, so code that
    // needs the repository has to go by the text of the entry.
    QVERIFY(!combo->itemData(0).isValid());

    // Index 2 is beta, the last of the sorted names. Its tip shows the folder with the separators
    // of the platform and the link as configured.
    QCOMPARE(combo->itemData(2, Qt::ToolTipRole).toString(),
             QString("<table><tbody>"
                     "<tr><td style=\"width: 40%;\">Folder:&nbsp;</td><td style=\"width: 60%;\">%1</td></tr>"
                     "<tr><td style=\"width: 40%;\">Link:&nbsp;</td><td style=\"width: 60%;\">%2</td></tr>"
                     "</tbody></table>")
                 .arg(QDir::toNativeSeparators(repositoryDir("beta")),
                      base.resolved(QUrl("/g/beta")).toString()));
}

void tst_OptionsWidget::noRepositories()
{
    m_world.provision({});
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    // The visibility checks below only mean something on a shown page, as isVisible() is false for
    // the children of a hidden one.
    QVERIFY(opened(widget));
    QCOMPARE(comboOf(widget)->count(), 0);
    QCOMPARE(listOf(widget)->count(), 0);

    // The page offers to add a repository instead of showing an empty list, and shows nothing
    // that needs one.
    auto intro = child<QLabel>(widget, "repositoryIntroLabel");
    QVERIFY(intro->isVisible());
    QCOMPARE(intro->text(),
             QString("No example repository is configured.\nAdd one: a name of your choice, and "
                     "the web address of a group of projects on its server. Each project of the "
                     "group is one example."));
    for (const char *field : {"repositoryNameEdit", "repositoryAddressEdit", "addRepositoryButton"})
        QVERIFY2(child<QWidget>(widget, field)->isVisible(), field);
    QVERIFY(!child<QWidget>(widget, "groupBox")->isVisible());
    for (const char *hidden : {"examplesListWidget", "addButton", "removeButton", "updateButton",
                               "removeRepositoryButton", "noticeLabel"})
        QVERIFY2(!child<QWidget>(widget, hidden)->isVisible(), hidden);
    // The interval belongs to no single repository, so it can be set even while none is
    // configured.
    QVERIFY(child<QWidget>(widget, "timeoutSpinBox")->isEnabled());
    // Nothing to tell of a repository, and nothing to retry.
    QCOMPARE(child<QLabel>(widget, "statusLabel")->text(), QString());
    QVERIFY(!child<QPushButton>(widget, "retryButton")->isVisible());

    options.apply();

    // No record was made up for the empty name.
    QVERIFY(m_world.savedSettings().repositories.isEmpty());
    // Reads the raw key as well, to see what is in the store without going through the code that
    // loads settings. The group must be closed again, because the settings object is shared and
    // later reads would otherwise look inside the group.
    Core::ICore::settings()->beginGroup("Quorlet");
    QCOMPARE(Core::ICore::settings()->value("Repositories").toStringList(), QStringList());
    Core::ICore::settings()->endGroup();
}

void tst_OptionsWidget::welcomeScreenEntry_data()
{
    QTest::addColumn<bool>("registered");

    QTest::newRow("with its entry") << true;
    QTest::newRow("without an entry") << false;
}

// A repository without its item in Help/InstalledExamples gets a warning and the offer to add
// the item; the registration at start writes a debug line for it.
void tst_OptionsWidget::welcomeScreenEntry()
{
    QFETCH(bool, registered);

    m_world.provision({{ALPHA, m_world.groupUrl()}}, 0,
                      registered ? World::Registration::WelcomeScreen : World::Registration::None);
    LogCapture log;
    // Called directly, so that the check of the entries runs while the log is being captured; the
    // one made when the plug-in started is long past.
    Settings::updateInstalledExamplesValue(Core::ICore::settings());
    // The item is the name and twice the folder, joined by bars: "alpha|folder|folder". Exactly
    // the unregistered row has to log it, hence the comparison with the negated flag.
    QCOMPARE(log.contains("No Welcome screen entry for repository, its examples do not show: "
                          "\"alpha\" Missing item of Help/InstalledExamples \""
                              + QStringList{ALPHA, repositoryDir(ALPHA), repositoryDir(ALPHA)}.join('|')
                              + "\"",
                          "kiv.quorlet.plugin"),
             !registered);

    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    auto notice = child<QLabel>(widget, "noticeLabel");
    QCOMPARE(notice->isVisible(), !registered);
    QCOMPARE(child<QPushButton>(widget, "addEntryButton")->isVisible(), !registered);
    QVERIFY(listOf(widget)->isVisible());
    // With its entry in place the notice is hidden, and there is no text to compare.
    if (registered)
        return;
    QCOMPARE(notice->text(),
             QString("The examples of alpha do not show on the Welcome screen: the repository has "
                     "no entry among its example sets."));
}

void tst_OptionsWidget::intervalClamped()
{
    // 250 is above the spin box's maximum of 99, so the page shows 99. Apply stores the number
    // shown, and the 250 is replaced.
    QVERIFY(provisionAlpha(250));
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(scanned(widget));
    QCOMPARE(child<QSpinBox>(widget, "timeoutSpinBox")->value(), 99);

    options.apply();
    QCOMPARE(m_world.savedSettings().updatesCheckTimeoutDays, 99u);
}

void tst_OptionsWidget::updateMark_data()
{
    QTest::addColumn<int>("secondsBefore"); // the copy installed before the project's activity
    QTest::addColumn<QString>("upstream");  // the commit the last check stored
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("coloured");

    // Made-up commit ids with the 40 digits of a Git hash. Only whether the two are equal matters
    // to the test.
    const QString installed(40, '1');
    const QString newer(40, '2');
    QTest::newRow("same commit, same second") << 0 << installed << "Updated" << false;
    // Activity alone marks nothing: a touched file, an issue comment.
    QTest::newRow("same commit, activity later") << 3600 << installed << "Updated" << false;
    QTest::newRow("newer commit") << 0 << newer << "Update available" << true;
    // An empty id means that updateMark() stores no checked state at all, so this row covers a
    // copy that no check has looked at yet.
    QTest::newRow("nothing stored") << 3600 << QString() << "Updated" << false;
}

// A row is marked by what the last check stored of the copy, never by the listing's activity.
void tst_OptionsWidget::updateMark()
{
    QFETCH(int, secondsBefore);
    QFETCH(QString, upstream);
    QFETCH(QString, status);
    QFETCH(bool, coloured);

    QVERIFY(provisionAlpha(0, true));
    const QDateTime activity = QDateTime::fromString(ACTIVITY, Qt::ISODate);
    // With 3600 seconds this is 11:00 UTC, an hour before the activity; with 0 both times are the
    // same.
    const QDateTime installed = activity.addSecs(-secondsBefore);
    QVERIFY(!installFixture(ALPHA, "qml-demo", installed).isEmpty());
    // The installed copy is recorded with the commit of ones, so an upstream of ones means no
    // change and one of twos means an update.
    if (!upstream.isEmpty())
        QVERIFY(storeCheckedState(ALPHA, "qml-demo", QString(40, '1'), upstream));
    // A folder whose name only resembles a project's path gets no mark.
    QVERIFY(!installFixture(ALPHA, "Qml-Demo", installed.addDays(-1)).isEmpty());
    // The service does not hold gamma: no marks there.
    QVERIFY(!installFixture(GAMMA, "qml-demo", installed.addDays(-1)).isEmpty());

    OptionsWidget widget(Plugin::downloadService());

    QVERIFY(scanned(widget));
    QListWidget *list = listOf(widget);
    QCOMPARE(UiTest::rowTexts(list), (QStringList{"Qml-Demo", "qml-demo"}));

    // Index 1, because the folder Qml-Demo sorts before qml-demo. The mark has to be on this row
    // and not on the look-alike above it.
    QListWidgetItem *item = list->item(1);
    const QString folder = canonical(repositoryDir(ALPHA) + "/qml-demo");
    QCOMPARE(item->data(Qt::UserRole).toString(), folder);
    QCOMPARE(item->toolTip(),
             toolTip1(QDir::toNativeSeparators(folder),
                      installed.toLocalTime().toString(Qt::TextDate), status));
    if (coloured)
        QCOMPARE(item->background(), QBrush(QColor("#E2B2B6")));
    else
        QCOMPARE(item->background().style(), Qt::NoBrush);

    QCOMPARE(list->item(0)->background().style(), Qt::NoBrush);
    QVERIFY(list->item(0)->toolTip().endsWith(">Updated</td></tr></tbody></table>"));

    // The folder in gamma has the same name as the marked one in alpha. It must stay unmarked, so
    // a mark may not be looked up by folder name alone.
    selectRepository(widget, GAMMA);
    QCOMPARE(UiTest::rowTexts(list), QStringList{"qml-demo"});
    QCOMPARE(list->item(0)->background().style(), Qt::NoBrush);
    QVERIFY(list->item(0)->toolTip().endsWith(">Updated</td></tr></tbody></table>"));
}

void tst_OptionsWidget::rows()
{
    QVERIFY(provisionAlpha());
    // Nested folders give rows named after the last folder only, so two different examples here
    // are both called sub.
    QVERIFY(!installFixture(ALPHA, "group/one/sub").isEmpty());
    QVERIFY(!installFixture(ALPHA, "other/sub").isEmpty());
    QVERIFY(!installFixture(ALPHA, "flat").isEmpty());
    // A folder without a manifest, and one whose manifest name differs in case, must give no row.
    QDir().mkpath(repositoryDir(ALPHA) + "/empty");
    QFile wrongCase(repositoryDir(ALPHA) + "/cased/Examples-Manifest.xml");
    QDir().mkpath(repositoryDir(ALPHA) + "/cased");
    QVERIFY(wrongCase.open(QIODevice::WriteOnly));
    wrongCase.close();
    const QString locked = installFixture(ALPHA, "locked");
    QVERIFY(QFile::setPermissions(locked, {}));
    // Taking the permissions away does not stop every user: root can still read the file. The test
    // finds out whether the lock holds and adjusts what it expects.
    const bool lockWorks = !QFileInfo(locked).isReadable();

    OptionsWidget widget(Plugin::downloadService());

    QVERIFY(scanned(widget));
    QListWidget *list = listOf(widget);
    QStringList expected{"flat", "sub", "sub"};
    if (!lockWorks)
        expected.insert(1, "locked");
    QCOMPARE(UiTest::rowTexts(list), expected);

    // The rows called sub can only be told apart by their folders, so the paths are gathered to
    // show that the two rows do not stand for the same one.
    QSet<QString> paths;
    for (int row = 0; row < list->count(); ++row)
        paths.insert(list->item(row)->data(Qt::UserRole).toString());
    QVERIFY(paths.contains(canonical(repositoryDir(ALPHA) + "/group/one/sub")));
    QVERIFY(paths.contains(canonical(repositoryDir(ALPHA) + "/other/sub")));
    // Gives the owner access again before cleanup() empties the data folder.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
}

void tst_OptionsWidget::rescan()
{
    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(scanned(widget));
    // Made after the first scan, so the count starts at zero for the changes that follow.
    QSignalSpy documentation(Core::HelpManager::Signals::instance(),
                             &Core::HelpManager::Signals::documentationChanged);
    DownloadService *service = Plugin::downloadService();

    QVERIFY(!installFixture(ALPHA, "charts").isEmpty());
    // The test sends the service's signal itself. That makes the page rescan without any download,
    // and the test decides when it happens.
    emit service->updated();
    QVERIFY(scanned(widget));
    QCOMPARE(UiTest::rowTexts(listOf(widget)), (QStringList{"charts", "widgets"}));
    // The scan went from one manifest to two, which announces changed documentation. The next scan
    // finds two again and stays silent.
    QCOMPARE(documentation.count(), 1);

    emit service->updated();
    QVERIFY(scanned(widget));
    QCOMPARE(documentation.count(), 1);

    // Only the number of manifests counts.
    QVERIFY(QDir(repositoryDir(ALPHA) + "/charts").removeRecursively());
    QVERIFY(!installFixture(ALPHA, "qml-demo").isEmpty());
    emit service->updated();
    QVERIFY(scanned(widget));
    QCOMPARE(UiTest::rowTexts(listOf(widget)), (QStringList{"qml-demo", "widgets"}));
    QCOMPARE(documentation.count(), 1);

    QVERIFY(QDir(repositoryDir(ALPHA)).removeRecursively());
    emit service->updated();
    QVERIFY(scanned(widget));
    QCOMPARE(listOf(widget)->count(), 0);
    QCOMPARE(documentation.count(), 2);
}

// Rescans one after another, with folders coming and going between them, leave the page as a
// new page shows the same folders; the rows selected stay selected. The walk finds manifests
// in hidden and nested folders and next to the example folders, and follows no links.
void tst_OptionsWidget::burstOfRescansShowsWhatANewPageShows()
{
    QVERIFY(provisionAlpha());
    const QString dir = repositoryDir(ALPHA);
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    QVERIFY(!installFixture(ALPHA, "qml-demo").isEmpty());
    QVERIFY(!installFixture(ALPHA, "group/nested").isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    QListWidget *list = listOf(widget);
    // Selected before the changes begin, when there is only one row called nested.
    UiTest::selectRows(list, {"qml-demo", "nested"});
    DownloadService *service = Plugin::downloadService();

    QVERIFY(!installFixture(ALPHA, "charts").isEmpty());
    // No wait follows this signal or the next ones, so a new rescan may be asked for while an
    // earlier one is still under way. Only the last state of the folders may decide what is shown.
    emit service->updated();
    QVERIFY(!installFixture(ALPHA, ".hidden/deep/inside").isEmpty());
    QVERIFY(!installFixture(ALPHA, "other/nested").isEmpty());
    QVERIFY(QDir(dir + "/widgets").removeRecursively());
    emit service->updated();
    const QString chartsManifest = dir + "/charts/" + Quorlet::Constants::MANIFEST_FILE;
    QTemporaryDir outside;
    // The linked folder holds a real manifest. If the walk followed the link, a row for it would
    // appear and the comparison below would fail.
    QVERIFY(QFile::copy(chartsManifest, outside.filePath(Quorlet::Constants::MANIFEST_FILE)));
    QVERIFY(QFile::link(outside.path(), dir + "/linked"));
    // A manifest directly in the repository's folder gives a row too, named after that folder,
    // which is why its name is in the expected list.
    QVERIFY(QFile::copy(chartsManifest, dir + "/" + Quorlet::Constants::MANIFEST_FILE));
    // The last check found a newer commit: the row offers an update.
    QVERIFY(!installFixture(ALPHA, "MyQmlApp", QDateTime(QDate(2023, 1, 1), QTime(), Qt::UTC))
                 .isEmpty());
    QVERIFY(storeCheckedState(ALPHA, "MyQmlApp", QString(40, '1'), QString(40, '2')));
    emit service->updated();
    emit service->updated();
    // One wait covers the signals sent above; by then the page has to have settled.
    QVERIFY(scanned(widget));

    const QString repositoryFolder = QFileInfo(dir).fileName();
    QCOMPARE(UiTest::rowTexts(list),
             (QStringList{"MyQmlApp", repositoryFolder, "charts", "inside", "nested", "nested",
                          "qml-demo"}));
    // The second nested came from the folder other/nested while the first was selected, and both
    // are selected afterwards. The selection is thus kept by name and not by folder.
    QCOMPARE(selectedTexts(list), (QStringList{"nested", "nested", "qml-demo"}));
    QCOMPARE(rowStates(list).first(), QStringLiteral("MyQmlApp: update available"));
    OptionsWidget fresh(Plugin::downloadService());
    QVERIFY(scanned(fresh));
    // Compares the values of every row and not just the names, so a tip, mark or folder left over
    // from an earlier scan shows up.
    QCOMPARE(rowValues(list), rowValues(listOf(fresh)));
    // Removes the link itself, not what it points to, before the data folder is emptied.
    QVERIFY(QFile::remove(dir + "/linked"));
}

void tst_OptionsWidget::filter()
{
    QVERIFY(provisionAlpha());
    for (const char *name : {"qml-demo", "MyQmlApp", "widgets"})
        QVERIFY(!installFixture(ALPHA, name).isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    QListWidget *list = listOf(widget);
    auto filter = child<Utils::FancyLineEdit>(widget, "filterLineEdit");

    // The case is ignored: the typed text matches both MyQmlApp and qml-demo, while widgets is
    // hidden.
    QTest::keyClicks(filter, "QML");
    QCOMPARE(UiTest::rowTexts(list, true), (QStringList{"MyQmlApp", "qml-demo"}));

    // The filter holds for rows that come later too: one added, one from a rescan.
    addThroughDialog(widget, {"charts"});
    QCOMPARE(UiTest::rowTexts(list, true), (QStringList{"MyQmlApp", "qml-demo"}));
    QVERIFY(!installFixture(ALPHA, "more-qml").isEmpty());
    emit Plugin::downloadService()->updated();
    QVERIFY(scanned(widget));
    QCOMPARE(UiTest::rowTexts(list, true), (QStringList{"MyQmlApp", "more-qml", "qml-demo"}));
    QCOMPARE(filter->text(), QString("QML"));

    // The row chosen with Add... shows the title of the online project.
    filter->clear();
    // The charts row comes first because rows are sorted by the text they show, here "Charts",
    // while rowTexts() gives the folder names.
    QCOMPARE(UiTest::rowTexts(list, true),
             (QStringList{"charts", "MyQmlApp", "more-qml", "qml-demo", "widgets"}));
    QCOMPARE(row(widget, "charts")->text(), QString("Charts"));
}

void tst_OptionsWidget::titlesAndTags_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("visible");

    // The texts are picked to hit one source each where possible. "QML-d" has a hyphen, so it fits
    // the folder qml-demo but not the title "QML Demo". "DESK" is only in the tag desktop and
    // "lassi" only inside classic. "Quick" is in one title and in another example's tag, so it
    // finds two rows.
    QTest::newRow("title") << "gallery" << QStringList{"widgets"};
    QTest::newRow("folder name") << "QML-d" << QStringList{"qml-demo"};
    QTest::newRow("tag or title") << "Quick" << QStringList{"plain", "qml-demo"};
    QTest::newRow("tag only") << "DESK" << QStringList{"widgets"};
    QTest::newRow("part of a tag") << "lassi" << QStringList{"widgets"};
    QTest::newRow("none") << "nothing" << QStringList{};
}

// Installed rows show the manifest's title, sorted by it, and the filter finds them by title,
// folder name and tag.
void tst_OptionsWidget::titlesAndTags()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, visible);

    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets", {}, "Widgets Gallery", {"classic", "desktop"}).isEmpty());
    QVERIFY(!installFixture(ALPHA, "qml-demo", {}, "QML Demo", {"Quick"}).isEmpty());
    QVERIFY(!installFixture(ALPHA, "plain", {}, "Another Quick One", {}).isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    QListWidget *list = listOf(widget);

    QStringList titles;
    for (int i = 0; i < list->count(); ++i)
        titles << list->item(i)->text();
    // The order follows the titles. The folder names checked next are in the same row order, and
    // plain comes first because its title begins with "Another".
    QCOMPARE(titles, (QStringList{"Another Quick One", "QML Demo", "Widgets Gallery"}));
    QCOMPARE(UiTest::rowTexts(list), (QStringList{"plain", "qml-demo", "widgets"}));

    QTest::keyClicks(child<Utils::FancyLineEdit>(widget, "filterLineEdit"), typed);
    QCOMPARE(UiTest::rowTexts(list, true), visible);
}

// Add... offers neither installed examples nor those chosen already; one marked for removal is
// offered again.
void tst_OptionsWidget::addOffersOnlyWhatIsNotTaken()
{
    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    QVERIFY(!installFixture(ALPHA, "qml-demo").isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    // Together with the installed widgets this gives the three cases: charts is chosen but not
    // installed, and qml-demo is installed but marked for removal.
    addThroughDialog(widget, {"charts"});
    removeRows(widget, {"qml-demo"});

    QHash<QString, bool> offered;
    // Set up before the click, because the dialog is modal and something has to read it and close
    // it while it is open. The results are in the hash by the time the click returns.
    UiTest::whenModal([&offered](QWidget *modal) {
        auto list = modal->findChild<QListWidget *>("examplesListWidget");
        // Without the list the loop does not run and the hash stays empty, and the checks below
        // then fail instead of the test crashing.
        for (int i = 0; list && i < list->count(); ++i) {
            const QListWidgetItem *item = list->item(i);
            offered.insert(ExampleRow::name(item), item->flags().testFlag(Qt::ItemIsSelectable));
        }
        modal->close();
    });
    click(widget, "addButton");

    // Each default is the opposite of what is expected, so an example that is missing from the
    // dialog fails the check as well.
    QCOMPARE(offered.value("widgets", true), false);
    QCOMPARE(offered.value("charts", true), false);
    QCOMPARE(offered.value("qml-demo", false), true);
    QCOMPARE(offered.value("MyQmlApp", false), true);
}

void tst_OptionsWidget::switchRepositoryRebuilds()
{
    QVERIFY(provisionAlpha(0, true));
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    QVERIFY(!installFixture(ALPHA, "qml-demo").isEmpty());
    QVERIFY(!installFixture(GAMMA, "g-one").isEmpty());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    QListWidget *list = listOf(widget);

    // Gives one row of each kind: one to be installed, one unchanged and one to be removed.
    removeRows(widget, {"widgets"});
    addThroughDialog(widget, {"charts"});
    const QStringList pending{"charts: to be installed", "qml-demo: ", "widgets: to be removed"};
    QCOMPARE(rowStates(list), pending);

    // A switch and a background rescan rebuild the list; the pending rows stay as they were.
    selectRepository(widget, GAMMA);
    QCOMPARE(UiTest::rowTexts(list), QStringList{"g-one"});
    selectRepository(widget, ALPHA);
    QCOMPARE(rowStates(list), pending);
    emit Plugin::downloadService()->updated();
    QVERIFY(scanned(widget));
    QCOMPARE(rowStates(list), pending);

    // Still pending: Apply removes widgets and installs charts.
    const int before = m_world.archiveRequests("charts");
    options.apply();
    QVERIFY(!QFileInfo::exists(repositoryDir(ALPHA) + "/widgets"));
    QVERIFY(QFileInfo::exists(repositoryDir(GAMMA) + "/g-one"));
    // The waits follow the installation in its order: first the request for the archive, then the
    // manifest on disk, then the row without its pending state. A failure therefore tells how far
    // it came.
    QTRY_VERIFY_WITH_TIMEOUT(m_world.archiveRequests("charts") > before, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(repositoryDir(ALPHA) + "/charts/" + Quorlet::Constants::MANIFEST_FILE),
        120000);
    QTRY_COMPARE_WITH_TIMEOUT(rowStates(list), (QStringList{"charts: ", "qml-demo: "}), 60000);
    // The rescan that gives the row its folder follows the service's updated(), which announces
    // a burst of registrations once.
    QTRY_VERIFY_WITH_TIMEOUT(!list->item(0)->data(Qt::UserRole).toString().isEmpty(), 60000);
}

void tst_OptionsWidget::removeThenAddCancels()
{
    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    QListWidget *list = listOf(widget);

    // The installed row stays in the list, struck out, because its folder is still there until
    // Apply.
    removeRows(widget, {"widgets"});
    QCOMPARE(rowStates(list), QStringList{"widgets: to be removed"});
    QVERIFY(list->item(0)->font().strikeOut());
    QVERIFY(list->item(0)->toolTip().contains("Removed when you apply the changes"));
    // Adding it back takes the mark away: the installed row is as it was.
    addThroughDialog(widget, {"widgets"});
    QCOMPARE(rowStates(list), QStringList{"widgets: "});
    QVERIFY(!list->item(0)->font().strikeOut());
    QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), canonical(repositoryDir(ALPHA) + "/widgets"));
    QVERIFY(list->item(0)->toolTip().contains("Updated"));

    // Started just before Apply, so the log and the signals contain only what Apply itself does.
    LogCapture log;
    QSignalSpy documentation(Core::HelpManager::Signals::instance(),
                             &Core::HelpManager::Signals::documentationChanged);
    options.apply();

    // Both sets are empty: the example must be neither downloaded again nor removed, since the two
    // steps cancelled each other out.
    QCOMPARE(logLinesFor(log, ALPHA), (QStringList{"Repository: \"alpha\"",
                                                   "Examples to install: QSet()",
                                                   "Examples to remove: QSet()"}));
    QCOMPARE(documentation.count(), 0);
    QVERIFY(QFileInfo::exists(repositoryDir(ALPHA) + "/widgets/" + Quorlet::Constants::MANIFEST_FILE));
    QVERIFY(!m_world.savedSettings().repositories.value(ALPHA).removedExamples.contains("widgets"));
}

void tst_OptionsWidget::addThenRemoveCancels()
{
    QVERIFY(provisionAlpha());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));

    addThroughDialog(widget, {"charts", "widgets"});
    QCOMPARE(UiTest::rowTexts(listOf(widget)), (QStringList{"charts", "widgets"}));
    // These rows have no folder yet, so there is nothing to mark for removal and they disappear at
    // once.
    removeRows(widget, {"charts", "widgets"});
    QCOMPARE(listOf(widget)->count(), 0);

    LogCapture log;
    QSignalSpy documentation(Core::HelpManager::Signals::instance(),
                             &Core::HelpManager::Signals::documentationChanged);
    // An unrelated change that Apply has to save. It shows that Apply ran in full although no
    // example was pending.
    child<QSpinBox>(widget, "timeoutSpinBox")->setValue(4);
    options.apply();

    QCOMPARE(logLinesFor(log, ALPHA), (QStringList{"Repository: \"alpha\"",
                                                   "Examples to install: QSet()",
                                                   "Examples to remove: QSet()"}));
    QCOMPARE(documentation.count(), 0);
    QCOMPARE(m_world.savedSettings().updatesCheckTimeoutDays, 4u);
}

void tst_OptionsWidget::addSkipsNameDifferingInCase()
{
    QVERIFY(provisionAlpha());
    // The folder differs from the online project only in case. On a file system that ignores case
    // both would be the same folder, so the project counts as taken.
    QVERIFY(!installFixture(ALPHA, "Qml-Demo").isEmpty());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));

    addThroughDialog(widget, {"qml-demo", "charts"});
    QCOMPARE(UiTest::rowTexts(listOf(widget)), (QStringList{"charts", "Qml-Demo"}));

    LogCapture log;
    options.apply();
    // Only charts is left to install. The name that was skipped must not reach the service either.
    QCOMPARE(logLinesFor(log, ALPHA).value(1), QString("Examples to install: QSet(\"charts\")"));
    // Waits for the example that is wanted, so that the missing qml-demo folder below is checked
    // after an installation has really taken place.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(repositoryDir(ALPHA) + "/charts/" + Quorlet::Constants::MANIFEST_FILE),
        120000);
    QVERIFY(!QFileInfo::exists(repositoryDir(ALPHA) + "/qml-demo"));
}

void tst_OptionsWidget::addCancelled()
{
    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));

    // The last argument cancels the dialog after the rows have been selected in it, so the
    // selection must leave no trace in the page.
    addThroughDialog(widget, {"charts", "qml-demo"}, false);
    QCOMPARE(UiTest::rowTexts(listOf(widget)), QStringList{"widgets"});

    QSignalSpy documentation(Core::HelpManager::Signals::instance(),
                             &Core::HelpManager::Signals::documentationChanged);
    options.apply();
    QCOMPARE(documentation.count(), 0);
}

void tst_OptionsWidget::addWithoutExamples()
{
    QVERIFY(provisionAlpha(0, true));
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    // Gamma is in the settings but unknown to the running service, so there is no listing to
    // offer.
    selectRepository(widget, GAMMA);

    QTest::mouseClick(child<QPushButton>(widget, "addButton"), Qt::LeftButton);

    // The box does not block: the click has returned with it open.
    QMessageBox *box = shownMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("Examples Not Found"));
    QCOMPARE(box->text(), QString("The repository was configured after the IDE started."));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    // Retrying cannot help a repository that the service does not hold.
    QCOMPARE(box->buttons().size(), 1);
    // The notice takes the place of the dialog; the two must not appear together.
    QVERIFY(!qobject_cast<ExamplesDialog *>(QApplication::activeModalWidget()));
    QCOMPARE(listOf(widget)->count(), 0);
    box->close();
}

void tst_OptionsWidget::removeWithoutSelection()
{
    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));

    QTest::mouseClick(child<QPushButton>(widget, "removeButton"), Qt::LeftButton);

    QMessageBox *box = shownMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("Examples Not Selected"));
    QCOMPARE(box->text(), QString("Select examples to remove, press Remove button, then press "
                                  "Apply button to apply changes."));
    QCOMPARE(box->icon(), QMessageBox::Information);
    // The notice changes nothing: the row carries on as before.
    QCOMPARE(UiTest::rowTexts(listOf(widget)), QStringList{"widgets"});
    box->close();
}

void tst_OptionsWidget::applyRemovalsOnly()
{
    QVERIFY(provisionAlpha(0, true));
    // Taken first, because other tests also request these archives. Applying removals must not add
    // a single request, which the last check compares.
    const int archivesBefore = m_world.archiveRequests("widgets") + m_world.archiveRequests("charts");
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    QVERIFY(!installFixture(ALPHA, "charts").isEmpty());
    QVERIFY(!installFixture(ALPHA, "qml-demo").isEmpty());
    QVERIFY(!installFixture(GAMMA, "g-one").isEmpty());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));

    removeRows(widget, {"widgets", "charts"});
    // The removals marked in alpha have to survive the switch, as Apply handles both repositories
    // at once.
    selectRepository(widget, GAMMA);
    removeRows(widget, {"g-one"});

    LogCapture log;
    QSignalSpy documentation(Core::HelpManager::Signals::instance(),
                             &Core::HelpManager::Signals::documentationChanged);
    QSignalSpy status(Plugin::downloadService(), &DownloadService::statusChanged);
    options.apply();

    // Three examples are removed from two repositories, and two signals are expected, so the
    // announcement is not made for each example.
    QCOMPARE(documentation.count(), 2);
    // gamma is not the service's: its status shows that save() was called all the same.
    QVERIFY(status.contains(
        {QString("Skip downloading examples - unable to find repository for name: gamma")}));
    QVERIFY(!QFileInfo::exists(repositoryDir(ALPHA) + "/widgets"));
    QVERIFY(!QFileInfo::exists(repositoryDir(ALPHA) + "/charts"));
    QVERIFY(QFileInfo::exists(repositoryDir(ALPHA) + "/qml-demo"));
    QVERIFY(!QFileInfo::exists(repositoryDir(GAMMA) + "/g-one"));

    const QStringList alphaLines = logLinesFor(log, ALPHA);
    QCOMPARE(alphaLines.value(1), QString("Examples to install: QSet()"));
    // QSet has no fixed order, so the two names may be printed either way round.
    QVERIFY(alphaLines.value(2) == "Examples to remove: QSet(\"widgets\", \"charts\")"
            || alphaLines.value(2) == "Examples to remove: QSet(\"charts\", \"widgets\")");
    QCOMPARE(logLinesFor(log, GAMMA).value(2), QString("Examples to remove: QSet(\"g-one\")"));

    const Settings saved = m_world.savedSettings();
    QVERIFY(saved.repositories.value(ALPHA).removedExamples.contains("widgets"));
    QVERIFY(saved.repositories.value(ALPHA).removedExamples.contains("charts"));
    QVERIFY(!saved.repositories.value(ALPHA).removedExamples.contains("qml-demo"));
    QVERIFY(saved.repositories.value(GAMMA).removedExamples.contains("g-one"));

    // Carried out once: a second Apply has nothing left to do.
    log.clear();
    options.apply();
    QCOMPARE(documentation.count(), 2);
    QCOMPARE(logLinesFor(log, ALPHA).value(2), QString("Examples to remove: QSet()"));
    QCOMPARE(m_world.archiveRequests("widgets") + m_world.archiveRequests("charts"), archivesBefore);
}

void tst_OptionsWidget::applyNothingPending()
{
    QVERIFY(provisionAlpha(0, true));
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));

    auto spin = child<QSpinBox>(widget, "timeoutSpinBox");
    // Selects the present number, so that the typed digits replace it and are not added to it.
    spin->selectAll();
    QTest::keyClicks(spin, "12");
    QCOMPARE(spin->value(), 12);

    LogCapture log;
    QSignalSpy documentation(Core::HelpManager::Signals::instance(),
                             &Core::HelpManager::Signals::documentationChanged);
    QSignalSpy status(Plugin::downloadService(), &DownloadService::statusChanged);
    options.apply();

    // Apply logs its lines for each repository, including the one that is not shown and has
    // nothing pending.
    for (const char *repository : {ALPHA, GAMMA}) {
        QCOMPARE(logLinesFor(log, repository),
                 (QStringList{QString("Repository: \"%1\"").arg(repository),
                              "Examples to install: QSet()", "Examples to remove: QSet()"}));
    }
    QCOMPARE(documentation.count(), 0);
    // With nothing to carry out the service sends no status, whereas applyRemovalsOnly() gets one
    // for gamma.
    QCOMPARE(status.count(), 0);
    const Settings saved = m_world.savedSettings();
    QCOMPARE(saved.updatesCheckTimeoutDays, 12u);
    // The rest of the settings has to come through Apply whole, although only the interval was
    // changed in the page.
    QCOMPARE(saved.repositories.size(), 2);
    QCOMPARE(saved.lastCheckedDates.value(ALPHA), QDate::currentDate());
    QCOMPARE(saved.serviceRestartTimeoutSeconds, 3600u);
}

void tst_OptionsWidget::applyKeepsNewerCheckDates_data()
{
    QTest::addColumn<QDate>("whenOpened");

    // An invalid date stands for having no entry, so the two rows cover a repository that was not
    // checked before and one checked long ago.
    QTest::newRow("no date") << QDate();
    QTest::newRow("an older date") << QDate(2024, 1, 5);
}

void tst_OptionsWidget::applyKeepsNewerCheckDates()
{
    QFETCH(QDate, whenOpened);

    QVERIFY(provisionAlpha());
    Settings store;
    store.load(Core::ICore::settings());
    // Puts the store into the state that the page is to see when it opens; this has to come before
    // the page is made.
    store.lastCheckedDates.remove(ALPHA);
    if (whenOpened.isValid())
        store.lastCheckedDates.insert(ALPHA, whenOpened);
    QVERIFY(store.save(Core::ICore::settings()));
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(scanned(widget));

    // The service records a check while the page is open.
    store.load(Core::ICore::settings());
    // Written behind the page's back. If Apply simply wrote back what the page loaded at the
    // start, today's date would be lost, and the repository would count as checked long ago or not
    // at all.
    store.lastCheckedDates.insert(ALPHA, QDate::currentDate());
    QVERIFY(store.save(Core::ICore::settings()));
    options.apply();

    QCOMPARE(m_world.savedSettings().lastCheckedDates.value(ALPHA), QDate::currentDate());
}

void tst_OptionsWidget::applyReportsSettingsThatCannotBeSaved()
{
    QVERIFY(provisionAlpha());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(scanned(widget));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file where the store's folder would have to be: not writable, not even by root.
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path treats the plain file as a folder, so the settings file cannot be created there by
    // any user.
    const QString fileName = dir.filePath("blocker/settings.ini");
    // Remembered before the exchange, because settings() returns the replacement from then on.
    const QString usable = Core::ICore::settings()->fileName();
    ExtensionSystem::PluginManager::setSettings(new Utils::QtcSettings(fileName));
    // Puts a usable store back on each way out, failed checks included. It is declared after the
    // page and so runs before the page is destroyed, which keeps the page from closing on the
    // broken store.
    const auto restore = qScopeGuard(
        [&usable] { ExtensionSystem::PluginManager::setSettings(new Utils::QtcSettings(usable)); });

    options.apply();

    QMessageBox *box = shownMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("Settings Not Saved"));
    // The box has to name the file, so that the user can see which place cannot be written. It is
    // left open here and closed by cleanup().
    QVERIFY2(box->text().contains(QDir::toNativeSeparators(fileName)), qPrintable(box->text()));
}

void tst_OptionsWidget::removedPersistedAndClearedOnReinstall()
{
    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    QVERIFY(!installFixture(ALPHA, "charts").isEmpty());
    {
        // The block destroys the first page before the second is made, so what the second one
        // knows can only come from the store.
        PageDialog options;
        QVERIFY(options.page());
        OptionsWidget &widget = options.widget();
        QVERIFY(opened(widget));
        removeRows(widget, {"widgets", "charts"});
        options.apply();
    }
    QVERIFY(!QFileInfo::exists(repositoryDir(ALPHA) + "/widgets"));
    QVERIFY(m_world.savedSettings().repositories.value(ALPHA).removedExamples.contains("widgets"));

    // A new page reads the saved names and installs widgets again.
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    QCOMPARE(listOf(widget)->count(), 0);
    addThroughDialog(widget, {"widgets"});
    QSignalSpy documentation(Core::HelpManager::Signals::instance(),
                             &Core::HelpManager::Signals::documentationChanged);
    options.apply();

    // Choosing widgets again takes it off the list of removed examples, while charts, which nobody
    // asked for again, stays on it.
    const QSet<QString> removed = m_world.savedSettings().repositories.value(ALPHA).removedExamples;
    QVERIFY(!removed.contains("widgets"));
    QVERIFY(removed.contains("charts"));
    QCOMPARE(documentation.count(), 1);

    const QString manifest = repositoryDir(ALPHA) + "/widgets/" + Quorlet::Constants::MANIFEST_FILE;
    // The folder has to exist before canonical() is called below; for a missing one it would
    // return an empty string and match a row that has no folder yet.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(manifest), 120000);
    // The service's updated() makes the page rescan: the plain row becomes an installed one.
    QTRY_COMPARE_WITH_TIMEOUT(listOf(widget)->item(0)->data(Qt::UserRole).toString(),
                              canonical(repositoryDir(ALPHA) + "/widgets"), 60000);
    QCOMPARE(UiTest::rowTexts(listOf(widget)), QStringList{"widgets"});
    QVERIFY(listOf(widget)->item(0)->toolTip().contains("Location:"));
}

void tst_OptionsWidget::applyMovesRemovedFoldersToTheTrash_data()
{
    QTest::addColumn<bool>("trashUsable");

    QTest::newRow("trash usable") << true;
    // A file where the trash folder belongs: nothing can be moved there.
    QTest::newRow("trash unusable") << false;
}

void tst_OptionsWidget::applyMovesRemovedFoldersToTheTrash()
{
    QFETCH(bool, trashUsable);

    const QString trash = DataLocation::trashFolder();
    QVERIFY(DataLocation::cleanTrash());
    // Cleans up on each way out of the test, so the plain file put in place of the trash cannot
    // disturb the tests that follow.
    const auto cleanTrash = qScopeGuard([] { DataLocation::cleanTrash(); });
    if (!trashUsable)
        QVERIFY(TestFiles::writeFile(trash, "not a folder"));
    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    // A file of the user's own in the example folder. Its content shows whether the folder was
    // really kept, in the trash or in its place.
    const QString work = repositoryDir(ALPHA) + "/widgets/notes.txt";
    QVERIFY(TestFiles::writeFile(work, "my notes"));
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));

    removeRows(widget, {"widgets"});
    options.apply();

    // Desktop trash folders keep the items themselves in a folder called files, next to a separate
    // one with information about them.
    const QString trashed = trash + "/files/widgets/notes.txt";
    const Settings saved = m_world.savedSettings();
    if (trashUsable) {
        QVERIFY(!shownMessageBox());
        QVERIFY(!QFileInfo::exists(repositoryDir(ALPHA) + "/widgets"));
        QCOMPARE(TestFiles::readFile(trashed), QByteArray("my notes"));
        QVERIFY(saved.repositories.value(ALPHA).removedExamples.contains("widgets"));
        return;
    }
    // If the move fails nothing is deleted: a box names the folder, the notes are unchanged, and
    // the example is not recorded as removed. Recording it would make the settings contradict what
    // is on disk.
    QTRY_VERIFY(shownMessageBox());
    QMessageBox *box = shownMessageBox();
    QCOMPARE(box->windowTitle(), QString("Example Not Removed"));
    QVERIFY2(box->text().contains(QDir::toNativeSeparators(repositoryDir(ALPHA) + "/widgets")),
             qPrintable(box->text()));
    box->close();
    QCOMPARE(TestFiles::readFile(work), QByteArray("my notes"));
    QVERIFY(!saved.repositories.value(ALPHA).removedExamples.contains("widgets"));
}

void tst_OptionsWidget::applyRefusesOutsidePaths_data()
{
    QTest::addColumn<QString>("text");

    // Joined to the repository's folder, the empty name and the dot mean that folder itself, two
    // dots its parent, and "../beta" the repository next to it. "keep/inner" lies inside but is
    // not a direct child, so it is refused as well.
    QTest::newRow("empty") << "";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("sibling repository") << "../beta";
    QTest::newRow("nested") << "keep/inner";
    QTest::newRow("absolute") << QString(QDir::tempPath() + "/victim");
}

void tst_OptionsWidget::applyRefusesOutsidePaths()
{
    QFETCH(QString, text);

    QVERIFY(provisionAlpha());
    const QString keep = installFixture(ALPHA, "keep");
    QVERIFY(!keep.isEmpty());
    QVERIFY(!installFixture(ALPHA, "keep/inner").isEmpty());
    // A folder of another repository, which the row "../beta" would reach if the name were
    // followed.
    const QString sibling = installFixture("beta", "victim");
    QVERIFY(!sibling.isEmpty());
    const QString outside = QDir::tempPath() + "/victim/file.txt";
    // Made for the absolute name in the data. It lies in the temporary folder, so cleanup() does
    // not cover it and the test removes it at its end.
    QDir().mkpath(QDir::tempPath() + "/victim");
    QFile file(outside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();

    QVERIFY(opened(widget));
    QListWidget *list = listOf(widget);
    // No flow of the page makes such a row; put it there as a damaged listing would.
    list->addItem(text);
    // The row has no folder, so it leaves the list at once, but its name is still kept as a
    // removal that Apply has to deal with.
    removeRows(widget, {text});
    QVERIFY(list->findItems(text, Qt::MatchExactly).isEmpty());

    const QSet<QString> before = m_world.savedSettings().repositories.value(ALPHA).removedExamples;
    LogCapture log;
    options.apply();

    // Exactly one line: the name is refused once and is not tried again in a later step of the
    // same Apply.
    QCOMPARE(log.count("Skipping example name outside the repository folder: \"" + text + "\"",
                       "kiv.quorlet.plugin"), 1);
    QVERIFY(QFileInfo::exists(keep));
    QVERIFY(QFileInfo::exists(repositoryDir(ALPHA) + "/keep/inner/" + Quorlet::Constants::MANIFEST_FILE));
    QVERIFY(QFileInfo::exists(sibling));
    QVERIFY(QFileInfo::exists(outside));
    // A refused name must not be stored among the removed examples either.
    QCOMPARE(m_world.savedSettings().repositories.value(ALPHA).removedExamples, before);
    QDir(QDir::tempPath() + "/victim").removeRecursively();
}

void tst_OptionsWidget::noMenuBelowRows()
{
    UiTest::UrlRecorder recorder({"file"});
    QVERIFY(provisionAlpha());
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    QListWidget *list = listOf(widget);
    // With the row selected, the only thing that can prevent the menu is the position of the
    // click.
    list->selectAll();

    const UiTest::PopupWatcher watcher([](QMenu *menu) { menu->close(); });
    const QRect last = list->visualItemRect(list->item(0));
    // There is a single row, so item 0 is also the last one, and 20 pixels below its edge is empty
    // space. The check that follows makes sure of it.
    const QPoint below(last.center().x(), last.bottom() + 20);
    QVERIFY(!list->itemAt(below));
    UiTest::rightClick(list, below);

    QVERIFY(!watcher.seen());
    QVERIFY(recorder.urls.isEmpty());
}

void tst_OptionsWidget::openSelectedLocations()
{
    UiTest::UrlRecorder recorder({"file"});
    QVERIFY(provisionAlpha());
    // MyQmlApp stays unselected, to show that only the selected rows are opened.
    for (const char *name : {"charts", "qml-demo", "widgets", "MyQmlApp"})
        QVERIFY(!installFixture(ALPHA, name).isEmpty());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    QListWidget *list = listOf(widget);
    UiTest::selectRows(list, {"charts", "qml-demo", "widgets"});

    // Escape closes the menu and opens nothing.
    {
        // The watcher is made before the click, so it is ready when the menu appears. Its block
        // ends before the second watcher is made, so the two do not react to the same menu.
        const UiTest::PopupWatcher escape([](QMenu *menu) { QTest::keyClick(menu, Qt::Key_Escape); });
        UiTest::rightClick(list, list->visualItemRect(list->item(1)).center());
        QVERIFY(escape.seen());
        QVERIFY(recorder.urls.isEmpty());
    }

    const UiTest::PopupWatcher open([](QMenu *menu) { UiTest::clickAction(menu, "Open location..."); });
    UiTest::rightClick(list, list->visualItemRect(list->item(1)).center());
    QVERIFY(open.seen());

    // The number is checked apart from the set below, because a set would hide a location that was
    // opened twice.
    QCOMPARE(recorder.urls.size(), 3);
    const QSet<QUrl> opened(recorder.urls.cbegin(), recorder.urls.cend());
    QSet<QUrl> expected;
    for (const char *name : {"charts", "qml-demo", "widgets"})
        expected.insert(QUrl::fromLocalFile(canonical(repositoryDir(ALPHA) + '/' + name)));
    QCOMPARE(opened, expected);
}

void tst_OptionsWidget::openPlainRow()
{
    UiTest::UrlRecorder recorder({"file"});
    QVERIFY(provisionAlpha());
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    // Gives a row that is chosen but not installed, which therefore has no folder to open.
    addThroughDialog(widget, {"charts"});
    QListWidget *list = listOf(widget);
    QCOMPARE(UiTest::rowTexts(list), QStringList{"charts"});
    UiTest::selectRows(list, {"charts"});

    LogCapture log;
    const UiTest::PopupWatcher open([](QMenu *menu) { UiTest::clickAction(menu, "Open location..."); });
    UiTest::rightClick(list, list->visualItemRect(list->item(0)).center());
    QVERIFY(open.seen());

    // No address may be opened for the empty location. The refusal is logged, and the box tells
    // the user why nothing happened.
    QVERIFY(recorder.urls.isEmpty());
    QVERIFY(log.contains("Refusing to open location: \"\"", "kiv.quorlet.plugin"));
    QMessageBox *box = shownMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("Cannot Open Location"));
    QCOMPARE(box->text(), QString("This example is not installed yet."));
}

// Runs last: it destroys the plug-in object.
void tst_OptionsWidget::pageLeavesWithPlugin()
{
    // Asks the registry anew at each call, so the same question can be put before and after the
    // plug-in goes.
    const auto registered = [] {
        const QList<Core::IOptionsPage *> pages = Core::IOptionsPage::allOptionsPages();
        return std::any_of(pages.cbegin(), pages.cend(), [](const Core::IOptionsPage *page) {
            return page->id() == Utils::Id(Quorlet::Constants::OPTIONS_PAGE_ID);
        });
    };
    QVERIFY(registered());
    // The QPointer notices the deletion of the service, which a plain pointer would not.
    const QPointer<DownloadService> service = Plugin::downloadService();
    QVERIFY(service);

    m_plugin.reset();

    QVERIFY(!registered());
    // The service goes with the plug-in object, never later with the library.
    QVERIFY(!service);
    // The static accessor has to return null as well, so that a later caller does not get a
    // pointer to the deleted service.
    QVERIFY(!Plugin::downloadService());
}

// Provides main() with an application object, which the widgets need. As the class with Q_OBJECT
// is defined in this source file, its generated code has to be included below it.
QTEST_MAIN(tst_OptionsWidget)

#include "tst_optionswidget.moc"
