/*
 * Gathers the texts that the options page, the selection dialog and their message boxes show, once
 * in English and once in German, then compares the two sets. initTestCase() runs collect() before
 * any translator is installed, installs the German catalogues and runs it again, so both maps hold
 * the same keys with texts of different languages. A key says where a text shows and holds nothing
 * translated, which is what lets the tests pair the texts. The collecting steps share one World,
 * whose settings they rewrite, so a step that depends on certain repositories provisions them
 * first. The test functions themselves open no window: they read the two maps and the lists of
 * mnemonics recorded on the way.
 */
#include "optionsfixture.h"
#include "pagedialog.h"
#include "pageui.h"
#include "uitest.h"

#include <testfiles.h>

#include <downloadservice.h>
#include <conflictquestion.h>
#include <examplerow.h>
#include <examplesdialog.h>
#include <installedexamplesscan.h>
#include <optionswidget.h>
#include <plugin.h>
#include <replylimit.h>
#include <repositorystatus.h>

#include <qttranslation.h>

#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/fancylineedit.h>
#include <utils/qtcsettings.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QKeySequence>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace Quorlet::Internal;
using namespace OptionsFixture;
using namespace PageUi;

namespace {

const char ALPHA[] = "alpha";        // served
const char DELTA[] = "delta";        // its server cannot be reached
const char GAMMA[] = "gamma";        // configured after the service started
// The activity that the server reports for its three examples. collectPage() counts back from it:
// one day earlier is 2024-02-29T12:00:00Z, so the installed qml-demo is older than the listed one.
const QString ACTIVITY = QStringLiteral("2024-03-01T12:00:00Z");

// Texts that are the same in German; any other text that shows in English in both is missing
// from a catalogue.
const QStringList SAME_IN_BOTH{QStringLiteral("OK")};

using Texts = QMap<QString, QString>; // by where the text shows

// A label or button of a window, with the field that a label names.
struct Mnemonic
{
    QString objectName;
    // With its & marks, since mnemonics() reads the key from them.
    QString text;
    bool isLabel = false;
    // Object name of the field; empty for a button and for a label without a buddy.
    QString buddy;
};

// Every text that a widget and its visible children show or tell: labels, buttons, titles,
// tooltips, placeholder texts and what a spin box shows at both ends of its range. Data, such as
// the names of repositories and examples, is left out.
void collectWidget(const QString &prefix, QWidget *top, Texts &texts)
{
    // findChildren() descends to any depth but leaves out the widget it is called on, so the
    // window itself is put in front, at index 0.
    QList<QWidget *> widgets = top->findChildren<QWidget *>();
    widgets.prepend(top);
    // The index counts hidden widgets too, although they are skipped below. A widget without a
    // name therefore keeps its key when another one is shown or hidden, as long as the widgets are
    // created in the same order in both languages.
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        QWidget *widget = widgets.at(i);
        // Visibility is asked relative to the window, so a window that is not on screen can be
        // read as well. The window itself is exempt from the test.
        if (!widget->isVisibleTo(top) && widget != top)
            continue;
        // Widgets without a name, such as the buttons of a button box, by their place.
        const QString name = widget->objectName().isEmpty()
                                 ? QString::fromLatin1(widget->metaObject()->className())
                                       + QString::number(i)
                                 : widget->objectName();
        // For example "page/label_3/" for the widget label_3, to which the kind of text is added.
        // A second widget of the same name would replace the texts of the first, as the map holds
        // one text for each key.
        const QString key = prefix + '/' + name + '/';
        if (!widget->toolTip().isEmpty())
            texts.insert(key + "toolTip", widget->toolTip());
        if (auto label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty())
            texts.insert(key + "text", label->text());
        if (auto button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
            texts.insert(key + "text", button->text());
        // Entered even without a title: an empty text then fails in germanTexts(), so a group box
        // needs a title to pass.
        if (auto group = qobject_cast<QGroupBox *>(widget))
            texts.insert(key + "title", group->title());
        if (auto edit = qobject_cast<QLineEdit *>(widget); edit && !edit->placeholderText().isEmpty())
            texts.insert(key + "placeholderText", edit->placeholderText());
        // The text of a spin box depends on its value: 0 may show a word in place of a number
        // ("off" for timeoutSpinBox), 1 and 7 tell singular from plural. A value outside the range
        // is clamped by setValue(), and the text is then that of the nearest bound, still under
        // the number asked for.
        if (auto spin = qobject_cast<QSpinBox *>(widget)) {
            const int value = spin->value();
            for (int days : {0, 1, 7}) {
                spin->setValue(days);
                texts.insert(key + "text at " + QString::number(days), spin->text());
                texts.insert(key + "toolTip at " + QString::number(days), spin->toolTip());
            }
            // setValue() emits valueChanged() to whatever is connected, so the old value is put
            // back to leave the page as it was found.
            spin->setValue(value);
        }
        if (auto combo = qobject_cast<QComboBox *>(widget)) {
            // The item's own text is data and serves only as part of the key. An item without a
            // tooltip enters as an empty text, which germanTexts() refuses.
            for (int i = 0; i < combo->count(); ++i)
                texts.insert(key + "item toolTip " + combo->itemText(i),
                             combo->itemData(i, Qt::ToolTipRole).toString());
        }
        // Rows are keyed by the name of the example and not by their position, so a different sort
        // order does not pair the wrong texts. The state of a row is read from its status tip.
        if (auto list = qobject_cast<QListWidget *>(widget)) {
            for (int row = 0; row < list->count(); ++row) {
                const QListWidgetItem *item = list->item(row);
                const QString rowKey = key + "row " + ExampleRow::name(item) + ' ';
                texts.insert(rowKey + "toolTip", item->toolTip());
                if (!item->statusTip().isEmpty())
                    texts.insert(rowKey + "state", item->statusTip());
            }
        }
    }
}

// A box that has been closed may exist a while longer until it is deleted, so being a top-level
// widget is not enough: it must be visible too.
QList<QMessageBox *> shownMessageBoxes()
{
    QList<QMessageBox *> boxes;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

// The message boxes on screen, each with its title, text and buttons, closed then.
void collectBoxes(const QString &prefix, Texts &texts)
{
    // The box may open only after control returns to the event loop, so this polls while events
    // are handled. On a timeout the macro leaves just this function; the caller goes on, and
    // initTestCase() notices the failure afterwards.
    QTRY_VERIFY(!shownMessageBoxes().isEmpty());
    const QList<QMessageBox *> boxes = shownMessageBoxes();
    for (int i = 0; i < boxes.size(); ++i) {
        QMessageBox *box = boxes.at(i);
        // Several boxes can be open at once, as after Apply, so each gets its index: "add from
        // delta/0/text" is the text of the first box.
        const QString key = prefix + '/' + QString::number(i) + '/';
        texts.insert(key + "title", box->windowTitle());
        texts.insert(key + "text", box->text());
        if (!box->informativeText().isEmpty())
            texts.insert(key + "informativeText", box->informativeText());
        const QList<QAbstractButton *> buttons = box->buttons();
        // Keyed by role, since the button's text differs between the languages: 0 is AcceptRole
        // and 1 is RejectRole, so Retry is "button 0" and Close is "button 1". Of two buttons with
        // the same role, the later one stays in the map.
        for (QAbstractButton *button : buttons)
            texts.insert(key + "button " + QString::number(box->buttonRole(button)), button->text());
        box->close();
    }
    // The next step must not find these boxes again. A QMessageBox ignores close() if it has no
    // escape button, and such a box would make this wait fail.
    QTRY_VERIFY(shownMessageBoxes().isEmpty());
}

// Labels and buttons that a user sees in a window, without the ones inside other widgets (the
// filter's clear button, the spin box's arrows).
QList<QWidget *> labelsAndButtons(QWidget *window)
{
    QList<QWidget *> found;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window))
            continue;
        // The type decides here, not the depth in the window: findChildren() also returns inner
        // parts of other widgets, but a clear button is a QToolButton and thus no QPushButton.
        if (qobject_cast<QLabel *>(widget) || qobject_cast<QPushButton *>(widget))
            found << widget;
    }
    return found;
}

