/*
 * Starts the plug-in inside the test process against a local example server, then judges it by the
 * folders and manifests on disk, the stored settings and the requests the server counted. Both
 * tests need the same order: describe and serve the projects, start the server, write the settings
 * file, and only then create and initialize the plug-in, which begins its downloads from there.
 * The service is reached through a static accessor on the plug-in class, so each test destroys its
 * plug-in before it ends.
 */
#include "servicefixture.h"


#include <downloadservice.h>
#include <plugin.h>
#include <repository.h>

#include <coreplugin/helpmanager.h>
#include <exampleserver/server.h>
#include <utils/unarchiver.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <memory>

using namespace Quorlet::Internal;
using namespace ServiceTest;

namespace {

// Upper limit in milliseconds. The waits end as soon as their condition holds, so the full minute
// passes only in a failing run.
constexpr int TIMEOUT = 60000;
const QString REPOSITORY = QStringLiteral("Demo");

} // namespace

// The whole plug-in as the host starts it: settings file, initialize, listing, download,
// unpacking by tar, manifests.
class tst_PluginEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void installsRepositoryAtFirstStart();
    void shutdownReleasesHangingDownloads();
};

void tst_PluginEndToEnd::installsRepositoryAtFirstStart()
{
    ServiceFixture world(REPOSITORY);
    QVERIFY(world.isValid());

    // The two projects take opposite paths. This one sets avatar, tags and a description whose
    // angle brackets would break XML if written as plain markup; the second sets none of these, so
    // its manifest shows the fallbacks.
    Project clock;
    clock.path = "analog-clock";
    clock.name = "Analog Clock";
    clock.description = "A clock with <hands>";
    clock.tags = {"qml", "clock"};
    clock.withAvatar = true;
    clock.files = {{"CMakeLists.txt", "project(clock)\n"},
                   {"main.cpp", "int main(int argc, char *argv[]) {}\n"},
                   {"qml/Clock.qml", "import QtQuick.Controls\nApplicationWindow {}\n"}};
    Project notes;
    notes.path = "notes";
    notes.name = "Notes";
    notes.files = {{"notes.pro", "SOURCES = notes.cpp\n"},
                   {"notes.cpp", "int main() {}\n"},
                   {"icons/128x128/notes.png", pngBytes(QSize(128, 128))}};
    QVERIFY(world.serve(clock));
    QVERIFY(world.serve(notes));
    ExampleServer::Server *server = world.startServer();
    QVERIFY(server);

    SettingsFile settings = world.settings();
    settings.updatesCheckTimeoutDays = 1;
    // Fields are separated by a bar. The Demo entry has an outdated folder that the run must
    // replace, while the entry of the other repository must come through unchanged; both are
    // compared at the end.
    settings.installedExamples = {"Demo|/old/place|/old/place", "Other|/somewhere|/somewhere"};
    const QString settingsFile = provisionSettings(settings);
    // Connected before the plug-in exists, so that no early signal is missed. The condition holds
    // only once both manifests can be read.
    NotificationWatch documentation(Core::HelpManager::Signals::instance(),
                                    &Core::HelpManager::Signals::documentationChanged, [] {
                                        return readManifest(repositoryDir(REPOSITORY) + "/analog-clock").valid
                                               && readManifest(repositoryDir(REPOSITORY) + "/notes").valid;
                                    });

    auto plugin = std::make_unique<Plugin>();
    QVERIFY(plugin->initialize({}, nullptr));

    DownloadService *service = Plugin::downloadService();
    QVERIFY(service);
    // The registration ran first and made the repository directory.
    QVERIFY(QFileInfo(repositoryDir(REPOSITORY)).isDir());

    QVERIFY(documentation.waitForFinal(TIMEOUT));
    // Two projects may be announced separately or together, so one or two notifications are both
    // accepted.
    QVERIFY(documentation.count() <= 2);
    // An empty list also satisfies all_of, so the wait succeeds even if the repositories are
    // already gone.
    QVERIFY(QTest::qWaitFor(
        [service] {
            const QList<Repository *> repositories = service->findChildren<Repository *>();
            return std::all_of(repositories.cbegin(), repositories.cend(),
                               [](Repository *repository) { return repository->downloadsInFlight() == 0; });
        },
        TIMEOUT));
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(service->findChildren<Utils::Unarchiver *>().isEmpty(), TIMEOUT);

    // QDir sorts by name by default, which fixes the order compared here. Any further visible
    // entry left beside the two projects fails the check.
    QCOMPARE(QDir(repositoryDir(REPOSITORY)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"analog-clock", "notes"}));
    const QString clockDir = repositoryDir(REPOSITORY) + "/analog-clock";
    const Manifest clockManifest = readManifest(clockDir);
    QVERIFY(clockManifest.valid);
    QCOMPARE(clockManifest.module, REPOSITORY);
    QCOMPARE(clockManifest.name, QString("Analog Clock"));
    QCOMPARE(clockManifest.projectPath, QString("CMakeLists.txt"));
    QCOMPARE(clockManifest.imageUrl, clockDir + "/example-icon.png");
    // Decodes the saved file: an unreadable image would have size 0x0.
    QCOMPARE(QImage(clockManifest.imageUrl).size(), QSize(128, 128));
    QCOMPARE(clockManifest.description, clock.description);
    QVERIFY(clockManifest.descriptionIsCData);
    QCOMPARE(clockManifest.tags, QString("clock,qml"));
    // The QML file with the ApplicationWindow is expected even though main.cpp has a main
    // function. The notes project has no QML, so there notes.cpp is expected.
    QCOMPARE(clockManifest.fileToOpen, QString("/qml/Clock.qml"));
    QCOMPARE(readFile(clockDir + "/main.cpp"), QByteArray("int main(int argc, char *argv[]) {}\n"));

    const QString notesDir = repositoryDir(REPOSITORY) + "/notes";
    const Manifest notesManifest = readManifest(notesDir);
    QCOMPARE(notesManifest.name, QString("Notes"));
    QCOMPARE(notesManifest.projectPath, QString("notes.pro"));
    QCOMPARE(notesManifest.imageUrl, QFileInfo(notesDir + "/icons/128x128/notes.png").canonicalFilePath());
    QCOMPARE(notesManifest.tags, QString("Qt,example"));
    QCOMPARE(notesManifest.fileToOpen, QString("/notes.cpp"));
    // A manifest is in place before its staging folder, with the archive, goes.
    QVERIFY(ServiceTest::waitUntilIdle(*service, TIMEOUT));
    QVERIFY(temporaryArchives().isEmpty());

    QSettings stored(settingsFile, QSettings::IniFormat);
    const QString folder = repositoryDir(REPOSITORY);
    // Demo keeps its place in the list, and its repository folder now stands in both path fields.
    QCOMPARE(stored.value("Help/InstalledExamples").toStringList(),
             QStringList({QStringList{REPOSITORY, folder, folder}.join('|'),
                          "Other|/somewhere|/somewhere"}));
    QCOMPARE(stored.value("Quorlet/UpdatesCheckedDate").toStringList(),
             QStringList(REPOSITORY + '|' + QDate::currentDate().toString("dd.MM.yyyy")));

    QCOMPARE(service->examples(REPOSITORY).size(), 2);
    // The service goes with the plug-in object, while the application still runs.
    const QPointer<DownloadService> guard(service);
    plugin.reset();
    QVERIFY(!guard);
    QVERIFY(!Plugin::downloadService());
    server->stop();
}

