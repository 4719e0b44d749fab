#include <examplemanifest.h>
#include <testfiles.h>

#include <exampledialog.h>
#include <examplesmodel.h>
#include <examplesreader.h>
#include <welcomescreen.h>

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/qtcsettings.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Ide::Internal;

namespace {

bool writeTextFile(const QString &path, const QByteArray &content = "content\n")
{
    return TestFiles::writeFile(path, content);
}

} // namespace

class tst_WelcomeScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readSets_data();
    void readSets();
    void manifestsOneFolderDown();
    void resolvesPaths_data();
    void resolvesPaths();
    void keepsValuesOfManifest();
    void image_data();
    void image();
    void modelFollowsHelpManager();
    void reloadsOncePerBurst();
    void reloadSeesChangedManifests();
    void reloadEditsRowsInPlace_data();
    void reloadEditsRowsInPlace();
    void reloadWinsOverAnEarlierBackgroundReading();
    void welcomeScreenFiltersBySetAndText();
    void exampleDialogShowsFiles();

private:
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    void setInstalledExamples(const QStringList &entries);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_WelcomeScreen::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    ExtensionSystem::PluginManager::setSettingsPath(path("settings"),
                                                    QStringLiteral("quorlet-ide"));
}

void tst_WelcomeScreen::setInstalledExamples(const QStringList &entries)
{
    Utils::QtcSettings *settings = Core::ICore::settings();
    settings->setValue("Help/InstalledExamples", entries);
    settings->sync();
}

void tst_WelcomeScreen::readSets_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("names");

    // %DIR% is a readable folder, %FILE% a file.
    QTest::newRow("three fields") << QStringList{"one|%DIR%|%DIR%/examples"} << QStringList{"one"};
    QTest::newRow("more than three fields") << QStringList{"one|%DIR%|x|y"} << QStringList{"one"};
    QTest::newRow("two fields") << QStringList{"one|%DIR%"} << QStringList();
    QTest::newRow("one field") << QStringList{"one"} << QStringList();
    QTest::newRow("empty entry") << QStringList{""} << QStringList();
    QTest::newRow("missing manifest folder") << QStringList{"one|%DIR%/missing|x"} << QStringList();
    QTest::newRow("manifest path is a file") << QStringList{"one|%FILE%|x"} << QStringList();
    QTest::newRow("empty manifest path") << QStringList{"one||%DIR%"} << QStringList();
    QTest::newRow("order kept, bad ones skipped")
        << QStringList{"zeta|%DIR%|x", "broken|%DIR%", "alpha|%DIR%|x"}
        << QStringList{"zeta", "alpha"};
}

void tst_WelcomeScreen::readSets()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, names);
    QVERIFY(QDir().mkpath(path("set")));
    QVERIFY(writeTextFile(path("file")));
    for (QString &entry : entries)
        entry.replace("%DIR%", path("set")).replace("%FILE%", path("file"));

    const QList<ExampleSet> sets = ExamplesReader::readSets(entries);
    QStringList found;
    for (const ExampleSet &set : sets)
        found << set.displayName;
    QCOMPARE(found, names);
    if (!sets.isEmpty() && entries.first().startsWith("one|")) {
        QCOMPARE(sets.first().manifestPath, path("set"));
        QCOMPARE(sets.first().examplesPath, entries.first().section('|', 2, 2));
    }
}

void tst_WelcomeScreen::manifestsOneFolderDown()
{
    const ExampleSet set{"set", path("set"), path("set")};
    for (const QString &folder :
         QStringList{"set/first", "set", "set/group/nested", "set/second"}) {
        QVERIFY(writeTextFile(path(folder + "/CMakeLists.txt")));
        QVERIFY(writeManifest(path(folder), {"set", folder, "CMakeLists.txt"}));
    }
    QVERIFY(QDir().mkpath(path("set/without-manifest")));

    QStringList names;
    for (const ExampleItem &item : ExamplesReader::readExamples(set))
        names << item.name;
    QCOMPARE(names, (QStringList{"set/first", "set/second"}));
}