// The widget must be a label or a button, as those from labelsAndButtons() are; the second cast is
// not checked.
QString textOf(const QWidget *widget)
{
    if (auto label = qobject_cast<const QLabel *>(widget))
        return label->text();
    return qobject_cast<const QAbstractButton *>(widget)->text();
}

// The plug-in's and Qt's German catalogues, for as long as it exists.
class German
{
public:
    German()
    {
        // The underscore is the delimiter at which load() shortens the name when no file matches
        // it: after "Quorlet_de" it would try "Quorlet". The result is kept for isLoaded(), as a
        // constructor cannot report it.
        m_loaded = m_plugin.load(QStringLiteral("Quorlet_de"),
                                 QStringLiteral(QUORLET_TRANSLATION_DIR), "_");
        QCoreApplication::installTranslator(&m_plugin);
        m_qtLoaded = Ide::Internal::QtTranslation::install(QLocale(QStringLiteral("de")));
    }
    ~German() { QCoreApplication::removeTranslator(&m_plugin); }

    // Both catalogues are needed: standard buttons such as Close take their text from Qt's, and
    // without it they would stay English.
    bool isLoaded() const { return m_loaded && m_qtLoaded; }

private:
    QTranslator m_plugin;
    bool m_loaded = false;
    bool m_qtLoaded = false;
};

} // namespace

