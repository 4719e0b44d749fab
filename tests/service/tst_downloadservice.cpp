/*
 * Runs the download service against a local example server and looks at what ends up on disk, in
 * the manifests, in the status texts, in the log and in the server's request counts. A typical
 * test calls startServer(), then startService(), and then either install(), which goes through a
 * real download, or deliver(), which emits the repository's signal with a prepared archive. init()
 * makes a new ServiceFixture for each row, and the server and the service belong to it. Limits and
 * intervals set for testing are static and have to be set back.
 */
#include "logcapture.h"
#include "servicefixture.h"
#include "tarbuilder.h"

#include <closedport.h>
#include <servedfolder.h>

#include <archivecheck.h>
#include <archivefile.h>
#include <clientlimits.h>
#include <downloadservice.h>
#include <examplefiles.h>
#include <exampleinstaller.h>
#include <exampletree.h>
#include <example.h>
#include <repository.h>
#include <repositoryregistry.h>
#include <installtracker.h>
#include <settings.h>
#include <updatecheck.h>

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <exampleserver/server.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/qtcsettings.h>
#include <utils/unarchiver.h>

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Quorlet::Internal;
using namespace ServiceTest;

// Needed for the rows of keepsArchivesInsideRepositoryDirectory, which hold their archives as
// builders.
Q_DECLARE_METATYPE(TarBuilder)

using Files = QHash<QString, QByteArray>;

namespace {

constexpr int TIMEOUT = ServiceFixture::TIMEOUT;
const QString REPOSITORY = QStringLiteral("Demo");
// The logging categories by which LogCapture sorts the messages: one for the service itself, one
// for the output of the unpacker.
const QString SERVICE_CATEGORY = QStringLiteral("kiv.quorlet.plugin.service");
const QString ARCHIVE_CATEGORY = QStringLiteral("kiv.quorlet.plugin.archive");

// Log messages show strings in quotation marks, as QDebug prints them, while the status texts
// carry them bare.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// Calls back when the service makes an unpacker, before the unpacker starts.
class UnpackerWatch : public QObject
{
public:
    // The unpackers are made by the service's installer.
    UnpackerWatch(QObject &service, std::function<void()> made)
        : m_installer(*service.findChild<ExampleInstaller *>())
        , m_made(std::move(made))
    {
        // Qt tells a parent of a new child by a ChildAdded event, and a filter on the installer
        // sees it without any hook in the installer's code. The constructor dereferences the
        // result of findChild(), so the service must already have its installer.
        m_installer.installEventFilter(this);
    }
    // The watch may go before the installer does, so it takes its filter off again.
    ~UnpackerWatch() override { m_installer.removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast works only once the child is a complete Unarchiver. While a base class
        // constructor runs, the object is still a plain QObject, so an unpacker given its parent
        // in its constructor would not be noticed here.
        if (watched == &m_installer && event->type() == QEvent::ChildAdded
            && qobject_cast<Utils::Unarchiver *>(static_cast<QChildEvent *>(event)->child())) {
            m_made();
        }
        // False passes the event on, so the installer behaves as it does without the watch.
        return false;
    }

private:
    QObject &m_installer;
    std::function<void()> m_made;
};

// An archive file of these bytes, as the example's download delivers it: written and closed.
std::shared_ptr<ArchiveFile> archiveOf(const Repository::ExamplePtr &example, const QByteArray &bytes)
{
    // The result is null if no file could be made, and is returned unclosed if the bytes were not
    // taken. Closing marks the archive as complete, which the service needs before it can get a
    // verdict.
    std::shared_ptr<ArchiveFile> archive = ArchiveFile::create(example->name());
    if (archive && archive->write(bytes))
        archive->close();
    return archive;
}

// Sends the service's slots a signal from something that is not a repository.
class ExampleSender : public QObject
{
    Q_OBJECT

signals:
    // The signature has to equal that of the repository's signal, because the test connects by the
    // text of the signature.
    void downloaded(Repository::ExamplePtr example, std::shared_ptr<ArchiveFile> archive);
    void fetched();
};

// The private helpers use QVERIFY, which on failure leaves only the helper: the test is marked as
// failed, but the calling function goes on with its next line.
class tst_DownloadService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void installsListedExamples();
    void installsIntoMissingRepositoryDirectory();
    void examplesAndSave();
    void savesTwiceInARow();
    void announcesABurstOfRegistrationsRarely();
    void worksWithoutRepositories();
    void refusesSendersThatAreNotRepositories();
    void restartsRepositoriesThatAreNotReady();
    void restartIntervalHasAMinimum_data();
    void restartIntervalHasAMinimum();
    void restartIntervalTooShortTakesTheMinimum();
    void restartsAFailedListing();
    void restartLeavesALookupInFlightAlone();
    void removalDuringTheSessionHoldsAfterARestart();
    void reportsASettingsSaveThatFails();
    void shutdownAbortsDownloadsAndRestarts();
    void startsARepositoryConfiguredAfterTheStart();
    void stopsARepositoryAndKeepsItsCopies();
    void stoppingARepositoryEndsItsCheck();
    void refusedArchiveEndsItsDownload_data();
    void refusedArchiveEndsItsDownload();

    void newerCopyReplacesInstalledOne();
    void copyDatedAheadIsUpdated();
    void projectFileIsTheNewest_data();
    void projectFileIsTheNewest();
    void leavesExamplesWithLongerNamesAlone();
    void matchesFolderNamesLiterally_data();
    void matchesFolderNamesLiterally();
    void takesNoLinkOrFileForACopy();
    void sameCommitLeavesTheCopyAsItIs();
    void detectsProjectAndFileToOpen_data();
    void detectsProjectAndFileToOpen();
    void findsImage_data();
    void findsImage();
    void keepsManifestWellFormed();

    void refusesEmptyData();
    void refusesPayloadThatIsNotAnArchive();
    void dropsTheArchiveOfADeliveryAfterShutdown();
    void reportsFailedUnpacking_data();
    void reportsFailedUnpacking();
    void namesTemporaryArchiveAfterExample();
    void refusesUnusableNames_data();
    void refusesUnusableNames();
    void keepsArchivesInsideRepositoryDirectory_data();
    void keepsArchivesInsideRepositoryDirectory();
    void logsUnpackingOutputOnly();

private:
    void startServer(const QList<Project> &projects);
    // A service for the server's group with automatic updates off, once it has listed.
    void startService(int minimumListed = 1);
    // Installs through the service and waits for the registration that follows.
    void install(const QString &name,
                 ExampleInstaller::Mode mode = ExampleInstaller::Mode::Requested);
    // Hands the service a downloaded example as the repository would.
    // Hands the example to the service as its repository would, with the archive if given.
    void deliver(const Repository::ExamplePtr &example, std::shared_ptr<ArchiveFile> archive = {});
    void waitUntilIdle();
    Repository::ExamplePtr listed(const QString &name) const;
    // The folder of an installed copy, named after the path of the example and not after its
    // display name.
    QString exampleDir(const QString &name) const { return m_world->exampleDir(name); }
    Project project(const QString &path, const Files &files) const;

    std::unique_ptr<ServiceFixture> m_world;
    ExampleServer::Server *m_server = nullptr; // of m_world
    DownloadService *m_service = nullptr;      // of m_world
    // Set by startService(). Tests that start the service through m_world leave it null, and it
    // must be cleared once its repository has been stopped, as the object is deleted then.
    Repository *m_repository = nullptr;
};

void tst_DownloadService::init()
{
    // A fresh fixture gives each row its own server, settings and service, so nothing installed by
    // one row is seen by the next.
    m_world = std::make_unique<ServiceFixture>(REPOSITORY);
    QVERIFY(m_world->isValid());
}

void tst_DownloadService::cleanup()
{
    // The interval is static and would otherwise shorten the restarts of later tests.
    DownloadService::setMinimumRestartIntervalForTesting(0);
    // The raw pointers point into m_world, so they are cleared before it goes.
    m_service = nullptr;
    m_repository = nullptr;
    m_server = nullptr;
    m_world.reset();
    // Archives left by a failed test would make later checks of temporaryArchives() fail as well.
    for (const QString &archive : temporaryArchives())
        QFile::remove(QDir::tempPath() + '/' + archive);
}

void tst_DownloadService::startServer(const QList<Project> &projects)
{
    for (const Project &project : projects)
        QVERIFY(m_world->serve(project));
    // The projects are put into the served folder first, so that the first listing already has
    // them.
    m_server = m_world->startServer();
    QVERIFY(m_server);
}

void tst_DownloadService::startService(int minimumListed)
{
    m_service = m_world->start(minimumListed);
    QVERIFY(m_service);
    // Taken after the wait for the listing, so the examples of this repository can be looked up
    // right away.
    m_repository = m_world->listed();
}

void tst_DownloadService::install(const QString &name, ExampleInstaller::Mode mode)
{
    QVERIFY(m_world->install(name, mode));
}

void tst_DownloadService::deliver(const Repository::ExamplePtr &example,
                                  std::shared_ptr<ArchiveFile> archive)
{
    // Qt's signals are public, so a test can emit them from outside. The service asks for the
    // sender of the signal, and here it finds a real repository.
    emit m_repository->downloaded(example, archive);
}

void tst_DownloadService::waitUntilIdle()
{
    QVERIFY(m_world->waitUntilIdle());
}

Repository::ExamplePtr tst_DownloadService::listed(const QString &name) const
{
    return m_world->listedExample(name);
}

Project tst_DownloadService::project(const QString &path, const Files &files) const
{
    Project result;
    result.path = path;
    // Only the first letter changes: "demo" becomes "Demo" and "hello-world" becomes
    // "Hello-world". Status texts show this name, while folders use the path. The path must not be
    // empty, as at(0) needs a character.
    result.name = path.at(0).toUpper() + path.mid(1);
    result.files = files;
    return result;
}