void tst_WelcomeScreen::resolvesPaths_data()
{
    QTest::addColumn<QString>("projectPath");
    QTest::addColumn<QString>("fileToOpen");
    QTest::addColumn<QStringList>("files"); // M/ = the manifest's folder, E/ = examples folder
    QTest::addColumn<QString>("expectedProject"); // empty: the example is dropped
    QTest::addColumn<QString>("expectedFileToOpen");

    QTest::newRow("relative to the manifest folder")
        << "CMakeLists.txt"
        << "/qml/main.qml" << QStringList{"M/CMakeLists.txt", "M/qml/main.qml"}
        << "M/CMakeLists.txt"
        << "M/qml/main.qml";
    QTest::newRow("bare file to open") << "demo.pro"
                                       << "demo.pro" << QStringList{"M/demo.pro"} << "M/demo.pro"
                                       << "M/demo.pro";
    QTest::newRow("falls back to the examples folder")
        << "app/app.pro"
        << "/app/main.cpp" << QStringList{"E/app/app.pro", "E/app/main.cpp"} << "E/app/app.pro"
        << "E/app/main.cpp";
    QTest::newRow("manifest folder first")
        << "CMakeLists.txt"
        << "/main.cpp" << QStringList{"M/CMakeLists.txt", "E/CMakeLists.txt", "E/main.cpp"}
        << "M/CMakeLists.txt"
        << "E/main.cpp";
    QTest::newRow("file to open missing")
        << "CMakeLists.txt"
        << "/gone.cpp" << QStringList{"M/CMakeLists.txt"} << "M/CMakeLists.txt"
        << "";
    QTest::newRow("empty file to open")
        << "CMakeLists.txt"
        << "" << QStringList{"M/CMakeLists.txt"} << "M/CMakeLists.txt"
        << "";
    QTest::newRow("empty projectPath") << ""
                                       << "/main.cpp" << QStringList{"M/main.cpp"} << ""
                                       << "";
    QTest::newRow("missing project file") << "missing.pro"
                                          << "/main.cpp" << QStringList{"M/main.cpp"} << ""
                                          << "";
    QTest::newRow("project path is a folder") << "sub"
                                              << "" << QStringList{"M/sub/file.txt"} << ""
                                              << "";
    QTest::newRow("project path leaving its folders")
        << "../outside.pro"
        << "" << QStringList{"M/../outside.pro", "E/../outside.pro"} << ""
        << "";
    QTest::newRow("file to open leaving its folders")
        << "CMakeLists.txt"
        << "/../secret.txt" << QStringList{"M/CMakeLists.txt", "M/../secret.txt", "E/../secret.txt"}
        << "M/CMakeLists.txt"
        << "";
}

void tst_WelcomeScreen::resolvesPaths()
{
    QFETCH(QString, projectPath);
    QFETCH(QString, fileToOpen);
    QFETCH(QStringList, files);
    QFETCH(QString, expectedProject);
    QFETCH(QString, expectedFileToOpen);

    const QString manifestFolder = path("set/example");
    const QString examplesFolder = path("examples/example");
    const auto toPath = [&](const QString &name) -> QString {
        if (name.isEmpty())
            return {};
        const QString base = name.startsWith("M/") ? manifestFolder : examplesFolder;
        return QDir::cleanPath(base + name.mid(1));
    };
    for (const QString &file : files)
        QVERIFY(writeTextFile(toPath(file)));
    QVERIFY(writeManifest(manifestFolder,
                          {"set", "Example", projectPath, "dummy.png", "text", {"a"}, fileToOpen}));

    const QList<ExampleItem> items = ExamplesReader::readExamples(
        {"set", path("set"), examplesFolder});
    if (expectedProject.isEmpty()) {
        QVERIFY(items.isEmpty());
        return;
    }
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().projectPath, toPath(expectedProject));
    QCOMPARE(items.first().fileToOpen, toPath(expectedFileToOpen));
}