// Lets a list of these elements be a column of test data, for addColumn() and QFETCH. The macro
// has to stand outside any namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(QList<Mnemonic>)

// What the options page, the selection dialog and the page's message boxes show, in English
// and in German: every text is German in German, and both keep their mnemonics apart.
class tst_PageTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void germanTexts_data();
    void germanTexts();
    void sameTextsInBoth();
    void mnemonics_data();
    void mnemonics();

private:
    // These are no slots on purpose of the test run: QtTest calls the private slots as tests,
    // while these are steps that collect() puts in order.
    Texts collect();
    void collectPage(Texts &texts);
    void collectDialog(Texts &texts);
    void collectFirstStart(Texts &texts);
    void collectUnregistered(Texts &texts);
    void collectRepositorySetup(Texts &texts);
    void collectFailedRepository(Texts &texts);
    static void collectRepositoryStates(Texts &texts);
    static void collectRowStates(Texts &texts);
    void provisionAll(World::Registration registration = World::Registration::WelcomeScreen);

    void recordMnemonics(const QString &window, QWidget *widget);

    World m_world;
    QMap<QString, QList<Mnemonic>> m_mnemonics; // by window and language
    // Only labels the entries of m_mnemonics, as in "page, en"; the language on screen depends on
    // the installed translator. initTestCase() has to change both together.
    QString m_language = QStringLiteral("en");
    Texts m_english;
    Texts m_german;
    // A pointer, because creating the object installs the catalogues, and that must wait until the
    // English texts are collected.
    std::unique_ptr<German> m_translation;
};

void tst_PageTexts::initTestCase()
{
    QVERIFY(m_world.start({{"qml-demo", "QML Demo", ACTIVITY},
                           {"widgets", "Widgets Gallery", ACTIVITY},
                           {"charts", "Charts", ACTIVITY}}));
    QVERIFY(cleanDataLocation());
    // Gamma is left out here and added by provisionAll() after the restart, so that the running
    // service does not know it. That gives collectPage() a different message for gamma than for
    // delta.
    m_world.provision({{ALPHA, m_world.groupUrl()},
                       {DELTA, QUrl("http://127.0.0.1:1/kiv/examples")}});
    QVERIFY(m_world.restartService());
    // The service must have tried delta before any page is opened. Otherwise a page could show it
    // as still being listed, and the two collections could differ by timing alone.
    QTRY_COMPARE_WITH_TIMEOUT(pServiceManager->listingFailure(DELTA),
                              Repository::ListingFailure::ConnectionRefused, 60000);
    provisionAll();

    m_english = collect();
    // A failed QVERIFY in a helper returns from that helper only, so the failure has to be asked
    // for here to stop before the tests run on incomplete maps.
    QVERIFY(!QTest::currentTestFailed());
    m_translation = std::make_unique<German>();
    QVERIFY(m_translation->isLoaded());
    m_language = QStringLiteral("de");
    // Windows are built anew for this second pass, so their texts are looked up with the
    // translators in place.
    m_german = collect();
    QVERIFY(!QTest::currentTestFailed());
}

void tst_PageTexts::cleanupTestCase()
{
    m_translation.reset();
    m_world.stop();
    QVERIFY(cleanDataLocation());
}

// Writes the full set of three repositories to the settings without restarting the service. The
// steps that need them call it again, since others replace the set or the registration.
void tst_PageTexts::provisionAll(World::Registration registration)
{
    QUrl later = m_world.server()->baseUrl();
    later.setPath("/nowhere/gamma");
    m_world.provision({{ALPHA, m_world.groupUrl()},
                       {DELTA, QUrl("http://127.0.0.1:1/kiv/examples")},
                       {GAMMA, later}},
                      0, registration);
}

// Has to be called while the window still exists, because it copies the texts and names out of the
// widgets. A second call for the same window and language replaces the first list.
void tst_PageTexts::recordMnemonics(const QString &window, QWidget *widget)
{
    QList<Mnemonic> elements;
    for (QWidget *element : labelsAndButtons(widget)) {
        auto label = qobject_cast<QLabel *>(element);
        // Labels that only tell (the status line, the notice) name no field.
        if (label && !label->text().contains('&'))
            continue;
        // The name serves only to point out the element in a failure message, so the text will do
        // where there is no object name.
        const QString name = element->objectName().isEmpty() ? textOf(element)
                                                             : element->objectName();
        elements << Mnemonic{name, textOf(element), label != nullptr,
                             label && label->buddy() ? label->buddy()->objectName() : QString()};
    }
    m_mnemonics.insert(window + ", " + m_language, elements);
}