// The whole way from the first listing to registered examples, with automatic updates on. The
// three projects differ in what they provide: hello has everything, calculator has icons but no
// avatar and no tags, and plain has neither description nor image, so it shows the fallback
// values.
void tst_DownloadService::installsListedExamples()
{
    Project hello = project("hello-world", {{"CMakeLists.txt", "project(hello)\n"},
                                            {"main.cpp", "int main() { return 0; }\n"},
                                            {"qml/Main.qml", "ApplicationWindow {}\n"}});
    hello.name = "Hello World";
    hello.description = "Says <hello> & \"bye\"";
    hello.tags = {"qml", "demo"};
    hello.withAvatar = true;
    Project calculator = project("calculator", {{"calculator.pro", "SOURCES = src/main.cpp\n"},
                                                {"src/main.cpp", "int main(int, char **) {}\n"},
                                                {"icons/128x128/small.png", pngBytes(QSize(16, 16))},
                                                {"icons/128x128/large.png", pngBytes(QSize(128, 128))}});
    Project plain = project("plain", {{"CMakeLists.txt", "project(plain)\n"}, {"README.md", "Plain\n"}});
    startServer({hello, calculator, plain});

    SettingsFile settings = m_world->settings();
    settings.updatesCheckTimeoutDays = 1;
    LogCapture log;
    // Calls the condition on its notifications: the wait ends with one at which all three
    // manifests can be read. It is set up before the service starts, so no early notification is
    // missed.
    NotificationWatch documentation(Core::HelpManager::Signals::instance(),
                                    &Core::HelpManager::Signals::documentationChanged, [this] {
                                        return readManifest(exampleDir("hello-world")).valid
                                               && readManifest(exampleDir("calculator")).valid
                                               && readManifest(exampleDir("plain")).valid;
                                    });
    // With 0 as the minimum the call doesn't wait for listed examples, so the spy below is
    // connected before the installations have gone far.
    m_service = m_world->start(settings, 0);
    const QString settingsFile = Core::ICore::settings()->fileName();
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    // At most one notification per registration; always one after the last.
    QVERIFY(documentation.waitForFinal(TIMEOUT));
    waitUntilIdle();
    QVERIFY2(documentation.count() <= 3, qPrintable(QString::number(documentation.count())));

    // Besides the examples nothing may be left in the folder, neither unpacked folders with a
    // commit in their name nor work files.
    QCOMPARE(QDir(repositoryDir(REPOSITORY)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"calculator", "hello-world", "plain"}));

    const Manifest helloManifest = readManifest(exampleDir("hello-world"));
    QVERIFY(helloManifest.valid);
    QCOMPARE(helloManifest.module, REPOSITORY);
    QCOMPARE(helloManifest.name, QString("Hello World"));
    QCOMPARE(helloManifest.projectPath, QString("CMakeLists.txt"));
    QCOMPARE(helloManifest.imageUrl, exampleDir("hello-world") + "/example-icon.png");
    QCOMPARE(helloManifest.description, hello.description);
    QVERIFY(helloManifest.descriptionIsCData);
    // The project gives "qml" first; the manifest has the tags in sorted order.
    QCOMPARE(helloManifest.tags, QString("demo,qml"));
    QCOMPARE(helloManifest.platforms, QString("Kiv"));
    QCOMPARE(helloManifest.preferredFeatures, QString("Kiv.Wizard.Feature.Emulator"));
    // A file found inside the example is written with a leading slash. When nothing better is
    // found, the project file stands here without one, as in the manifest of plain below.
    QCOMPARE(helloManifest.fileToOpen, QString("/qml/Main.qml"));
    const QImage icon(helloManifest.imageUrl);
    QCOMPARE(icon.size(), QSize(128, 128));
    QVERIFY(!icon.text("Description").isEmpty());

    const Manifest calculatorManifest = readManifest(exampleDir("calculator"));
    QCOMPARE(calculatorManifest.name, QString("Calculator"));
    QCOMPARE(calculatorManifest.projectPath, QString("calculator.pro"));
    // Of the two icons the larger is taken. The manifest holds its canonical path, so the expected
    // path has to be resolved in the same way.
    QCOMPARE(calculatorManifest.imageUrl,
             QFileInfo(exampleDir("calculator") + "/icons/128x128/large.png").canonicalFilePath());
    QCOMPARE(calculatorManifest.description, QString());
    // Without tags of its own an example gets these two.
    QCOMPARE(calculatorManifest.tags, QString("Qt,example"));
    QCOMPARE(calculatorManifest.fileToOpen, QString("/src/main.cpp"));
    QVERIFY(!QFileInfo::exists(exampleDir("calculator") + "/example-icon.png"));

    const Manifest plainManifest = readManifest(exampleDir("plain"));
    QCOMPARE(plainManifest.projectPath, QString("CMakeLists.txt"));
    QCOMPARE(plainManifest.imageUrl, QString("dummy.png"));
    QCOMPARE(plainManifest.fileToOpen, QString("CMakeLists.txt"));

    QVERIFY(texts(statuses).contains("Unpacking example: Hello World"));
    QVERIFY(log.contains("Repository contains no image for example: \"Plain\"", SERVICE_CATEGORY));
    QVERIFY(temporaryArchives().isEmpty());

    // The first check of the repository is recorded in the host's settings.
    QSettings stored(settingsFile, QSettings::IniFormat);
    // An entry is the name of the repository, a bar and the date, such as "Demo|31.12.2030".
    QCOMPARE(stored.value("Quorlet/UpdatesCheckedDate").toStringList(),
             QStringList(REPOSITORY + '|' + QDate::currentDate().toString("dd.MM.yyyy")));
}

void tst_DownloadService::installsIntoMissingRepositoryDirectory()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    startService();
    // Confirms the starting point: listing alone does not make the folder, so the installation has
    // to.
    QVERIFY(!QFileInfo::exists(repositoryDir(REPOSITORY)));

    install("demo");

    QVERIFY(readManifest(exampleDir("demo")).valid);
}

void tst_DownloadService::examplesAndSave()
{
    startServer({project("one", {{"CMakeLists.txt", "one"}}), project("two", {{"CMakeLists.txt", "two"}})});
    startService(2);
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    QCOMPARE(m_service->examples(REPOSITORY), m_repository->examples());
    QVERIFY(m_service->examples("Unknown").isEmpty());

    // An unknown name is answered within the call by a status text. That is why the spy can be
    // compared without waiting.
    m_service->save("Unknown", {"one"});
    QCOMPARE(texts(statuses),
             QStringList("Skip downloading examples - unable to find repository for name: Unknown"));

    install("two");
    QVERIFY(readManifest(exampleDir("two")).valid);
    QVERIFY(!QFileInfo::exists(exampleDir("one")));
    // Not asking for the archive at all is stricter than not installing it: a download thrown away
    // later would show up here.
    QCOMPARE(m_server->requestCount(
                 QStringLiteral("/projects/%1/repository/archive").arg(m_server->projectId("one"))),
             0);
}

void tst_DownloadService::savesTwiceInARow()
{
    startServer({project("one", {{"CMakeLists.txt", "one"}}), project("two", {{"CMakeLists.txt", "two"}})});
    startService(2);
    NotificationWatch updated(m_service, &DownloadService::updated, [this] {
        return readManifest(exampleDir("one")).valid && readManifest(exampleDir("two")).valid;
    });

    // The second call comes while the first download is still under way, and it must neither
    // replace nor cancel it. Both examples have to be there at the end.
    m_service->save(REPOSITORY, {"one"});
    m_service->save(REPOSITORY, {"two"});

    QVERIFY(updated.waitForFinal(TIMEOUT));
    waitUntilIdle();
    QVERIFY(updated.count() <= 2);
}

// Every notification makes the host re-read every manifest and an open options page rescan: a
// burst of registrations gives at most one per 100 ms, and one after the last.
void tst_DownloadService::announcesABurstOfRegistrationsRarely()
{
    QList<Project> projects;
    QSet<QString> names;
    for (int i = 0; i < 30; ++i) {
        projects << project(QString("burst%1").arg(i), {{"CMakeLists.txt", "project(burst)\n"}});
        names.insert(projects.constLast().path);
    }
    startServer(projects);
    startService(projects.size());
    // Used as the end condition by both watches and by the lambda below. The names are captured by
    // value, so the condition doesn't depend on the set declared above.
    const auto allInstalled = [this, names] {
        return std::all_of(names.cbegin(), names.cend(),
                           [this](const QString &name) { return readManifest(exampleDir(name)).valid; });
    };
    NotificationWatch updated(m_service, &DownloadService::updated, allInstalled);
    NotificationWatch documentation(Core::HelpManager::Signals::instance(),
                                    &Core::HelpManager::Signals::documentationChanged, allInstalled);
    // The last registration is announced before the event loop turns again.
    bool announcedAtOnce = false;
    // Observes the moment at which the last copy becomes visible. The timer of 0 ms runs when the
    // event loop turns next, and waitForFinal(0) then asks, without waiting, whether the final
    // notification has come by that time.
    connect(m_service->tracker(), &InstallTracker::installChanged, this,
            [this, &allInstalled, &documentation, &announcedAtOnce] {
                // The signal may come again after the last copy is in place. A further look is
                // taken only as long as none has succeeded.
                if (allInstalled() && !announcedAtOnce)
                    QTimer::singleShot(0, this, [&documentation, &announcedAtOnce] {
                        announcedAtOnce = documentation.waitForFinal(0);
                    });
            });
    QElapsedTimer clock;
    clock.start();

    m_service->save(REPOSITORY, names);

    QVERIFY(updated.waitForFinal(TIMEOUT));
    QVERIFY(documentation.waitForFinal(TIMEOUT));
    const qint64 elapsed = clock.elapsed();
    waitUntilIdle();
    const QString counts = QString("%1 updated(), %2 documentationChanged() in %3 ms")
                               .arg(updated.count()).arg(documentation.count()).arg(elapsed);
    // Allows one notification per started 100 ms plus the one after the last: a burst of 350 ms
    // may give at most 5.
    QVERIFY2(updated.count() <= 2 + elapsed / 100, qPrintable(counts));
    // Guards the point of the test on a slow machine, where the bound above grows with the elapsed
    // time: there must be fewer notifications than registrations.
    QVERIFY2(updated.count() < projects.size(), qPrintable(counts));
    // The two signals go out in pairs, so a host and an options page hear of the same changes.
    QCOMPARE(documentation.count(), updated.count());
    // A coarse timer may fire up to 5 % early; the last comes as soon as the burst has ended.
    QVERIFY2(updated.shortestGap(false) < 0 || updated.shortestGap(false) >= 95, qPrintable(counts));
    QVERIFY(announcedAtOnce);
}

