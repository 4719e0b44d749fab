#include <exampleproject.h>
#include <servedfolder.h>

#include <exampleserver/server.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// What is left in the work folder once nothing runs: the records of the installed copies,
// one per example, and nothing else.
bool holdsOnlyRecords(const QString &work, int examples)
{
    if (!QFileInfo::exists(work))
        return examples == 0;
    const QStringList top = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QStringList records = QDir(work + "/installed").entryList({"*.record"}, QDir::Files);
    const QStringList kept = QDir(work + "/installed").entryList({"*.record", "*.state"}, QDir::Files);
    const QStringList all = QDir(work + "/installed").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return top == QStringList("installed") && records.size() == examples && all == kept;
}


const QString REPOSITORY = QStringLiteral("kiv-examples");
constexpr int TIMEOUT = 120000;

// The files of an example as the server serves them, by path relative to the project.
QHash<QString, QByteArray> projectFiles(const QString &name, int count)
{
    QHash<QString, QByteArray> files{{"CMakeLists.txt", "project(" + name.toUtf8() + ")\n"}};
    for (int i = 0; i < count; ++i)
        files.insert(QString("src/part%1/file%2.txt").arg(i % 40).arg(i), QByteArray(1024, 'a' + i % 26));
    return files;
}

// Processes whose working directory lies below folder: a tar that outlived its IDE.
bool processWorksIn(const QString &folder)
{
    QDirIterator processes("/proc", {"[0-9]*"}, QDir::Dirs);
    while (processes.hasNext()) {
        const QString cwd = QFileInfo(processes.next() + "/cwd").symLinkTarget();
        if (cwd.startsWith(folder))
            return true;
    }
    return false;
}

} // namespace

// Runs quorlet-ide with the plug-in as separate processes: killed in the middle of an install,
// and two at once on the same data location.
class tst_InstallProcesses : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void killedDuringUnpackingInstallsAtNextStart();
    void killedDuringDownloadLeavesNoArchive();
    void twoProcessesRegisterOnlyCompleteExamples();
    void killedDuringAMergedUpdateLosesNothing_data();
    void killedDuringAMergedUpdateLosesNothing();

private:
    void startServer(const QHash<QString, QHash<QString, QByteArray>> &projects);
    QProcess *startIde(const QString &settingsFolder, const QStringList &arguments);
    bool finish(QProcess *ide);
    QString dataLocation() const { return m_dir->filePath("data/kiv-sdk-5.0"); }
    QString exampleDir(const QString &name) const
    {
        return dataLocation() + '/' + REPOSITORY + '/' + name;
    }
    QStringList temporaryArchives() const
    {
        return QDir(m_dir->filePath("tmp")).entryList({"*.tar.gz"}, QDir::Files | QDir::Hidden);
    }
    // The example folder holds its manifest and every file the server has.
    bool isComplete(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ServedFolder> m_served;
    QHash<QString, QHash<QString, QByteArray>> m_projects;
    QList<QProcess *> m_processes;
};

void tst_InstallProcesses::init()
{
    m_dir = std::make_unique<QTemporaryDir>(qEnvironmentVariable("QUORLET_TEST_SANDBOX")
                                            + "/home/run-XXXXXX");
    QVERIFY(m_dir->isValid());
}

void tst_InstallProcesses::cleanup()
{
    for (QProcess *process : std::as_const(m_processes)) {
        process->kill();
        process->waitForFinished();
        delete process;
    }
    m_processes.clear();
    m_served.reset();
    m_dir.reset();
}

