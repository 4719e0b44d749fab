#include "servicefixture.h"

#include <exampleproject.h>
#include <logcapture.h>
#include <stallingbranches.h>

#include <clientlimits.h>
#include <choseninstalls.h>
#include <example.h>
#include <diskwork.h>
#include <downloadservice.h>
#include <examplestate.h>
#include <installedcopy.h>
#include <installlock.h>
#include <installtracker.h>
#include <updatemerge.h>
#include <repository.h>
#include <settings.h>
#include <workfolder.h>

#include <coreplugin/icore.h>
#include <exampleserver/server.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/qtcsettings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QThreadPool>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Quorlet::Internal;
using namespace ServiceTest;

using Files = QHash<QString, QByteArray>;

namespace {

constexpr int TIMEOUT = ServiceFixture::TIMEOUT;
const QString REPOSITORY = QStringLiteral("Demo");
const Files FIRST{{"CMakeLists.txt", "project(demo)\n"},
                  {"main.cpp", "int main() { return 1; }\n"},
                  {"src/util.cpp", "void util() {}\n"}};
const Files SECOND{{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() { return 2; }\n"}};

QString archivePattern(const ExampleServer::Server &server, const QString &project)
{
    return QString("^/api/v4/projects/%1/repository/archive").arg(server.projectId(project));
}

} // namespace

// What an update does with a copy the user worked in: it knows what it installed, tells the
// user's changes from its own copy whatever the file times say, leaves a changed copy alone unless
// the user asks, and does not install the same commit again.
class tst_UserChanges : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commitOfTheArchiveFolder_data();
    void commitOfTheArchiveFolder();
    void changesAgainstTheRecord_data();
    void changesAgainstTheRecord();
    void unreadableRecordMeansChanged_data();
    void unreadableRecordMeansChanged();
    void fileByFileUpdate_data();
    void fileByFileUpdate();
    void buildFolderSurvivesUpdates();
    void conflictsAreDecidedByTheUser_data();
    void conflictsAreDecidedByTheUser();
    void automaticUpdateLeavesChangedCopies();
    void updateNowReplacesAChangedCopy();
    void trashThatCannotBeUsedKeepsTheChangedCopy();
    void unwrittenRecordForgetsTheOldOne();
    void sameCommitIsNotDownloaded();
    void withoutTheBranchEndpointTheArchiveTells();
    void stallingBranchEndpointFallsBackToArchives_data();
    void stallingBranchEndpointFallsBackToArchives();
    void checkWhileEveryDiskThreadIsTaken();
    void removingDuringADownloadStopsIt();
    void removingAQueuedDownloadDropsIt();
    void removingWhileTheAvatarArrivesDropsTheArchive();
    void checkNowLeavesDownloadsUnderWay();
    void checkNowDuringACheckDownloadsOnce();
    void checkNowWhileTheChecksInstallsRun();
    void recordOfAnotherExampleTellsNothing();
    void killedBetweenSwapAndRecord_data();
    void killedBetweenSwapAndRecord();
    void recoveryLeavesARunningInstallsRecord();
    void interruptedInstallResumes_data();
    void interruptedInstallResumes();
    void incompleteCopyOfTheSameCommitIsRepaired();
    void renamedProjectIsNotInstalledTwice();

private:
    void serve(const QString &name, const Files &files, const QDateTime &activity = {});
    void startServer(const QHash<QString, Files> &projects);
    void startService(int updatesCheckTimeoutDays = 0);
    // A new service on the settings as they are now, as at the next start of the IDE.
    void restartService();
    void install(const QString &name,
                 ExampleInstaller::Mode mode = ExampleInstaller::Mode::Requested);
    // Serves demo at its first version, starts the service and installs it.
    void installDemo();
    InstallTracker::CheckSummary check() { return m_world->check(); }
    QString exampleDir(const QString &name) const { return m_world->exampleDir(name); }

    std::unique_ptr<ServiceFixture> m_world;
    ExampleServer::Server *m_server = nullptr; // of m_world
    DownloadService *m_service = nullptr;      // of m_world
};

void tst_UserChanges::init()
{
    m_world = std::make_unique<ServiceFixture>(REPOSITORY);
    QVERIFY(m_world->isValid());
}

void tst_UserChanges::cleanup()
{
    ClientLimits::setForTesting(ClientLimits::TransferTimeoutMs, 0);
    ClientLimits::setForTesting(ClientLimits::ReplyDeadlineMs, 0);
    m_service = nullptr;
    m_server = nullptr;
    m_world.reset();
}

void tst_UserChanges::serve(const QString &name, const Files &files, const QDateTime &activity)
{
    QVERIFY(m_world->serve(name, files, activity.isValid() ? activity : QDateTime::currentDateTime()));
}

void tst_UserChanges::startServer(const QHash<QString, Files> &projects)
{
    m_server = m_world->startServer(projects, QDateTime::currentDateTime().addDays(-10));
    QVERIFY(m_server);
}

void tst_UserChanges::startService(int updatesCheckTimeoutDays)
{
    SettingsFile settings = m_world->settings();
    settings.updatesCheckTimeoutDays = updatesCheckTimeoutDays;
    settings.lastChecked.insert(REPOSITORY, QDate::currentDate().addDays(-3));
    m_service = m_world->start(settings);
    QVERIFY(m_service);
    QVERIFY(m_world->waitUntilIdle());
}

void tst_UserChanges::restartService()
{
    m_service = m_world->restart();
    QVERIFY(m_service);
    QVERIFY(m_world->waitUntilIdle());
}

void tst_UserChanges::install(const QString &name, ExampleInstaller::Mode mode)
{
    QVERIFY(m_world->save(name, mode));
    QVERIFY(readManifest(exampleDir(name)).valid);
}

void tst_UserChanges::installDemo()
{
    startServer({{"demo", FIRST}});
    startService();
    install("demo");
}

void tst_UserChanges::commitOfTheArchiveFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("commit");

    const QString sha1 = QString(40, 'a').replace(0, 6, "1b2c3d");
    const QString sha256 = QString(64, 'f');
    QTest::newRow("SHA-1") << "demo-main-" + sha1 << sha1;
    QTest::newRow("SHA-256") << "demo-main-" + sha256 << sha256;
    QTest::newRow("dashes in path and branch") << "my-demo-feature-x-" + sha1 << sha1;
    QTest::newRow("no dash before it") << sha1 << QString();
    QTest::newRow("upper case") << "demo-main-" + sha1.toUpper() << QString();
    QTest::newRow("one digit short") << "demo-main-" + sha1.chopped(1) << QString();
    QTest::newRow("not hexadecimal") << "demo-main-" + QString(40, 'g') << QString();
    QTest::newRow("no commit") << "demo" << QString();
}

