#include "logcapture.h"
#include "servicefixture.h"


#include <downloadservice.h>
#include <installtracker.h>
#include <repository.h>
#include <removalmarks.h>
#include <settings.h>

#include <exampleserver/server.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/qtcsettings.h>
#include <utils/unarchiver.h>

#include <coreplugin/icore.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace Quorlet::Internal;
using namespace ServiceTest;

namespace {

constexpr int TIMEOUT = 60000;
const QString REPOSITORY = QStringLiteral("Demo");
const QString SERVICE_CATEGORY = QStringLiteral("kiv.quorlet.plugin.service");
const char DATE_FORMAT[] = "dd.MM.yyyy";

// One example of a listing, as the update cycle finds it.
struct CycleExample
{
    QString path;
    QDateTime lastActivity;
    // Gives the example an earlier copy holding installed.txt, a file the served project lacks.
    bool installed = false;
    bool removed = false;
    bool downloaded = false; // what the cycle must do
    // Combined with downloaded, the archive is requested once but the old copy must stay.
    bool incomplete = false; // installed, but its manifest was cut off
};
using CycleExamples = QList<CycleExample>;

QDate today()
{
    return QDate::currentDate();
}

QString dateText(int daysFromToday)
{
    return today().addDays(daysFromToday).toString(DATE_FORMAT);
}

QDateTime localTime(int daysFromToday, int hour, int minute, int second = 0)
{
    return QDateTime(today().addDays(daysFromToday), QTime(hour, minute, second), Qt::LocalTime);
}

// Reads the file itself, not the service's memory. Entries have the form "name|date", so
// "Demo|08.03.2024" yields "08.03.2024", and an entry starting with "|" belongs to the empty name.
// Without a matching entry the result is empty.
QString storedDate(const QString &settingsFile, const QString &repository)
{
    QSettings stored(settingsFile, QSettings::IniFormat);
    for (const QString &item : stored.value("Quorlet/UpdatesCheckedDate").toStringList()) {
        if (item.section('|', 0, 0) == repository)
            return item.section('|', 1);
    }
    return {};
}

} // namespace

// Declaring the element type also makes QList of it a metatype, which lets addColumn and QFETCH
// carry CycleExamples. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(CycleExample)

class tst_UpdateCycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void choosesExamples_data();
    void choosesExamples();
    void keepsWhatOthersStored();
    void skipsRepositoryWithoutName();

private:
    void startServer(const CycleExamples &examples);
    void waitUntilIdle(DownloadService &service);
    int archiveRequests(const QString &path) const;

    std::unique_ptr<ServiceFixture> m_world;
    ExampleServer::Server *m_server = nullptr; // of m_world
};

void tst_UpdateCycle::init()
{
    m_world = std::make_unique<ServiceFixture>(REPOSITORY);
    QVERIFY(m_world->isValid());
}

void tst_UpdateCycle::cleanup()
{
    m_server = nullptr;
    m_world.reset();
}

void tst_UpdateCycle::startServer(const CycleExamples &examples)
{
    for (const CycleExample &example : examples) {
        Project project;
        project.path = example.path;
        project.name = example.path.toUpper();
        project.lastActivity = example.lastActivity;
        project.files = {{"CMakeLists.txt", "project(" + example.path.toUtf8() + ")\n"}};
        QVERIFY(m_world->serve(project));
    }
    m_server = m_world->startServer();
    QVERIFY(m_server);
}

void tst_UpdateCycle::waitUntilIdle(DownloadService &service)
{
    // The qualification is needed: inside the class the plain name would find this member, which
    // hides the namespace's function.
    QVERIFY(ServiceTest::waitUntilIdle(service, TIMEOUT));
}

int tst_UpdateCycle::archiveRequests(const QString &path) const
{
    // The slash after the id keeps project 1 from also counting the requests of project 12.
    return m_server->requestCount(
        QStringLiteral("^/api/v4/projects/%1/repository/archive").arg(m_server->projectId(path)));
}

