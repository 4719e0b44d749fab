#include "servicefixture.h"
#include "tarbuilder.h"

#include <smallfilesystem.h>

#include <downloadservice.h>
#include <exampleinstaller.h>
#include <examplefolder.h>
#include <workfolder.h>
#include <installtracker.h>
#include <example.h>
#include <repository.h>

#include <exampleserver/server.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Quorlet::Internal;
using namespace ServiceTest;

using Files = QHash<QString, QByteArray>;

namespace {

constexpr int TIMEOUT = ServiceFixture::TIMEOUT;
// Used both as the repository's name in the settings and to find its folder on disk, so the two
// have to stay the same string.
const QString REPOSITORY = QStringLiteral("Demo");

} // namespace

// What an update does to the copy that is installed: it replaces it only with a complete new
// copy, keeps the user's work in the trash and never touches another folder.
class tst_InstallTransaction : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every data row, not just once per test function, so
    // each row starts with its own server and service.
    void init();
    void cleanup();

    void updateKeepsUserWork_data();
    void updateKeepsUserWork();
    void failedUpdateLeavesInstalledCopy_data();
    void failedUpdateLeavesInstalledCopy();
    void touchesOnlyTheExampleFolder();
    void installsOnASmallDisk();
    void refusesAWorkFolderThatLeadsOut();
    void lockOfALiveOwnerKeepsTheSwapOut();
    void lockHeldPastTheWaitRefusesTheSwap();
    void spaceTakenBeforeUnpackingRefusesTheArchive();
    void archivesNamingNoCommitAreNotTheSameCommit();
    void longNamesInstall_data();
    void longNamesInstall();
    void unusableNamesAreRefusedBeforeDownload_data();
    void unusableNamesAreRefusedBeforeDownload();
    void unlistedExampleFailsAtOnce();
    void failedSwapPutsTheInstalledCopyBack_data();
    void failedSwapPutsTheInstalledCopyBack();

private:
    void startServer(const QHash<QString, Files> &projects);
    void serve(const QString &name, const Files &files);
    void startService();
    void install(const QString &name,
                 ExampleInstaller::Mode mode = ExampleInstaller::Mode::Requested);
    QString exampleDir(const QString &name) const { return m_world->exampleDir(name); }

    std::unique_ptr<ServiceFixture> m_world;
    ExampleServer::Server *m_server = nullptr; // of m_world
    DownloadService *m_service = nullptr;      // of m_world
};

void tst_InstallTransaction::init()
{
    m_world = std::make_unique<ServiceFixture>(REPOSITORY);
    QVERIFY(m_world->isValid());
}

void tst_InstallTransaction::cleanup()
{
    m_service = nullptr;
    m_server = nullptr;
    m_world.reset();
}

void tst_InstallTransaction::startServer(const QHash<QString, Files> &projects)
{
    m_server = m_world->startServer(projects);
    QVERIFY(m_server);
}

void tst_InstallTransaction::serve(const QString &name, const Files &files)
{
    QVERIFY(m_world->serve(name, files));
}

void tst_InstallTransaction::startService()
{
    m_service = m_world->start();
    QVERIFY(m_service);
}

void tst_InstallTransaction::install(const QString &name, ExampleInstaller::Mode mode)
{
    QVERIFY(m_world->install(name, mode));
}

void tst_InstallTransaction::updateKeepsUserWork_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("kept"); // the file of the trashed copy that shows the edit

    QTest::newRow("changed source") << "change" << "main.cpp";
    QTest::newRow("added file") << "add" << "notes.txt";
    QTest::newRow("in-source build") << "build" << "build/CMakeCache.txt";
    // A rename changes no file's content: it shows only as one file missing and one added, which
    // must count as user work too.
    QTest::newRow("file removed from a folder") << "remove" << "src/util.cpp.bak";
    // The empty name marks the row without user work, where the old copy is replaced and nothing
    // goes to the trash.
    QTest::newRow("unchanged") << "none" << QString();
}