// What the archive's top-level folder "<path>-<ref>-<sha>" says of its commit, when the server
// answers no branch request.
void tst_UserChanges::commitOfTheArchiveFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, commit);

    QCOMPARE(InstallRecord::commitOfTopLevelFolder(folder), commit);
}

void tst_UserChanges::changesAgainstTheRecord_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("modified");
    QTest::addColumn<int>("removed");

    QTest::newRow("untouched") << "none" << false << 0 << 0 << 0;
    QTest::newRow("folder time alone moved") << "folder time" << false << 0 << 0 << 0;
    QTest::newRow("edit") << "edit" << true << 0 << 1 << 0;
    QTest::newRow("added file") << "add" << true << 1 << 0 << 0;
    QTest::newRow("removed file") << "remove" << true << 0 << 0 << 1;
    QTest::newRow("in-source build") << "build" << true << 2 << 0 << 0;
    // cp -p, tar x, rsync -t, a restored backup: the content changed, the time is an old one.
    QTest::newRow("file copied in with an old time") << "old time" << true << 0 << 1 << 0;
    // An editor that keeps the file's time.
    QTest::newRow("other size, same time") << "size" << true << 0 << 1 << 0;
    // The manifest and the icon are the plug-in's own: whatever becomes of them is no change of
    // the user's (a wrong clock when the manifest was written, a manifest cut short).
    QTest::newRow("manifest dated a year ahead") << "manifest ahead" << false << 0 << 0 << 0;
    QTest::newRow("manifest removed") << "manifest removed" << false << 0 << 0 << 0;
}

// Changed means changed: any file added, removed, or other in size or time than recorded, in
// either direction; the folders' own times tell nothing.
void tst_UserChanges::changesAgainstTheRecord()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);
    QFETCH(int, added);
    QFETCH(int, modified);
    QFETCH(int, removed);

    installDemo();
    const QString folder = exampleDir("demo");
    const QDateTime old = QDateTime::currentDateTime().addYears(-3);
    if (change == "folder time") {
        QVERIFY(setModified(folder, QDateTime::currentDateTime().addDays(30)));
        QVERIFY(setModified(folder + "/src", old));
    } else if (change == "edit") {
        QVERIFY(writeFile(folder + "/main.cpp", "int main() { return 42; } // mine\n"));
    } else if (change == "add") {
        QVERIFY(writeFile(folder + "/notes.txt", "my notes\n"));
    } else if (change == "remove") {
        QVERIFY(QFile::remove(folder + "/src/util.cpp"));
    } else if (change == "build") {
        QVERIFY(writeFile(folder + "/build/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Debug\n"));
    } else if (change == "old time") {
        // The same size as the file it replaces.
        QVERIFY(writeFile(folder + "/main.cpp", "int main() { return 7; }\n"));
        QVERIFY(setModified(folder + "/main.cpp", old));
    } else if (change == "size") {
        const QDateTime recorded = QFileInfo(folder + "/main.cpp").lastModified();
        QVERIFY(writeFile(folder + "/main.cpp", "int main() { return 1; } // a longer line\n"));
        QVERIFY(setModified(folder + "/main.cpp", recorded));
    } else if (change == "manifest ahead") {
        QVERIFY(setModified(folder + "/examples-manifest.xml",
                            QDateTime::currentDateTime().addYears(1)));
    } else if (change == "manifest removed") {
        QVERIFY(QFile::remove(folder + "/examples-manifest.xml"));
    }

    const InstalledCopy copy = InstalledCopy::inspect(REPOSITORY, "demo");

    QVERIFY(copy.exists);
    QCOMPARE(copy.complete, change != "manifest removed");
    QVERIFY(copy.record.has_value());
    QCOMPARE(copy.changed, changed);
    QCOMPARE(copy.changes.added, added);
    QCOMPARE(copy.changes.changed, modified);
    QCOMPARE(copy.changes.removed, removed);
}

void tst_UserChanges::unreadableRecordMeansChanged_data()
{
    QTest::addColumn<QString>("damage");

    QTest::newRow("cut short") << "cut";
    QTest::newRow("another format") << "version";
    QTest::newRow("another example's") << "example";
}

// A record that cannot be read tells nothing about the copy, whose times look untouched: it may
// hold the user's work, so the automatic update leaves it.
void tst_UserChanges::unreadableRecordMeansChanged()
{
    QFETCH(QString, damage);
    installDemo();
    const QString record = WorkFolder::installRecordPath(REPOSITORY, "demo");
    QByteArray bytes = readFile(record);
    QVERIFY(!bytes.isEmpty());
    if (damage == "cut")
        bytes.chop(bytes.size() / 2);
    else if (damage == "version")
        bytes.replace("\"version\":1", "\"version\":2");
    else
        bytes.replace("\"example\":\"demo\"", "\"example\":\"other\"");
    QVERIFY(bytes != readFile(record));
    QVERIFY(writeFile(record, bytes));

    const InstalledCopy copy = InstalledCopy::inspect(REPOSITORY, "demo");
    QVERIFY(copy.exists);
    QVERIFY(!copy.record.has_value());
    QVERIFY(copy.changed);
    QVERIFY(!copy.changes.any());

    // Without the record the same copy is judged by its times, which show nothing newer.
    QVERIFY(QFile::remove(record));
    QVERIFY(!InstalledCopy::inspect(REPOSITORY, "demo").changed);
}

namespace {

const QByteArray BASE = "base\n";
const QByteArray ABSENT = "<absent>";
const QDateTime OLD_TIME = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

// The example with f.txt unless the row adds it; other.txt moves on upstream in every row.
Files exampleWith(const QByteArray &file, const QByteArray &other)
{
    Files files{{"CMakeLists.txt", "project(demo)\n"},
                {"main.cpp", "int main() { return 1; }\n"},
                {"other.txt", other}};
    if (file != ABSENT)
        files.insert("f.txt", file);
    return files;
}

} // namespace

