/*
 * Tests the parts of the IDE program that need no plug-in: parsing of the command line, the text
 * forms of an options page and of the example list, and the message log. Most tests call the
 * classes directly inside the test process; withoutDisplay() instead starts the built program and
 * checks its exit code and both output streams. The table-driven tests take their rows from the
 * slot of the same name with _data appended, and the column names there must match those fetched
 * in the test.
 */
#include <commandline.h>
#include <headlessrunner.h>
#include <messagelog.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

using namespace Ide::Internal;

// The two categories differ in their lowest enabled level: the first lets debug messages through,
// the second starts at warnings.
Q_LOGGING_CATEGORY(enabledLog, "test.ide.enabled", QtDebugMsg)
Q_LOGGING_CATEGORY(silentLog, "test.ide.silent", QtWarningMsg)

class tst_IdeCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void rejects_data();
    void rejects();
    void pageOptions_data();
    void pageOptions();
    void pageLines();
    void exampleLines();
    void messageLogCollectsEnabledCategories();
    void withoutDisplay_data();
    void withoutDisplay();
};

namespace {

// Generous for a start under the sanitizers.
const int PROCESS_TIMEOUT_MS = 120000;

} // namespace

void tst_IdeCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("settingsPath");
    QTest::addColumn<QStringList>("pluginPaths");
    QTest::addColumn<QString>("loggingRules");
    QTest::addColumn<bool>("list");
    QTest::addColumn<int>("wait");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("screenshot");
    QTest::addColumn<QString>("optionsScreenshot");
    QTest::addColumn<QStringList>("pluginArguments");
    QTest::addColumn<bool>("headless");

    // Pins the defaults: a wait of -1 stands for "not asked for", which differs from an explicit
    // 0, and the timeout is 120 seconds.
    QTest::newRow("nothing") << QStringList() << "" << QStringList() << "" << false << -1 << 120
                             << ""
                             << "" << QStringList() << false;
    // A repeated -pluginpath adds to the list in the order given instead of replacing the earlier
    // value. None of these options makes the start headless.
    QTest::newRow("IDE options with one dash")
        << QStringList{"-settingspath", "/s",  "-pluginpath", "/p1",
                       "-pluginpath",   "/p2", "-logging",    "kiv.quorlet.plugin*.debug=true"}
        << "/s" << QStringList{"/p1", "/p2"} << "kiv.quorlet.plugin*.debug=true" << false << -1
        << 120 << ""
        << "" << QStringList() << false;
    QTest::newRow("headless options") << QStringList{"--wait-examples",
                                                     "5",
                                                     "--timeout",
                                                     "30",
                                                     "--list-examples",
                                                     "--screenshot",
                                                     "w.png",
                                                     "--screenshot-options",
                                                     "o.png"}
                                      << "" << QStringList() << "" << true << 5 << 30 << "w.png"
                                      << "o.png" << QStringList() << true;
    // A wait of 0 counts as given, so this start is headless although there is nothing to wait
    // for.
    QTest::newRow("values after equals signs")
        << QStringList{"--settingspath=/s", "--wait-examples=0"} << "/s" << QStringList() << ""
        << false << 0 << 120 << ""
        << "" << QStringList() << true;
    QTest::newRow("screenshot alone is headless")
        << QStringList{"--screenshot", "w.png"} << "" << QStringList() << "" << false << -1 << 120
        << "w.png"
        << "" << QStringList() << true;
    // Unknown arguments keep their order and do not end the parsing: --list-examples after them is
    // still recognised.
    QTest::newRow("other arguments go to the plug-ins")
        << QStringList{"-quorlet-flag", "project.pro", "--list-examples"} << "" << QStringList()
        << "" << true << -1 << 120 << ""
        << "" << QStringList{"-quorlet-flag", "project.pro"} << true;
}

void tst_IdeCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    // parse() expects the program name first, as in argv. It must not turn up among the plug-in
    // arguments, which the comparison below would show.
    arguments.prepend("quorlet-ide");
    const Utils::expected_str<CommandLine> result = CommandLine::parse(arguments);
    // error() may be read only when there is no value, hence the condition inside the message.
    QVERIFY2(result, qPrintable(result ? QString() : result.error()));
    const CommandLine &options = result.value();
    QTEST(options.settingsPath, "settingsPath");
    QTEST(options.pluginPaths, "pluginPaths");
    QTEST(options.loggingRules, "loggingRules");
    QTEST(options.listExamples, "list");
    QTEST(options.waitExamples, "wait");
    QTEST(options.timeoutSeconds, "timeout");
    QTEST(options.screenshot, "screenshot");
    QTEST(options.optionsScreenshot, "optionsScreenshot");
    QTEST(options.pluginArguments, "pluginArguments");
    QTEST(options.isHeadless(), "headless");
}

