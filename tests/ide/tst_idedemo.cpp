#include <exampleserver/server.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Runs quorlet-ide with the plug-in, headless, against the example server serving the
// sample projects of examples/, as scripts/demo.sh does.
class tst_IdeDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsEveryExample();
    void installedExample_data();
    void installedExample();
    void screenshots();
    void dumpedTheInstallTask();
    void secondStartListsTheSame();
    void waitingTimesOut();
    void dumpsTheOptionsPageInTheChosenLanguage(); // last: it keeps the language for later starts
    void cleanupTestCase();

private:
    QStringList runIde(const QStringList &arguments, int *exitCode, QString *errors = nullptr);

    std::unique_ptr<ExampleServer::Server> m_server;
    QTemporaryDir m_dir;
    QStringList m_lines;
    QString m_repositoryFolder;
};

void tst_IdeDemo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_server = std::make_unique<ExampleServer::Server>(QStringLiteral(EXAMPLES_DIR),
                                                       "kiv/examples");
    QVERIFY(m_server->start());

    QSettings settings(m_dir.filePath("settings/QtProject/quorlet-ide.ini"), QSettings::IniFormat);
    settings.setValue("Help/InstalledExamples",
                      QStringList{"kiv-examples|placeholder|placeholder", "other|/nonexistent|/x"});
    settings.setValue("Quorlet/Repositories",
                      QStringList{"kiv-examples|" + m_server->groupUrl().toString() + "|"});
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);

    int exitCode = -1;
    m_lines = runIde({"--wait-examples", "5", "--timeout", "120", "--list-examples", "--screenshot",
                      m_dir.filePath("shots/welcome.png"), "--screenshot-options",
                      m_dir.filePath("shots/options.png"), "--dump-notifications",
                      m_dir.filePath("notifications.txt")},
                     &exitCode);
    QCOMPARE(exitCode, 0);
}

QStringList tst_IdeDemo::runIde(const QStringList &arguments, int *exitCode, QString *errors)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        const QString folder = m_dir.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        environment.insert(name, folder);
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORLET_IDE),
                  QStringList{"-settingspath", m_dir.filePath("settings"), "-platform", "offscreen"}
                      + arguments);
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString errorOutput = QString::fromUtf8(process.readAllStandardError());
    if (errors)
        *errors = errorOutput;
    else if (*exitCode != 0)
        qWarning().noquote() << errorOutput;
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void tst_IdeDemo::listsEveryExample()
{
    QCOMPARE(m_lines.size(), 5);
    QStringList names;
    for (const QString &line : std::as_const(m_lines)) {
        const QStringList fields = line.split('\t');
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.at(0), QStringLiteral("kiv-examples"));
        names << fields.at(1);
    }
    QCOMPARE(names, (QStringList{"Console Hello", "Icon Viewer", "Notes (qmake)", "QML Clock",
                                 "Sensor Dashboard"}));

    // The plug-in rewrote its entry to its repository folder; the other entry is untouched.
    QSettings settings(m_dir.filePath("settings/QtProject/quorlet-ide.ini"), QSettings::IniFormat);
    const QStringList entries = settings.value("Help/InstalledExamples").toStringList();
    QCOMPARE(entries.size(), 2);
    const QStringList fields = entries.first().split('|');
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.at(0), QStringLiteral("kiv-examples"));
    QVERIFY2(fields.at(1).startsWith(m_dir.filePath("xdg_data_home") + "/"),
             qPrintable(fields.at(1)));
    QCOMPARE(fields.at(2), fields.at(1));
    QCOMPARE(entries.at(1), QStringLiteral("other|/nonexistent|/x"));
    m_repositoryFolder = fields.at(1);
}

void tst_IdeDemo::installedExample_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("projectFile");
    QTest::addColumn<QString>("image"); // relative to the example folder, or "dummy.png"
    QTest::addColumn<QString>("fileToOpen");
    QTest::addColumn<QString>("tags");

    QTest::newRow("CMake program") << "Console Hello"
                                   << "console-hello"
                                   << "CMakeLists.txt"
                                   << "dummy.png"
                                   << "main.cpp"
                                   << "cmake,console,cpp";
    QTest::newRow("qmake project") << "Notes (qmake)"
                                   << "qmake-notes"
                                   << "qmake-notes.pro"
                                   << "dummy.png"
                                   << "main.cpp"
                                   << "qmake,qt,widgets";
    QTest::newRow("QML application") << "QML Clock"
                                     << "qml-clock"
                                     << "CMakeLists.txt"
                                     << "example-icon.png"
                                     << "qml/main.qml"
                                     << "cmake,qml,quick";
    QTest::newRow("128x128 icon, no avatar") << "Icon Viewer"
                                             << "icon-viewer"
                                             << "CMakeLists.txt"
                                             << "icons/128x128/icon-viewer.png"
                                             << "main.cpp"
                                             << "icons,qt,widgets";
    QTest::newRow("avatar") << "Sensor Dashboard"
                            << "sensor-dashboard"
                            << "CMakeLists.txt"
                            << "example-icon.png"
                            << "main.cpp"
                            << "avatar,cmake,cpp";
}