void tst_UserChanges::fileByFileUpdate_data()
{
    QTest::addColumn<QString>("user");     // what the user did with f.txt
    QTest::addColumn<QString>("upstream"); // what the new commit did with it
    QTest::addColumn<QString>("record");   // kept, lost (deleted meanwhile), or without hashes
    QTest::addColumn<QByteArray>("after"); // f.txt after the update
    QTest::addColumn<QString>("oldCopy");  // removed, trash, or kept in place as it was

    QTest::newRow("untouched, unchanged") << "none" << "none" << "kept" << BASE << "removed";
    QTest::newRow("untouched, changed") << "none" << "change" << "kept" << QByteArray("theirs\n") << "removed";
    QTest::newRow("untouched, deleted") << "none" << "delete" << "kept" << ABSENT << "removed";
    QTest::newRow("edited, unchanged") << "edit" << "none" << "kept" << QByteArray("mine, edited\n") << "trash";
    QTest::newRow("edited, changed") << "edit" << "change" << "kept" << QByteArray("mine, edited\n") << "kept";
    QTest::newRow("edited, deleted") << "edit" << "delete" << "kept" << QByteArray("mine, edited\n") << "kept";
    QTest::newRow("same size and time, unchanged") << "touch -r" << "none" << "kept" << QByteArray("MINE\n") << "trash";
    QTest::newRow("same size and time, changed") << "touch -r" << "change" << "kept" << QByteArray("MINE\n") << "kept";
    QTest::newRow("deleted, unchanged") << "delete" << "none" << "kept" << ABSENT << "trash";
    QTest::newRow("deleted, changed") << "delete" << "change" << "kept" << ABSENT << "kept";
    QTest::newRow("deleted, deleted") << "delete" << "delete" << "kept" << ABSENT << "trash";
    QTest::newRow("added") << "add" << "none" << "kept" << QByteArray("mine\n") << "trash";
    QTest::newRow("added on both sides") << "add" << "add" << "kept" << QByteArray("mine\n") << "kept";
    QTest::newRow("cp -p, unchanged") << "cp -p" << "none" << "kept" << QByteArray("mine\n") << "trash";
    QTest::newRow("cp -p, changed") << "cp -p" << "change" << "kept" << QByteArray("mine\n") << "kept";
    // Without a record only times tell: a file put in with an old time looks unchanged, and the
    // copy it is in goes to the trash, never away.
    QTest::newRow("cp -p, no record") << "cp -p" << "change" << "lost" << QByteArray("theirs\n") << "trash";
    // A record of the first format knows no contents: an unchanged copy is updated, but never
    // removed, and a changed one waits for the user's consent as before.
    QTest::newRow("untouched, first-format record") << "none" << "change" << "without hashes" << QByteArray("theirs\n") << "trash";
    QTest::newRow("edited, first-format record") << "edit" << "none" << "without hashes" << QByteArray("mine, edited\n") << "kept";
    QTest::newRow("same size and time, no record") << "touch -r" << "change" << "lost" << QByteArray("theirs\n") << "trash";
}

// The automatic update decides file by file, by content: the user's files stay the user's, the
// files nobody touched take the new commit's, and a copy whose update conflicts stays as it is.
void tst_UserChanges::fileByFileUpdate()
{
    QFETCH(QString, user);
    QFETCH(QString, upstream);
    QFETCH(QString, record);
    QFETCH(QByteArray, after);
    QFETCH(QString, oldCopy);

    startServer({{"demo", exampleWith(user == "add" ? ABSENT : BASE, "v1\n")}});
    startService();
    install("demo");
    const QString file = exampleDir("demo") + "/f.txt";
    if (user == "edit") {
        QVERIFY(writeFile(file, "mine, edited\n"));
    } else if (user == "touch -r") {
        const QDateTime time = QFileInfo(file).lastModified();
        QVERIFY(writeFile(file, "MINE\n"));
        QVERIFY(setModified(file, time));
    } else if (user == "delete") {
        QVERIFY(QFile::remove(file));
    } else if (user == "add") {
        QVERIFY(writeFile(file, "mine\n"));
    } else if (user == "cp -p") {
        const QString restored = QDir::tempPath() + "/restored-f.txt";
        QVERIFY(writeFile(restored, "mine\n"));
        QVERIFY(setModified(restored, OLD_TIME));
        QCOMPARE(QProcess::execute("cp", {"-p", restored, file}), 0);
        QVERIFY(QFile::remove(restored));
    }
    if (record == "lost")
        QVERIFY(QFile::remove(WorkFolder::installRecordPath(REPOSITORY, "demo")));
    else if (record == "without hashes")
        QVERIFY(dropContentHashes(WorkFolder::installRecordPath(REPOSITORY, "demo")));
    const QMap<QString, QByteArray> edited = snapshotOf(exampleDir("demo"));
    const QByteArray theirs = upstream == "none" ? (user == "add" ? ABSENT : BASE)
                              : upstream == "delete" ? ABSENT
                                                     : QByteArray("theirs\n");
    serve("demo", exampleWith(theirs, "v2\n"));

    const InstallTracker::CheckSummary summary = check();

    QVERIFY(summary.isValid());
    QCOMPARE(summary.failed, 0);
    const QByteArray found = QFileInfo::exists(file) ? readFile(file) : ABSENT;
    QCOMPARE(found, after);
    QVERIFY(readManifest(exampleDir("demo")).valid);
    const QString trashed = trashFolder() + "/files/demo";
    if (oldCopy == "kept") {
        QCOMPARE(summary.changedHere, 1);
        QCOMPARE(snapshotOf(exampleDir("demo")), edited);
        QCOMPARE(trashedFiles(), QStringList());
        return;
    }
    QCOMPARE(summary.updated, 1);
    QCOMPARE(readFile(exampleDir("demo") + "/other.txt"), QByteArray("v2\n"));
    QVERIFY(!QFileInfo::exists(file + UpdateMerge::newFileSuffix()));
    if (oldCopy == "removed") {
        QCOMPARE(trashedFiles(), QStringList());
    } else {
        // The whole old copy, as the user left it.
        QCOMPARE(snapshotOf(trashed), edited);
    }
    QCOMPARE(workLeftovers(), QStringList());
    // The record describes what the archive installed, not the user's files.
    const InstalledCopy copy = InstalledCopy::inspect(REPOSITORY, "demo");
    QVERIFY(copy.record);
    QVERIFY(copy.record->hasContentHashes());
    QCOMPARE(copy.changed, after != theirs);
}

