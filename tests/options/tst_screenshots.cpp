#include "optionsfixture.h"
#include "pagedialog.h"
#include "pageui.h"
#include "uitest.h"

#include <clientlimits.h>
#include <examplesdialog.h>
#include <optionswidget.h>
#include <plugin.h>

#include <coreplugin/icore.h>
#include <utils/fancylineedit.h>
#include <utils/qtcsettings.h>

#include <exampleproject.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTranslator>
#include <QtTest>

using namespace Quorlet::Internal;
using namespace OptionsFixture;
using namespace PageUi;

namespace {

const QString ACTIVITY = QStringLiteral("2024-03-01T12:00:00Z");

// Looks at every third pixel in both directions, so the result is a lower bound on the real number
// of colours. A null image gives 0 and an evenly filled one gives 1, which is how callers tell a
// drawn page from a blank one.
int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

// Grabs the widget as it is shown, its layout brought up to date with its texts, and writes it
// into the screenshot folder.
QImage save(QWidget &widget, const QString &fileName)
{
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    QDir().mkpath(QUORLET_SCREENSHOT_DIR);
    // A folder that could not be made also shows up here as a failed write. The null image
    // returned then is what the callers' isNull() checks catch.
    if (!image.save(QStringLiteral(QUORLET_SCREENSHOT_DIR) + '/' + fileName))
        return {};
    return image;
}

} // namespace

// Pictures of the options page and the selection dialog for looking at, in
// <build>/screenshots; the checks make sure they show what they are meant to.
class tst_Screenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void optionsPage();
    void filteredOptionsPage();
    void examplesDialog();
    void pageDuringDownload_data();
    void pageDuringDownload();
    void pageAfterFailure_data();
    void pageAfterFailure();
    void repositoriesSection();
    void firstStart();

private:
    World m_world;
};

void tst_Screenshots::initTestCase()
{
    // The failed install gives up after its retries; how long they wait is not under test.
    ClientLimits::setForTesting(ClientLimits::RetryDelayMs, 20);
    QVERIFY(m_world.start({{"qml-demo", "QML Demo", ACTIVITY},
                           {"MyQmlApp", "My QML App", ACTIVITY},
                           {"widgets", "Widgets Gallery", ACTIVITY},
                           {"charts", "Charts", ACTIVITY},
                           {"sensors", "Sensor Readings", ACTIVITY}}));
    QVERIFY(cleanDataLocation());
    QUrl other = m_world.server()->baseUrl();
    other.setPath("/nowhere/community");
    m_world.provision({{"alpha", m_world.groupUrl()}, {"community", other}}, 7);
    QVERIFY(m_world.restartService());

    const QDateTime activity = QDateTime::fromString(ACTIVITY, Qt::ISODate);
    // Installed as the plug-in installs them: their manifests carry their titles.
    QVERIFY(!installFixture("alpha", "qml-demo", activity, "QML Demo", {"qml"}).isEmpty());
    QVERIFY(!installFixture("alpha", "widgets", activity.addDays(-3), "Widgets Gallery", {"widgets"})
                 .isEmpty());
    // The last check found a newer commit of Widgets.
    QVERIFY(storeCheckedState("alpha", "widgets", QString(40, '1'), QString(40, '2')));
    QVERIFY(!installFixture("alpha", "MyQmlApp", activity.addSecs(60), "My QML App", {"qml"}).isEmpty());
}

void tst_Screenshots::cleanupTestCase()
{
    ClientLimits::setForTesting(ClientLimits::RetryDelayMs, 0);
    m_world.stop();
    QVERIFY(cleanDataLocation());
}

void tst_Screenshots::optionsPage()
{
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    auto list = widget.findChild<QListWidget *>("examplesListWidget");
    QCOMPARE(list->count(), 3);
    list->item(0)->setSelected(true);

    const QImage image = save(widget, "options-page.png");
    QVERIFY(!image.isNull());
    // grab() works in device pixels: at a ratio of 2 the image is 1076 x 800 and still compares as
    // 538 x 400.
    QCOMPARE(image.size() / image.devicePixelRatio(), QSize(538, 400));
    QVERIFY(distinctColours(image) > 8);
    // The row with an update available is drawn with its colour.
    const QRect row = list->visualItemRect(UiTest::rowsNamed(list, "widgets").first());
    // visualItemRect() is in viewport coordinates while the image covers the whole widget, so the
    // point is mapped before the pixel is read.
    const QPoint inRow = list->viewport()->mapTo(&widget, QPoint(row.right() - 4, row.center().y()));
    QCOMPARE(QColor(image.pixel(inRow * image.devicePixelRatio())), QColor("#E2B2B6"));
}

