#include "clientlimits.h"
#include "servicefixture.h"


#include <apiclient.h>
#include <downloadservice.h>
#include <installedcopy.h>
#include <installlock.h>
#include <installtracker.h>
#include <removalmarks.h>
#include <settings.h>
#include <workfolder.h>

#include <coreplugin/icore.h>
#include <exampleserver/server.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/qtcsettings.h>
#include <utils/unarchiver.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

#include <memory>
#include <optional>

using namespace Quorlet::Internal;
using namespace ServiceTest;

using Files = QHash<QString, QByteArray>;

namespace {

constexpr int TIMEOUT = ServiceFixture::TIMEOUT;
const QString REPOSITORY = QStringLiteral("Demo");
const Files FIRST{{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() { return 1; }\n"}};
const Files SECOND{{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() { return 2; }\n"}};

// Enough files that tar runs for a while.
Files manyFiles(int count)
{
    Files files{{"CMakeLists.txt", "project(demo)\n"}};
    for (int i = 0; i < count; ++i)
        files.insert(QString("src/part%1/file%2.txt").arg(i % 50).arg(i), QByteArray(64, 'a' + i % 26));
    return files;
}

// The tar processes that this process started.
QList<qint64> tarChildren()
{
    QList<qint64> pids;
    QDirIterator processes("/proc", {"[0-9]*"}, QDir::Dirs);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        // "pid (comm) state ppid ...": comm may hold spaces, the part after its ")" does not.
        const QByteArray stat = readFile(folder + "/stat");
        const qsizetype end = stat.lastIndexOf(')');
        if (end < 0)
            continue;
        const QByteArray comm = stat.mid(stat.indexOf('(') + 1, end - stat.indexOf('(') - 1);
        const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
        if (comm == "tar" && fields.size() > 1 && fields.at(1).toLongLong() == getpid())
            pids << QFileInfo(folder).fileName().toLongLong();
    }
    return pids;
}

QString workFolder()
{
    return DataLocation::folder() + "/.quorlet";
}

QStringList stagingFolders()
{
    return QDir(workFolder()).entryList({"staging-*"}, QDir::Dirs | QDir::Hidden);
}

// Whether tar has begun to write into a staging folder.
bool stagedFiles()
{
    QDirIterator staged(workFolder(), {"unpacked"}, QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    return staged.hasNext() && !QDir(staged.next()).isEmpty();
}

// The removed examples that the settings file names; an item written with a separator after the
// address names an empty one.
QSet<QString> storedRemovals()
{
    Utils::QtcSettings file(Core::ICore::settings()->fileName());
    Settings stored;
    stored.load(&file);
    QSet<QString> removed = stored.repositories.value(REPOSITORY).removedExamples;
    removed.remove(QString());
    return removed;
}

} // namespace

// A removal the user applied wins over every install of the example that began before it: at
// each step of the install, in this process or another, and after a quit and a restart.
class tst_Removal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void removalAtEachStepWins_data();
    void removalAtEachStepWins();
    void addingBackClearsTheMark();
    void recoveryTakesAwayARemovedCopy_data();
    void recoveryTakesAwayARemovedCopy();
    void anotherIdeRemovingWins();

private:
    void startServer(const Files &files);
    void startService();
    // A new service on the settings as they are now, as at the next start of the IDE, with an
    // automatic update due.
    void restartWithACheckDue();
    QString exampleDir() const { return m_world->exampleDir("demo"); }

    std::unique_ptr<ServiceFixture> m_world;
    ExampleServer::Server *m_server = nullptr; // of m_world
    DownloadService *m_service = nullptr;      // of m_world
};

void tst_Removal::init()
{
    // What a failed run's other IDE left.
    for (const QString &archive : temporaryArchives())
        QFile::remove(QDir::temp().filePath(archive));
    m_world = std::make_unique<ServiceFixture>(REPOSITORY);
    QVERIFY(m_world->isValid());
}

void tst_Removal::cleanup()
{
    ClientLimits::setForTesting(ClientLimits::MaxRetryDelayMs, 0);
    m_service = nullptr;
    m_server = nullptr;
    m_world.reset();
}

void tst_Removal::startServer(const Files &files)
{
    m_server = m_world->startServer({{"demo", files}}, QDateTime::currentDateTime().addDays(-10));
    QVERIFY(m_server);
}

void tst_Removal::startService()
{
    m_service = m_world->start();
    QVERIFY(m_service);
    QVERIFY(m_world->waitUntilIdle());
}

void tst_Removal::restartWithACheckDue()
{
    // Not shutdown(): after it no lock is waited for in this process, which goes on.
    m_world->stopService();
    {
        QSettings stored(Core::ICore::settings()->fileName(), QSettings::IniFormat);
        stored.setValue("Quorlet/UpdatesCheckTimeoutDays", 1);
        stored.setValue("Quorlet/UpdatesCheckedDate",
                        QStringList{REPOSITORY + '|'
                                    + QDate::currentDate().addDays(-3).toString("dd.MM.yyyy")});
    }
    m_service = m_world->restart();
    QVERIFY(m_service);
    QVERIFY(m_world->waitUntilIdle());
}

void tst_Removal::removalAtEachStepWins_data()
{
    QTest::addColumn<QString>("step");

    QTest::newRow("waiting for the server's retry") << "waiting";
    QTest::newRow("downloading") << "downloading";
    QTest::newRow("checking the archive") << "checking";
    QTest::newRow("unpacking, tar running") << "unpacking";
    QTest::newRow("putting in place") << "putting in place";
}

// Removed at any step of its first install and then the IDE quits: the example is never
// installed, nothing of the install is left, and the next start with its update due leaves it
// out.
void tst_Removal::removalAtEachStepWins()
{
    QFETCH(QString, step);
    startServer(step == "unpacking" ? manyFiles(20000) : FIRST);
    startService();
    const InstallTracker *tracker = m_service->tracker();

    if (step == "waiting") {
        ExampleServer::Fault busy{"/repository/archive", ExampleServer::Fault::Status, 503, 0, 1};
        busy.retryAfter = "1";
        m_server->addFault(busy);
        // What Retry-After asks for is cut short: the removal comes before the retry either way.
        ClientLimits::setForTesting(ClientLimits::MaxRetryDelayMs, 300);
    } else if (step == "downloading") {
        m_server->addFault(heldOnce("/repository/archive"));
    }
    // The archive check and staging run on the disk threads: with every one of them taken, the
    // install waits there.
    std::optional<DiskThreadsTaken> diskTaken;
    if (step == "checking")
        diskTaken.emplace();
    // Another install of the example holds its lock: the swap waits for it.
    const QString lock = WorkFolder::exampleLockPath(REPOSITORY, "demo");
    const auto releaseLock = qScopeGuard([&lock] { InstallLock::release(lock); });
    if (step == "putting in place")
        QVERIFY(InstallLock::acquire(lock, 0));

    m_service->save(REPOSITORY, {"demo"});
    const auto state = [&] { return tracker->install(REPOSITORY, "demo").state; };
    if (step == "waiting") {
        QVERIFY(QTest::qWaitFor([&] { return state() == ExampleInstall::Waiting; }, TIMEOUT));
    } else if (step == "downloading") {
        QVERIFY(QTest::qWaitFor([&] {
            return state() == ExampleInstall::Downloading && m_server->bytesSent("/repository/archive") > 0;
        }, TIMEOUT));
    } else if (step == "checking") {
        QVERIFY(QTest::qWaitFor([&] { return state() == ExampleInstall::Unpacking; }, TIMEOUT));
    } else if (step == "unpacking") {
        QVERIFY(QTest::qWaitFor([&] { return !tarChildren().isEmpty() && stagedFiles(); }, TIMEOUT));
    } else {
        // Unpacked, and its unarchiver gone: the install waits for the lock.
        QVERIFY(QTest::qWaitFor([&] {
            return stagedFiles() && m_service->findChildren<Utils::Unarchiver *>().isEmpty();
        }, TIMEOUT));
        QCOMPARE(state(), ExampleInstall::Unpacking);
    }

    QVERIFY(m_service->remove(REPOSITORY, "demo"));
    // The process is stopped, not only the wait for it.
    QCOMPARE(tarChildren(), QList<qint64>());
    // What the page's Apply saves with the removal.
    QVERIFY(m_service->settingsStore().save());
    if (diskTaken)
        diskTaken->release();
    m_server->releaseHeld();
    if (step == "putting in place")
        InstallLock::release(lock);
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QCOMPARE(state(), ExampleInstall::Removed);
    QVERIFY(!QFileInfo::exists(exampleDir()));
    QCOMPARE(stagingFolders(), QStringList());
    QCOMPARE(workLeftovers(), QStringList());
    QCOMPARE(temporaryArchives(), QStringList());
    // Nothing was put in place to be moved away again.
    QCOMPARE(trashedFiles(), QStringList());
    QCOMPARE(storedRemovals(), QSet<QString>{"demo"});
    const int archives = m_server->requestCount("/repository/archive");

    restartWithACheckDue();

    QVERIFY(!QFileInfo::exists(exampleDir()));
    QCOMPARE(m_server->requestCount("/repository/archive"), archives);
    QCOMPARE(stagingFolders(), QStringList());
    QCOMPARE(workLeftovers(), QStringList());
    QCOMPARE(storedRemovals(), QSet<QString>{"demo"});
}

// Adding a removed example back installs it, and it stays installed at the next start.
void tst_Removal::addingBackClearsTheMark()
{
    startServer(FIRST);
    startService();
    m_service->save(REPOSITORY, {"demo"});
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));
    QVERIFY(readManifest(exampleDir()).valid);
    QVERIFY(m_service->remove(REPOSITORY, "demo"));
    QVERIFY(m_service->settingsStore().save());
    QVERIFY(RemovalMarks::removedAt(REPOSITORY, "demo"));
    QCOMPARE(storedRemovals(), QSet<QString>{"demo"});

    m_service->save(REPOSITORY, {"demo"});
    QVERIFY(m_service->settingsStore().save());
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QVERIFY(!RemovalMarks::removedAt(REPOSITORY, "demo"));
    QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::Installed);
    QCOMPARE(storedRemovals(), QSet<QString>());
    restartWithACheckDue();
    QVERIFY(readManifest(exampleDir()).valid);
}