// A build folder in the example survives automatic updates, with its files' times, and stays
// the user's: the record never takes it in.
void tst_UserChanges::buildFolderSurvivesUpdates()
{
    installDemo();
    const QString build = exampleDir("demo") + "/build";
    QVERIFY(writeFile(build + "/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Debug\n"));
    QVERIFY(writeFile(build + "/obj/main.o", QByteArray(4096, 'o')));
    QVERIFY(setModified(build + "/obj/main.o", OLD_TIME));
    const QMap<QString, QByteArray> built = snapshotOf(build);

    for (const QByteArray &main : {QByteArray("int main() { return 2; }\n"),
                                   QByteArray("int main() { return 3; }\n")}) {
        serve("demo", {{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", main}});
        const InstallTracker::CheckSummary summary = check();
        QVERIFY(summary.isValid());
        QCOMPARE(summary.updated, 1);
        QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), main);
        QCOMPARE(snapshotOf(build), built);
        QCOMPARE(QFileInfo(build + "/obj/main.o").lastModified().toUTC(), OLD_TIME);
        QVERIFY(!QFileInfo::exists(exampleDir("demo") + "/src"));
        const InstalledCopy copy = InstalledCopy::inspect(REPOSITORY, "demo");
        QVERIFY(copy.record);
        QVERIFY(std::none_of(copy.record->entries.cbegin(), copy.record->entries.cend(),
                             [](const InstallRecord::Entry &entry) {
                                 return entry.path.startsWith("build");
                             }));
        QVERIFY(copy.changed);
        QVERIFY(QDir(trashFolder() + "/files").removeRecursively());
    }
}

void tst_UserChanges::conflictsAreDecidedByTheUser_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("main");    // main.cpp after the update
    QTest::addColumn<QByteArray>("beside");  // main.cpp.new after it

    QTest::newRow("keeping mine") << int(ExampleInstaller::Mode::KeepingMine)
                                  << QByteArray("int main() { return 42; } // mine\n")
                                  << SECOND.value("main.cpp");
    QTest::newRow("taking theirs") << int(ExampleInstaller::Mode::Confirmed)
                                   << SECOND.value("main.cpp") << ABSENT;
}

// A conflict waits for the user; either answer keeps the user's other work, and the old copy,
// with the user's versions, goes to the trash.
void tst_UserChanges::conflictsAreDecidedByTheUser()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, main);
    QFETCH(QByteArray, beside);
    installDemo();
    QVERIFY(writeFile(exampleDir("demo") + "/main.cpp", "int main() { return 42; } // mine\n"));
    QVERIFY(writeFile(exampleDir("demo") + "/notes.txt", "my notes\n"));
    const QMap<QString, QByteArray> edited = snapshotOf(exampleDir("demo"));
    serve("demo", SECOND);

    install("demo");
    QCOMPARE(snapshotOf(exampleDir("demo")), edited);
    QCOMPARE(ExampleState::read(REPOSITORY, "demo")->conflicts, QStringList("main.cpp"));

    install("demo", ExampleInstaller::Mode(mode));

    QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), main);
    const QString newFile = exampleDir("demo") + "/main.cpp" + UpdateMerge::newFileSuffix();
    QCOMPARE(QFileInfo::exists(newFile) ? readFile(newFile) : ABSENT, beside);
    QCOMPARE(readFile(exampleDir("demo") + "/notes.txt"), QByteArray("my notes\n"));
    QVERIFY(!QFileInfo::exists(exampleDir("demo") + "/src"));
    QCOMPARE(snapshotOf(trashFolder() + "/files/demo"), edited);
    QVERIFY(ExampleState::read(REPOSITORY, "demo")->conflicts.isEmpty());
}

// The automatic update replaces unchanged copies and leaves one whose update conflicts with the
// user's changes exactly as it is, marked and named once; the next check does not download the
// same commit again to find the same conflicts.
void tst_UserChanges::automaticUpdateLeavesChangedCopies()
{
    startServer({{"demo", FIRST}, {"other", FIRST}});
    startService();
    install("demo");
    install("other");
    QVERIFY(writeFile(exampleDir("demo") + "/main.cpp", "int main() { return 42; } // mine\n"));
    const QMap<QString, QByteArray> edited = snapshotOf(exampleDir("demo"));
    serve("demo", SECOND);
    serve("other", SECOND);
    const int demoArchives = m_server->requestCount(archivePattern(*m_server, "demo"));
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    const InstallTracker::CheckSummary summary = check();

    QVERIFY(summary.isValid());
    QCOMPARE(summary.updated, 1);
    QCOMPARE(summary.changedHere, 1);
    QCOMPARE(summary.failed, 0);
    QCOMPARE(snapshotOf(exampleDir("demo")), edited);
    QCOMPARE(readFile(exampleDir("other") + "/main.cpp"), SECOND.value("main.cpp"));
    QVERIFY(!QFileInfo::exists(exampleDir("other") + "/src"));
    // Only the archive tells which files upstream changed.
    QCOMPARE(m_server->requestCount(archivePattern(*m_server, "demo")), demoArchives + 1);
    const ExampleInstall demo = m_service->tracker()->install(REPOSITORY, "demo");
    QCOMPARE(demo.state, ExampleInstall::ChangedHere);
    QCOMPARE(demo.changes.changed, 1);
    QCOMPARE(demo.changes.examples, QStringList("main.cpp"));
    const QStringList conflicts = texts(statuses).filter("changed here too");
    QCOMPARE(conflicts.size(), 1);
    QVERIFY2(conflicts.constFirst().contains("Demo"), qPrintable(conflicts.constFirst()));
    QCOMPARE(ExampleState::read(REPOSITORY, "demo")->conflicts, QStringList("main.cpp"));
    QCOMPARE(trashedFiles(), QStringList());

    restartService();
    const InstallTracker::CheckSummary again = check();
    QVERIFY(again.isValid());
    QCOMPARE(again.changedHere, 1);
    QCOMPARE(m_server->requestCount(archivePattern(*m_server, "demo")), demoArchives + 1);
    QCOMPARE(snapshotOf(exampleDir("demo")), edited);
}