void tst_UpdateCycle::choosesExamples_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("lastChecked"); // as stored; empty: never checked
    QTest::addColumn<CycleExamples>("examples");
    QTest::addColumn<bool>("runs");

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime longAgo = now.addYears(-3);

    QTest::newRow("automatic updates off")
        << 0 << QString() << CycleExamples{{"a", now, false, false, false}} << false;
    QTest::newRow("checked yesterday")
        << 1 << dateText(-1)
        << CycleExamples{{"changed", now, true, false, false}, {"missing", now, false, false, false}}
        << false;
    QTest::newRow("checked two days ago")
        << 1 << dateText(-2)
        << CycleExamples{{"changed", now, true, false, true},
                         {"unchanged", now.addDays(-10), true, false, false},
                         {"missing", longAgo, false, false, true}}
        << true;
    QTest::newRow("interval not over yet")
        << 3 << dateText(-3) << CycleExamples{{"missing", now, false, false, false}} << false;
    QTest::newRow("interval over")
        << 3 << dateText(-4) << CycleExamples{{"missing", now, false, false, true}} << true;
    // The clock was set forward at the last check: that check tells nothing.
    QTest::newRow("check date in the future")
        << 1 << dateText(3)
        << CycleExamples{{"missing", longAgo, false, false, true}, {"installed", longAgo, true, false, true}}
        << true;
    QTest::newRow("first check")
        << 1 << QString()
        << CycleExamples{{"installed", longAgo, true, false, true}, {"missing", longAgo, false, false, true}}
        << true;
    QTest::newRow("unreadable check date")
        << 1 << "2024-03-05" << CycleExamples{{"installed", longAgo, true, false, true}} << true;
    QTest::newRow("midnight of the last check")
        << 1 << dateText(-2)
        << CycleExamples{{"before", localTime(-3, 23, 59), true, false, false},
                         {"at", localTime(-2, 0, 0), true, false, true},
                         {"after", localTime(-2, 0, 0, 1), true, false, true}}
        << true;
    QTest::newRow("removed examples")
        << 1 << QString()
        << CycleExamples{{"gone", now, false, true, false},
                         {"gone-installed", now, true, true, false},
                         {"kept", now, false, false, true}}
        << true;
    QTest::newRow("empty listing") << 1 << QString() << CycleExamples{} << true;
    // A copy without a complete manifest and without a record may hold the user's work: the
    // automatic update leaves it as it is, without downloading it.
    QTest::newRow("manifest cut off")
        << 1 << dateText(-2)
        << CycleExamples{{"half", now.addDays(-10), true, false, false, true},
                         {"whole", now.addDays(-10), true, false, false}}
        << true;
}