void tst_DownloadService::worksWithoutRepositories()
{
    // Settings without any repository. The service has to start with them and still answer every
    // call below.
    provisionSettings({});
    DownloadService service;
    QSignalSpy statuses(&service, &DownloadService::statusChanged);

    QVERIFY(service.findChildren<Repository *>().isEmpty());
    QVERIFY(service.examples(REPOSITORY).isEmpty());
    QVERIFY(service.examples(QString()).isEmpty());
    service.save(REPOSITORY, {"demo"});
    // An empty repository name is treated like an unknown one, even with nothing to download, and
    // the message then ends after the colon.
    service.save(QString(), {});

    QCOMPARE(texts(statuses),
             QStringList({"Skip downloading examples - unable to find repository for name: Demo",
                          "Skip downloading examples - unable to find repository for name: "}));
}

void tst_DownloadService::refusesSendersThatAreNotRepositories()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    startService();
    const Repository::ExamplePtr example = listed("demo");
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    QSignalSpy updated(m_service, &DownloadService::updated);

    ExampleSender sender;
    // The form with SIGNAL and SLOT looks the functions up by their text at run time. A signature
    // that doesn't match makes connect() return false, hence the QVERIFY.
    QVERIFY(connect(&sender, SIGNAL(fetched()), m_service, SLOT(onFetched())));
    QVERIFY(connect(&sender, SIGNAL(downloaded(Repository::ExamplePtr,std::shared_ptr<ArchiveFile>)),
                    m_service, SLOT(onDownloaded(Repository::ExamplePtr,std::shared_ptr<ArchiveFile>))));
    emit sender.fetched();
    emit sender.downloaded(example,
                           archiveOf(example, TarBuilder().file("demo-main-1/CMakeLists.txt", "x").tarGz()));
    // Lets queued calls run, so that work wrongly started by the two signals would show in the
    // checks below.
    QCoreApplication::processEvents();

    QCOMPARE(texts(statuses), QStringList({"Unable to cast repository from: ExampleSender",
                                           "Unable to cast repository from: ExampleSender"}));
    QCOMPARE(updated.count(), 0);
    // The archive was handed over with the refused signal, and its file has to be gone as well.
    QVERIFY(temporaryArchives().isEmpty());
    QVERIFY(m_service->findChildren<Utils::Unarchiver *>().isEmpty());

    // A direct call without any sender stops as well.
    QVERIFY(QMetaObject::invokeMethod(m_service, "onFetched"));
    QCOMPARE(statuses.count(), 3);
    QCOMPARE(updated.count(), 0);
}

void tst_DownloadService::restartsRepositoriesThatAreNotReady()
{
    // Reserves a port on which nothing listens, so each lookup fails quickly and the repository
    // can't become ready.
    const ClosedPort closedPort;
    QVERIFY(closedPort.isValid());
    const QString url = closedPort.url("/kiv/examples").toString();

    SettingsFile settings;
    settings.repositories = {{REPOSITORY, url, {}}};
    settings.serviceRestartTimeoutSeconds = 0;
    // Together with the setting of 0 seconds this gives a restart every 100 ms. With the normal
    // minimum the test would have to wait far longer.
    DownloadService::setMinimumRestartIntervalForTesting(100);
    m_service = m_world->start(settings, 0);
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    // Two messages are needed to show that the restart repeats and isn't a single attempt after
    // the start.
    QTRY_VERIFY_WITH_TIMEOUT(statuses.count() >= 2, TIMEOUT);
    for (const QString &status : texts(statuses))
        QCOMPARE(status, QString("API client is not ready - restarting (%1)").arg(url));
    QVERIFY(!m_service->findChildren<Repository *>().constFirst()->isReady());
}

void tst_DownloadService::restartIntervalHasAMinimum_data()
{
    QTest::addColumn<QVariant>("stored"); // ServiceRestartTimeoutSeconds in the settings file
    QTest::addColumn<int>("interval");    // milliseconds

    const int minimum = DownloadService::MIN_RESTART_INTERVAL_MS;
    QTest::newRow("0") << QVariant(0) << minimum;
    // Passed as text, the way an INI file holds a value, so the conversion to a number is part of
    // the test.
    QTest::newRow("negative") << QVariant("-5") << minimum;
    // Too large for 32 bits. It has to lead to the minimum and not to whatever the lower bits
    // happen to give.
    QTest::newRow("overflowing") << QVariant("99999999999") << minimum;
    QTest::newRow("1 s") << QVariant(1) << minimum;
    QTest::newRow("the minimum") << QVariant(minimum / 1000) << minimum;
    QTest::newRow("the default") << QVariant(60) << 60000;
    // 2147483 s are 2147483000 ms, which still fits below the largest int of 2147483647. One
    // second more would not, and the next row shows that longer times are cut to that largest
    // value.
    QTest::newRow("longest a timer takes") << QVariant(2147483) << 2147483000;
    QTest::newRow("longer than a timer takes") << QVariant(4294967295u) << 2147483647;
}

// The interval that a stored setting gives, as the service loads it.
void tst_DownloadService::restartIntervalHasAMinimum()
{
    QFETCH(QVariant, stored);
    QFETCH(int, interval);

    provisionSettings({});
    Core::ICore::settings()->setValue("Quorlet/ServiceRestartTimeoutSeconds", stored);
    Settings settings;
    settings.load(Core::ICore::settings());

    // Takes the value through Settings::load() first, since both steps together decide what
    // reaches the timer.
    QCOMPARE(RepositoryRegistry::restartIntervalMs(settings.serviceRestartTimeoutSeconds,
                                                DownloadService::MIN_RESTART_INTERVAL_MS),
             interval);
}

// The service takes the minimum for a setting below it: the repository lists and installs, no
// restart cancels its requests, and the log names the interval taken.
void tst_DownloadService::restartIntervalTooShortTakesTheMinimum()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    SettingsFile settings = m_world->settings();
    settings.updatesCheckTimeoutDays = 1;
    settings.serviceRestartTimeoutSeconds = 0;
    // The message about the interval comes while the service starts, so the capture has to be in
    // place before that.
    LogCapture log;
    m_service = m_world->start(settings, 0);

    QTRY_VERIFY_WITH_TIMEOUT(readManifest(exampleDir("demo")).valid, TIMEOUT);
    // One lookup of the group and one listing are the requests of an undisturbed start. A restart
    // in between would have repeated the lookup.
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 1);
    QCOMPARE(m_server->requestCount("^/api/v4/groups/\\d+$"), 1);
    QCOMPARE(log.texts(SERVICE_CATEGORY)
                 .filter("Restart interval too short, using the minimum (s, ms): 0 "
                         + QString::number(DownloadService::MIN_RESTART_INTERVAL_MS))
                 .size(),
             1);
}

void tst_DownloadService::restartsAFailedListing()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    // Fails the first listing only. The lookup of the group before it succeeds, which makes the
    // case different from a server that can't be reached.
    m_server->addFault({"^/api/v4/groups/\\d+$", ExampleServer::Fault::Status, 500, 0, 1});
    SettingsFile settings = m_world->settings();
    settings.updatesCheckTimeoutDays = 1;
    settings.serviceRestartTimeoutSeconds = 0;
    DownloadService::setMinimumRestartIntervalForTesting(200);
    m_service = m_world->start(settings, 0);
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    // The group was found, but without a listing the repository is not ready.
    QTRY_VERIFY_WITH_TIMEOUT(readManifest(exampleDir("demo")).valid, TIMEOUT);
    // A restart begins from the lookup again instead of repeating just the failed listing, so both
    // requests are counted twice.
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 2);
    QCOMPARE(m_server->requestCount("^/api/v4/groups/\\d+$"), 2);
    // One failure, one restart: once the listing has succeeded, the timer finds the repository
    // ready and leaves it alone.
    QCOMPARE(texts(statuses).filter("API client is not ready - restarting").size(), 1);
    QVERIFY(m_service->findChildren<Repository *>().constFirst()->isReady());
}

// A lookup that takes several restart intervals is not restarted while it is under way.
void tst_DownloadService::restartLeavesALookupInFlightAlone()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    // The first lookup is answered late. With an interval of 100 ms the restart timer comes due
    // while the answer is still outstanding.
    m_server->addFault({"^/api/v4/groups$", ExampleServer::Fault::Slow, 500, 600, 1});
    SettingsFile settings = m_world->settings();
    settings.updatesCheckTimeoutDays = 1;
    settings.serviceRestartTimeoutSeconds = 0;
    DownloadService::setMinimumRestartIntervalForTesting(100);
    m_service = m_world->start(settings, 0);
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    QTRY_VERIFY_WITH_TIMEOUT(readManifest(exampleDir("demo")).valid, TIMEOUT);
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 1);
    QCOMPARE(texts(statuses).filter("API client is not ready - restarting").size(), 0);
}

void tst_DownloadService::removalDuringTheSessionHoldsAfterARestart()
{
    startServer({project("kept", {{"CMakeLists.txt", "project(kept)\n"}}),
                 project("removed", {{"CMakeLists.txt", "project(removed)\n"}})});
    m_server->addFault({"^/api/v4/groups/\\d+$", ExampleServer::Fault::Status, 500, 0, 1});
    SettingsFile settings = m_world->settings();
    settings.updatesCheckTimeoutDays = 1;
    // A setting of 1 second stays above the test minimum of 300 ms and so holds. It leaves time to
    // change the settings between the failure and the restart.
    settings.serviceRestartTimeoutSeconds = 1;
    DownloadService::setMinimumRestartIntervalForTesting(300);
    m_service = m_world->start(settings, 0);
    Repository *repository = m_service->findChildren<Repository *>().constFirst();
    // The repository has now failed and waits. Changing the settings earlier could let the first
    // listing see the change, and the restart would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(repository->listingState().failure != Repository::ListingFailure::None, TIMEOUT);

    // The options page removes an example while the repository waits for its restart.
    Settings page;
    // Loads everything, changes one entry and saves, as a second writer beside the service does.
    // The service has to take the removal from the store, because nothing here tells it directly.
    page.load(Core::ICore::settings());
    page.repositories[REPOSITORY].removedExamples.insert("removed");
    QVERIFY(page.save(Core::ICore::settings()));

    QTRY_VERIFY_WITH_TIMEOUT(readManifest(exampleDir("kept")).valid, TIMEOUT);
    waitUntilIdle();
    // The failed listing and the one after the restart. Only the second could have offered the
    // removed example.
    QCOMPARE(m_server->requestCount("^/api/v4/groups/\\d+$"), 2);
    QVERIFY(!QFileInfo::exists(exampleDir("removed")));
    QCOMPARE(m_server->requestCount(
                 QString("/projects/%1/repository/archive").arg(m_server->projectId("removed"))),
             0);
}