// Update Now on a changed copy replaces it only once the user agreed: without consent the copy
// stays byte for byte and the status says what is needed; with it, the changed copy goes to the
// trash first, and the status says where.
void tst_UserChanges::updateNowReplacesAChangedCopy()
{
    installDemo();
    QVERIFY(writeFile(exampleDir("demo") + "/notes.txt", "my notes\n"));
    const QMap<QString, QByteArray> edited = snapshotOf(exampleDir("demo"));
    // Of the first format, the record cannot tell the user's changes file by file.
    QVERIFY(dropContentHashes(WorkFolder::installRecordPath(REPOSITORY, "demo")));
    serve("demo", SECOND);
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    install("demo");

    QCOMPARE(snapshotOf(exampleDir("demo")), edited);
    QCOMPARE(trashedFiles(), QStringList());
    QCOMPARE(texts(statuses).filter("was changed here").size(), 1);
    QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::ChangedHere);

    install("demo", ExampleInstaller::Mode::Confirmed);

    QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), SECOND.value("main.cpp"));
    QVERIFY(!QFileInfo::exists(exampleDir("demo") + "/notes.txt"));
    const QString trashed = trashFolder() + "/files/demo";
    QCOMPARE(snapshotOf(trashed), edited);
    QCOMPARE(texts(statuses).filter("Moved the changed copy"),
             QStringList("Moved the changed copy of example Demo to the trash: "
                         + QDir::toNativeSeparators(trashed)));
    // The new copy is what the record knows now.
    QVERIFY(!InstalledCopy::inspect(REPOSITORY, "demo").changed);
}

// A changed copy that cannot go to the trash stays byte for byte, and the install says why.
void tst_UserChanges::trashThatCannotBeUsedKeepsTheChangedCopy()
{
    installDemo();
    QVERIFY(writeFile(exampleDir("demo") + "/main.cpp", "int main() { return 42; } // mine\n"));
    const QMap<QString, QByteArray> edited = snapshotOf(exampleDir("demo"));
    serve("demo", SECOND);
    QVERIFY(writeFile(trashFolder(), "a file where the trash belongs"));
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    m_service->save(REPOSITORY, {"demo"}, ExampleInstaller::Mode::Confirmed);
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QCOMPARE(snapshotOf(exampleDir("demo")), edited);
    const QStringList failed = texts(statuses).filter("Unable to install example Demo: ");
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.constFirst().contains("cannot be moved to the trash"), qPrintable(failed.constFirst()));
    QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::Failed);
    QCOMPARE(workLeftovers(), QStringList());
}

// A record that cannot be written leaves the new copy without one, never with the old copy's:
// the old record would take the new copy for changed and name the old commit.
void tst_UserChanges::unwrittenRecordForgetsTheOldOne()
{
    installDemo();
    QVERIFY(InstalledCopy::inspect(REPOSITORY, "demo").record);
    serve("demo", SECOND);
    // A folder where the pending record belongs: the record cannot be written.
    const QString pending = WorkFolder::pendingInstallRecordPath(REPOSITORY, "demo",
                                                                 InstallLock::ownerToken());
    QVERIFY(QDir().mkpath(pending + "/blocked"));

    install("demo");

    QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), SECOND.value("main.cpp"));
    QVERIFY(!QFileInfo::exists(WorkFolder::installRecordPath(REPOSITORY, "demo")));
    const InstalledCopy copy = InstalledCopy::inspect(REPOSITORY, "demo");
    QVERIFY(!copy.record);
    QVERIFY(!copy.changed);
    QVERIFY(QDir(pending).removeRecursively());
}

// A project whose activity moved but whose commit did not is not downloaded again, and its copy
// stays the very folder it was.
void tst_UserChanges::sameCommitIsNotDownloaded()
{
    installDemo();
    const QMap<QString, QByteArray> installed = snapshotOf(exampleDir("demo"));
    const QDateTime made = QFileInfo(exampleDir("demo")).birthTime();
    serve("demo", FIRST, QDateTime::currentDateTime());
    const int archives = m_server->requestCount("/repository/archive");

    const InstallTracker::CheckSummary summary = check();

    QCOMPARE(summary.upToDate, 1);
    QCOMPARE(summary.updated, 0);
    QCOMPARE(m_server->requestCount("/repository/archive"), archives);
    QVERIFY(m_server->requestCount("/repository/branches/") >= 1);
    QCOMPARE(snapshotOf(exampleDir("demo")), installed);
    QCOMPARE(QFileInfo(exampleDir("demo")).birthTime(), made);
}

// A machine with few cores has few disk threads: an update check that reads the copies side by
// side ends with one, and updates what moved on.
void tst_UserChanges::checkWhileEveryDiskThreadIsTaken()
{
    installDemo();
    serve("demo", SECOND, QDateTime::currentDateTime());
    QThreadPool *disk = DiskWork::pool();
    const int threads = disk->maxThreadCount();
    const auto restore = qScopeGuard([disk, threads] { disk->setMaxThreadCount(threads); });
    disk->setMaxThreadCount(1);

    const InstallTracker::CheckSummary summary = check();

    QVERIFY(summary.isValid());
    QCOMPARE(summary.updated, 1);
    QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), SECOND.value("main.cpp"));
}

// Where the server answers no branch request, the archive's top folder names the commit: the copy
// of that commit is left as it is.
void tst_UserChanges::withoutTheBranchEndpointTheArchiveTells()
{
    installDemo();
    const QMap<QString, QByteArray> installed = snapshotOf(exampleDir("demo"));
    const QDateTime made = QFileInfo(exampleDir("demo")).birthTime();
    serve("demo", FIRST, QDateTime::currentDateTime());
    m_server->addFault({"/repository/branches/", ExampleServer::Fault::Status, 404});
    const int archives = m_server->requestCount("/repository/archive");
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    const InstallTracker::CheckSummary summary = check();

    QCOMPARE(summary.upToDate, 1);
    QCOMPARE(m_server->requestCount("/repository/archive"), archives + 1);
    QCOMPARE(snapshotOf(exampleDir("demo")), installed);
    QCOMPARE(QFileInfo(exampleDir("demo")).birthTime(), made);
    QVERIFY(texts(statuses).filter("Not Found").isEmpty());
}

void tst_UserChanges::stallingBranchEndpointFallsBackToArchives_data()
{
    StallingBranches::addRows();
}