void tst_UpdateCycle::choosesExamples()
{
    QFETCH(int, interval);
    QFETCH(QString, lastChecked);
    QFETCH(CycleExamples, examples);
    QFETCH(bool, runs);

    startServer(examples);
    SettingsFile settings;
    RepositoryEntry repository{REPOSITORY, m_server->groupUrl().toString(), {}};
    int expectedDownloads = 0;
    for (const CycleExample &example : std::as_const(examples)) {
        if (example.removed)
            repository.removed << example.path;
        if (example.installed) {
            const QString folder = repositoryDir(REPOSITORY) + '/' + example.path;
            QVERIFY(writeInstalledExample(folder, {{"CMakeLists.txt", "project(installed)\n"},
                                                   {"installed.txt", "old copy"}}));
            if (example.incomplete)
                QVERIFY(writeFile(folder + "/examples-manifest.xml", "<?xml version=\"1.0\"?>\n<inst"));
            // Comes after the writes, since creating files in the folder would move its time back
            // to now.
            QVERIFY(setModified(folder, QDateTime::currentDateTime().addDays(-3)));
        }
        // Counts only downloads that end in a new copy, so an incomplete example adds nothing
        // although its archive is requested.
        expectedDownloads += example.downloaded && !example.incomplete ? 1 : 0;
    }
    settings.repositories = {repository};
    settings.updatesCheckTimeoutDays = interval;
    const QString settingsFile = provisionSettings(settings);
    if (!lastChecked.isEmpty()) {
        QSettings store(settingsFile, QSettings::IniFormat);
        // Stored as raw text so that a row can also supply a date the service cannot read.
        store.setValue("Quorlet/UpdatesCheckedDate", QStringList(REPOSITORY + '|' + lastChecked));
        store.sync();
        // The file changed after provisioning, so a fresh settings object loads it before the
        // service is created.
        ExtensionSystem::PluginManager::setSettings(new Utils::QtcSettings(settingsFile));
    }

    // Created before the service, so that messages from its start are captured too.
    LogCapture log;
    DownloadService service;
    // The condition holds once every expected copy has a valid manifest, and at once when none is
    // expected. Incomplete examples are left out, because their manifest stays cut off and the
    // wait would run into the timeout.
    NotificationWatch updated(&service, &DownloadService::updated, [&] {
        for (const CycleExample &example : std::as_const(examples)) {
            if (example.downloaded && !example.incomplete
                && !readManifest(repositoryDir(REPOSITORY) + '/' + example.path).valid)
                return false;
        }
        return true;
    });

    // The listing's own updated(), then at most one per registered example and always one after
    // the last.
    QVERIFY(updated.waitForFinal(TIMEOUT));
    waitUntilIdle(service);
    // Signals of several downloads may merge, so the count is a range: two downloads give 2 or 3,
    // no download gives exactly 1.
    if (expectedDownloads > 0)
        QTRY_VERIFY_WITH_TIMEOUT(updated.count() >= 2, TIMEOUT);
    QVERIFY2(updated.count() <= 1 + expectedDownloads, qPrintable(QString::number(updated.count())));

    for (const CycleExample &example : std::as_const(examples)) {
        QCOMPARE(archiveRequests(example.path), example.downloaded ? 1 : 0);
        const QString folder = repositoryDir(REPOSITORY) + '/' + example.path;
        if (example.downloaded && !example.incomplete)
            QVERIFY2(readManifest(folder).valid, qPrintable(example.path));
        // The new copy replaces the folder as a whole instead of being written over the old files.
        if (example.installed && example.downloaded && !example.incomplete)
            QVERIFY(!QFileInfo::exists(folder + "/installed.txt"));
        // The archive was fetched but not put in place: the old file is still there, nothing went
        // to the trash, and the tracker reports the copy as changed.
        if (example.incomplete) {
            QVERIFY(QFileInfo::exists(folder + "/installed.txt"));
            QVERIFY(trashedFiles().isEmpty());
            QCOMPARE(service.tracker()->install(REPOSITORY, example.path).state,
                     ExampleInstall::ChangedHere);
        }
        if (example.installed && !example.downloaded)
            QVERIFY(QFileInfo::exists(folder + "/installed.txt"));
        if (!example.installed && !example.downloaded)
            QVERIFY(!QFileInfo::exists(folder));
    }
    QCOMPARE(log.contains("Automatic updates disabled", SERVICE_CATEGORY), interval == 0);
    // The logged number is that of all listed examples, removed ones included: the "removed
    // examples" row logs 3 and downloads one.
    QCOMPARE(log.contains(QString("Updating examples: %1").arg(examples.size()), SERVICE_CATEGORY),
             runs);
    for (const CycleExample &example : std::as_const(examples)) {
        // A cycle that does not run logs no skipped examples either.
        const bool skipped = runs && !example.downloaded;
        QCOMPARE(log.contains(QString("Skip example: \"%1\"").arg(example.path.toUpper()),
                              SERVICE_CATEGORY),
                 skipped);
    }
    // A cycle that did not run must leave the stored text exactly as it was, even when that is no
    // entry at all.
    QCOMPARE(storedDate(settingsFile, REPOSITORY), runs ? dateText(0) : lastChecked);

    // The service keeps the recorded date: the next listing of the same day does nothing.
    const int requests = m_server->requestCount("/repository/archive");
    // Drops the first cycle's messages, so that any "Updating examples:" found below comes from
    // the second listing.
    log.clear();
    emit service.findChildren<Repository *>().constFirst()->fetched();
    waitUntilIdle(service);
    QCOMPARE(m_server->requestCount("/repository/archive"), requests);
    QVERIFY(log.texts(SERVICE_CATEGORY).filter("Updating examples:").isEmpty());
}