// The order matters little to the reader of the map but much to the settings: collectFirstStart()
// leaves no repositories and collectUnregistered() no registration, so the steps after them
// provision again. A step that fails does not stop the following ones.
Texts tst_PageTexts::collect()
{
    Texts texts;
    collectPage(texts);
    collectDialog(texts);
    collectFirstStart(texts);
    collectUnregistered(texts);
    collectRepositorySetup(texts);
    collectFailedRepository(texts);
    collectRepositoryStates(texts);
    collectRowStates(texts);
    return texts;
}

// The page with installed rows, rows in every pending state, and each of its message boxes.
void tst_PageTexts::collectPage(Texts &texts)
{
    // The examples that an earlier collection applied may still install.
    QVERIFY(m_world.waitUntilIdle());
    // Both collections must start from the same folders, or the rows left by the English pass
    // would give the German one other keys.
    QVERIFY(cleanDataLocation());
    provisionAll();
    const QDateTime activity = QDateTime::fromString(ACTIVITY, Qt::ISODate);
    QVERIFY(!installFixture(ALPHA, "widgets").isEmpty());
    // One day behind the listed activity, in contrast to widgets above, so the page has an older
    // example to show as well.
    QVERIFY(!installFixture(ALPHA, "qml-demo", activity.addDays(-1)).isEmpty());
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));

    click(widget, "removeButton");
    collectBoxes("nothing selected to remove", texts);

    addThroughDialog(widget, {"charts"});
    // Only a row that is not installed is selected: there is nothing to download.
    UiTest::selectRows(listOf(widget), {"charts"});
    click(widget, "updateButton");
    collectBoxes("nothing to update", texts);
    UiTest::selectRows(listOf(widget), {"widgets"});
    click(widget, "removeButton");
    // Read after the clicks above: charts has been added through the dialog and widgets has been
    // marked by the remove button, so their rows show texts that a freshly opened page would not
    // have.
    collectWidget("page", &widget, texts);
    recordMnemonics("page", &widget);

    // A row that is not installed yet has no folder to open.
    UiTest::selectRows(listOf(widget), {"charts"});
    // Must be in place before the right click, as it has to be there when the menu opens. It
    // triggers the first action, whatever its text is in the current language.
    const UiTest::PopupWatcher open([](QMenu *menu) {
        UiTest::clickAction(menu, menu->actions().value(0)->text());
    });
    UiTest::rightClick(listOf(widget), listOf(widget)->visualItemRect(row(widget, "charts")).center());
    QVERIFY(open.seen());
    collectBoxes("location menu", texts);

    for (const char *repository : {DELTA, GAMMA}) {
        child<QComboBox>(widget, "repositoryComboBox")->setCurrentText(repository);
        click(widget, "addButton");
        collectBoxes(QStringLiteral("add from ") + repository, texts);
    }
    // The loop leaves gamma selected; the page goes back to the served repository before Apply.
    child<QComboBox>(widget, "repositoryComboBox")->setCurrentText(ALPHA);

    // Apply with the trash and the settings file unusable: both say so.
    QVERIFY(DataLocation::cleanTrash());
    const auto cleanTrash = qScopeGuard([] { DataLocation::cleanTrash(); });
    // A plain file where the trash folder belongs: nothing can be moved into it, so the removal of
    // widgets fails on Apply.
    QVERIFY(TestFiles::writeFile(DataLocation::trashFolder(), "not a folder"));
    QTemporaryDir dir;
    QVERIFY(TestFiles::writeFile(dir.filePath("blocker"), "not a folder"));
    // Copied before the swap, while settings() still refers to the usable file; the guard below
    // needs the path to go back to it.
    const QString usable = Core::ICore::settings()->fileName();
    // The parent of settings.ini is the file "blocker", and no folder can be made beneath a file,
    // so writing the settings fails.
    ExtensionSystem::PluginManager::setSettings(
        new Utils::QtcSettings(dir.filePath("blocker/settings.ini")));
    // Guards and objects are undone in reverse order: the usable settings return first, then the
    // temporary folder goes, and the trash is cleaned last. This also holds when a check leaves
    // the function early.
    const auto restore = qScopeGuard(
        [&usable] { ExtensionSystem::PluginManager::setSettings(new Utils::QtcSettings(usable)); });
    options.apply();
    collectBoxes("apply", texts);
}