void tst_WelcomeScreen::keepsValuesOfManifest()
{
    QVERIFY(writeTextFile(path("set/qml-demo/CMakeLists.txt")));
    QVERIFY(writeTextFile(path("set/broken/CMakeLists.txt")));
    QVERIFY(writeManifest(path("set/qml-demo"), {"kiv-examples",
                                                 "QML <Demo> & more",
                                                 "CMakeLists.txt",
                                                 "dummy.png",
                                                 "Line one\nwith <markup> & ]] brackets",
                                                 {"qml", "demo"},
                                                 "CMakeLists.txt"}));
    QVERIFY(writeManifest(path("set/broken"), {"kiv-examples", "Broken", "missing.txt"}));

    const QList<ExampleItem> items = ExamplesReader::readExamples({"Kiv Set", path("set"), "x"});
    QCOMPARE(items.size(), 1);
    const ExampleItem &item = items.first();
    QCOMPARE(item.setName, QStringLiteral("Kiv Set"));
    QCOMPARE(item.module, QStringLiteral("kiv-examples"));
    QCOMPARE(item.name, QStringLiteral("QML <Demo> & more"));
    QCOMPARE(item.description, QStringLiteral("Line one\nwith <markup> & ]] brackets"));
    QCOMPARE(item.tags, (QStringList{"qml", "demo"}));
    QCOMPARE(item.imageUrl, QStringLiteral("dummy.png"));
    QCOMPARE(item.manifestFile, path("set/qml-demo/examples-manifest.xml"));
}

void tst_WelcomeScreen::image_data()
{
    QTest::addColumn<QString>("imageUrl");
    QTest::addColumn<QSize>("size"); // invalid: the placeholder

    QTest::newRow("dummy.png") << "dummy.png" << QSize();
    QTest::newRow("existing image") << "%DIR%/icon.png" << QSize(40, 30);
    QTest::newRow("missing image file") << "%DIR%/missing.png" << QSize();
    QTest::newRow("file that is no image") << "%DIR%/notes.txt" << QSize();
    QTest::newRow("empty") << "" << QSize();
}

void tst_WelcomeScreen::image()
{
    QFETCH(QString, imageUrl);
    QFETCH(QSize, size);
    QImage icon(40, 30, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    QVERIFY(icon.save(path("icon.png")));
    QVERIFY(writeTextFile(path("notes.txt")));
    imageUrl.replace("%DIR%", m_dir->path());

    const QImage placeholder = ExamplesModel::placeholderImage();
    QVERIFY(!placeholder.isNull());
    const QImage image = ExamplesModel::imageFor(imageUrl);
    if (!size.isValid()) {
        QCOMPARE(image, placeholder);
        return;
    }
    QCOMPARE(image.size(), size);
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::red));
}

void tst_WelcomeScreen::modelFollowsHelpManager()
{
    QVERIFY(writeTextFile(path("one/beta/CMakeLists.txt")));
    QVERIFY(writeTextFile(path("one/alpha/alpha.pro")));
    QVERIFY(writeManifest(path("one/beta"), {"one", "Beta", "CMakeLists.txt"}));
    QVERIFY(writeManifest(path("one/alpha"), {"one", "alpha", "alpha.pro"}));
    setInstalledExamples({"One|" + path("one") + "|" + path("one"), "Two|" + path("two") + "|x"});

    ExamplesModel model;
    model.followHelpManager();
    QSignalSpy reloaded(&model, &ExamplesModel::reloaded);
    QCOMPARE(model.rowCount(), 0); // nothing before the help system's setup

    emit Core::HelpManager::Signals::instance()->setupFinished();
    QCOMPARE(reloaded.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.sets().size(), 1); // "Two" has no folder yet
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("alpha"));
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("Beta"));
    QCOMPARE(model.index(1).data(ExamplesModel::ProjectPathRole).toString(),
             path("one/beta/CMakeLists.txt"));
    QCOMPARE(model.index(1).data(ExamplesModel::SetNameRole).toString(), QStringLiteral("One"));

    // A new example and a new set appear with the next documentation change only.
    QVERIFY(writeTextFile(path("two/gamma/CMakeLists.txt")));
    QVERIFY(writeManifest(path("two/gamma"), {"two", "Gamma", "CMakeLists.txt"}));
    QCOMPARE(model.rowCount(), 2);
    emit Core::HelpManager::Signals::instance()->documentationChanged();
    QTRY_COMPARE(reloaded.count(), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.sets().size(), 2);
    QCOMPARE(model.index(2).data().toString(), QStringLiteral("Gamma"));
    QCOMPARE(model.index(2).data(ExamplesModel::SetNameRole).toString(), QStringLiteral("Two"));
}