// A branch endpoint that stalls holds an update check for no more than its first lookups: the
// other examples fall back to their archives at once, every example updates, and the summary says
// that the server did not answer.
void tst_UserChanges::stallingBranchEndpointFallsBackToArchives()
{
    QFETCH(int, kind);
    QFETCH(bool, stalled);

    QHash<QString, Files> projects;
    for (int i = 0; i < 16; ++i)
        projects.insert(QString("demo%1").arg(i, 2, 10, QChar('0')), FIRST);
    startServer(projects);
    startService();
    m_service->save(REPOSITORY, QSet<QString>(projects.keyBegin(), projects.keyEnd()));
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));
    for (auto it = projects.cbegin(); it != projects.cend(); ++it)
        serve(it.key(), SECOND, QDateTime::currentDateTime());
    StallingBranches::apply(*m_server, kind);
    const int archives = m_server->requestCount("/repository/archive");
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    const InstallTracker::CheckSummary summary = check();

    QVERIFY(summary.isValid());
    QCOMPARE(summary.updated, 16);
    QCOMPARE(summary.failed, 0);
    QCOMPARE(summary.lookupsStalled, stalled);
    QCOMPARE(m_server->requestCount("/repository/archive"), archives + 16);
    for (auto it = projects.cbegin(); it != projects.cend(); ++it)
        QCOMPARE(readFile(exampleDir(it.key()) + "/main.cpp"), SECOND.value("main.cpp"));
    const int lookups = m_server->requestCount("/repository/branches/");
    const QStringList notes = texts(statuses).filter("did not answer the requests for the examples' commits");
    if (!stalled) {
        QCOMPARE(lookups, 16);
        QVERIFY(notes.isEmpty());
        return;
    }
    // The first lookups, sent together, each once; the others never.
    QVERIFY2(lookups >= 1 && lookups <= 4, qPrintable(QString::number(lookups)));
    QCOMPARE(notes.size(), 1);
    QVERIFY(notes.first().startsWith("Update check: 16 updated, 0 new"));
}

// Removing an example while it downloads stops the download: it is not installed, now or after a
// restart, and adding it back installs it afresh.
void tst_UserChanges::removingDuringADownloadStopsIt()
{
    startServer({{"demo", FIRST}});
    m_server->addFault(heldOnce("/repository/archive"));
    startService();
    m_service->save(REPOSITORY, {"demo"});
    // Under way: the server sends the archive, which the plug-in writes to its temporary file.
    QVERIFY(QTest::qWaitFor([&] {
        return !temporaryArchives().isEmpty() && m_server->bytesSent("/repository/archive") > 0;
    }, TIMEOUT));
    const qint64 sentBefore = m_server->bytesSent("/repository/archive");

    QVERIFY(m_service->remove(REPOSITORY, "demo"));
    // What the page's Apply stores with the removal.
    Settings stored;
    stored.load(Core::ICore::settings());
    stored.repositories[REPOSITORY].removedExamples.insert("demo");
    // The next start's automatic update is due.
    stored.updatesCheckTimeoutDays = 1;
    stored.lastCheckedDates[REPOSITORY] = QDate::currentDate().addDays(-3);
    QVERIFY(stored.save(Core::ICore::settings()));
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::Removed);
    QVERIFY(!QFileInfo::exists(exampleDir("demo")));
    QCOMPARE(temporaryArchives(), QStringList());
    QCOMPARE(m_server->requestCount("/repository/archive"), 1);
    // The request was aborted: the held answer ended with its connection, before the rest of the
    // archive was sent.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->inFlight("/repository/archive"), 0, TIMEOUT);
    QVERIFY(m_server->bytesSent("/repository/archive") - sentBefore < 64);

    // The next start: the automatic update skips it.
    m_world->stopService();
    LogCapture log;
    m_service = m_world->startAgain();
    QVERIFY(m_service);
    QVERIFY(m_world->waitUntilIdle());
    QVERIFY(log.contains("Skip example: \"Demo\"", "kiv.quorlet.plugin.service"));
    QVERIFY(!QFileInfo::exists(exampleDir("demo")));
    QCOMPARE(m_server->requestCount("/repository/archive"), 1);

    install("demo");
    QCOMPARE(m_server->requestCount("/repository/archive"), 2);
}

// Removing an example whose download waits for a place drops it from the queue: its archive is
// never asked for, and the download ahead of it installs as usual.
void tst_UserChanges::removingAQueuedDownloadDropsIt()
{
    startServer({{"first", FIRST}, {"second", FIRST}});
    // One download place: the example behind waits while the one ahead trickles.
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const auto restore = qScopeGuard([threads] {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    });
    m_server->addFault(heldOnce("/repository/archive", 64));
    startService();
    m_service->save(REPOSITORY, {"first", "second"});
    QVERIFY(QTest::qWaitFor([&] {
        return m_server->bytesSent("/repository/archive") > 0;
    }, TIMEOUT));
    const bool firstAhead = m_server->requestCount(archivePattern(*m_server, "first")) == 1;
    const QString ahead = firstAhead ? "first" : "second";
    const QString behind = firstAhead ? "second" : "first";
    QCOMPARE(m_server->requestCount(archivePattern(*m_server, behind)), 0);

    QVERIFY(m_service->remove(REPOSITORY, behind));
    m_server->releaseHeld();
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QVERIFY(readManifest(exampleDir(ahead)).valid);
    QCOMPARE(m_server->requestCount(archivePattern(*m_server, behind)), 0);
    QVERIFY(!QFileInfo::exists(exampleDir(behind)));
    QCOMPARE(m_service->tracker()->install(REPOSITORY, behind).state, ExampleInstall::Removed);
    QCOMPARE(temporaryArchives(), QStringList());
    QCOMPARE(trashedFiles(), QStringList());
}

// An archive is handed on once its avatar came: removing the example meanwhile leaves the archive
// unused.
void tst_UserChanges::removingWhileTheAvatarArrivesDropsTheArchive()
{
    Project demo;
    demo.path = "demo";
    demo.name = "Demo";
    demo.files = FIRST;
    demo.withAvatar = true;
    QVERIFY(m_world->serve(demo));
    m_server = m_world->startServer();
    QVERIFY(m_server);
    m_server->addFault(heldOnce("/avatar/"));
    startService();
    m_service->save(REPOSITORY, {"demo"});
    // The archive came whole; its avatar is arriving.
    QVERIFY(QTest::qWaitFor([&] { return m_server->bytesSent("/avatar/") > 0; }, TIMEOUT));

    QVERIFY(m_service->remove(REPOSITORY, "demo"));
    m_server->releaseHeld();
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QCOMPARE(m_server->requestCount("/repository/archive"), 1);
    QVERIFY(!QFileInfo::exists(exampleDir("demo")));
    QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::Removed);
    QCOMPARE(temporaryArchives(), QStringList());
    // Never unpacked, so nothing went to the trash either.
    QCOMPARE(trashedFiles(), QStringList());
}