void tst_PluginEndToEnd::shutdownReleasesHangingDownloads()
{
    ServiceFixture world(REPOSITORY);
    QVERIFY(world.isValid());
    Project archive;
    archive.path = "hanging-archive";
    archive.files = {{"CMakeLists.txt", "project(a)\n"}};
    Project avatar;
    avatar.path = "hanging-avatar";
    avatar.withAvatar = true;
    avatar.files = {{"CMakeLists.txt", "project(b)\n"}};
    QVERIFY(world.serve(archive));
    QVERIFY(world.serve(avatar));
    ExampleServer::Server *server = world.startServer();
    QVERIFY(server);
    // Faults are set before the plug-in starts, as its first requests must already meet them. The
    // pattern names one project id, so the archive of the other project is still delivered and
    // only its avatar hangs.
    server->addFault({QString("/projects/%1/repository/archive").arg(server->projectId(archive.path)),
                     ExampleServer::Fault::Hang});
    server->addFault({"^/uploads/", ExampleServer::Fault::Hang});

    SettingsFile settings = world.settings();
    settings.updatesCheckTimeoutDays = 1;
    settings.serviceRestartTimeoutSeconds = 0;
    provisionSettings(settings);
    DownloadService::setMinimumRestartIntervalForTesting(100);
    auto plugin = std::make_unique<Plugin>();
    QVERIFY(plugin->initialize({}, nullptr));
    // constFirst needs a non-empty list, so a repository must exist as soon as initialize returns.
    // The QPointer turns null when that object is destroyed, which is checked after shutdown.
    const QPointer<Repository> repository
        = Plugin::downloadService()->findChildren<Repository *>().constFirst();
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount("^/uploads/"), 1, TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount("/repository/archive"), 2, TIMEOUT);
    // The server has counted three requests, one upload and two archives, but one archive was not
    // held back, so two downloads are expected to remain.
    QCOMPARE(repository->downloadsInFlight(), 2);

    // A synchronous shutdown tells the host not to wait for a later signal, so the checks below
    // follow without running the event loop.
    QCOMPARE(plugin->aboutToShutdown(), ExtensionSystem::IPlugin::SynchronousShutdown);

    // The service went with its repositories and their downloads.
    QVERIFY(!Plugin::downloadService());
    QVERIFY(!repository);
    plugin.reset();
    // Gives a leftover timer or download time to act: another archive request would raise the
    // count above 2.
    QTest::qWait(300);
    QCOMPARE(server->requestCount("/repository/archive"), 2);
    QVERIFY(!QFileInfo::exists(repositoryDir(REPOSITORY) + "/hanging-avatar"));
    // The interval is static and would outlast this test, so it is set back.
    DownloadService::setMinimumRestartIntervalForTesting(0);
    server->stop();
}

QTEST_MAIN(tst_PluginEndToEnd)

#include "tst_pluginendtoend.moc"