// The notifications of one turn of the event loop, from the service and the options page alike,
// give one reload.
void tst_WelcomeScreen::reloadsOncePerBurst()
{
    QVERIFY(writeTextFile(path("one/alpha/CMakeLists.txt")));
    QVERIFY(writeManifest(path("one/alpha"), {"one", "Alpha", "CMakeLists.txt"}));
    setInstalledExamples({"One|" + path("one") + "|" + path("one")});
    ExamplesModel model;
    model.followHelpManager();
    QSignalSpy reloaded(&model, &ExamplesModel::reloaded);

    for (int i = 0; i < 50; ++i)
        emit Core::HelpManager::Signals::instance()->documentationChanged();
    QCOMPARE(reloaded.count(), 0);
    QVERIFY(reloaded.wait(10000));
    QCoreApplication::processEvents();
    QCOMPARE(reloaded.count(), 1);
    QCOMPARE(model.rowCount(), 1);

    emit Core::HelpManager::Signals::instance()->documentationChanged();
    QVERIFY(reloaded.wait(10000));
    QCOMPARE(reloaded.count(), 2);
}

// Manifests are read again only when their file changed: a rewritten, a new and a removed one
// all show at the next reload, and the others keep their values.
void tst_WelcomeScreen::reloadSeesChangedManifests()
{
    for (const QString &name : {"alpha", "beta", "gamma"}) {
        QVERIFY(writeTextFile(path("one/" + name + "/CMakeLists.txt")));
        QVERIFY(writeManifest(path("one/" + name), {"one", name, "CMakeLists.txt"}));
    }
    setInstalledExamples({"One|" + path("one") + "|" + path("one")});
    ExamplesModel model;
    model.reload();
    const auto names = [&model] {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row)
            result << model.index(row).data().toString();
        return result;
    };
    QCOMPARE(names(), (QStringList{"alpha", "beta", "gamma"}));

    QVERIFY(writeManifest(path("one/beta"), {"one", "beta renamed", "CMakeLists.txt"}));
    QVERIFY(QDir(path("one/gamma")).removeRecursively());
    QVERIFY(writeTextFile(path("one/delta/CMakeLists.txt")));
    QVERIFY(writeManifest(path("one/delta"), {"one", "delta", "CMakeLists.txt"}));
    model.reload();
    QCOMPARE(names(), (QStringList{"alpha", "beta renamed", "delta"}));
    QCOMPARE(model.index(1).data(ExamplesModel::ProjectPathRole).toString(),
             path("one/beta/CMakeLists.txt"));

    // The same manifests under another set name belong to that set.
    setInstalledExamples({"Other|" + path("one") + "|" + path("one")});
    model.reload();
    QCOMPARE(model.index(0).data(ExamplesModel::SetNameRole).toString(), QStringLiteral("Other"));
}

namespace {

// Every value that the model shows of each row, in row order.
QStringList shownRows(const ExamplesModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        QStringList values;
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole),
                         int(ExamplesModel::SetNameRole), int(ExamplesModel::ModuleRole),
                         int(ExamplesModel::ImageUrlRole), int(ExamplesModel::ProjectPathRole),
                         int(ExamplesModel::FileToOpenRole), int(ExamplesModel::ManifestFileRole)})
            values << index.data(role).toString();
        values << index.data(ExamplesModel::TagsRole).toStringList().join(',')
               << QString::number(image.width()) + 'x' + QString::number(image.height())
               << QString::number(image.pixel(0, 0), 16);
        rows << values.join('|');
    }
    return rows;
}

} // namespace

void tst_WelcomeScreen::reloadEditsRowsInPlace_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("inBackground");
    for (const bool background : {false, true}) {
        const char *suffix = background ? ", in the background" : "";
        for (const char *change : {"new example between others", "example removed",
                                   "renamed example moves", "values change in place",
                                   "tie of names in another folder", "set renamed",
                                   "set gone", "entries reordered", "all at once"})
            QTest::addRow("%s%s", change, suffix) << QString::fromLatin1(change) << background;
    }
}