void tst_InstallProcesses::startServer(const QHash<QString, QHash<QString, QByteArray>> &projects)
{
    m_projects = projects;
    m_served = std::make_unique<ServedFolder>();
    QVERIFY(m_served->isValid());
    for (auto project = projects.cbegin(); project != projects.cend(); ++project) {
        const QJsonObject description{{"name", project.key().toUpper()}};
        QVERIFY(writeExampleProject(m_served->path(), {project.key(), *project, {}, description}));
    }
    const ExampleServer::Server *server = m_served->serve();
    QVERIFY(server);

    // Each process its own settings, so that each runs its update cycle; one data location.
    for (const char *settingsFolder : {"first", "second"}) {
        QSettings settings(m_dir->filePath(QString("%1/QtProject/quorlet-ide.ini").arg(settingsFolder)),
                           QSettings::IniFormat);
        settings.setValue("Help/InstalledExamples",
                          QStringList{REPOSITORY + "|placeholder|placeholder"});
        settings.setValue("Quorlet/Repositories",
                          QStringList{REPOSITORY + '|' + server->groupUrl().toString() + '|'});
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
}

QProcess *tst_InstallProcesses::startIde(const QString &settingsFolder, const QStringList &arguments)
{
    auto process = new QProcess;
    m_processes << process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QList<std::pair<const char *, const char *>> folders{
        {"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"}, {"TMPDIR", "tmp"}};
    for (const auto &[variable, folder] : folders) {
        QDir().mkpath(m_dir->filePath(folder));
        environment.insert(variable, m_dir->filePath(folder));
    }
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(QUORLET_IDE),
                   QStringList{"-settingspath", m_dir->filePath(settingsFolder), "-platform",
                               "offscreen"}
                       + arguments);
    return process;
}

bool tst_InstallProcesses::finish(QProcess *ide)
{
    if (ide->state() != QProcess::NotRunning && !ide->waitForFinished(TIMEOUT))
        return false;
    const bool succeeded = ide->exitStatus() == QProcess::NormalExit && ide->exitCode() == 0;
    if (!succeeded)
        qWarning() << "quorlet-ide ended with" << ide->exitStatus() << ide->exitCode();
    return succeeded;
}

bool tst_InstallProcesses::isComplete(const QString &name) const
{
    const QString folder = exampleDir(name);
    if (!QFileInfo(folder + "/examples-manifest.xml").isFile())
        return false;
    const QHash<QString, QByteArray> &files = m_projects.value(name);
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        if (QFileInfo(folder + '/' + file.key()).size() != file.value().size())
            return false;
    }
    return true;
}