void tst_IdeCommandLine::rejects_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("missing value") << QStringList{"-settingspath"} << "needs a value";
    QTest::newRow("count not a number")
        << QStringList{"--wait-examples", "five"} << "must be a whole number";
    // The -1 is taken as the value of the option before it, not as an option of its own, so the
    // complaint is about its range.
    QTest::newRow("negative count") << QStringList{"--wait-examples", "-1"} << "at least 0";
    // The lower limits differ: a wait of 0 is accepted, a timeout of 0 is not.
    QTest::newRow("zero timeout") << QStringList{"--timeout", "0"} << "at least 1";
    QTest::newRow("language without value") << QStringList{"-language"} << "needs a value";
    QTest::newRow("dump without file") << QStringList{"--dump-options"} << "needs a value";
}

void tst_IdeCommandLine::pageOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("dump");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("headless");

    QTest::newRow("dump") << QStringList{"--dump-options", "page.txt"} << "page.txt" << ""
                          << true;
    QTest::newRow("dump to standard output") << QStringList{"--dump-options=-"} << "-" << ""
                                             << true;
    // Choosing a language changes how the window looks, not whether it opens, so it does not count
    // as headless.
    QTest::newRow("language alone opens the window") << QStringList{"-language", "de"} << ""
                                                     << "de" << false;
    // One dash or two, and a value after an equals sign or as the next argument, are
    // interchangeable.
    QTest::newRow("both") << QStringList{"--language=de_DE", "-dump-options", "p.txt"} << "p.txt"
                          << "de_DE" << true;
}

void tst_IdeCommandLine::pageOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, dump);
    QFETCH(QString, language);
    QFETCH(bool, headless);

    arguments.prepend("quorlet-ide");
    const Utils::expected_str<CommandLine> result = CommandLine::parse(arguments);
    QVERIFY2(result, qPrintable(result ? QString() : result.error()));
    QCOMPARE(result->optionsDump, dump);
    QCOMPARE(result->language, language);
    QCOMPARE(result->isHeadless(), headless);
    // The page options are consumed by the parser and must not reach the plug-ins.
    QVERIFY(result->pluginArguments.isEmpty());
}

// The text form of a page: what is visible, in the order of the widget tree.
void tst_IdeCommandLine::pageLines()
{
    // The page owns the widgets below through its layouts and deletes them with itself, so they
    // are created without a parent and never deleted here.
    QWidget page;
    auto layout = new QVBoxLayout(&page);
    auto group = new QGroupBox("Installed Examples");
    layout->addWidget(group);
    auto inner = new QVBoxLayout(group);
    auto combo = new QComboBox;
    combo->setObjectName("repositoryComboBox");
    combo->addItems({"alpha", "beta"});
    combo->setCurrentIndex(1);
    inner->addWidget(combo);
    auto list = new QListWidget;
    list->setObjectName("examplesListWidget");
    inner->addWidget(list);
    list->addItem("charts");
    // The status tip carries the state of a row and becomes the third field of its line.
    list->item(0)->setStatusTip("installing... 45%");
    list->addItem("hidden\tby filter");
    // A hidden item gets no row of its own but is still counted: the list line says 3 while two
    // rows follow.
    list->item(1)->setHidden(true);
    list->addItem("widgets");
    list->item(2)->setSelected(true);
    // The line break has to come out as a space, since each widget is described on a single line.
    auto status = new QLabel("Downloading example:\nCharts");
    status->setObjectName("statusLabel");
    inner->addWidget(status);
    auto bar = new QProgressBar;
    bar->setObjectName("progressBar");
    // A range of 0 to 0 is how Qt shows a bar without known progress; the text form says "busy"
    // for it.
    bar->setRange(0, 0);
    inner->addWidget(bar);
    auto spin = new QSpinBox;
    spin->setObjectName("timeoutSpinBox");
    // Qt shows this text while the value is at the minimum. The box starts at 0, its minimum, so
    // "Never" is expected rather than a number.
    spin->setSpecialValueText("Never");
    layout->addWidget(spin);
    auto remove = new QPushButton("Remove");
    remove->setEnabled(false);
    layout->addWidget(remove);
    auto invisible = new QLabel("not shown");
    // The page itself is never shown, yet its other widgets are expected in the result; only what
    // was hidden explicitly drops out.
    invisible->setVisible(false);
    layout->addWidget(invisible);

    // Fields are the kind, the object name and the text. The group box and the button have no
    // object name, so their second field stays empty and leaves two tabs in a row.
    QCOMPARE(HeadlessRunner::pageLines(&page),
             (QStringList{"group\t\tInstalled Examples",
                          "combo\trepositoryComboBox\tbeta",
                          "list\texamplesListWidget\t3",
                          "row\tcharts\tinstalling... 45%\t",
                          "row\twidgets\t\tselected",
                          "label\tstatusLabel\tDownloading example: Charts",
                          "progress\tprogressBar\tbusy",
                          "spinbox\ttimeoutSpinBox\tNever",
                          "button-disabled\t\tRemove"}));

    // With a real range the line gives a percentage, not the raw value: 90 of 200 is 45%.
    bar->setRange(0, 200);
    bar->setValue(90);
    QVERIFY(HeadlessRunner::pageLines(&page).contains("progress\tprogressBar\t45%"));
}