// A reading removes, inserts and replaces rows so that the model ends up showing exactly what a
// new model reads, with signals that keep views and proxies right; rows that stay keep their
// indexes.
void tst_WelcomeScreen::reloadEditsRowsInPlace()
{
    QFETCH(QString, change);
    QFETCH(bool, inBackground);
    const auto write = [this](const QString &folder, const ManifestEntry &entry) {
        return writeTextFile(path(folder + "/CMakeLists.txt"))
               && writeManifest(path(folder), entry);
    };
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(write("one/alpha", {"one", "alpha", "CMakeLists.txt"}));
    QVERIFY(write("one/beta", {"one", "Beta", "CMakeLists.txt", "red.png", "First", {"a", "b"}}));
    QVERIFY(red.save(path("one/beta/red.png")));
    QVERIFY(write("one/gamma", {"one", "gamma 10", "CMakeLists.txt"}));
    QVERIFY(write("one/gamma2", {"one", "gamma 9", "CMakeLists.txt"}));
    QVERIFY(write("one/d1", {"one", "Demo", "CMakeLists.txt", "dummy.png", "in d1"}));
    QVERIFY(write("one/d2", {"one", "demo", "CMakeLists.txt", "dummy.png", "in d2"}));
    QVERIFY(write("two/zeta", {"two", "zeta", "CMakeLists.txt"}));
    const QString one = "One|" + path("one") + "|" + path("one");
    const QString two = "Two|" + path("two") + "|" + path("two");
    setInstalledExamples({one, two});

    ExamplesModel model;
    model.followHelpManager();
    model.reload();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 7);
    const QPersistentModelIndex zeta = model.index(6);
    QCOMPARE(zeta.data().toString(), QStringLiteral("zeta"));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy reloaded(&model, &ExamplesModel::reloaded);

    const bool all = change == "all at once";
    if (change == "new example between others" || all)
        QVERIFY(write("one/between", {"one", "beta 2", "CMakeLists.txt"}));
    if (change == "example removed" || all)
        QVERIFY(QDir(path("one/gamma2")).removeRecursively());
    if (change == "renamed example moves" || all)
        QVERIFY(write("one/alpha", {"one", "omega, formerly alpha", "CMakeLists.txt"}));
    if (change == "values change in place" || all)
        QVERIFY(write("one/beta", {"one", "Beta", "CMakeLists.txt", "dummy.png",
                                   "Second, and longer", {"c"}}));
    if (change == "tie of names in another folder" || all) {
        QVERIFY(QDir(path("one/d2")).removeRecursively());
        QVERIFY(write("one/d0", {"one", "DEMO", "CMakeLists.txt", "dummy.png", "in d0"}));
    }
    if (change == "set renamed" || all)
        setInstalledExamples({"Uno|" + path("one") + "|" + path("one"), two});
    if (change == "set gone")
        setInstalledExamples({two});
    if (change == "entries reordered")
        setInstalledExamples({two, one});

    if (inBackground) {
        emit Core::HelpManager::Signals::instance()->documentationChanged();
        QVERIFY(reloaded.wait(10000));
    } else {
        model.reload();
    }
    QCOMPARE(reloaded.count(), 1);
    QCOMPARE(resets.count(), 0);
    QVERIFY(zeta.isValid());
    QCOMPARE(zeta.data().toString(), QStringLiteral("zeta"));

    ExamplesModel fresh;
    fresh.reload();
    QVERIFY(fresh.rowCount() > 0);
    QCOMPARE(shownRows(model), shownRows(fresh));
    QCOMPARE(model.sets(), fresh.sets());
}

// A reload while a background reading is under way wins: the reading saw the files before it,
// and its rows are dropped.
void tst_WelcomeScreen::reloadWinsOverAnEarlierBackgroundReading()
{
    QVERIFY(writeTextFile(path("one/alpha/CMakeLists.txt")));
    QVERIFY(writeManifest(path("one/alpha"), {"one", "alpha", "CMakeLists.txt"}));
    setInstalledExamples({"One|" + path("one") + "|" + path("one")});
    ExamplesModel model;
    model.followHelpManager();
    model.reload();
    QSignalSpy reloaded(&model, &ExamplesModel::reloaded);

    emit Core::HelpManager::Signals::instance()->documentationChanged();
    QCoreApplication::processEvents(); // starts the reading
    QThread::msleep(300);              // its rows now wait for the event loop
    QVERIFY(writeTextFile(path("one/beta/CMakeLists.txt")));
    QVERIFY(writeManifest(path("one/beta"), {"one", "beta", "CMakeLists.txt"}));
    model.reload();
    QCOMPARE(model.rowCount(), 2);

    QTest::qWait(300);
    QCOMPARE(reloaded.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("beta"));
}