void tst_DownloadService::reportsASettingsSaveThatFails()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    // A store whose folder cannot be made, not even by root: a file stands in its place.
    const QString blocker = m_world->servedPath() + "/not-a-folder";
    QVERIFY(writeFile(blocker, "a file"));
    const QString fileName = blocker + "/settings.ini";
    auto store = new Utils::QtcSettings(fileName);
    // An entry consists of the name, the address and the removed examples, separated by bars. The
    // last part is empty here.
    store->setValue("Quorlet/Repositories",
                    QStringList{REPOSITORY + '|' + m_server->groupUrl().toString() + '|'});
    store->setValue("Quorlet/UpdatesCheckTimeoutDays", 1);
    ExtensionSystem::PluginManager::setSettings(store);
    LogCapture log;
    // No settings are passed along, so that the service works with the store set just before and
    // not with one from the fixture.
    m_service = m_world->startAgain(0);
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    // The failure to save must not hold up the installation. The message is looked for only after
    // the example has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(readManifest(exampleDir("demo")).valid, TIMEOUT);
    QVERIFY(texts(statuses).contains("Unable to save settings: " + fileName));
    QVERIFY(log.texts("kiv.quorlet.plugin").contains("Unable to save settings: " + quoted(fileName)));
}

void tst_DownloadService::shutdownAbortsDownloadsAndRestarts()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}}),
                 project("other", {{"CMakeLists.txt", "project(other)\n"}})});
    // The server counts these requests but doesn't answer them, which keeps both downloads open
    // until the shutdown.
    m_server->addFault({"/repository/archive", ExampleServer::Fault::Hang});
    startService(2);
    m_service->save(REPOSITORY, {"demo", "other"});
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount("/repository/archive"), 2, TIMEOUT);
    QCOMPARE(m_repository->downloadsInFlight(), 2);

    m_service->shutdown();

    // Checked directly after the call, without an event loop in between: shutdown() itself has to
    // end the downloads.
    QCOMPARE(m_repository->downloadsInFlight(), 0);
    // Nothing starts again: neither a download nor a repository.
    m_service->save(REPOSITORY, {"demo"});
    m_service->retry(REPOSITORY);
    // Something that must not happen can't be waited for. The pause gives a wrongly started
    // request time to reach the server before the counts are compared.
    QTest::qWait(300);
    QCOMPARE(m_server->requestCount("/repository/archive"), 2);
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 1);
    QVERIFY(m_service->findChildren<Utils::Unarchiver *>().isEmpty());
    QVERIFY(!QFileInfo::exists(exampleDir("demo")));
}

// A repository that the host's settings configure after the service started lists and installs
// once it is started, as those of the start do; a second start changes nothing.
void tst_DownloadService::startsARepositoryConfiguredAfterTheStart()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    // The second repository gets a folder and a server of its own, so the requests of the two can
    // be counted apart.
    ServedFolder lateFolder;
    QVERIFY(lateFolder.isValid());
    QVERIFY(writeProject(lateFolder.path(), project("late", {{"CMakeLists.txt", "project(late)\n"}})));
    ExampleServer::Server *lateServer = lateFolder.serve();
    QVERIFY(lateServer);
    startService();
    const QString late = QStringLiteral("Late");
    QVERIFY(!m_service->hasRepository(late));

    // Written by another writer; the first listing of a repository installs it in full.
    Settings configured;
    // The settings are loaded first and then extended, so the repository configured at the start
    // stays in them.
    configured.load(Core::ICore::settings());
    configured.repositories[late].url = lateServer->groupUrl();
    configured.updatesCheckTimeoutDays = 1;
    QVERIFY(configured.save(Core::ICore::settings()));
    m_service->startRepository(late);
    // Called at once again, while the first start is still under way. The count of two
    // repositories and the single lookup further down show that it had no effect.
    m_service->startRepository(late);

    QVERIFY(m_service->hasRepository(late));
    QVERIFY(m_service->repositoryNames().contains(late));
    QTRY_VERIFY_WITH_TIMEOUT(readManifest(repositoryDir(late) + "/late").valid, TIMEOUT);
    waitUntilIdle();
    QCOMPARE(m_service->examples(late).size(), 1);
    QCOMPARE(m_service->findChildren<Repository *>().size(), 2);
    QCOMPARE(lateServer->requestCount("^/api/v4/groups$"), 1);
    // The repository of the start lists nothing again and installs nothing.
    QCOMPARE(m_server->requestCount("^/api/v4/groups$"), 1);
    // The changed settings now have automatic updates on, but the first repository is not listed
    // again, and so its example stays uninstalled.
    QVERIFY(!QFileInfo::exists(exampleDir("demo")));

    // A name the settings do not configure starts nothing.
    m_service->startRepository("Unknown");
    QVERIFY(!m_service->hasRepository("Unknown"));
}

// A stopped repository's downloads end, nothing of it stays held, and its installed copies stay
// exactly as they were; started again, it is held once more.
void tst_DownloadService::stopsARepositoryAndKeepsItsCopies()
{
    startServer({project("kept", {{"CMakeLists.txt", "project(kept)\n"}}),
                 project("pending", {{"CMakeLists.txt", "project(pending)\n"}})});
    startService(2);
    install("kept");
    // Taken before anything is stopped and compared twice below: after the stop and after the new
    // start.
    const auto before = snapshotOf(exampleDir("kept"));
    QVERIFY(!before.isEmpty());
    // Added only now, because the installation of "kept" needs an archive request that is
    // answered.
    m_server->addFault({"/repository/archive", ExampleServer::Fault::Hang});
    m_service->save(REPOSITORY, {"pending"});
    QTRY_COMPARE_WITH_TIMEOUT(m_repository->downloadsInFlight(), 1, TIMEOUT);

    m_service->stopRepository(REPOSITORY);

    QVERIFY(!m_service->hasRepository(REPOSITORY));
    // The service drops the name at once, within the call. The object itself may go later through
    // the event loop, hence the wait further down.
    QVERIFY(m_service->examples(REPOSITORY).isEmpty());
    QVERIFY(!m_service->tracker()->install(REPOSITORY, "pending").isActive());
    QTRY_VERIFY_WITH_TIMEOUT(m_service->findChildren<Repository *>().isEmpty(), TIMEOUT);
    // The object is gone at this point, so the pointer must not be used again.
    m_repository = nullptr;
    waitUntilIdle();
    QCOMPARE(snapshotOf(exampleDir("kept")), before);
    QVERIFY(!QFileInfo::exists(exampleDir("pending")));
    QVERIFY(temporaryArchives().isEmpty());
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    m_service->save(REPOSITORY, {"pending"});
    // After the stop a known name is answered like an unknown one.
    QCOMPARE(texts(statuses),
             QStringList{"Skip downloading examples - unable to find repository for name: Demo"});

    m_service->startRepository(REPOSITORY);
    QVERIFY(m_service->hasRepository(REPOSITORY));
    QCOMPARE(snapshotOf(exampleDir("kept")), before);
}

// A check of a stopped repository waits for commit lookups that nothing answers any more: it
// ends with the stop, and the repository, started again, is checked again.
void tst_DownloadService::stoppingARepositoryEndsItsCheck()
{
    startServer({project("kept", {{"CMakeLists.txt", "project(kept)\n"}})});
    startService();
    install("kept");
    // Puts changed content on the server, dated a minute ahead so that it is later than the
    // installed version. The check started after the new start has to find it.
    QVERIFY(serveFiles(m_world->servedPath(), "kept", {{"CMakeLists.txt", "project(kept) # 2\n"}},
                       QDateTime::currentDateTime().addSecs(60)));
    m_server->addFault({"/repository/branches/", ExampleServer::Fault::Hang});
    m_service->checkNow(REPOSITORY);
    // Seen by the server, the lookup is now waiting for its answer, so the stop below hits a check
    // that is really under way.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestCount("/repository/branches/") > 0, TIMEOUT);
    QCOMPARE(m_service->findChildren<UpdateCheck *>().size(), 1);

    m_service->stopRepository(REPOSITORY);
    m_repository = nullptr;
    // Would run into its timeout if the stopped check still counted as work.
    waitUntilIdle();
    QVERIFY(m_service->findChildren<UpdateCheck *>().isEmpty());

    // Lifted before the repository starts again, as the new check has to get its answers.
    m_server->clearFaults();
    m_service->startRepository(REPOSITORY);
    // Starting again makes a new Repository object, so the one to work with has to be fetched
    // anew.
    m_repository = listedRepository(*m_service);
    QVERIFY(m_repository);
    // Connected before checkNow(), so the signal can't be missed however quickly the check ends.
    QSignalSpy checked(m_service->tracker(), &InstallTracker::checkFinished);
    m_service->checkNow(REPOSITORY);
    QVERIFY(checked.wait(TIMEOUT));
    QCOMPARE(m_service->tracker()->checkSummary(REPOSITORY).updated, 1);
    waitUntilIdle();
    QCOMPARE(readFile(exampleDir("kept") + "/CMakeLists.txt"), QByteArray("project(kept) # 2\n"));
}