void tst_Removal::recoveryTakesAwayARemovedCopy_data()
{
    QTest::addColumn<bool>("removedAfter"); // the removal came after the copy was recorded

    QTest::newRow("removed after the swap") << true;
    QTest::newRow("removed before the install") << false;
}

// A process killed between putting its copy in place and recording it leaves a pending record:
// where the example was removed after that, the start-up recovery takes the copy away again, for
// it is exactly the copy the install made.
void tst_Removal::recoveryTakesAwayARemovedCopy()
{
    QFETCH(bool, removedAfter);
    startServer(FIRST);
    startService();
    m_service->save(REPOSITORY, {"demo"});
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));
    m_world->stopService();
    const QString record = WorkFolder::installRecordPath(REPOSITORY, "demo");
    const QString pending = WorkFolder::pendingInstallRecordPath(REPOSITORY, "demo", "deadbeef00");
    QVERIFY(QFile::rename(record, pending));
    const QDateTime recorded = QFileInfo(pending).lastModified().toUTC();
    QVERIFY(RemovalMarks::mark(REPOSITORY, "demo",
                               removedAfter ? recorded.addMSecs(1) : recorded.addSecs(-60)));

    m_service = m_world->startAgain(0);

    QVERIFY(!QFileInfo::exists(pending));
    QCOMPARE(QFileInfo::exists(exampleDir()), !removedAfter);
    QCOMPARE(QFileInfo::exists(record), !removedAfter);
    QCOMPARE(trashedFiles(), QStringList());
}