void tst_WelcomeScreen::welcomeScreenFiltersBySetAndText()
{
    QVERIFY(writeTextFile(path("one/clock/CMakeLists.txt")));
    QVERIFY(writeTextFile(path("one/notes/notes.pro")));
    QVERIFY(writeTextFile(path("two/chart/CMakeLists.txt")));
    QVERIFY(
        writeManifest(path("one/clock"),
                      {"one", "Clock", "CMakeLists.txt", "dummy.png", "Shows the time", {"qml"}}));
    QVERIFY(
        writeManifest(path("one/notes"),
                      {"one", "Notes", "notes.pro", "dummy.png", "A text editor", {"widgets"}}));
    QVERIFY(
        writeManifest(path("two/chart"),
                      {"two", "Chart", "CMakeLists.txt", "dummy.png", "Bars in QML", {"charts"}}));
    setInstalledExamples({"One|" + path("one") + "|x", "Two|" + path("two") + "|x"});

    WelcomeScreen screen;
    screen.resize(1000, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QAbstractItemModel *shown = screen.examplesView()->model();
    QCOMPARE(shown->rowCount(), 0);

    emit Core::HelpManager::Signals::instance()->setupFinished();
    QCOMPARE(shown->rowCount(), 3);
    auto sets = screen.findChild<QListWidget *>("setList");
    QVERIFY(sets);
    QCOMPARE(sets->count(), 3); // "All example sets", One, Two
    QCOMPARE(sets->item(1)->text(), QStringLiteral("One"));
    QCOMPARE(sets->item(2)->text(), QStringLiteral("Two"));

    sets->setCurrentRow(2);
    QCOMPARE(shown->rowCount(), 1);
    QCOMPARE(shown->index(0, 0).data().toString(), QStringLiteral("Chart"));

    // The selected set stays selected when the list is rebuilt.
    emit Core::HelpManager::Signals::instance()->documentationChanged();
    QCOMPARE(sets->currentRow(), 2);
    QCOMPARE(shown->rowCount(), 1);

    sets->setCurrentRow(0);
    auto search = screen.findChild<QLineEdit *>("searchEdit");
    QVERIFY(search);
    search->setText("qml"); // tag of Clock, description of Chart
    QCOMPARE(shown->rowCount(), 2);
    search->setText("EDITOR");
    QCOMPARE(shown->rowCount(), 1);
    QCOMPARE(shown->index(0, 0).data().toString(), QStringLiteral("Notes"));
    search->setText("nothing like this");
    QCOMPARE(shown->rowCount(), 0);
    QVERIFY(!screen.examplesView()->isVisible());
}

void tst_WelcomeScreen::exampleDialogShowsFiles()
{
    QVERIFY(writeTextFile(path("ex/CMakeLists.txt"), "project(demo)\n"));
    QVERIFY(writeTextFile(path("ex/qml/main.qml"), "ApplicationWindow {}\n"));
    ExampleItem item;
    item.setName = "One";
    item.name = "Demo";
    item.projectPath = path("ex/CMakeLists.txt");
    item.fileToOpen = path("ex/qml/main.qml");
    item.imageUrl = "dummy.png";

    ExampleDialog dialog(item);
    QCOMPARE(dialog.findChild<QLabel *>("projectValue")->text(),
             QDir::toNativeSeparators(item.projectPath));
    QCOMPARE(dialog.findChild<QLabel *>("fileToOpenValue")->text(),
             QDir::toNativeSeparators(item.fileToOpen));
    QCOMPARE(dialog.findChild<QPlainTextEdit *>("fileToOpenEdit")->toPlainText(),
             QStringLiteral("ApplicationWindow {}\n"));
    QCOMPARE(dialog.findChild<QPlainTextEdit *>("projectEdit")->toPlainText(),
             QStringLiteral("project(demo)\n"));
    QVERIFY(ExampleDialog::readContent(path("ex/none.txt")).startsWith("Cannot read"));
}

QTEST_MAIN(tst_WelcomeScreen)

#include "tst_welcomescreen.moc"