// The selection dialog, with examples that it cannot offer.
void tst_PageTexts::collectDialog(Texts &texts)
{
    ExamplesDialog dialog(pServiceManager->examples(ALPHA), nullptr, {{"widgets"}, {"charts"}});
    dialog.show();
    // Layout and visibility are settled once the window is exposed, so the texts are read after
    // that.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    collectWidget("dialog", &dialog, texts);
    // collectWidget() does not read window titles, so the title is entered by hand.
    texts.insert("dialog/windowTitle", dialog.windowTitle());
    recordMnemonics("dialog", &dialog);
}

void tst_PageTexts::collectFirstStart(Texts &texts)
{
    // No repository at all. The widget is created after this, so that it opens on the empty
    // settings.
    m_world.provision({});
    OptionsWidget widget(pServiceManager.data());
    QVERIFY(opened(widget));
    collectWidget("first start", &widget, texts);
}

void tst_PageTexts::collectUnregistered(Texts &texts)
{
    provisionAll(World::Registration::None);
    OptionsWidget widget(pServiceManager.data());
    QVERIFY(opened(widget));
    // Just the notice is taken, as it is what this state is about.
    texts.insert("unregistered/notice", child<QLabel>(widget, "noticeLabel")->text());
}

// The repositories section: a repository refused, one accepted until Apply, and the question
// before one is removed, with what the page says of it then.
void tst_PageTexts::collectRepositorySetup(Texts &texts)
{
    provisionAll();
    OptionsWidget widget(pServiceManager.data());
    QVERIFY(opened(widget));
    // Enters a repository and waits until the add button is enabled again, which marks the end of
    // the check; up to a minute, since an address may have to be asked for at a server. A timeout
    // leaves only the lambda, and initTestCase() sees the failure.
    const auto enter = [&widget](const QString &name, const QString &address) {
        child<QLineEdit>(widget, "repositoryNameEdit")->setText(name);
        child<QLineEdit>(widget, "repositoryAddressEdit")->setText(address);
        click(widget, "addRepositoryButton");
        QVERIFY(QTest::qWaitFor([&widget] {
            return child<QPushButton>(widget, "addRepositoryButton")->isEnabled();
        }, 60000));
    };
    const auto feedback = [&widget] { return child<QLabel>(widget, "repositoryFeedbackLabel")->text(); };
    // Four refusals, each for another reason: a name in use with a different address, a host
    // without a group, a group that the test server does not have, and the address of alpha with a
    // slash added, which must still count as the same one.
    enter(ALPHA, "https://gitlab.com/other");
    texts.insert("repository setup/name taken", feedback());
    enter("other", "gitlab.com");
    texts.insert("repository setup/no group address", feedback());
    enter("other", m_world.server()->baseUrl().toString() + "/nowhere/group");
    texts.insert("repository setup/no such group", feedback());
    enter("other", m_world.groupUrl().toString() + "/");
    texts.insert("repository setup/address taken", feedback());

    child<QComboBox>(widget, "repositoryComboBox")->setCurrentText(ALPHA);
    click(widget, "removeRepositoryButton");
    collectBoxes("repository setup/remove", texts);
    // collectBoxes() closed the question without an answer, so it is asked a second time to be
    // answered.
    click(widget, "removeRepositoryButton");
    QTRY_VERIFY(!shownMessageBoxes().isEmpty());
    // The button is found by its text in the current language. The context and the source text
    // must match those of the page exactly: otherwise translate() returns the English text and no
    // German button fits.
    QVERIFY(clickButton(shownMessageBoxes().constFirst(),
                        QCoreApplication::translate("Quorlet::Internal::OptionsWidget",
                                                    "&Remove, Keep Examples")));
    texts.insert("repository setup/removed notice", child<QLabel>(widget, "noticeLabel")->text());
}

// The page of a repository whose server refuses the connection, with Retry beside its status.
void tst_PageTexts::collectFailedRepository(Texts &texts)
{
    provisionAll();
    OptionsWidget widget(pServiceManager.data());
    QVERIFY(opened(widget));
    child<QComboBox>(widget, "repositoryComboBox")->setCurrentText(DELTA);
    // Retry belongs to the failure of delta, which initTestCase() waited for; a page without it
    // would yield no text to compare.
    QVERIFY(child<QPushButton>(widget, "retryButton")->isVisible());
    collectWidget("failed repository", &widget, texts);
    recordMnemonics("failed repository", &widget);
}