void tst_DownloadService::refusedArchiveEndsItsDownload_data()
{
    QTest::addColumn<QByteArray>("body");
    // The server sends the body once and then this part over and over, so the response has no end.
    QTest::addColumn<QByteArray>("repeated");
    QTest::addColumn<QString>("status");

    // Gzip members of zeros, one after the other, are one endless gzip stream.
    QTest::newRow("a bomb that never ends")
        << TarBuilder().file("demo-main-1/zeros", QByteArray(4 << 20, '\0')).tarGz()
        << TarBuilder::gzip(QByteArray(64 * 1024, '\0'))
        << "Refusing to unpack example Demo: The archive unpacks to more than 1.0 MB, the most an "
           "example may take.";
    // Starts without the gzip signature, so it can be told from the first bytes that this is no
    // archive.
    QTest::newRow("garbage that never ends")
        << QByteArray("<html>") << QByteArray(4096, 'x') << "Downloaded file is not an archive";
}

// A server that sends an archive without end must not hold a download for good: once the archive
// is refused, the rest is not waited for, and nothing of it stays on disk.
void tst_DownloadService::refusedArchiveEndsItsDownload()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, repeated);
    QFETCH(QString, status);

    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    // Only the archive request is endless. Lookup and listing are answered normally, so the
    // service reaches the download.
    ExampleServer::Fault endless{"/repository/archive", ExampleServer::Fault::Endless};
    endless.body = body;
    endless.repeated = repeated;
    m_server->addFault(endless);
    ClientLimits::setForTesting(ClientLimits::MaximumUnpackedBytes, 1 << 20);
    // Declared directly after the cap is set, so the cap is lifted even if one of the checks below
    // ends the test early.
    const auto resetCap = qScopeGuard([] { ClientLimits::setForTesting(ClientLimits::MaximumUnpackedBytes, 0); });
    startService();
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    m_service->save(REPOSITORY, {"demo"});

    // The status has to arrive while the server is still sending. Code that waited for the end of
    // the response would run into the timeout here.
    QTRY_VERIFY_WITH_TIMEOUT(texts(statuses).contains(status), TIMEOUT);
    waitUntilIdle();
    QCOMPARE(m_repository->downloadsInFlight(), 0);
    // The example ends in the failed state and not in a running one, so it can be requested again.
    QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::Failed);
    QVERIFY(temporaryArchives().isEmpty());
    QVERIFY(!QFileInfo::exists(exampleDir("demo")));
}

void tst_DownloadService::newerCopyReplacesInstalledOne()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}, {"new.txt", "new"}})});
    startService();
    // Written by hand and not installed by the service, so the service has no record of these
    // files being its own.
    QVERIFY(writeFile(exampleDir("demo") + "/CMakeLists.txt", "project(old)\n"));
    QVERIFY(writeFile(exampleDir("demo") + "/old.txt", "old"));
    QVERIFY(setModified(exampleDir("demo"), QDateTime::currentDateTime().addDays(-1)));

    // The folder there may hold the user's work: it goes to the trash once the user agreed.
    install("demo", ExampleInstaller::Mode::Confirmed);

    QCOMPARE(QDir(repositoryDir(REPOSITORY)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList("demo"));
    QCOMPARE(readFile(exampleDir("demo") + "/new.txt"), QByteArray("new"));
    // The new copy takes the place of the old folder as a whole. Were it unpacked over the old
    // one, old.txt would still be there.
    QVERIFY(!QFileInfo::exists(exampleDir("demo") + "/old.txt"));
    QCOMPARE(readManifest(exampleDir("demo")).name, QString("Demo"));
}

// The time of the installed folder tells nothing of the user's work: a folder dated ahead of the
// clock is updated like any other.
void tst_DownloadService::copyDatedAheadIsUpdated()
{
    // The test ends by expecting an empty trash, so files left there earlier have to go first.
    QVERIFY(cleanTrash());
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}, {"old.txt", "old"}})});
    startService();
    install("demo");
    // Dated a day ahead, the installed folder is newer than anything unpacked now. A decision by
    // the time of the folder would keep the old copy.
    QVERIFY(setModified(exampleDir("demo"), QDateTime::currentDateTime().addDays(1)));

    // Changes the project behind the running server, so the second installation gets a version
    // with one file less and another one more.
    QVERIFY(QFile::remove(m_world->servedPath() + "/demo/old.txt"));
    QVERIFY(writeFile(m_world->servedPath() + "/demo/new.txt", "new"));
    install("demo");

    QCOMPARE(QDir(repositoryDir(REPOSITORY)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList("demo"));
    QCOMPARE(readFile(exampleDir("demo") + "/new.txt"), QByteArray("new"));
    QVERIFY(!QFileInfo::exists(exampleDir("demo") + "/old.txt"));
    // The replaced copy held nothing beyond what the service had installed, so there was nothing
    // to keep in the trash.
    QCOMPARE(trashedFiles(), QStringList());
    QCOMPARE(readManifest(exampleDir("demo")).name, QString("Demo"));
}

void tst_DownloadService::projectFileIsTheNewest_data()
{
    QTest::addColumn<int>("projectAge"); // days
    QTest::addColumn<int>("cmakeAge");
    QTest::addColumn<QString>("projectPath");

    // The numbers are ages, so the smaller one is the newer file: 1 day against 2 picks demo.pro,
    // and 3 against 2 picks CMakeLists.txt.
    QTest::newRow(".pro newer") << 1 << 2 << "demo.pro";
    QTest::newRow("CMakeLists.txt newer") << 3 << 2 << "CMakeLists.txt";
}

// Of a folder with both kinds of project file, the one changed last.
void tst_DownloadService::projectFileIsTheNewest()
{
    QFETCH(int, projectAge);
    QFETCH(int, cmakeAge);
    QFETCH(QString, projectPath);

    const QString folder = exampleDir("demo");
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(writeFile(folder + "/demo.pro", "TEMPLATE = app\n"));
    QVERIFY(writeFile(folder + "/CMakeLists.txt", "project(old)\n"));
    // Contains ".pro" in the middle of its name and is the newest of the three files, so it would
    // win if it were taken for a project file.
    QVERIFY(writeFile(folder + "/notes.pro.txt", "not a project\n"));
    // The times are set after the files have been written, since writing would set them to now
    // again.
    QVERIFY(setModified(folder + "/demo.pro", now.addDays(-projectAge)));
    QVERIFY(setModified(folder + "/CMakeLists.txt", now.addDays(-cmakeAge)));

    QCOMPARE(ExampleFiles::projectFile(folder), projectPath);
}

void tst_DownloadService::leavesExamplesWithLongerNamesAlone()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}}),
                 project("demo-extra", {{"CMakeLists.txt", "project(extra)\n"}})});
    startService(2);
    QVERIFY(writeFile(exampleDir("demo-extra") + "/CMakeLists.txt", "installed"));
    // Has the form of a folder as an archive brings it, with a branch and a commit after the name.
    // Its beginning also fits "demo", so a search by prefix would take it for a copy of that
    // example.
    QVERIFY(writeFile(exampleDir("demo-extra-main-3c4d") + "/CMakeLists.txt", "unpacked"));
    // Both older than anything unpacked now, so they would be the ones to go.
    QVERIFY(setModified(exampleDir("demo-extra"), QDateTime::currentDateTime().addDays(-2)));
    QVERIFY(setModified(exampleDir("demo-extra-main-3c4d"), QDateTime::currentDateTime().addDays(-1)));
    // Both trees in one list, taken before the installation, so the comparison afterwards covers
    // every entry in them.
    const QStringList extra = treeOf(exampleDir("demo-extra")) + treeOf(exampleDir("demo-extra-main-3c4d"));

    install("demo");

    QCOMPARE(QDir(repositoryDir(REPOSITORY)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"demo", "demo-extra", "demo-extra-main-3c4d"}));
    QCOMPARE(treeOf(exampleDir("demo-extra")) + treeOf(exampleDir("demo-extra-main-3c4d")), extra);
    QCOMPARE(readFile(exampleDir("demo-extra") + "/CMakeLists.txt"), QByteArray("installed"));
    QCOMPARE(readManifest(exampleDir("demo")).name, QString("Demo"));
}

void tst_DownloadService::matchesFolderNamesLiterally_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("others"); // folders that only a wildcard or case match would take

    // As a pattern, "demo*" fits both other folders. Taken literally, it is only the name of the
    // folder itself.
    QTest::newRow("star") << "demo*" << QStringList{"demoX", "demo-other"};
    QTest::newRow("question mark") << "demo?" << QStringList{"demo1", "demoA-main-1a2b"};
    // As a pattern, the brackets stand for one character, 1 or 2, so it fits demo1 and, with a
    // suffix allowed, demo2-main-1a2b. It doesn't even fit the example's own folder.
    QTest::newRow("set") << "demo[12]" << QStringList{"demo1", "demo2-main-1a2b"};
    // Read as a pattern this means an "a" and then any character but "b". That fits "ac", and as a
    // beginning also "a[b]", whose second character is the bracket.
    QTest::newRow("negated set") << "a[!b]" << QStringList{"ac", "a[b]"};
    QTest::newRow("case") << "Demo" << QStringList{"demo", "DEMO-main-1a2b"};
}

void tst_DownloadService::matchesFolderNamesLiterally()
{
    QFETCH(QString, name);
    QFETCH(QStringList, others);

    startServer({project(name, {{"CMakeLists.txt", "project(demo)\n"}, {"new.txt", "new"}})});
    startService();
    QVERIFY(writeFile(exampleDir(name) + "/old.txt", "old"));
    // Older than the copy about to be unpacked, so this folder is the one that has to give way.
    QVERIFY(setModified(exampleDir(name), QDateTime::currentDateTime().addDays(-1)));
    for (const QString &other : others) {
        QVERIFY(writeFile(exampleDir(other) + "/CMakeLists.txt", "other"));
        // Older than the unpacked copy, so each would be removed if it were taken for a copy.
        QVERIFY(setModified(exampleDir(other), QDateTime::currentDateTime().addDays(-2)));
    }

    // The folder there may hold the user's work: it goes to the trash once the user agreed.
    install(name, ExampleInstaller::Mode::Confirmed);

    QStringList expected = others;
    expected << name;
    // Sorted with regard to case, as the listing is: capitals come first, which gives
    // DEMO-main-1a2b, Demo, demo.
    expected.sort();
    QCOMPARE(QDir(repositoryDir(REPOSITORY)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                       QDir::Name),
             expected);
    QCOMPARE(readFile(exampleDir(name) + "/new.txt"), QByteArray("new"));
    QVERIFY(!QFileInfo::exists(exampleDir(name) + "/old.txt"));
    for (const QString &other : others)
        QCOMPARE(readFile(exampleDir(other) + "/CMakeLists.txt"), QByteArray("other"));
}