void tst_IdeCommandLine::rejects()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    arguments.prepend("quorlet-ide");
    const Utils::expected_str<CommandLine> result = CommandLine::parse(arguments);
    QVERIFY(!result);
    // The table holds just a fragment of each message; withoutDisplay() compares complete ones.
    QVERIFY2(result.error().contains(error), qPrintable(result.error()));
}

void tst_IdeCommandLine::exampleLines()
{
    ExampleItem qml;
    qml.setName = "kiv-examples";
    qml.name = "QML Clock";
    qml.projectPath = "/data/kiv-examples/qml-clock/CMakeLists.txt";
    qml.imageUrl = "/data/kiv-examples/qml-clock/example-icon.png";
    qml.fileToOpen = "/data/kiv-examples/qml-clock/qml/main.qml";
    qml.tags = QStringList{"qml", "quick"};
    ExampleItem console;
    console.setName = "kiv-examples";
    // Tab and line break separate fields and lines in the output, so each is replaced by a space.
    // The name ends up as "Console Hello " with a trailing space.
    console.name = "Console\tHello\n";
    console.projectPath = "/data/kiv-examples/console-hello/CMakeLists.txt";
    console.imageUrl = "dummy.png";

    // The items go in as QML Clock, Console Hello and come out in the opposite order, sorted by
    // name. The console example has neither a file to open nor tags, which leaves two empty fields
    // at the end and keeps the count at six.
    QCOMPARE(HeadlessRunner::exampleLines({qml, console}),
             (QStringList{"kiv-examples\tConsole Hello \t/data/kiv-examples/console-hello/"
                          "CMakeLists.txt\tdummy.png\t\t",
                          "kiv-examples\tQML Clock\t/data/kiv-examples/qml-clock/CMakeLists.txt\t"
                          "/data/kiv-examples/qml-clock/example-icon.png\t"
                          "/data/kiv-examples/qml-clock/qml/main.qml\tqml,quick"}));
}

void tst_IdeCommandLine::messageLogCollectsEnabledCategories()
{
    // The log has to be installed before the messages are sent, and the spy is created after that
    // so that it counts just the messages of this test.
    MessageLog::install();
    QSignalSpy added(MessageLog::instance(), &MessageLog::messageAdded);
    qCDebug(enabledLog) << "shown" << 42;
    qCDebug(silentLog) << "not shown";
    qCWarning(silentLog) << "warned";

    // Three messages are sent, but the debug message of the second category is below its level and
    // never reaches the log.
    QCOMPARE(added.count(), 2);
    const QStringList lines = MessageLog::instance()->lines();
    // The log may already hold messages from before this test, so only its last two lines are
    // examined. Comparing their ends leaves whatever precedes the level out of the test.
    QVERIFY(lines.size() >= 2);
    QVERIFY2(lines.at(lines.size() - 2).endsWith("[debug] test.ide.enabled: shown 42"),
             qPrintable(lines.at(lines.size() - 2)));
    QVERIFY2(lines.last().endsWith("[warning] test.ide.silent: warned"), qPrintable(lines.last()));
}

// The program where no display is to be had: what needs none is answered without one.
void tst_IdeCommandLine::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // printed before the usage; empty: the usage alone

    QTest::newRow("--help") << QStringList{"--help"} << 0 << "";
    // Help wins over options that would otherwise matter at a start, here a display platform and a
    // settings folder.
    QTest::newRow("-h among other options")
        << QStringList{"-settingspath", "/nowhere", "-platform", "xcb", "-h"} << 0 << "";
    QTest::newRow("missing value") << QStringList{"--timeout"} << 2
                                   << "The option -timeout needs a value.";
    // The arguments are checked from the left, so the bad value is reported although help is asked
    // for later. Messages name the option with one dash, however it was typed.
    QTest::newRow("bad value before --help")
        << QStringList{"--wait-examples", "five", "--help"} << 2
        << "The value of -wait-examples must be a whole number of at least 0, not \"five\".";
}

void tst_IdeCommandLine::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    // Without these variables the program can neither find a display server nor be told by the
    // environment to use another platform plug-in.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QUORLET_IDE, arguments);
    // This also fails if the program could not be started at all.
    QVERIFY(process.waitForFinished(PROCESS_TIMEOUT_MS));

    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // Requested help goes to standard output with exit code 0. After an error standard output
    // stays empty, and the message, a blank line and the usage go to standard error.
    if (error.isEmpty()) {
        QCOMPARE(out, CommandLine::usage());
        QCOMPARE(err, QString());
    } else {
        QCOMPARE(out, QString());
        QCOMPARE(err, error + "\n\n" + CommandLine::usage());
    }
}

// The widgets in pageLines() need a QApplication, which this main function creates.
QTEST_MAIN(tst_IdeCommandLine)

#include "tst_idecommandline.moc"