void tst_InstallProcesses::killedDuringUnpackingInstallsAtNextStart()
{
    startServer({{"big", projectFiles("big", 8000)}});
    const QString work = dataLocation() + "/.quorlet";

    QProcess *first = startIde("first", {"--wait-examples", "1", "--timeout", "120"});
    QVERIFY(first->waitForStarted());
    // Killed once tar has begun to write into the staging folder.
    bool unpacking = false;
    while (!unpacking && first->state() == QProcess::Running) {
        QDirIterator staged(work, {"unpacked"}, QDir::Dirs | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
        unpacking = staged.hasNext() && !QDir(staged.next()).isEmpty();
        if (!unpacking)
            QTest::qSleep(1);
    }
    first->kill();
    first->waitForFinished();
    QVERIFY2(unpacking, "the first start finished before it was seen unpacking");
    QVERIFY(QTest::qWaitFor([&] { return !processWorksIn(work); }, TIMEOUT));
    QVERIFY(!QDir(work).isEmpty());
    QVERIFY(!isComplete("big"));

    QProcess *second = startIde("first", {"--wait-examples", "1", "--timeout", "120"});
    QVERIFY(finish(second));

    QVERIFY(isComplete("big"));
    QCOMPARE(QDir(dataLocation() + '/' + REPOSITORY).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList("big"));
    QVERIFY(holdsOnlyRecords(work, 1));
    QCOMPARE(temporaryArchives(), QStringList());
}

// The archive of a download that its process could not finish is removed at the next start,
// which installs the example anew.
void tst_InstallProcesses::killedDuringDownloadLeavesNoArchive()
{
    startServer({{"slow", projectFiles("slow", 200)}});
    ExampleServer::Fault trickle{"/repository/archive", ExampleServer::Fault::Trickle};
    trickle.chunkBytes = 256;
    trickle.delayMs = 100;
    trickle.times = 1;
    m_served->server()->addFault(trickle);
    const QString work = dataLocation() + "/.quorlet";

    QProcess *first = startIde("first", {"--wait-examples", "1", "--timeout", "120"});
    QVERIFY(first->waitForStarted());
    // Killed while the archive arrives: its download record names it.
    const auto downloadRecords = [&work] { return QDir(work).entryList({"download-*"}, QDir::Files); };
    QVERIFY(QTest::qWaitFor([&] { return !downloadRecords().isEmpty() && !temporaryArchives().isEmpty(); },
                            TIMEOUT));
    first->kill();
    first->waitForFinished();
    QCOMPARE(temporaryArchives().size(), 1);
    QCOMPARE(downloadRecords().size(), 1);
    QCOMPARE(QDir(work).entryList({"staging-*"}, QDir::Dirs), QStringList());
    QVERIFY(!isComplete("slow"));

    // The first start saved today as the check date; the next one is to check again.
    {
        QSettings settings(m_dir->filePath("first/QtProject/quorlet-ide.ini"), QSettings::IniFormat);
        settings.remove("Quorlet/UpdatesCheckedDate");
    }
    QProcess *second = startIde("first", {"--wait-examples", "1", "--timeout", "120"});
    QVERIFY(finish(second));

    QVERIFY(isComplete("slow"));
    QCOMPARE(temporaryArchives(), QStringList());
    QVERIFY(holdsOnlyRecords(work, 1));
}

void tst_InstallProcesses::twoProcessesRegisterOnlyCompleteExamples()
{
    QHash<QString, QHash<QString, QByteArray>> projects;
    for (const QString &name : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"})
        projects.insert(name, projectFiles(name, 400));
    startServer(projects);

    QProcess *first = startIde("first", {"--wait-examples", "6", "--timeout", "120"});
    QProcess *second = startIde("second", {"--wait-examples", "6", "--timeout", "120"});
    QVERIFY(first->waitForStarted());
    QVERIFY(second->waitForStarted());

    // Whenever an example folder has its manifest, all of its files are there.
    QStringList incomplete;
    while (first->state() == QProcess::Running || second->state() == QProcess::Running) {
        for (const QString &name : projects.keys()) {
            // The same manifest before and after the look at the files: no swap came between.
            const QFileInfo before(exampleDir(name) + "/examples-manifest.xml");
            if (!before.exists() || isComplete(name))
                continue;
            const QFileInfo after(exampleDir(name) + "/examples-manifest.xml");
            if (after.exists() && after.lastModified() == before.lastModified()
                && after.birthTime() == before.birthTime() && !isComplete(name)) {
                incomplete << name;
            }
        }
        QTest::qWait(2);
    }

    QVERIFY(finish(first));
    QVERIFY(finish(second));
    QCOMPARE(incomplete, QStringList());
    for (const QString &name : projects.keys())
        QVERIFY2(isComplete(name), qPrintable(name));
    QStringList names = projects.keys();
    names.sort();
    QCOMPARE(QDir(dataLocation() + '/' + REPOSITORY).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             names);
    QVERIFY(holdsOnlyRecords(dataLocation() + "/.quorlet", int(names.size())));
    QCOMPARE(temporaryArchives(), QStringList());
    // Nothing either process replaced was the user's.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("data/Trash/files")) || QDir(m_dir->filePath("data/Trash/files")).isEmpty());
}

void tst_InstallProcesses::killedDuringAMergedUpdateLosesNothing_data()
{
    QTest::addColumn<QString>("when");

    QTest::newRow("while the user's files are carried over") << "merging";
    QTest::newRow("once the old copy is in the trash") << "trashed";
    QTest::newRow("once the new copy is in place") << "swapped";
}

// A process killed at any point of an update that brings the user's work into the new copy
// loses none of it: every file the user made or edited is in the example folder or in the
// trash, as the user left it, after the next start.
void tst_InstallProcesses::killedDuringAMergedUpdateLosesNothing()
{
    QFETCH(QString, when);
    QHash<QString, QByteArray> files = projectFiles("big", 400);
    startServer({{"big", files}, {"late", projectFiles("late", 1)}});
    // "late" installs only at the last start, which runs until it is listed.
    ExampleServer::Fault missing{QString("^/api/v4/projects/%1/repository/archive")
                                     .arg(m_served->server()->projectId("late")),
                                 ExampleServer::Fault::Status};
    missing.status = 404;
    m_served->server()->addFault(missing);
    const QString work = dataLocation() + "/.quorlet";
    QVERIFY(finish(startIde("first", {"--wait-examples", "1", "--timeout", "120"})));
    QVERIFY(isComplete("big"));

    // The user's work: an edit and a build folder, which upstream knows nothing of.
    QHash<QString, QByteArray> mine{{"src/part0/file0.txt", "edited here\n"}};
    for (int i = 0; i < 3000; ++i)
        mine.insert(QString("build/obj%1/file%2.o").arg(i % 30).arg(i), QByteArray(1024, 'o'));
    for (auto file = mine.cbegin(); file != mine.cend(); ++file) {
        QFile out(exampleDir("big") + '/' + file.key());
        QVERIFY(QDir().mkpath(QFileInfo(out).path()));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file.value()), file.value().size());
    }
    files.insert("CMakeLists.txt", "project(big) # 2\n");
    files.insert("NEWS.txt", "news\n");
    QVERIFY(writeExampleProject(m_served->path(), {"big", files, {}, QJsonObject{{"name", "BIG"}}}));
    m_projects.insert("big", files);
    QSettings settings(m_dir->filePath("first/QtProject/quorlet-ide.ini"), QSettings::IniFormat);
    settings.remove("Quorlet/UpdatesCheckedDate");
    settings.sync();

    // Runs until it is killed: "late" does not install.
    QProcess *updating = startIde("first", {"--wait-examples", "2", "--timeout", "120"});
    QVERIFY(updating->waitForStarted());
    const QString trashed = m_dir->filePath("data/Trash/files/big");
    const auto reached = [&] {
        if (when == "merging") {
            QDirIterator carried(work, {"obj0"}, QDir::Dirs, QDirIterator::Subdirectories);
            return carried.hasNext();
        }
        if (when == "trashed")
            return QFileInfo::exists(trashed);
        return QFileInfo::exists(exampleDir("big") + "/NEWS.txt");
    };
    bool seen = false;
    while (!seen && updating->state() == QProcess::Running) {
        seen = reached();
        if (!seen)
            QTest::qSleep(1);
    }
    updating->kill();
    updating->waitForFinished();
    QVERIFY2(seen, qPrintable("the update ended before it was seen " + when));
    QVERIFY(QTest::qWaitFor([&] { return !processWorksIn(work); }, TIMEOUT));

    // The next start settles what the killed one left and completes the update.
    settings.remove("Quorlet/UpdatesCheckedDate");
    settings.sync();
    m_served->server()->clearFaults();
    QVERIFY(finish(startIde("first", {"--wait-examples", "2", "--timeout", "120"})));

    QVERIFY(QFileInfo::exists(exampleDir("big") + "/examples-manifest.xml"));
    QStringList lost;
    for (auto file = mine.cbegin(); file != mine.cend(); ++file) {
        const auto holds = [&](const QString &folder) {
            QFile in(folder + '/' + file.key());
            return in.open(QIODevice::ReadOnly) && in.readAll() == file.value();
        };
        if (!holds(exampleDir("big")) && !holds(trashed))
            lost << file.key();
    }
    QCOMPARE(lost, QStringList());
}

QTEST_GUILESS_MAIN(tst_InstallProcesses)

#include "tst_installprocesses.moc"