void tst_DownloadService::takesNoLinkOrFileForACopy()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}, {"new.txt", "new"}})});
    startService();
    // Stands for a folder of the user elsewhere. The link in the repository directory points to
    // it, so whatever follows the link would change it.
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.filePath("kept.txt"), "kept"));
    const QString link = exampleDir("demo-link");
    QVERIFY(QDir().mkpath(repositoryDir(REPOSITORY)));
    QVERIFY(QFile::link(outside.path(), link));
    QVERIFY(writeFile(exampleDir("demo-file"), "file"));
    // Newer than the unpacked copy: taken for a copy, either would be renamed to the example.
    const QDateTime later = QDateTime::currentDateTime().addDays(1);
    // Sets the time of the folder behind the link, which is what a look through the link reports.
    QVERIFY(setModified(outside.path(), later));
    QVERIFY(setModified(exampleDir("demo-file"), later));

    install("demo");

    QCOMPARE(readFile(exampleDir("demo") + "/new.txt"), QByteArray("new"));
    // Renaming or deleting the entry would show here; changes made through the link would show in
    // the folder outside, which is checked next.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(outside.filePath("kept.txt")), QByteArray("kept"));
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList("kept.txt"));
    QCOMPARE(readFile(exampleDir("demo-file")), QByteArray("file"));
}

// Installing the commit that is installed already leaves the copy exactly as it is: the same
// folder, the same files with their times, no new manifest.
void tst_DownloadService::sameCommitLeavesTheCopyAsItIs()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}, {"main.cpp", "int main() {}\n"}})});
    startService();
    install("demo");
    const QString manifest = exampleDir("demo") + "/examples-manifest.xml";
    const QByteArray first = readFile(manifest);
    const QDateTime written = QFileInfo(manifest).lastModified();
    // The time of creation tells an untouched folder from one that was removed and made again with
    // the same content.
    const QDateTime made = QFileInfo(exampleDir("demo")).birthTime();

    // Calls save() directly: install() waits for a registration, and for a commit that is already
    // there none is expected.
    m_service->save(REPOSITORY, {"demo"});
    waitUntilIdle();

    QVERIFY(!first.isEmpty());
    QCOMPARE(readFile(manifest), first);
    QCOMPARE(QFileInfo(manifest).lastModified(), written);
    QCOMPARE(QFileInfo(exampleDir("demo")).birthTime(), made);
    // The only trace of the second request is this text, and the example counts as installed and
    // not as failed.
    QCOMPARE(m_service->tracker()->status(REPOSITORY), QString("Example Demo is up to date"));
    QCOMPARE(m_service->tracker()->install(REPOSITORY, "demo").state, ExampleInstall::Installed);
    QCOMPARE(QDir(repositoryDir(REPOSITORY)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList("demo"));
    QCOMPARE(workLeftovers(), QStringList());
}

void tst_DownloadService::detectsProjectAndFileToOpen_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("projectPath");
    QTest::addColumn<QString>("fileToOpen");

    // Three kinds of file to open are tried in order: a QML file with a window, then a file with a
    // main function, then the project file. This row has all three.
    QTest::newRow("window in qml wins over main")
        << Files{{"CMakeLists.txt", "project(a)\n"},
                                      {"src/main.cpp", "int main(int argc, char **argv) {}\n"},
                                      {"qml/Main.qml", "import QtQuick\nApplicationWindow {}\n"}}
        << "CMakeLists.txt" << "/qml/Main.qml";
    QTest::newRow("main function")
        << Files{{"app.pro", "SOURCES = src/app.cpp\n"},
                                      {"src/app.cpp", "int main(int, char **) {}\n"}}
        << "app.pro" << "/src/app.cpp";
    // A QML file without a window has no preference over a C++ file with a main function.
    QTest::newRow("qml without window")
        << Files{{"CMakeLists.txt", "project(a)\n"},
                                      {"Main.qml", "Item {}\n"},
                                      {"main.cpp", "int main() {}\n"}}
        << "CMakeLists.txt" << "/main.cpp";
    // The search for a main function looks at the text and not at the kind of file, so the
    // function in this QML file counts.
    QTest::newRow("main function in a qml file")
        << Files{{"CMakeLists.txt", "project(a)\n"},
                                      {"Main.qml", "Item { function main() {} }\n"}}
        << "CMakeLists.txt" << "/Main.qml";
    QTest::newRow("qml suffix in capitals")
        << Files{{"CMakeLists.txt", "project(a)\n"},
                                      {"main.cpp", "int main() {}\n"},
                                      {"ui/Main.QML", "ApplicationWindow {}\n"}}
        << "CMakeLists.txt" << "/ui/Main.QML";
    // The file in question is called "qml" and has no suffix. A test of the end of the whole path,
    // or of the folder, would take it for a QML file.
    QTest::newRow("qml only in the folder name")
        << Files{{"CMakeLists.txt", "project(a)\n"},
                                      {"x.qml/qml", "ApplicationWindow {}\n"},
                                      {"x.qml/main.cpp", "int main() {}\n"}}
        << "CMakeLists.txt" << "/x.qml/main.cpp";
    QTest::newRow("window outside qml files does not count")
        << Files{{"CMakeLists.txt", "project(a)\n"},
                                      {"notes.txt", "ApplicationWindow\n"}}
        << "CMakeLists.txt" << "CMakeLists.txt";
    // The content is exactly the text searched for, six bytes from the space to the bracket. A
    // search that stops one byte early would miss it.
    QTest::newRow("file that is only the text")
        << Files{{"CMakeLists.txt", "project(a)\n"}, {"m.cpp", " main("}}
        << "CMakeLists.txt" << "/m.cpp";
    // In m.cpp the bracket is missing after " main", and in n.cpp the space is missing before it.
    // Neither may match, not even with bytes left over from what was read before.
    QTest::newRow("text cut short at the end of a file")
        << Files{{"CMakeLists.txt", "project(a)\n"}, {"m.cpp", "(((( main"}, {"n.cpp", "main("}}
        << "CMakeLists.txt" << "CMakeLists.txt";
    // Large files are read piece by piece: a text may lie across the pieces' border.
    const qsizetype piece = ExampleTree::Reader::PIECE_SIZE;
    // The text begins 3 bytes before the border: the first piece ends with " ma" and the second
    // starts with "in(". Looking at each piece by itself would find nothing.
    QTest::newRow("main function across the pieces of a large file")
        << Files{{"CMakeLists.txt", "project(a)\n"},
                 {"big.cpp", QByteArray(piece - 3, 'x') + " main(int) {}\n"}}
        << "CMakeLists.txt" << "/big.cpp";
    // Here 11 bytes lie before the border, so the word is cut into "Application" and "Window".
    QTest::newRow("window across the pieces of a large qml file")
        << Files{{"CMakeLists.txt", "project(a)\n"},
                 {"main.cpp", "int main() {}\n"},
                 {"Big.qml", QByteArray(piece - 11, ' ') + "ApplicationWindow {}\n"}}
        << "CMakeLists.txt" << "/Big.qml";
    // The third piece is short, 106 bytes, and the text forms its end. Both the last incomplete
    // piece and its final bytes have to be searched.
    QTest::newRow("main function at the end of a file of three pieces")
        << Files{{"CMakeLists.txt", "project(a)\n"},
                 {"big.cpp", QByteArray(2 * piece + 100, 'x') + " main("}}
        << "CMakeLists.txt" << "/big.cpp";
    // "xmain(" has no space directly before "main(", so it doesn't count and the project file
    // remains.
    QTest::newRow("nothing to open but the project")
        << Files{{"demo.pro", "TEMPLATE = app\n"}, {"lib.cpp", "int xmain(){}\n"}}
        << "demo.pro" << "demo.pro";
    QTest::newRow("project file names in any case")
        << Files{{"App.PRO", "TEMPLATE = app\n"}, {"main.cpp", "int main() {}\n"}}
        << "App.PRO" << "/main.cpp";
    // None of these names is a project file: one goes on after the known name, one has no suffix,
    // and one ends in another suffix. The two empty strings tell the test to expect a refusal.
    QTest::newRow("names that only look like project files")
        << Files{{"CMakeLists.txt.in", "project(a)\n"},
                                      {"pro", "\n"},
                                      {"app.pro.user", "\n"},
                                      {"main.cpp", "int main() {}\n"}}
        << QString() << QString();
    // Project files count only directly in the example's folder, so these two don't help.
    QTest::newRow("project file only in a subfolder")
        << Files{{"sub/CMakeLists.txt", "project(a)\n"},
                                      {"sub/other.pro", "\n"},
                                      {"main.cpp", "int main() {}\n"}}
        << QString() << QString();
}

void tst_DownloadService::detectsProjectAndFileToOpen()
{
    QFETCH(Files, files);
    QFETCH(QString, projectPath);
    QFETCH(QString, fileToOpen);

    startServer({project("demo", files)});
    startService();
    LogCapture log;
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    QSignalSpy documentation(Core::HelpManager::Signals::instance(),
                             &Core::HelpManager::Signals::documentationChanged);

    install("demo");

    // One registration, one notification. The rows without a project file are held to the same
    // count.
    QCOMPARE(documentation.count(), 1);
    if (projectPath.isEmpty()) {
        QVERIFY(log.contains("Project file not found", SERVICE_CATEGORY));
        QVERIFY(texts(statuses).contains("There was an error while creating example mainfest: "
                                         "The example has no project file"));
        // The unpacked files don't stay behind without a manifest: neither the example's folder
        // nor any other entry is left.
        QVERIFY(!QFileInfo::exists(exampleDir("demo")));
        QVERIFY(QDir(repositoryDir(REPOSITORY)).isEmpty());
        return;
    }
    const Manifest manifest = readManifest(exampleDir("demo"));
    QCOMPARE(manifest.projectPath, projectPath);
    QCOMPARE(manifest.fileToOpen, fileToOpen);
    QVERIFY(texts(statuses).filter("There was an error while creating example mainfest").isEmpty());
}