void tst_Screenshots::filteredOptionsPage()
{
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    auto filter = widget.findChild<Utils::FancyLineEdit *>("filterLineEdit");
    QTest::keyClicks(filter, "qml");
    QTRY_VERIFY(filter->clearAction()->isVisible());

    const QImage image = save(widget, "options-page-filtered.png");
    QVERIFY(!image.isNull());
    auto list = widget.findChild<QListWidget *>("examplesListWidget");
    // Filtering hides a row but leaves it in the list, so rowsNamed() still finds it.
    QVERIFY(UiTest::rowsNamed(list, "widgets").first()->isHidden());
}

void tst_Screenshots::examplesDialog()
{
    ExamplesDialog dialog(Plugin::downloadService()->examples("alpha"), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto list = dialog.findChild<QListWidget *>("examplesListWidget");
    // All five served examples are offered, including the three that are already installed.
    QCOMPARE(list->count(), 5);
    list->item(1)->setSelected(true);
    list->item(3)->setSelected(true);

    const QImage image = save(dialog, "examples-dialog.png");
    QVERIFY(!image.isNull());
    QCOMPARE(image.size() / image.devicePixelRatio(), QSize(640, 480));
    QVERIFY(distinctColours(image) > 8);
}

namespace {

// The plug-in's German catalogue for as long as it exists; English when language is "en".
class Language
{
public:
    explicit Language(const QString &language)
    {
        if (language == QLatin1String("en"))
            return;
        m_loaded = m_translator.load(QStringLiteral("Quorlet_") + language,
                                     QStringLiteral(QUORLET_TRANSLATION_DIR), "_");
        QCoreApplication::installTranslator(&m_translator);
    }
    // For "en" the translator was never installed, and removing it then does nothing. The tests
    // declare the Language before the widget, so the widget is destroyed first.
    ~Language() { QCoreApplication::removeTranslator(&m_translator); }

    bool isUsable(const QString &language) const { return language == "en" || m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

} // namespace

// The installing text ends in a space because the percentage follows it directly. The wait in the
// test rejects a state ending in " 0%"; with that space, "installing... 10%" still counts as
// progress.
void tst_Screenshots::pageDuringDownload_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("installing"); // the row's state text, up to its percentage
    QTest::newRow("en") << "en" << "installing... ";
    QTest::newRow("de") << "de" << "wird installiert... ";
}

void tst_Screenshots::pageDuringDownload()
{
    QFETCH(QString, language);
    QFETCH(QString, installing);
    const Language translation(language);
    QVERIFY(translation.isUsable(language));

    ExampleServer::Fault slow;
    slow.pathPattern = "/repository/archive";
    slow.kind = ExampleServer::Fault::Trickle;
    slow.chunkBytes = 64;
    slow.delayMs = 100;
    m_world.server()->addFault(slow);
    const QString example = language == "en" ? "charts" : "sensors";

    OptionsWidget widget(Plugin::downloadService());

    QVERIFY(opened(widget));
    auto list = widget.findChild<QListWidget *>("examplesListWidget");
    Plugin::downloadService()->save("alpha", {example});
    // Once some of the archive has come: the row and the bar show how much.
    QTRY_VERIFY_WITH_TIMEOUT(stateOf(widget, example).startsWith(installing)
                                 && !stateOf(widget, example).endsWith(" 0%")
                                 && stateOf(widget, example).endsWith('%'),
                             60000);
    auto bar = widget.findChild<QProgressBar *>("progressBar");
    QVERIFY(bar->isVisible());
    QVERIFY(bar->value() > 0);

    const QImage image = save(widget, "options-page-downloading-" + language + ".png");
    QVERIFY(!image.isNull());
    m_world.server()->clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), 60000);
}

void tst_Screenshots::pageAfterFailure_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("failed");
    QTest::newRow("en") << "en" << "installation failed";
    QTest::newRow("de") << "de" << "Installation fehlgeschlagen";
}