// Two IDEs on the same settings and data location: the first updates the example and is held at
// its swap; the second, this process, removes it meanwhile. The first does not put its copy in
// place, and neither does a restart of either.
void tst_Removal::anotherIdeRemovingWins()
{
    startServer(FIRST);
    startService();
    m_service->save(REPOSITORY, {"demo"});
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));
    QVERIFY(readManifest(exampleDir()).valid);
    QVERIFY(m_world->serve("demo", SECOND, QDateTime::currentDateTime()));

    // The other IDE reads the same settings file, with its update due.
    const QString settingsFolder = QStandardPaths::writableLocation(
                                       QStandardPaths::GenericConfigLocation)
                                   + "/other-ide";
    const QString shared = settingsFolder + "/QtProject/quorlet-ide.ini";
    QVERIFY(QDir().mkpath(QFileInfo(shared).path()));
    QFile::remove(shared);
    QVERIFY(QFile::copy(Core::ICore::settings()->fileName(), shared));
    {
        QSettings stored(shared, QSettings::IniFormat);
        stored.setValue("Quorlet/UpdatesCheckTimeoutDays", 1);
        stored.remove("Quorlet/UpdatesCheckedDate");
    }
    ExtensionSystem::PluginManager::setSettings(new Utils::QtcSettings(shared));

    // Its swap waits behind the lock of an install of this process.
    const QString lock = WorkFolder::exampleLockPath(REPOSITORY, "demo");
    QVERIFY(InstallLock::acquire(lock, 0));
    const auto releaseLock = qScopeGuard([&lock] { InstallLock::release(lock); });
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto stopOther = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished();
    });
    other.start(QStringLiteral(QUORLET_IDE),
                {"-settingspath", settingsFolder, "-platform", "offscreen", "--wait-examples", "2",
                 "--timeout", "120"});
    QVERIFY(other.waitForStarted());
    // Its new copy is unpacked and waits to be put in place.
    QVERIFY(QTest::qWaitFor([] {
        QDirIterator staged(workFolder(), {"CMakeLists.txt"}, QDir::Files,
                            QDirIterator::Subdirectories);
        return staged.hasNext();
    }, TIMEOUT));

    QVERIFY(m_service->remove(REPOSITORY, "demo"));
    QVERIFY(m_service->settingsStore().save());
    QCOMPARE(storedRemovals(), QSet<QString>{"demo"});
    InstallLock::release(lock);
    // Its install ends: the staging folder goes.
    QVERIFY(QTest::qWaitFor([] { return stagingFolders().isEmpty(); }, TIMEOUT));
    other.kill();
    other.waitForFinished();

    QVERIFY(!QFileInfo::exists(exampleDir()));
    // The installed copy went to the trash once, through this process; the new one never came.
    QCOMPARE(trashedFiles().filter("main.cpp"), QStringList("demo/main.cpp"));
    QCOMPARE(readFile(trashFolder() + "/files/demo/main.cpp"), FIRST.value("main.cpp"));

    restartWithACheckDue();
    QVERIFY(!QFileInfo::exists(exampleDir()));
    QCOMPARE(stagingFolders(), QStringList());

    // The other IDE's next start, with its update due: it waits for the example and never sees it.
    {
        QSettings stored(shared, QSettings::IniFormat);
        stored.remove("Quorlet/UpdatesCheckedDate");
    }
    QProcess restarted;
    restarted.start(QStringLiteral(QUORLET_IDE),
                    {"-settingspath", settingsFolder, "-platform", "offscreen", "-logging",
                     "kiv.quorlet.plugin*.debug=true", "--wait-examples", "1", "--timeout", "3"});
    QVERIFY(restarted.waitForFinished(TIMEOUT));
    const QByteArray log = restarted.readAllStandardError();
    QCOMPARE(restarted.exitCode(), 1); // timed out: the example never showed
    // Its update check ran to its end meanwhile, and left the example out.
    QVERIFY2(log.contains("Skip example: \"Demo\""), log.constData());
    QVERIFY2(log.contains("Status: \"Update check: 0 updated, 0 new"), log.constData());
    QVERIFY(!QFileInfo::exists(exampleDir()));
    QCOMPARE(stagingFolders(), QStringList());
}

QTEST_GUILESS_MAIN(tst_Removal)

#include "tst_removal.moc"