void tst_DownloadService::findsImage_data()
{
    QTest::addColumn<bool>("avatar");
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("image"); // relative to the example folder, or "dummy.png"

    const QByteArray project = "project(demo)\n";
    // The avatar of the project goes before an icon among its files, even one of the right size.
    QTest::newRow("avatar") << true
                            << Files{{"CMakeLists.txt", project},
                                                          {"icons/128x128/app.png", pngBytes(QSize(128, 128))}}
                            << "example-icon.png";
    // Three things to tell apart: the larger of the two images is chosen, the text file is larger
    // still but no image, and the picture under 256x256 lies in the wrong folder.
    QTest::newRow("largest icon of 128x128")
        << false
        << Files{{"CMakeLists.txt", project},
                                      {"icons/128x128/small.png", pngBytes(QSize(8, 8))},
                                      {"icons/128x128/big.png", pngBytes(QSize(128, 128))},
                                      {"icons/128x128/notes.txt", QByteArray(100000, 'x')},
                                      {"icons/256x256/huge.png", pngBytes(QSize(256, 256))}}
        << "icons/128x128/big.png";
    // The files hold no image data, so the choice can only rest on suffix and file size: Logo.JPEG
    // with 30000 bytes wins over small.bmp with 100. The file "png" is larger but has no suffix.
    QTest::newRow("only images count, whatever their case")
        << false
        << Files{{"CMakeLists.txt", project},
                                      {"icons/128x128/readme.md", QByteArray(50000, 'x')},
                                      {"icons/128x128/png", QByteArray(40000, 'x')},
                                      {"icons/128x128/Logo.JPEG", QByteArray(30000, 'x')},
                                      {"icons/128x128/small.bmp", QByteArray(100, 'x')}}
        << "icons/128x128/Logo.JPEG";
    QTest::newRow("icons in a subfolder")
        << false
        << Files{{"CMakeLists.txt", project},
                                      {"assets/icons/128x128/logo.jpg", "not really a jpeg"}}
        << "assets/icons/128x128/logo.jpg";
    QTest::newRow("no icon") << false
                             << Files{{"CMakeLists.txt", project},
                                                           {"icons/64x64/small.png", pngBytes(QSize(64, 64))}}
                             << "dummy.png";
}

void tst_DownloadService::findsImage()
{
    QFETCH(bool, avatar);
    QFETCH(Files, files);
    QFETCH(QString, image);

    Project demo = project("demo", files);
    demo.withAvatar = avatar;
    startServer({demo});
    startService();

    install("demo");

    const Manifest manifest = readManifest(exampleDir("demo"));
    QVERIFY(manifest.valid);
    if (image == "dummy.png") {
        QCOMPARE(manifest.imageUrl, image);
    } else if (avatar) {
        // The avatar is written by the service itself, and its path goes into the manifest as it
        // is. An icon found among the files is given by its canonical path, as in the branch
        // below.
        QCOMPARE(manifest.imageUrl, exampleDir("demo") + '/' + image);
        QCOMPARE(QImage(manifest.imageUrl).size(), QSize(128, 128));
    } else {
        QCOMPARE(manifest.imageUrl, QFileInfo(exampleDir("demo") + '/' + image).canonicalFilePath());
    }
    // The icon file is made only for a project with an avatar, so the other rows must not have
    // one.
    QCOMPARE(QFileInfo::exists(exampleDir("demo") + "/example-icon.png"), avatar);
}

void tst_DownloadService::keepsManifestWellFormed()
{
    Project demo = project("demo", {{"CMakeLists.txt", "project(demo)\n"}});
    demo.name = "A <b>&amp; \"title\"";
    // A CDATA section can't contain its own end mark, so the text has to be divided for it to come
    // back whole. The character with code 1 is not allowed in XML 1.0 and is dropped, which is the
    // only difference in the expected text below.
    demo.description = "ends a section ]]> here\x01 and <![CDATA[ opens one";
    // Written without escaping, this tag would close its element and bring in a second fileToOpen.
    // The check of fileToOpen below shows that it stays plain text.
    demo.tags = {"x</tags><fileToOpen>/etc/passwd"};
    startServer({demo});
    startService();

    install("demo");

    const Manifest manifest = readManifest(exampleDir("demo"));
    QVERIFY(manifest.valid);
    QCOMPARE(manifest.name, demo.name);
    QCOMPARE(manifest.description, QString("ends a section ]]> here and <![CDATA[ opens one"));
    QCOMPARE(manifest.tags, demo.tags.constFirst());
    QCOMPARE(manifest.fileToOpen, QString("CMakeLists.txt"));

    // Byte for byte what the DOM writer gives with one space of indentation, declaration first.
    const QByteArray written = readFile(exampleDir("demo") + "/examples-manifest.xml");
    QDomDocument document;
    // Parsing and writing again gives the reference, so the comparison covers indentation, line
    // ends and escaping and not just the values.
    QVERIFY(document.setContent(written));
    QCOMPARE(written, document.toByteArray(1));
    QVERIFY(written.startsWith("<?xml version='1.0' encoding='utf-8'?>\n<!-- Generated file."));
}

void tst_DownloadService::refusesEmptyData()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    startService();
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    // Without a second argument the archive is null, which stands for a download that brought
    // nothing.
    deliver(listed("demo"));

    QCOMPARE(texts(statuses), QStringList("The data is not downloaded for example: Demo"));
    QVERIFY(temporaryArchives().isEmpty());
    QVERIFY(m_service->findChildren<Utils::Unarchiver *>().isEmpty());
}

void tst_DownloadService::refusesPayloadThatIsNotAnArchive()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    startService();
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    const Repository::ExamplePtr example = listed("demo");
    deliver(example, archiveOf(example, "<html><body>502 Bad Gateway</body></html>"));
    // The check runs apart from the call, so the refusal has to be waited for: the first text
    // announces the unpacking, the second gives the reason.
    QTRY_COMPARE_WITH_TIMEOUT(statuses.count(), 2, TIMEOUT);
    waitUntilIdle();

    QCOMPARE(texts(statuses),
             QStringList({"Unpacking example: Demo", "Downloaded file is not an archive"}));
    QVERIFY(temporaryArchives().isEmpty());
    QVERIFY(m_service->findChildren<Utils::Unarchiver *>().isEmpty());
    // Either is fine: the directory was never made, or it was made and holds nothing.
    QVERIFY(!QFileInfo::exists(repositoryDir(REPOSITORY)) || QDir(repositoryDir(REPOSITORY)).isEmpty());
}

void tst_DownloadService::reportsFailedUnpacking_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("status");

    const QByteArray archive = TarBuilder()
                                   .file("demo-main-1/CMakeLists.txt", QByteArray(200000, 'a'))
                                   .file("demo-main-1/b.txt", QByteArray(200000, 'b'))
                                   .tarGz();
    // Gzip magic and a truncated body: the check reads it to the end first.
    QTest::newRow("truncated") << archive.left(archive.size() / 2)
                               << "Refusing to unpack example Demo: Cannot read the archive";
    // Well-formed, but tar cannot write a file below a file.
    QTest::newRow("tar fails")
        << TarBuilder()
               .file("demo-main-1/CMakeLists.txt", "project(demo)\n")
               .file("demo-main-1/CMakeLists.txt/inner.txt", "x")
               .tarGz()
        << "There was an error while unarchiving";
}

// The record hands its archive file to the service, which removes it on every path it takes:
// here the service has shut down.
void tst_DownloadService::dropsTheArchiveOfADeliveryAfterShutdown()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    startService();
    const Repository::ExamplePtr example = listed("demo");
    std::shared_ptr<ArchiveFile> archive
        = archiveOf(example, TarBuilder().file("demo-main-1/CMakeLists.txt", "project(demo)\n").tarGz());
    QVERIFY(archive);
    // The file exists while the test holds the archive, so its absence at the end means that it
    // was removed.
    QCOMPARE(temporaryArchives().size(), 1);

    m_service->shutdown();
    // Moved and not copied: a reference kept here would keep the file alive, and the check below
    // would say nothing about the service.
    deliver(example, std::move(archive));
    QCoreApplication::processEvents();

    QVERIFY(temporaryArchives().isEmpty());
    QVERIFY(m_service->findChildren<Utils::Unarchiver *>().isEmpty());
    QVERIFY(!QFileInfo::exists(exampleDir("demo")));
}

void tst_DownloadService::reportsFailedUnpacking()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, status);

    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    startService();
    // A working copy is installed first, as the point is that a failed update leaves it as it was.
    install("demo");
    const QStringList installed = treeOf(exampleDir("demo"));
    const QByteArray manifest = readFile(exampleDir("demo") + "/examples-manifest.xml");
    // The spies start after the installation, so they count only what the failed delivery causes.
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    QSignalSpy updated(m_service, &DownloadService::updated);
    const Repository::ExamplePtr example = listed("demo");
    deliver(example, archiveOf(example, data));
    QTRY_COMPARE_WITH_TIMEOUT(statuses.count(), 2, TIMEOUT);
    waitUntilIdle();

    QCOMPARE(statuses.at(0).at(0).toString(), QString("Unpacking example: Demo"));
    QVERIFY2(statuses.at(1).at(0).toString().startsWith(status),
             qPrintable(statuses.at(1).at(0).toString()));
    // Counted again after the service has become idle, so a late third message would be noticed.
    QCOMPARE(statuses.count(), 2);
    QCOMPARE(updated.count(), 0);
    QVERIFY(temporaryArchives().isEmpty());
    QCOMPARE(workLeftovers(), QStringList());
    QCOMPARE(treeOf(exampleDir("demo")), installed);
    QCOMPARE(readFile(exampleDir("demo") + "/examples-manifest.xml"), manifest);
}