void tst_UpdateCycle::keepsWhatOthersStored()
{
    const QDateTime now = QDateTime::currentDateTime();
    startServer({{"a", now}, {"x", now}});
    SettingsFile settings;
    settings.repositories = {{REPOSITORY, m_server->groupUrl().toString(), {}}};
    settings.updatesCheckTimeoutDays = 1;
    const QString settingsFile = provisionSettings(settings);

    DownloadService service;
    NotificationWatch updated(&service, &DownloadService::updated,
                              [] { return readManifest(repositoryDir(REPOSITORY) + "/a").valid; });

    // The options page applies its changes before the repository has listed.
    Settings page;
    page.load(Core::ICore::settings());
    page.updatesCheckTimeoutDays = 7;
    page.repositories[REPOSITORY].removedExamples = {"x"};
    page.lastCheckedDates.insert("Other", QDate(2024, 1, 5));
    page.save(Core::ICore::settings());
    // Its process marks the removal for every other one.
    QVERIFY(RemovalMarks::mark(REPOSITORY, "x"));

    QVERIFY(updated.waitForFinal(TIMEOUT));
    waitUntilIdle(service);

    Utils::QtcSettings file(settingsFile);
    Settings stored;
    stored.load(&file);
    QCOMPARE(stored.updatesCheckTimeoutDays, 7u);
    QCOMPARE(stored.repositories.value(REPOSITORY).removedExamples, QSet<QString>{"x"});
    QCOMPARE(stored.repositories.value(REPOSITORY).url, m_server->groupUrl());
    QCOMPARE(stored.lastCheckedDates.value(REPOSITORY), today());
    QCOMPARE(stored.lastCheckedDates.value("Other"), QDate(2024, 1, 5));
    // The removal reaches the running service: x, removed after its start, stays removed.
    QCOMPARE(archiveRequests("x"), 0);
    QCOMPARE(archiveRequests("a"), 1);
}

void tst_UpdateCycle::skipsRepositoryWithoutName()
{
    startServer({{"a", QDateTime::currentDateTime()}});
    SettingsFile settings;
    settings.repositories = {{REPOSITORY, m_server->groupUrl().toString(), {}}};
    const QString settingsFile = provisionSettings(settings);
    DownloadService service;
    Repository *repository = listedRepository(service);
    QVERIFY(repository);
    // Lets the regular repository finish its own cycle first, so the spies created below record
    // only what the stranger causes.
    QTRY_VERIFY_WITH_TIMEOUT(readManifest(repositoryDir(REPOSITORY) + "/a").valid, TIMEOUT);
    waitUntilIdle(service);

    // A repository whose address has no entry in the settings.
    Repository stranger(QUrl("http://127.0.0.1:1/unknown/group"), &service);
    // Connecting by name resolves the slot at run time, so the test needs no access to it.
    connect(&stranger, SIGNAL(fetched()), &service, SLOT(onFetched()));
    QSignalSpy statuses(&service, &DownloadService::statusChanged);
    QSignalSpy updated(&service, &DownloadService::updated);
    emit stranger.fetched();

    // Sender and receiver live in one thread, so the slot has already run when emit returns and no
    // waiting is needed.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(statuses.count(), 1);
    QCOMPARE(statuses.at(0).at(0).toString(),
             QString("Skip downloading examples - unable to find repository for url: "
                     "http://127.0.0.1:1/unknown/group"));
    // The empty name's check is recorded like any other.
    QCOMPARE(storedDate(settingsFile, QString()), dateText(0));
}

QTEST_MAIN(tst_UpdateCycle)

#include "tst_updatecycle.moc"