// What the status line says of a repository in each of its states, with one and with two
// examples in each state.
void tst_PageTexts::collectRepositoryStates(Texts &texts)
{
    // Taken once and passed on, so that the times below are exact distances from it and do not
    // depend on how long the loop takes.
    const QDateTime now = QDateTime::currentDateTime();
    const QString server = QStringLiteral("127.0.0.1:8080");
    // Looks up a message in the context of ApiClient, so that the made-up failures read as the
    // client would word them in the current language. The literals must equal the source texts
    // there.
    const auto client = [](const char *text) {
        return QCoreApplication::translate("Quorlet::Internal::ApiClient", text);
    };
    RepositoryStatus::Listing held;
    held.held = true;
    held.server = server;
    held.group = QStringLiteral("kiv/examples");
    held.address = QStringLiteral("http://127.0.0.1:8080/kiv/examples");

    using Failure = Repository::ListingFailure;
    QMap<QString, RepositoryStatus::Listing> cases;
    cases.insert("not held", {});
    cases.insert("listing", held);
    // Copies the common listing and sets only the failure, so that the cases differ in nothing
    // else. Either text may be empty.
    const auto failed = [&held](Failure failure, const QString &text, const QString &cause) {
        RepositoryStatus::Listing listing = held;
        listing.failure = failure;
        listing.failureText = text;
        listing.failureCause = cause;
        return listing;
    };
    cases.insert("invalid address", failed(Failure::InvalidAddress, {}, {}));
    cases.insert("no such group",
                 failed(Failure::NoSuchGroup,
                        client("Search error: request return wrong data - no id field"), {}));
    cases.insert("no answer", failed(Failure::TimedOut, {},
                                     client("No answer from %1 for %2 s").arg(server, "30")));
    // The cause stays as it is in both languages. The comparison covers the whole text, so the
    // German one differs through the words around it.
    cases.insert("refused", failed(Failure::ConnectionRefused, {}, "Connection refused"));
    cases.insert("host not found", failed(Failure::HostNotFound, {}, "Host not found"));
    cases.insert("busy", failed(Failure::ServerBusy, {}, "503 Service Unavailable"));
    cases.insert("too large",
                 failed(Failure::TooLarge, ReplyLimit::exceeded(ReplyLimit::GroupSearch, server),
                        {}));
    cases.insert("unreadable", failed(Failure::InvalidReply,
                                      client("Search error: request return null object"), {}));
    cases.insert("unreachable", failed(Failure::Unreachable, {}, "500 Internal Server Error"));
    RepositoryStatus::Listing waiting = held;
    // Two sides of the same wait: a retry 4 seconds ahead here, and one that was due a second ago
    // below.
    waiting.wait = {503, now.addSecs(4)};
    cases.insert("waiting", waiting);
    waiting.wait.retryAt = now.addSecs(-1);
    cases.insert("waiting, due", waiting);
    RepositoryStatus::Listing cut = held;
    cut.examples = 300;
    // Filled in, the English text reads "The listing of group kiv/examples was cut after 3 pages:
    // a group is listed with at most 100 pages".
    cut.cut = client("The listing of group %1 was cut after %2 pages: %3")
                  .arg(held.group, "3", client("a group is listed with at most %1 pages").arg(100));
    cases.insert("cut", cut);

    for (auto it = cases.cbegin(); it != cases.cend(); ++it) {
        const QString key = "repository state/" + it.key() + '/';
        texts.insert(key + "headline", RepositoryStatus::headline(*it));
        const QString problem = RepositoryStatus::problem(*it, now);
        if (!problem.isEmpty())
            texts.insert(key + "problem", problem);
        // None, one and several: each may choose another wording or plural form, and a plural form
        // missing from a catalogue shows up only with its number.
        for (int n : {0, 1, 2}) {
            InstallCount counts; // n rows of each state: n installing, n waiting
            counts.installed = counts.waiting = counts.failed = n;
            counts.updates = counts.changedHere = n;
            // Active rows include the waiting ones: with n = 2 there are 4 active, of which 2 wait
            // and 2 install.
            counts.active = 2 * n;
            texts.insert(key + "summary of " + QString::number(n),
                         RepositoryStatus::summary(*it, counts, now));
        }
    }
    for (int n : {0, 1, 2}) {
        texts.insert("update check/" + QString::number(n),
                     RepositoryStatus::checkReport({n, n, n, n, n, false, now}));
        // The flag before the time selects the report on first installs: with n = 2 it reads
        // "Installed examples: 2 new, 2 failed" and leaves out the counts that are zero.
        texts.insert("first installs/" + QString::number(n),
                     RepositoryStatus::checkReport({0, n, 0, 0, n, true, now}));
    }
    texts.insert("update check/lookups stalled",
                 RepositoryStatus::checkReport({2, 0, 0, 0, 0, false, now, true}));
}