void tst_IdeDemo::installedExample()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, projectFile);
    QFETCH(QString, image);
    QFETCH(QString, fileToOpen);
    QFETCH(QString, tags);
    QVERIFY(!m_repositoryFolder.isEmpty());

    const auto line = std::find_if(m_lines.cbegin(), m_lines.cend(), [&](const QString &text) {
        return text.section('\t', 1, 1) == name;
    });
    QVERIFY(line != m_lines.cend());
    const QStringList fields = line->split('\t');
    const QString exampleFolder = QFileInfo(m_repositoryFolder + "/" + folder).canonicalFilePath();
    QVERIFY(!exampleFolder.isEmpty());
    QCOMPARE(fields.at(2), exampleFolder + "/" + projectFile);
    QCOMPARE(fields.at(3), image == "dummy.png" ? image : exampleFolder + "/" + image);
    QCOMPARE(fields.at(4), exampleFolder + "/" + fileToOpen);
    QCOMPARE(fields.at(5), tags);
    QVERIFY(QFileInfo(fields.at(2)).isFile());
    QVERIFY(QFileInfo::exists(exampleFolder + "/examples-manifest.xml"));
    if (image != "dummy.png")
        QVERIFY(!QImage(fields.at(3)).isNull());
}

void tst_IdeDemo::screenshots()
{
    const QImage welcome(m_dir.filePath("shots/welcome.png"));
    QCOMPARE(welcome.size(), QSize(1280, 900));
    const QImage options(m_dir.filePath("shots/options.png"));
    QVERIFY(!options.isNull());
    QVERIFY(options.width() >= 600);
    // Not a blank image: the pages show text and pictures.
    QSet<QRgb> colors;
    for (int y = 0; y < welcome.height(); y += 7) {
        for (int x = 0; x < welcome.width(); x += 7)
            colors.insert(welcome.pixel(x, y));
    }
    QVERIFY(colors.size() > 50);
}

// The first start installs the five examples as one task of the progress area, whose
// percentage rises; nothing asks for a decision.
void tst_IdeDemo::dumpedTheInstallTask()
{
    QFile file(m_dir.filePath("notifications.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QList<int> percentages;
    for (const QString &line : lines) {
        const QStringList fields = line.split('\t');
        if (fields.value(0) == "task-removed")
            continue;
        QCOMPARE(fields.value(0), QString("task"));
        QCOMPARE(fields.value(1), QString("Installing examples of kiv-examples"));
        QVERIFY2(QRegularExpression("^(busy|done|\\d+%)$").match(fields.value(2)).hasMatch(),
                 qPrintable(line));
        QVERIFY2(QRegularExpression("^(\\d of 5 examples)?$").match(fields.value(3)).hasMatch(),
                 qPrintable(line));
        if (fields.value(2).endsWith('%'))
            percentages << fields.value(2).chopped(1).toInt();
    }
    QVERIFY(!percentages.isEmpty());
    QVERIFY(std::is_sorted(percentages.cbegin(), percentages.cend()));
}

void tst_IdeDemo::secondStartListsTheSame()
{
    int exitCode = -1;
    QString errors;
    const QStringList lines = runIde({"--list-examples"}, &exitCode, &errors);
    QCOMPARE(exitCode, 0);
    QCOMPARE(lines, m_lines);
    // The plug-in's categories are silent unless logging rules enable them.
    QVERIFY2(!errors.contains("kiv.quorlet.plugin"), qPrintable(errors));
}

void tst_IdeDemo::waitingTimesOut()
{
    int exitCode = -1;
    QString errors;
    const QStringList lines = runIde({"--wait-examples", "6", "--timeout", "2", "-logging",
                                      "kiv.quorlet.plugin*.debug=true", "--list-examples"},
                                     &exitCode, &errors);
    QCOMPARE(exitCode, 1);
    QVERIFY2(errors.contains("Timed out after 2 s: 5 of 6 examples are listed."),
             qPrintable(errors));
    QVERIFY2(errors.contains("kiv.quorlet.plugin: Data location"), qPrintable(errors));
    QCOMPARE(lines, m_lines);
}

void tst_IdeDemo::dumpsTheOptionsPageInTheChosenLanguage()
{
    int exitCode = -1;
    const QString dump = m_dir.filePath("shots/options.txt");
    runIde({"-language", "de", "--dump-options", dump}, &exitCode);
    QCOMPARE(exitCode, 0);
    QFile file(dump);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);

    QVERIFY2(lines.contains("group\tgroupBox\tInstallierte Beispiele"), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("combo\trepositoryComboBox\tkiv-examples"));
    QVERIFY(lines.contains("button\tupdateButton\t&Jetzt aktualisieren"));
    // One row per installed example, each with its state (none: installed and up to date).
    const QStringList rows = lines.filter(QRegularExpression("^row\t"));
    QCOMPARE(rows.size(), 5);
    for (const QString &row : rows)
        QVERIFY2(row.split('\t').value(2).isEmpty(), qPrintable(row));
    QVERIFY(!lines.filter(QRegularExpression("^label\tstatusLabel\t.+")).isEmpty());
    QVERIFY(lines.filter(QRegularExpression("^progress\t")).isEmpty()); // nothing installs

    // Written as the host's settings dialog writes it, so later starts are German as well.
    QSettings settings(m_dir.filePath("settings/QtProject/quorlet-ide.ini"), QSettings::IniFormat);
    QCOMPARE(settings.value("General/OverrideLanguage").toString(), QString("de"));
    QFile ini(settings.fileName());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("[%General]\nOverrideLanguage=de"));

    const QStringList again = runIde({"--dump-options", "-"}, &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY(again.contains("group\tgroupBox\tInstallierte Beispiele"));
}

void tst_IdeDemo::cleanupTestCase()
{
    if (m_server)
        m_server->stop();
}

QTEST_GUILESS_MAIN(tst_IdeDemo)

#include "tst_idedemo.moc"