void tst_Screenshots::pageAfterFailure()
{
    QFETCH(QString, language);
    QFETCH(QString, failed);
    const Language translation(language);
    QVERIFY(translation.isUsable(language));

    m_world.server()->addFault({"/repository/archive", ExampleServer::Fault::Status, 503});
    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    auto list = widget.findChild<QListWidget *>("examplesListWidget");
    // This example is already installed in an older state, so it is an update that fails here.
    Plugin::downloadService()->save("alpha", {"widgets"});
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(widget, "widgets"), failed, 60000);
    m_world.server()->clearFaults();
    // Marked for removal beside it, as a user might have done meanwhile.
    list->clearSelection();
    // With the selection cleared first, this is the only selected row when the button is clicked.
    UiTest::rowsNamed(list, "qml-demo").first()->setSelected(true);
    QTest::mouseClick(widget.findChild<QPushButton *>("removeButton"), Qt::LeftButton);

    const QImage image = save(widget, "options-page-failed-" + language + ".png");
    QVERIFY(!image.isNull());
    const QListWidgetItem *row = UiTest::rowsNamed(list, "widgets").first();
    // The reason phrase of status 503 is expected in English under both languages.
    QVERIFY2(row->toolTip().contains("Service Unavailable"), qPrintable(row->toolTip()));
}

namespace {

// Types the repository into the page's fields and adds it, as a user does; true once the
// lookup has ended.
bool enterRepository(QWidget &widget, const QString &name, const QString &address)
{
    for (const char *field : {"repositoryNameEdit", "repositoryAddressEdit"})
        widget.findChild<QLineEdit *>(field)->clear();
    QTest::keyClicks(widget.findChild<QLineEdit *>("repositoryNameEdit"), name);
    QTest::keyClicks(widget.findChild<QLineEdit *>("repositoryAddressEdit"), address);
    auto add = widget.findChild<QPushButton *>("addRepositoryButton");
    QTest::mouseClick(add, Qt::LeftButton);
    return QTest::qWaitFor([add] { return add->isEnabled(); }, 60000);
}

} // namespace

// A second group found on its server and waiting for Apply, and a name refused beside it.
void tst_Screenshots::repositoriesSection()
{
    ServedFolder community;
    QVERIFY(community.isValid());
    QVERIFY(writeExampleProject(community.path(), {"sensors", {{"main.cpp", "int main() {}\n"}}, {}, {}}));
    QVERIFY(community.serve("kiv/community"));

    // In the options dialog, as a user sees the page.
    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    QVERIFY(enterRepository(widget, "contributed", community.server()->groupUrl().toString()));
    QVERIFY(enterRepository(widget, "alpha", "https://gitlab.com/kiv/more"));
    const QString feedback = widget.findChild<QLabel *>("repositoryFeedbackLabel")->text();
    QCOMPARE(feedback, QString("A repository named alpha is configured already.\n"
                               "contributed (%1) is added when you apply the changes.")
                           .arg(community.server()->groupUrl().toString()));

    // The section's words get the room they ask for, once the dialog has laid the page out.
    auto label = widget.findChild<QLabel *>("repositoryFeedbackLabel");
    QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
    const QImage image = save(*widget.window(), "options-dialog-repositories.png");
    QVERIFY(!image.isNull());
}

// Nothing configured: the page offers the one step that sets a repository up.
void tst_Screenshots::firstStart()
{
    Utils::QtcSettings *store = Core::ICore::settings();
    store->beginGroup("Quorlet");
    const QVariant repositories = store->value("Repositories");
    store->setValue("Repositories", QStringList());
    store->endGroup();
    const auto restore = qScopeGuard([store, repositories] {
        store->beginGroup("Quorlet");
        store->setValue("Repositories", repositories);
        store->endGroup();
        store->sync();
    });

    OptionsWidget widget(Plugin::downloadService());
    QVERIFY(opened(widget));
    QVERIFY(widget.findChild<QLabel *>("repositoryIntroLabel")->isVisible());
    QTest::keyClicks(widget.findChild<QLineEdit *>("repositoryNameEdit"), "examples");
    QTest::keyClicks(widget.findChild<QLineEdit *>("repositoryAddressEdit"),
                     "https://gitlab.com/kiv/examples");

    const QImage image = save(widget, "options-page-first-start.png");
    QVERIFY(!image.isNull());
    QCOMPARE(image.size() / image.devicePixelRatio(), QSize(538, 400));
}

QTEST_MAIN(tst_Screenshots)

#include "tst_screenshots.moc"