void tst_DownloadService::namesTemporaryArchiveAfterExample()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    startService();
    LogCapture log;
    const Repository::ExamplePtr example = listed("demo");
    std::shared_ptr<ArchiveFile> archive
        = archiveOf(example, TarBuilder().file("demo-main-1/CMakeLists.txt", "project(demo)\n").tarGz());

    QSignalSpy updated(m_service, &DownloadService::updated);
    // Whether the archive is still there at the moment its unpacker is made.
    QStringList atUnpacking;
    // The watch has to exist before the delivery. It looks at the temporary files from within the
    // installer's work, a moment that no signal of the service marks for the test.
    const UnpackerWatch watch(*m_service, [&atUnpacking] {
        atUnpacking = temporaryArchives();
    });
    deliver(example, std::move(archive));
    QVERIFY(updated.wait(TIMEOUT));
    waitUntilIdle();

    const QStringList saved = log.texts(SERVICE_CATEGORY).filter(QRegularExpression("^Saved temp file: "));
    QCOMPARE(saved.size(), 1);
    // The message reads: Saved temp file: "/tmp/demo-Ab12Cd.tar.gz". section() skips the first
    // three words, and chopped() and mid() take off the quotation marks.
    const QString path = saved.constFirst().section(' ', 3).chopped(1).mid(1);
    QCOMPARE(QFileInfo(path).path(), QDir::tempPath());
    // The name begins with the path of the example, followed by six characters that keep two
    // downloads of it apart, and the suffix stays at the end.
    QVERIFY2(QRegularExpression("^demo-[A-Za-z0-9]{6}\\.tar\\.gz$").match(QFileInfo(path).fileName()).hasMatch(),
             qPrintable(path));
    QCOMPARE(atUnpacking, QStringList(QFileInfo(path).fileName())); // kept for the unpacker
    // Removed once the unpacking is over, although it was still there when the unpacker was made.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(readManifest(exampleDir("demo")).valid);
}

void tst_DownloadService::refusesUnusableNames_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("parent path") << "../escape";
    QTest::newRow("absolute") << "/tmp/escape";
    QTest::newRow("backslash") << "..\\escape";
    // Put together from parts, because a plain string literal would end at the zero character and
    // leave only "demo".
    QTest::newRow("nul") << QString("demo") + QChar(0) + "x";
    // Names that Windows reads otherwise: the repository directory, another example's folder,
    // a drive or a data stream, a device. Other systems hold them as they are.
#ifdef Q_OS_WIN
    QTest::newRow("dots only") << "...";
    QTest::newRow("trailing dot") << "demo.";
    QTest::newRow("trailing space") << "demo ";
    QTest::newRow("drive") << "c:";
    QTest::newRow("data stream") << "demo:stream";
    QTest::newRow("device") << "NUL";
    QTest::newRow("device with a suffix") << "com1.tar";
    // The escape is a superscript two, which Windows accepts as the digit of a device name. The
    // space before the dot doesn't change that reading.
    QTest::newRow("device in lower case before spaces") << "lpt\u00B2 .x";
#endif
}

void tst_DownloadService::refusesUnusableNames()
{
    QFETCH(QString, name);

    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}})});
    startService();
    // Gives the repository directory some content, so a name such as "." or ".." would have
    // something to replace or remove.
    QVERIFY(writeFile(exampleDir("installed") + "/CMakeLists.txt", "installed"));
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QStringList before = treeOf(dataHome);
    // Taken before archiveOf() makes its file, so that file has to be gone too for the two lists
    // to be equal.
    const QStringList temporary = treeOf(QDir::tempPath());
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    QSignalSpy updated(m_service, &DownloadService::updated);

    // Only the path is unusable. The name is an ordinary one, and the message shows both, so it
    // can be told which of them was refused.
    const auto example = QSharedPointer<Example>::create(QJsonObject{
        {"id", 77}, {"name", "Evil"}, {"path", name}, {"web_url", "http://127.0.0.1/evil"}});
    deliver(example,
            archiveOf(example, TarBuilder().file("evil-main-1/CMakeLists.txt", "project(evil)\n").tarGz()));
    QCoreApplication::processEvents();

    QCOMPARE(texts(statuses),
             QStringList(QString("Skip saving example Evil - invalid example name: %1").arg(name)));
    // No copy was registered, and the next checks show that none was unpacked and that neither
    // data nor temporary folder changed.
    QCOMPARE(updated.count(), 0);
    QVERIFY(m_service->findChildren<Utils::Unarchiver *>().isEmpty());
    QCOMPARE(treeOf(dataHome), before);
    QCOMPARE(treeOf(QDir::tempPath()), temporary);
}

void tst_DownloadService::keepsArchivesInsideRepositoryDirectory_data()
{
    QTest::addColumn<TarBuilder>("archive");
    QTest::addColumn<qint64>("cap"); // largest unpacked size; 0: the fixed one

    // The repository directory is <location>/Demo; "../outside" is a sibling of it.
    const QByteArray outside = QFile::encodeName(repositoryDir("outside"));
    // The common beginning of most rows. TarBuilder(project) copies it, so each row adds its own
    // entries without changing those of the others.
    const TarBuilder project = TarBuilder().file("demo-main-1/CMakeLists.txt", "project(demo)\n");
    QTest::newRow("parent member")
        << TarBuilder().file("demo-main-1/../../outside/escaped.txt", "x") << qint64(0);
    QTest::newRow("absolute member") << TarBuilder().file(outside + "/escaped.txt", "x") << qint64(0);
    QTest::newRow("symlink out")
        << TarBuilder(project)
               .symLink("demo-main-1/link", "../../outside")
               .file("demo-main-1/link/escaped.txt", "x")
        << qint64(0);
    QTest::newRow("absolute symlink")
        << TarBuilder(project)
               .symLink("demo-main-1/link", outside)
               .file("demo-main-1/link/escaped.txt", "x")
        << qint64(0);
    // The links are the same as in the check's own test. Here the point is the disk: followed,
    // they would lead from the repository directory to its sibling.
    QTest::newRow("climb through links")
        << TarBuilder(project)
               .symLink("demo-main-1/up", "..")
               .symLink("demo-main-1/upup", "up/..")
               .file("demo-main-1/upup/outside/escaped.txt", "x")
        << qint64(0);
    QTest::newRow("hard link out")
        << TarBuilder(project).hardLink("demo-main-1/secret", "../outside/secret.txt") << qint64(0);
    QTest::newRow("link named .") << TarBuilder(project).symLink(".", "demo-main-1") << qint64(0);
    QTest::newRow("link named ./") << TarBuilder(project).symLink("./", outside) << qint64(0);
    // "other" is an example installed by the test, so this archive for "demo" would replace a
    // manifest that belongs to another example.
    QTest::newRow("second top-level folder overwrites another example")
        << TarBuilder(project).file("other/examples-manifest.xml", "<broken") << qint64(0);
    // 2 MiB of zeros against a cap of 1 MiB. The other rows pass 0, which leaves the fixed limit
    // in force.
    QTest::newRow("bomb over the cap")
        << TarBuilder(project).file("demo-main-1/zeros", QByteArray(2 << 20, '\0'))
        << qint64(1 << 20);
}

void tst_DownloadService::keepsArchivesInsideRepositoryDirectory()
{
    QFETCH(TarBuilder, archive);
    QFETCH(qint64, cap);

    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}}),
                 project("other", {{"CMakeLists.txt", "project(other)\n"}})});
    startService(2);
    install("demo");
    install("other");
    // The target that the links of the rows aim at really exists, so an archive that got through
    // would find something to link to or write beside.
    QVERIFY(writeFile(repositoryDir("outside") + "/secret.txt", "secret"));
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Taken after both installations and the file outside, so a single comparison covers the
    // examples, their manifests and the sibling folder.
    const QStringList before = treeOf(dataHome);
    const QByteArray otherManifest = readFile(exampleDir("other") + "/examples-manifest.xml");
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    // Set only after the two normal installations, so the cap applies to the delivered archive
    // alone.
    ClientLimits::setForTesting(ClientLimits::MaximumUnpackedBytes, cap);
    const auto resetCap = qScopeGuard([] { ClientLimits::setForTesting(ClientLimits::MaximumUnpackedBytes, 0); });

    const Repository::ExamplePtr example = listed("demo");
    deliver(example, archiveOf(example, archive.tarGz()));
    QTRY_COMPARE_WITH_TIMEOUT(statuses.count(), 2, TIMEOUT);
    waitUntilIdle();

    // The rows are refused for different reasons, so only the common beginning is compared. The
    // reasons themselves are tested with the check.
    QVERIFY2(texts(statuses).constLast().startsWith("Refusing to unpack example Demo: "),
             qPrintable(texts(statuses).constLast()));
    QCOMPARE(treeOf(dataHome), before);
    QCOMPARE(readFile(repositoryDir("outside") + "/secret.txt"), QByteArray("secret"));
    QCOMPARE(readFile(exampleDir("other") + "/examples-manifest.xml"), otherManifest);
    QVERIFY(temporaryArchives().isEmpty());
}

void tst_DownloadService::logsUnpackingOutputOnly()
{
    startServer({project("demo", {{"CMakeLists.txt", "project(demo)\n"}, {"unusual-name.txt", "x"}})});
    startService();
    LogCapture log;
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);

    install("demo");

    const QStringList output = log.texts(ARCHIVE_CATEGORY);
    // Without this the loop below would pass on an empty list and show nothing.
    QVERIFY(!output.isEmpty());
    for (const QString &line : output)
        QVERIFY2(line.startsWith("Unpacking output: \""), qPrintable(line));
    // The name of an unpacked file proves that the lines come from the unpacker. It is chosen so
    // that it can't turn up in a status text by chance.
    QVERIFY(output.join(QString()).contains("unusual-name.txt"));
    for (const QString &status : texts(statuses))
        QVERIFY2(!status.contains("unusual-name.txt"), qPrintable(status));
    // The other direction: status texts do go to the log, but under the category of the service.
    QVERIFY(log.contains("Status: " + quoted("Unpacking example: Demo"), SERVICE_CATEGORY));
}

// Chooses the kind of application object by the Qt modules the test is built with, unlike the
// check's test, which does without a GUI.
QTEST_MAIN(tst_DownloadService)

#include "tst_downloadservice.moc"