// The states of rows that only a running service shows: waiting for the server, changed here,
// removed while installing.
void tst_PageTexts::collectRowStates(Texts &texts)
{
    QListWidget view;
    InstalledExample installed;
    installed.folder = QStringLiteral("/examples/widgets");
    installed.name = QStringLiteral("widgets");
    installed.installed = QDateTime::currentDateTime();

    ExampleInstall waiting;
    waiting.state = ExampleInstall::Waiting;
    waiting.retryStatus = 503;
    waiting.retryAt = QDateTime::currentDateTime();
    ExampleInstall removed;
    removed.state = ExampleInstall::Removed;
    using PolicyState = UpdatePolicy::State;
    // The counts agree with the names: 1 edited file is main.cpp, and the 36 added ones are
    // notes.txt and the 35 in build/. The tooltip is expected to name the folder once with its
    // number, not its files.
    ExampleRow::Stored changed{PolicyState::ChangedHere, {}, {}};
    changed.changes.changed = 1;
    changed.changes.added = 36;
    changed.changes.examples = {"main.cpp"};
    changed.changes.addedFiles = {"notes.txt"};
    changed.changes.addedFolders = {{"build/", 35}};
    // Judged by its times (no readable record): no files to name.
    const ExampleRow::Stored changedByTimes{PolicyState::ChangedHere, {}, {}};
    // An empty optional makes the loop below create the row of an example that is not installed.
    const std::optional<ExampleRow::Stored> notInstalled;
    const QList<std::tuple<QString, std::optional<ExampleRow::Stored>, ExampleInstall>> rows{
        {"waiting", notInstalled, waiting},
        {"changed here", changed, {}},
        {"changed here by times", changedByTimes, {}},
        {"removed", notInstalled, removed},
        {"update available", ExampleRow::Stored{PolicyState::UpdateAvailable, {}, {}}, {}},
        {"may have an update", ExampleRow::Stored{PolicyState::MayHaveUpdate, {}, {}}, {}},
        {"no longer listed", ExampleRow::Stored{PolicyState::NoLongerListed, {}, {}}, {}},
        {"renamed", ExampleRow::Stored{PolicyState::Renamed, {}, "widgets-gallery"}, {}},
        {"conflicts",
         ExampleRow::Stored{PolicyState::Conflicting, {}, {}, {"main.cpp", "src/util.cpp"}}, {}}};
    for (const auto &[name, stored, install] : rows) {
        // The items are not added to the list widget, which would otherwise own them, so the
        // pointer deletes them.
        std::unique_ptr<QListWidgetItem> item(
            stored ? ExampleRow::createInstalled(installed, *stored)
                   : ExampleRow::create(installed.name, {}, {}));
        ExampleRow::describe(item.get(), ExampleRow::Mark::None, install, &view);
        texts.insert("row state/" + name + "/state", item->statusTip());
        texts.insert("row state/" + name + "/toolTip", item->toolTip());
    }

    // The question before an update whose files conflict with changes made here.
    QWidget parent;
    // Declared after its parent and therefore destroyed first. The other way round, the parent
    // would delete its child and the pointer would delete it again.
    std::unique_ptr<QMessageBox> question(ConflictQuestion::ask(
        &parent, {{"widgets", {"main.cpp"}}}, {{"widgets", "Widgets"}},
        [](const QSet<QString> &, ExampleInstaller::Mode) {}));
    texts.insert("conflict question/title", question->windowTitle());
    texts.insert("conflict question/text", question->text());
    texts.insert("conflict question/informativeText", question->informativeText());
    const QList<QAbstractButton *> buttons = question->buttons();
    // Keyed by position, unlike in collectBoxes(), so that buttons that share a role each keep an
    // entry.
    for (int i = 0; i < buttons.size(); ++i)
        texts.insert("conflict question/button " + QString::number(i), buttons.at(i)->text());
}

// One row for each English text, so that a failure names the place where the text shows. A key
// that is missing in German yields an empty string, which germanTexts() reports.
void tst_PageTexts::germanTexts_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");

    for (auto it = m_english.cbegin(); it != m_english.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.value() << m_german.value(it.key());
}

void tst_PageTexts::germanTexts()
{
    QFETCH(QString, english);
    QFETCH(QString, german);

    QVERIFY(!german.isEmpty());
    // Equal texts pass only if they are listed as the same in both languages, as "OK" is.
    if (german == english)
        QVERIFY2(SAME_IN_BOTH.contains(english), qPrintable("still English: " + english));
}