// Checking for updates while an example downloads lists the repository again and checks it;
// the download goes on and installs, once.
void tst_UserChanges::checkNowLeavesDownloadsUnderWay()
{
    startServer({{"demo", FIRST}});
    m_server->addFault(heldOnce("/repository/archive"));
    startService();
    m_service->save(REPOSITORY, {"demo"});
    QVERIFY(QTest::qWaitFor([&] { return m_server->bytesSent("/repository/archive") > 0; }, TIMEOUT));
    const int listings = m_server->requestCount("^/api/v4/groups/\\d+$");
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    QSignalSpy finished(m_service->tracker(), &InstallTracker::checkFinished);

    // The check ends while the archive is held back.
    m_service->checkNow(REPOSITORY);
    QVERIFY(finished.wait(TIMEOUT));
    QVERIFY(m_service->tracker()->install(REPOSITORY, "demo").isActive());
    m_server->releaseHeld();
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));
    const InstallTracker::CheckSummary summary = m_service->tracker()->checkSummary(REPOSITORY);

    QVERIFY(summary.isValid());
    QCOMPARE(m_server->requestCount("^/api/v4/groups/\\d+$"), listings + 1);
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));
    QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::Installed);
    QVERIFY(readManifest(exampleDir("demo")).valid);
    QCOMPARE(m_server->requestCount("/repository/archive"), 1);
    QCOMPARE(texts(statuses).filter("stopped"), QStringList());
}

// Asking again while a check decides lists the repository again, but the update is chosen and
// downloaded once.
void tst_UserChanges::checkNowDuringACheckDownloadsOnce()
{
    installDemo();
    serve("demo", SECOND, QDateTime::currentDateTime());
    const QString listing = "^/api/v4/groups/\\d+$";
    const int listings = m_server->requestCount(listing);
    const int archives = m_server->requestCount("/repository/archive");
    // The first check waits for the branch's commit while the second listing comes.
    m_server->addFault(heldOnce("/repository/branches/", 1));
    QSignalSpy finished(m_service->tracker(), &InstallTracker::checkFinished);

    m_service->checkNow(REPOSITORY);
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount("/repository/branches/") > 0; }, TIMEOUT));
    m_service->checkNow(REPOSITORY);
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount(listing) == listings + 2; }, TIMEOUT));
    QCOMPARE(finished.count(), 0);
    m_server->releaseHeld();
    QVERIFY(finished.wait(TIMEOUT));
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QCOMPARE(m_service->tracker()->checkSummary(REPOSITORY).updated, 1);
    QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), SECOND.value("main.cpp"));
    QCOMPARE(m_server->requestCount("/repository/archive"), archives + 1);
}

// A check asked for while the installs of the one before run is that check: its tally is not
// replaced, and what it installs is counted once it ends.
void tst_UserChanges::checkNowWhileTheChecksInstallsRun()
{
    installDemo();
    serve("demo", SECOND, QDateTime::currentDateTime());
    const QString listing = "^/api/v4/groups/\\d+$";
    const int listings = m_server->requestCount(listing);
    const int archives = m_server->requestCount("/repository/archive");
    const qint64 sent = m_server->bytesSent("/repository/archive");
    m_server->addFault(heldOnce("/repository/archive"));
    QSignalSpy finished(m_service->tracker(), &InstallTracker::checkFinished);

    m_service->checkNow(REPOSITORY);
    QVERIFY(QTest::qWaitFor([&] { return m_server->bytesSent("/repository/archive") > sent; }, TIMEOUT));
    m_service->checkNow(REPOSITORY);
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount(listing) == listings + 2; }, TIMEOUT));
    QVERIFY(m_service->tracker()->install(REPOSITORY, "demo").isActive());
    m_server->releaseHeld();
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_service->tracker()->checkSummary(REPOSITORY).updated, 1);
    QCOMPARE(m_service->tracker()->checkSummary(REPOSITORY).upToDate, 0);
    QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), SECOND.value("main.cpp"));
    QCOMPARE(m_server->requestCount("/repository/archive"), archives + 1);
}

// The record of another example in an example's place names a commit that is not its own: the
// check does not take it for the copy's, which is then one of unknown origin, perhaps the user's
// work, and no update of the same commit.
void tst_UserChanges::recordOfAnotherExampleTellsNothing()
{
    startServer({{"demo", FIRST}, {"other", SECOND}});
    startService();
    install("demo");
    install("other");
    // The server's demo is now what other is, at other's commit.
    serve("demo", SECOND, QDateTime::currentDateTime());
    QVERIFY(QFile::remove(WorkFolder::installRecordPath(REPOSITORY, "demo")));
    QVERIFY(QFile::copy(WorkFolder::installRecordPath(REPOSITORY, "other"),
                        WorkFolder::installRecordPath(REPOSITORY, "demo")));

    const InstallTracker::CheckSummary summary = check();

    QVERIFY(summary.isValid());
    QCOMPARE(summary.upToDate, 1); // other
    QCOMPARE(summary.changedHere, 1);
    QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), FIRST.value("main.cpp"));
}

void tst_UserChanges::killedBetweenSwapAndRecord_data()
{
    QTest::addColumn<bool>("swapped"); // the copy was in place when the process was killed
    QTest::addColumn<bool>("merged");  // it holds a file of the user's that the update carried

    QTest::newRow("after the swap") << true << false;
    QTest::newRow("before the swap") << false << false;
    QTest::newRow("after a merged swap") << true << true;
}

// A process killed between putting its copy in place and recording it leaves a pending record:
// the next start makes it the record only where the copy is the one it describes.
void tst_UserChanges::killedBetweenSwapAndRecord()
{
    QFETCH(bool, swapped);
    QFETCH(bool, merged);
    installDemo();
    const QString record = WorkFolder::installRecordPath(REPOSITORY, "demo");
    const QString pending = WorkFolder::pendingInstallRecordPath(REPOSITORY, "demo", "deadbeef00");
    QVERIFY(QFile::rename(record, pending));
    // Before the swap the folder holds the old copy, which the pending record does not describe.
    if (!swapped)
        QVERIFY(writeFile(exampleDir("demo") + "/main.cpp", "int main() { return 0; } // old\n"));
    // A merged copy holds the user's files besides what the record describes.
    if (merged)
        QVERIFY(writeFile(exampleDir("demo") + "/notes.txt", "my notes\n"));

    m_service = m_world->startAgain(0);

    QVERIFY(!QFileInfo::exists(pending));
    const bool recorded = swapped && !merged;
    QCOMPARE(QFileInfo::exists(record), recorded);
    const InstalledCopy copy = InstalledCopy::inspect(REPOSITORY, "demo");
    QCOMPARE(copy.record.has_value(), recorded);
    // A copy that its record does not describe exactly may hold the user's work.
    QCOMPARE(copy.changed, !recorded);
    if (!merged)
        return;
    // It is not replaced by the automatic update, and the user's file stays.
    serve("demo", SECOND);
    const InstallTracker::CheckSummary summary = check();
    QVERIFY(summary.isValid());
    QCOMPARE(summary.changedHere, 1);
    QCOMPARE(readFile(exampleDir("demo") + "/notes.txt"), QByteArray("my notes\n"));
}