void tst_InstallTransaction::updateKeepsUserWork()
{
    QFETCH(QString, edit);
    QFETCH(QString, kept);

    const Files first{{"CMakeLists.txt", "project(demo)\n"},
                      {"main.cpp", "int main() { return 1; }\n"},
                      {"src/util.cpp", "void util() {}\n"}};
    startServer({{"demo", first}});
    startService();
    install("demo");

    const QString folder = exampleDir("demo");
    if (edit == "change")
        QVERIFY(writeFile(folder + "/main.cpp", "int main() { return 42; } // mine\n"));
    else if (edit == "add")
        QVERIFY(writeFile(folder + "/notes.txt", "my notes\n"));
    else if (edit == "build")
        QVERIFY(writeFile(folder + "/build/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Debug\n"));
    else if (edit == "remove")
        QVERIFY(QFile::rename(folder + "/src/util.cpp", folder + "/src/util.cpp.bak"));
    const QMap<QString, QByteArray> edited = snapshotOf(folder);
    // A record of the first format knows no contents: the update cannot bring the user's work
    // over file by file, and the whole changed copy goes to the trash.
    if (edit != "none")
        QVERIFY(dropContentHashes(WorkFolder::installRecordPath(REPOSITORY, "demo")));

    serve("demo", {{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() { return 2; }\n"}});
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    // The user agreed that a changed copy goes to the trash.
    install("demo", ExampleInstaller::Mode::Confirmed);

    QCOMPARE(readFile(folder + "/main.cpp"), QByteArray("int main() { return 2; }\n"));
    QVERIFY(!QFileInfo::exists(folder + "/src"));
    QVERIFY(readManifest(folder).valid);
    QCOMPARE(QDir(repositoryDir(REPOSITORY)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList("demo"));
    QCOMPARE(workLeftovers(), QStringList());
    const QStringList moved = texts(statuses).filter("to the trash");
    if (kept.isEmpty()) {
        QCOMPARE(trashedFiles(), QStringList());
        QCOMPARE(moved, QStringList());
        return;
    }
    // The whole edited copy is in the trash, as it was.
    const QString trashed = trashFolder() + "/files/demo";
    QCOMPARE(snapshotOf(trashed), edited);
    QVERIFY(QFileInfo::exists(trashed + '/' + kept));
    QCOMPARE(moved, QStringList("Moved the changed copy of example Demo to the trash: "
                                + QDir::toNativeSeparators(trashed)));
}

void tst_InstallTransaction::failedUpdateLeavesInstalledCopy_data()
{
    QTest::addColumn<Files>("update");
    QTest::addColumn<QString>("reason");

    // Here the reason is the complete text, while in the next row it is only the beginning, with
    // the details of the error following it.
    QTest::newRow("no project file")
        << Files{{"main.cpp", "int main() {}\n"}, {"README.md", "moved to a subfolder\n"}}
        << "The example has no project file";
    // The manifest cannot be written where the new copy has a folder of that name.
    QTest::newRow("manifest cannot be written")
        << Files{{"CMakeLists.txt", "project(demo)\n"}, {"examples-manifest.xml/keep.txt", "x"}}
        << "Unable to save the manifest: ";
}

void tst_InstallTransaction::failedUpdateLeavesInstalledCopy()
{
    QFETCH(Files, update);
    QFETCH(QString, reason);

    startServer({{"demo", {{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() {}\n"}}}});
    startService();
    install("demo");
    const QMap<QString, QByteArray> installed = snapshotOf(exampleDir("demo"));
    const QDateTime manifestTime = QFileInfo(exampleDir("demo") + "/examples-manifest.xml").lastModified();

    serve("demo", update);
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    install("demo");

    QCOMPARE(snapshotOf(exampleDir("demo")), installed);
    QCOMPARE(QFileInfo(exampleDir("demo") + "/examples-manifest.xml").lastModified(), manifestTime);
    QCOMPARE(QDir(repositoryDir(REPOSITORY)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList("demo"));
    QVERIFY2(texts(statuses).contains("There was an error while creating example mainfest: " + reason)
                 || !texts(statuses).filter("There was an error while creating example mainfest: "
                                            + reason).isEmpty(),
             qPrintable(texts(statuses).join('\n')));
    QCOMPARE(workLeftovers(), QStringList());
    QCOMPARE(trashedFiles(), QStringList());
    QCOMPARE(temporaryArchives(), QStringList());
}

// Folders whose names begin with the example's are the user's or other examples'.
void tst_InstallTransaction::touchesOnlyTheExampleFolder()
{
    startServer({{"demo", {{"CMakeLists.txt", "project(demo)\n"}, {"new.txt", "new"}}},
                 {"demo-main", {{"CMakeLists.txt", "project(main)\n"}}}});
    startService();
    install("demo-main");
    // Puts an older copy in place without the service. It lacks new.txt, so that file's presence
    // later proves that the update took place.
    QVERIFY(writeInstalledExample(exampleDir("demo"), {{"CMakeLists.txt", "project(old)\n"}}));
    QVERIFY(writeFile(exampleDir("demo-backup") + "/main.cpp", "my backup\n"));
    QVERIFY(writeFile(exampleDir("demo copy") + "/main.cpp", "my copy\n"));
    // Installed once, no longer listed by the server.
    QVERIFY(writeInstalledExample(exampleDir("demo-extra"), {{"CMakeLists.txt", "project(extra)\n"}}));
    // All older than anything unpacked now, as the copies that the old rule removed.
    for (const QString &name : {"demo", "demo-main", "demo-backup", "demo copy", "demo-extra"})
        QVERIFY(setTreeModified(exampleDir(name), QDateTime::currentDateTime().addDays(-2)));
    QMap<QString, QMap<QString, QByteArray>> neighbours;
    for (const QString &name : {"demo-main", "demo-backup", "demo copy", "demo-extra"})
        neighbours.insert(name, snapshotOf(exampleDir(name)));

    install("demo");

    QCOMPARE(readFile(exampleDir("demo") + "/new.txt"), QByteArray("new"));
    // The folder is named after the project's path, demo, while the manifest holds the display
    // name with a capital first letter. In the same way demo-main becomes Demo-main.
    QCOMPARE(readManifest(exampleDir("demo")).name, QString("Demo"));
    for (auto it = neighbours.cbegin(); it != neighbours.cend(); ++it)
        QCOMPARE(snapshotOf(exampleDir(it.key())), it.value());
    // Sorted by name because the lists are compared in order: a space sorts before a hyphen, so
    // "demo copy" precedes "demo-backup".
    QCOMPARE(QDir(repositoryDir(REPOSITORY)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                       QDir::Name),
             QStringList({"demo", "demo copy", "demo-backup", "demo-extra", "demo-main"}));

    // And the other way round: installing demo-main leaves demo as it is.
    const QMap<QString, QByteArray> demo = snapshotOf(exampleDir("demo"));
    install("demo-main");
    QCOMPARE(snapshotOf(exampleDir("demo")), demo);
    QCOMPARE(readManifest(exampleDir("demo-main")).name, QString("Demo-main"));
}

// A nearly full small disk takes small examples; one that does not fit is refused with the
// figures that tell the user how much room to make.
void tst_InstallTransaction::installsOnASmallDisk()
{
    const QString location = DataLocation::folder();
    const SmallFileSystem disk(location, qint64(200) << 20);
    if (!disk.isMounted())
        QSKIP(qPrintable("No file system can be mounted here: " + disk.error()));
    QVERIFY(writeFile(location + "/filler.bin", QByteArray(150 << 20, 'x')));
    startServer({{"small", {{"CMakeLists.txt", "project(small)\n" + QByteArray(1000, '#')}}},
                 {"large", {{"CMakeLists.txt", "project(large)\n"},
                            {"zeros.bin", QByteArray(60 << 20, '\0')}}}});
    startService();
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    install("small");
    // A refused archive is not registered: nothing announces it but its status.
    m_service->save(REPOSITORY, {"large"});
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QVERIFY(readManifest(exampleDir("small")).valid);
    QVERIFY(!QFileInfo::exists(exampleDir("large")));
    const QStringList refused = texts(statuses).filter("Refusing to unpack example Large: ");
    QCOMPARE(refused.size(), 1);
    const QLocale locale;
    const QStorageInfo storage(location);
    const QString margin = locale.formattedDataSize(storage.bytesTotal() / 50, 1,
                                                    QLocale::DataSizeTraditionalFormat);
    QVERIFY2(refused.constFirst().contains("The archive needs more than 60.0 MB, but "
                                           + QDir::toNativeSeparators(location) + " has only "),
             qPrintable(refused.constFirst()));
    QVERIFY2(refused.constFirst().endsWith(" free, of which " + margin + " is kept free."),
             qPrintable(refused.constFirst()));
    QCOMPARE(workLeftovers(), QStringList());
    QCOMPARE(temporaryArchives(), QStringList());
}

// A work folder that is a link leads somewhere else: nothing is installed or removed through it,
// and the status says why.
void tst_InstallTransaction::refusesAWorkFolderThatLeadsOut()
{
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QVERIFY(writeFile(elsewhere.filePath("staging-0-demo-abcdef/notes.txt"), "mine"));
    QVERIFY(writeFile(elsewhere.filePath("download-0-abcdef"), "/tmp/x-abcdef.tar.gz\n-1"));
    const QStringList before = treeOf(elsewhere.path());
    QVERIFY(QDir().mkpath(DataLocation::folder()));
    const QString work = DataLocation::folder() + "/.quorlet";
    QVERIFY(QFile::link(elsewhere.path(), work));

    startServer({{"demo", {{"CMakeLists.txt", "project(demo)\n"}}}});
    m_service = m_world->start(0);
    const QString cause = QDir::toNativeSeparators(work) + " is not a folder of its own";
    QVERIFY2(m_service->tracker()->status(REPOSITORY).startsWith("Examples cannot be installed: " + cause),
             qPrintable(m_service->tracker()->status(REPOSITORY)));
    QVERIFY(listedRepository(*m_service));
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    m_service->save(REPOSITORY, {"demo"});
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QVERIFY(!QFileInfo::exists(exampleDir("demo")));
    QVERIFY2(!texts(statuses).filter("Skip saving example Demo: " + cause).isEmpty(),
             qPrintable(texts(statuses).join('\n')));
    QVERIFY(m_service->tracker()->install(REPOSITORY, "demo").reason.startsWith(cause));
    QCOMPARE(treeOf(elsewhere.path()), before);
    QVERIFY(QFileInfo(work).isSymLink());
    QCOMPARE(temporaryArchives(), QStringList());
}

// Another process that holds the example's lock keeps this one from putting its copy in place
// until the lock is released.
void tst_InstallTransaction::lockOfALiveOwnerKeepsTheSwapOut()
{
    startServer({{"demo", {{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() { return 1; }\n"}}}});
    startService();
    install("demo");
    const QMap<QString, QByteArray> installed = snapshotOf(exampleDir("demo"));
    serve("demo", {{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() { return 2; }\n"}});
    // A live owner: an owner lock held in a running process, with an example lock of its own.
    QLockFile otherProcess(WorkFolder::ownerLockPath("feed02"));
    QVERIFY(otherProcess.tryLock(0));
    const QString lock = WorkFolder::exampleLockPath(REPOSITORY, "demo");
    QVERIFY(writeFile(lock, "feed02"));

    m_service->save(REPOSITORY, {"demo"});
    // The install goes as far as the lock: its staging folder holds the unpacked copy.
    QVERIFY(QTest::qWaitFor([] {
        // The name of the staging folder is not known here, so the search goes through the whole
        // work folder for a folder called unpacked that already has content.
        QDirIterator staged(WorkFolder::path(), {"unpacked"}, QDir::Dirs, QDirIterator::Subdirectories);
        return staged.hasNext() && !QDir(staged.next()).isEmpty();
    }, TIMEOUT));
    // Gives the service time to attempt the swap while events keep running. Without the pause the
    // next check could pass just because the swap had not been reached yet.
    QTest::qWait(500);
    QCOMPARE(snapshotOf(exampleDir("demo")), installed);
    // The install has to be waiting, not failed, or releasing the lock could not complete it.
    QVERIFY(m_service->tracker()->install(REPOSITORY, "demo").isActive());

    // Removing the example lock is enough: otherProcess still holds its owner lock until the test
    // ends.
    QVERIFY(QFile::remove(lock));
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));
    QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), QByteArray("int main() { return 2; }\n"));
}

// A lock that another process holds past the wait: the install is refused, and the installed
// copy stays exactly as it was.
void tst_InstallTransaction::lockHeldPastTheWaitRefusesTheSwap()
{
    startServer({{"demo", {{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() { return 1; }\n"}}}});
    startService();
    install("demo");
    const QMap<QString, QByteArray> installed = snapshotOf(exampleDir("demo"));
    serve("demo", {{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() { return 2; }\n"}});
    QLockFile otherProcess(WorkFolder::ownerLockPath("feed03"));
    QVERIFY(otherProcess.tryLock(0));
    const QString lock = WorkFolder::exampleLockPath(REPOSITORY, "demo");
    QVERIFY(writeFile(lock, "feed03"));
    const auto releaseLock = qScopeGuard([&lock] { QFile::remove(lock); });
    ExampleInstaller::setLockTimeoutForTesting(200);
    const auto restoreTimeout = qScopeGuard([] { ExampleInstaller::setLockTimeoutForTesting(0); });
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    m_service->save(REPOSITORY, {"demo"});
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QCOMPARE(snapshotOf(exampleDir("demo")), installed);
    QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::Failed);
    QCOMPARE(texts(statuses).filter("Skip registering example Demo - another process keeps it locked").size(), 1);
    QCOMPARE(QDir(WorkFolder::path()).entryList({"staging-*"}, QDir::Dirs), QStringList());
    QCOMPARE(temporaryArchives(), QStringList());
}

// Room taken by others between the download and the unpacking: the archive, admitted as it
// arrived, is checked again before tar runs, and refused.
void tst_InstallTransaction::spaceTakenBeforeUnpackingRefusesTheArchive()
{
    const QString location = DataLocation::folder();
    const SmallFileSystem small(location, qint64(200) << 20);
    if (!small.isMounted())
        QSKIP(qPrintable("No file system can be mounted here: " + small.error()));
    startServer({{"large", {{"CMakeLists.txt", "project(large)\n"},
                            {"zeros.bin", QByteArray(60 << 20, '\0')}}}});
    startService();
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    // The downloaded archive waits before its staging.
    DiskThreadsTaken diskTaken;

    m_service->save(REPOSITORY, {"large"});
    QVERIFY(QTest::qWaitFor([&] {
        return m_service->tracker()->install(REPOSITORY, "large").state == ExampleInstall::Unpacking;
    }, TIMEOUT));
    QVERIFY(texts(statuses).filter("Refusing to unpack").isEmpty());
    QVERIFY(writeFile(location + "/filler.bin", QByteArray(150 << 20, 'x')));
    diskTaken.release();
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QVERIFY(!QFileInfo::exists(exampleDir("large")));
    QCOMPARE(texts(statuses).filter("Refusing to unpack example Large: The archive needs more than 60.0 MB").size(), 1);
    QVERIFY(texts(statuses).filter("There was an error while unarchiving").isEmpty());
    QCOMPARE(workLeftovers(), QStringList());
    QCOMPARE(temporaryArchives(), QStringList());
}

// Archives whose top-level folders name no commit tell nothing of their commits: the automatic
// update of a project that moved on replaces the copy of the first with the second.
void tst_InstallTransaction::archivesNamingNoCommitAreNotTheSameCommit()
{
    startServer({{"demo", {{"CMakeLists.txt", "project(demo)\n"}}}});
    startService();
    for (const QByteArray version : {"1", "2"}) {
        const QByteArray archive = TarBuilder()
                                       .directory("demo/")
                                       .file("demo/CMakeLists.txt", "project(demo)\n")
                                       .file("demo/main.cpp", "int main() { return " + version + "; }\n")
                                       .tarGz();
        ExampleServer::Fault crafted{"/repository/archive", ExampleServer::Fault::Sized};
        crafted.body = archive;
        crafted.sizeBytes = archive.size();
        crafted.times = 1;
        m_server->addFault(crafted);
        if (version == "1") {
            install("demo");
        } else {
            // The project moved on since the copy was installed; the check runs automatically.
            QVERIFY(m_world->serve("demo", {{"CMakeLists.txt", "project(demo)\n"}},
                               QDateTime::currentDateTime().addSecs(60)));
            QSignalSpy finished(m_service->tracker(), &InstallTracker::checkFinished);
            m_service->checkNow(REPOSITORY);
            QVERIFY(finished.wait(TIMEOUT));
            QVERIFY(waitUntilIdle(*m_service, TIMEOUT));
            QCOMPARE(m_service->tracker()->checkSummary(REPOSITORY).updated, 1);
        }

        QCOMPARE(readFile(exampleDir("demo") + "/main.cpp"), "int main() { return " + version + "; }\n");
        QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::Installed);
    }
}

void tst_InstallTransaction::failedSwapPutsTheInstalledCopyBack_data()
{
    QTest::addColumn<bool>("backFails");
    QTest::addColumn<bool>("trash"); // usable

    // The three rows follow the fallbacks in order: the installed copy returns to its place, goes
    // to the trash, or stays in the work folder.
    QTest::newRow("the new copy cannot be put in place") << false << true;
    QTest::newRow("nor the installed copy back") << true << true;
    QTest::newRow("nor back, and no trash") << true << false;
}

// A swap that fails after the installed copy was moved aside never loses that copy: it comes back,
// or, where it cannot, goes to the trash, or else stays in the work folder.
void tst_InstallTransaction::failedSwapPutsTheInstalledCopyBack()
{
    QFETCH(bool, backFails);
    QFETCH(bool, trash);
    startServer({{"demo", {{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() { return 1; }\n"}}}});
    startService();
    install("demo");
    const QMap<QString, QByteArray> installed = snapshotOf(exampleDir("demo"));
    serve("demo", {{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() { return 2; }\n"}});
    const QString target = exampleDir("demo");
    ExampleFolder::setRenameHookForTesting([target, backFails](const QString &from, const QString &to) {
        const bool intoPlace = to == target;
        const bool back = from.endsWith("/replaced");
        return !(intoPlace && (!back || backFails));
    });
    const auto unhook = qScopeGuard([] { ExampleFolder::setRenameHookForTesting({}); });
    if (!trash)
        QVERIFY(writeFile(trashFolder(), "a file where the trash belongs"));
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    m_service->save(REPOSITORY, {"demo"});
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    QVERIFY(!texts(statuses).filter("Unable to install example Demo: Cannot move the new copy to").isEmpty());
    if (!trash) {
        QVERIFY(!QFileInfo::exists(target));
        const QStringList kept = workLeftovers().filter(QRegularExpression("/replaced/main.cpp$"));
        QCOMPARE(kept.size(), 1);
        const QString aside = WorkFolder::path() + '/' + kept.first().chopped(QString("/main.cpp").size());
        QCOMPARE(snapshotOf(aside), installed);
        return;
    }
    if (backFails) {
        QVERIFY(!QFileInfo::exists(target));
        const QString trashed = trashFolder() + "/files/replaced";
        QCOMPARE(snapshotOf(trashed), installed);
        QVERIFY(!texts(statuses).filter("The installed copy was moved to the trash: "
                                        + QDir::toNativeSeparators(trashed)).isEmpty());
    } else {
        QCOMPARE(snapshotOf(target), installed);
        QCOMPARE(trashedFiles(), QStringList());
    }
    QCOMPARE(workLeftovers(), QStringList());
}

void tst_InstallTransaction::longNamesInstall_data()
{
    QTest::addColumn<QString>("name");

    // 250 bytes fit into the 255 that a folder name may have, but leave only five for additions: a
    // plain ".tar.gz" would already make 257.
    QTest::newRow("250 characters") << QString(250, QLatin1Char('n'));
    // The limit counts bytes, not characters: U+00E4 takes two in UTF-8, so 127 of them make 254
    // and just fit.
    QTest::newRow("127 two-byte characters") << QString(127, QChar(0x00E4));
}

// Every name that the server's folders can hold installs: the names of the temporary archive and
// of the staging folder are made short enough for the file system.
void tst_InstallTransaction::longNamesInstall()
{
    QFETCH(QString, name);
    startServer({{name, {{"CMakeLists.txt", "project(long)\n"}}}});
    startService();

    install(name);

    QVERIFY(readManifest(exampleDir(name)).valid);
    QCOMPARE(readFile(exampleDir(name) + "/CMakeLists.txt"), QByteArray("project(long)\n"));
    QCOMPARE(workLeftovers(), QStringList());
    QCOMPARE(temporaryArchives(), QStringList());
}

void tst_InstallTransaction::unusableNamesAreRefusedBeforeDownload_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("256 bytes") << QString(256, QLatin1Char('n'))
                               << "The name is longer than a folder name can be (255 bytes).";
    QTest::newRow("128 two-byte characters")
        << QString(128, QChar(0x00E4)) << "The name is longer than a folder name can be (255 bytes).";
    QTest::newRow("work folder") << ".quorlet" << "The name is that of the plug-in's own work folder.";
#ifdef Q_OS_WIN
    QTest::newRow("device") << "aux" << "The name cannot be used for a folder on this system.";
#endif
}

// A project whose name cannot become a folder is refused before its archive is asked for, and
// says why; the server's folders cannot hold such names, so the group lists it as a made-up
// project.
void tst_InstallTransaction::unusableNamesAreRefusedBeforeDownload()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    startServer({{"demo", {{"CMakeLists.txt", "project(demo)\n"}}}});
    const QJsonObject project{{"id", 4242},
                              {"path", name},
                              {"name", "Unusable"},
                              {"web_url", m_server->baseUrl().toString() + "/unusable"},
                              {"default_branch", "main"},
                              {"last_activity_at", "2026-01-01T00:00:00.000Z"}};
    const QJsonObject group{{"id", m_server->groupId()}, {"projects", QJsonArray{project}}};
    ExampleServer::Fault listing{"^/api/v4/groups/\\d+$", ExampleServer::Fault::WrongShape};
    listing.body = QJsonDocument(group).toJson(QJsonDocument::Compact);
    m_server->addFault(listing);
    startService();
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    m_service->save(REPOSITORY, {name});
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    const QString refusal = "Skip downloading example Unusable - invalid example name: " + reason;
    QCOMPARE(texts(statuses).filter("Skip downloading"), QStringList(refusal));
    const ExampleInstall install = m_service->tracker()->install(REPOSITORY, name);
    QCOMPARE(install.state, ExampleInstall::Failed);
    QCOMPARE(install.reason, refusal);
    // Trying again would not help: the page does not ask for it.
    QVERIFY(!install.retryable);
    QCOMPARE(m_server->requestCount("/repository/archive"), 0);
    QCOMPARE(m_server->requestCount("/avatar/"), 0);
    QCOMPARE(treeOf(ExampleFolder::repositoryDirectory(REPOSITORY)), QStringList());
    QCOMPARE(workLeftovers(), QStringList());
    QCOMPARE(temporaryArchives(), QStringList());
}

// A name that the listing does not hold, as after the project went, fails at once and says so;
// the others install.
void tst_InstallTransaction::unlistedExampleFailsAtOnce()
{
    startServer({{"demo", {{"CMakeLists.txt", "project(demo)\n"}}}});
    startService();
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    m_service->save(REPOSITORY, {"demo", "gone"});
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    const QString refusal = "Skip downloading example gone - the repository does not list it any more";
    QCOMPARE(texts(statuses).filter("Skip downloading"), QStringList(refusal));
    const ExampleInstall gone = m_service->tracker()->install(REPOSITORY, "gone");
    QCOMPARE(gone.state, ExampleInstall::Failed);
    QCOMPARE(gone.reason, refusal);
    QVERIFY(!gone.retryable);
    QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::Installed);
    QVERIFY(readManifest(exampleDir("demo")).valid);
    QCOMPARE(m_server->requestCount("/repository/archive"), 1);
}

// Creates the application object that the event loops inside the waits depend on. The moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(tst_InstallTransaction)

#include "tst_installtransaction.moc"