// Both languages show the same elements, and what matters in English is among them.
void tst_PageTexts::sameTextsInBoth()
{
    // Compared in full because germanTexts() starts from the English keys and would not notice a
    // key that exists in German alone. QMap sorts its keys, so the order of collecting plays no
    // part.
    QCOMPARE(m_german.keys(), m_english.keys());
    // The fixed samples below guard against a collection that pairs well but reads the wrong
    // things. A key that does not exist gives an empty string and fails the comparison.
    QCOMPARE(m_english.value("page/label_3/text"), QString("&Repository:"));
    QCOMPARE(m_english.value("page/filterLineEdit/placeholderText"),
             QString("Title, folder or tag"));
    QCOMPARE(m_english.value("page/timeoutSpinBox/text at 0"), QString("off"));
    QCOMPARE(m_english.value("add from delta/0/text"),
             QString("The server of the repository cannot be reached."));
    QCOMPARE(m_english.value("add from delta/0/button 0"), QString("&Retry"));
    QCOMPARE(m_english.value("add from delta/0/button 1"), QString("Close"));
    QCOMPARE(m_german.value("add from delta/0/button 1"), QString("Schließen"));
    // Only the first line is compared; what follows it is left open.
    QCOMPARE(m_german.value("first start/repositoryIntroLabel/text").section('\n', 0, 0),
             QString("Es ist kein Beispiel-Repository eingerichtet."));
    QCOMPARE(m_english.value("failed repository/retryButton/text"), QString("Re&try"));
    QCOMPARE(m_english.value("repository setup/name taken"),
             QString("A repository named alpha is configured already."));
    QCOMPARE(m_german.value("repository setup/no such group").section(':', 0, 0),
             QString("other wurde nicht hinzugefügt"));
    QCOMPARE(m_english.value("failed repository/statusLabel/text").section('\n', 0, 0),
             QString("Nothing installed. The server 127.0.0.1:1 refused the connection"));
    QCOMPARE(m_english.value("update check/1"),
             QString("Checked for updates: 1 updated, 1 new, 1 changed here, 1 up to date, "
                     "1 failed"));
    QCOMPARE(m_english.value("first installs/2"), QString("Installed examples: 2 new, 2 failed"));
    QCOMPARE(m_english.value("row state/changed here/state"),
             QString("update available — changed here"));
    QCOMPARE(m_english.value("row state/conflicts/state"), QString("update available — 2 conflicts"));
    QCOMPARE(m_german.value("row state/conflicts/state"),
             QString("Aktualisierung verfügbar — 2 Konflikte"));
    QVERIFY2(m_english.value("row state/conflicts/toolTip").contains("main.cpp, src/util.cpp"),
             qPrintable(m_english.value("row state/conflicts/toolTip")));
    QCOMPARE(m_english.value("conflict question/text"),
             QString("The update of Widgets changed files that were changed here too. Which "
                     "versions do you want to keep?"));
    QVERIFY(m_english.value("conflict question/informativeText").startsWith("Widgets: main.cpp"));
    // Edited files first, then added ones, a folder that a build filled counted as one.
    QVERIFY2(m_english.value("row state/changed here/toolTip")
                 .contains("(edited or removed: main.cpp; added: notes.txt, build/: 35 files)"),
             qPrintable(m_english.value("row state/changed here/toolTip")));
}

// One row for each window in each language: page, dialog and failed repository, as in "page, de".
void tst_PageTexts::mnemonics_data()
{
    QTest::addColumn<QList<Mnemonic>>("elements");

    for (auto it = m_mnemonics.cbegin(); it != m_mnemonics.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.value();
}

// Every label and button of a window has a mnemonic of its own; every label names its field.
void tst_PageTexts::mnemonics()
{
    QFETCH(QList<Mnemonic>, elements);

    // An empty list would pass the loop below without a single check.
    QVERIFY(!elements.isEmpty());
    QHash<QString, QString> taken; // key to the text that has it
    for (const Mnemonic &element : elements) {
        // "Re&try" gives Alt+T, turned into ALT+T here; a text without a mark gives an empty
        // sequence and fails. Labels and buttons share one set of keys, since a key pressed in the
        // window can mean either.
        const QString key = QKeySequence::mnemonic(element.text).toString().toUpper();
        QVERIFY2(!key.isEmpty(), qPrintable(element.objectName + ": " + element.text));
        QVERIFY2(!taken.contains(key),
                 qPrintable(key + ": " + element.text + " and " + taken.value(key)));
        taken.insert(key, element.text);
        // Without a buddy, the mnemonic of a label would have no field to move the focus to.
        if (element.isLabel)
            QVERIFY2(!element.buddy.isEmpty(), qPrintable(element.objectName));
    }
}

QTEST_MAIN(tst_PageTexts)

#include "tst_pagetexts.moc"