// The pending record of a process that runs belongs to an install under way: the recovery at
// another start leaves it.
void tst_UserChanges::recoveryLeavesARunningInstallsRecord()
{
    installDemo();
    const QString owner = InstallLock::ownerToken();
    QVERIFY(!owner.isEmpty());
    const QString record = WorkFolder::installRecordPath(REPOSITORY, "demo");
    const QString pending = WorkFolder::pendingInstallRecordPath(REPOSITORY, "demo", owner);
    QVERIFY(QFile::copy(record, pending));
    const QByteArray recorded = readFile(record);

    InstalledCopy::recover();

    QCOMPARE(readFile(pending), recorded);
    QCOMPARE(readFile(record), recorded);
}

void tst_UserChanges::interruptedInstallResumes_data()
{
    QTest::addColumn<int>("days");        // the update interval; 0: automatic updates off
    QTest::addColumn<bool>("requested");  // the user asked for the installs

    QTest::newRow("first installs of a check") << 1 << false;
    QTest::newRow("asked for, automatic updates off") << 0 << true;
}

// Installs cut short by a quit are taken up at the next start, the same day, whatever the update
// interval says; one that the user removed meanwhile is not.
void tst_UserChanges::interruptedInstallResumes()
{
    QFETCH(int, days);
    QFETCH(bool, requested);

    startServer({{"demo", FIRST}, {"other", FIRST}});
    // Both archives arrive slowly: the IDE quits while they download.
    ExampleServer::Fault slow = trickleOnce("/repository/archive", 16, 400);
    slow.times = 2;
    m_server->addFault(slow);
    SettingsFile settings = m_world->settings();
    settings.updatesCheckTimeoutDays = days;
    m_service = m_world->start(settings);
    QVERIFY(m_service);
    const QString settingsFile = Core::ICore::settings()->fileName();
    if (requested)
        m_service->save(REPOSITORY, {"demo", "other"});
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount("/repository/archive"), 2, TIMEOUT);
    m_world->stopService();
    m_service = nullptr;
    QVERIFY(!readManifest(exampleDir("demo")).valid);
    QVERIFY(!readManifest(exampleDir("other")).valid);
    const QDate checked = QDate::currentDate();

    // The user removes "other" from another page, or by hand, before the next start.
    {
        QSettings store(settingsFile, QSettings::IniFormat);
        store.setValue("Quorlet/Repositories",
                       QStringList(REPOSITORY + '|' + m_server->groupUrl().toString() + "|other"));
    }
    m_server->clearFaults();
    restartService();

    QTRY_VERIFY_WITH_TIMEOUT(readManifest(exampleDir("demo")).valid, TIMEOUT);
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));
    QVERIFY(!QFileInfo::exists(exampleDir("other")));
    QCOMPARE(m_server->requestCount(archivePattern(*m_server, "other")), 1);
    ChosenInstalls::waitForWrites();
    QCOMPARE(ChosenInstalls::load({REPOSITORY}), (QHash<QString, QSet<QString>>()));
    // Nothing is left to resume: a third start downloads nothing.
    const int archives = m_server->requestCount("/repository/archive");
    restartService();
    QCOMPARE(m_server->requestCount("/repository/archive"), archives);
    if (days > 0) {
        QSettings stored(settingsFile, QSettings::IniFormat);
        QCOMPARE(stored.value("Quorlet/UpdatesCheckedDate").toStringList(),
                 QStringList(REPOSITORY + '|' + checked.toString("dd.MM.yyyy")));
    }
}

// A copy whose manifest was lost is off the Welcome screen: the next check installs it again,
// though its commit is the server's, and nothing of the user's goes.
void tst_UserChanges::incompleteCopyOfTheSameCommitIsRepaired()
{
    installDemo();
    QVERIFY(QFile::remove(exampleDir("demo") + "/examples-manifest.xml"));
    serve("demo", FIRST, QDateTime::currentDateTime());
    const int archives = m_server->requestCount("/repository/archive");

    const InstallTracker::CheckSummary summary = check();

    QCOMPARE(summary.updated, 1);
    QCOMPARE(m_server->requestCount("/repository/archive"), archives + 1);
    QVERIFY(readManifest(exampleDir("demo")).valid);
    QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), FIRST.value("main.cpp"));
    QCOMPARE(trashedFiles(), QStringList());
}

// A project renamed in the group keeps its id: its copy under the old name stays the user's, and
// no second copy is installed under the new name.
void tst_UserChanges::renamedProjectIsNotInstalledTwice()
{
    QVERIFY(writeExampleProject(m_world->servedPath(),
                                {"demo", FIRST, {}, QJsonObject{{"name", "Demo"}, {"id", 4242}}}));
    m_server = m_world->startServer();
    QVERIFY(m_server);
    startService(1);
    install("demo");
    const QMap<QString, QByteArray> installed = snapshotOf(exampleDir("demo"));
    QVERIFY(QDir().rename(m_world->servedPath() + "/demo", m_world->servedPath() + "/demo-renamed"));
    const int archives = m_server->requestCount("/repository/archive");

    check();

    QCOMPARE(m_service->examples(REPOSITORY).size(), 1);
    QCOMPARE(m_service->examples(REPOSITORY).constFirst()->name(), QString("demo-renamed"));
    QVERIFY(!QFileInfo::exists(exampleDir("demo-renamed")));
    QCOMPARE(m_server->requestCount("/repository/archive"), archives);
    QCOMPARE(snapshotOf(exampleDir("demo")), installed);
}

QTEST_MAIN(tst_UserChanges)

#include "tst_userchanges.moc"
