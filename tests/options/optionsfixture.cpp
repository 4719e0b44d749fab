#include "optionsfixture.h"

#include <examplestate.h>

#include <choseninstalls.h>
#include <diskwork.h>
#include <installtracker.h>

#include <exampleproject.h>
#include <examplemanifest.h>
#include <quorletconstants.h>
#include <testfiles.h>

#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/qtcsettings.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTest>

using namespace Quorlet::Internal;

namespace OptionsFixture {

using TestFiles::writeFile;

bool World::start(const QList<Project> &projects)
{
    // An unset or empty variable ends the start here; otherwise the INI path below would begin at
    // the file system root, as "/config/QtProject/options-test.ini".
    m_sandbox = qEnvironmentVariable("QUORLET_TEST_SANDBOX");
    if (m_sandbox.isEmpty())
        return false;

    m_served = std::make_unique<ServedFolder>();
    if (!m_served->isValid())
        return false;
    // Projects are in the folder before m_served->serve() runs, and the first one that cannot be
    // written fails the whole start.
    for (const Project &project : projects) {
        if (!serve(project))
            return false;
    }
    if (!m_served->serve())
        return false;

    ExtensionSystem::PluginManager::setSettings(
        new Utils::QtcSettings(m_sandbox + "/config/QtProject/options-test.ini"));
    return true;
}

bool World::serve(const Project &project)
{
    // Without a title the path doubles as the name, so {"alpha"} is described as "alpha" and "The
    // alpha example."
    QJsonObject description{{"name", project.title.isEmpty() ? project.path : project.title},
                            {"description", "The " + project.path + " example."}};
    // The key is left out, not written empty, when there is no activity.
    if (!project.lastActivity.isEmpty())
        description.insert("last_activity_at", project.lastActivity);
    const QHash<QString, QByteArray> files{
        {"CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(" + project.path.toUtf8()
                               + ")\nadd_executable(app main.cpp)\n"},
        {"main.cpp", project.mainCpp}};
    return writeExampleProject(m_served->path(), {project.path, files, {}, description});
}

void World::setLastChecked(const QString &repository, const QDate &date)
{
    // Load, change and save: the other settings and the dates of other repositories go back as
    // they were read.
    Settings settings;
    settings.load(Core::ICore::settings());
    settings.lastCheckedDates[repository] = date;
    settings.save(Core::ICore::settings());
}

void World::stop()
{
    // The service is destroyed before the folder and server it downloads from.
    pServiceManager.reset();
    m_served.reset();
}

void World::provision(const QList<std::pair<QString, QUrl>> &repositories, quint32 days,
                      Registration registration)
{
    Utils::QtcSettings *store = Core::ICore::settings();
    // Clearing first drops what an earlier test stored, including INSTALLED_EXAMPLES, which is
    // written again below only for Registration::WelcomeScreen.
    store->clear();
    Settings settings;
    QStringList entries;
    for (const auto &[name, url] : repositories) {
        settings.repositories[name].url = url;
        settings.lastCheckedDates[name] = QDate::currentDate();
        // One entry is three fields joined by a bar, the name and then the same folder twice:
        // alpha|<folder>|<folder>.
        entries << QStringList{name, repositoryDir(name), repositoryDir(name)}.join('|');
    }
    if (registration == Registration::WelcomeScreen)
        store->setValue(Quorlet::Constants::INSTALLED_EXAMPLES, entries);
    settings.updatesCheckTimeoutDays = days;
    settings.serviceRestartTimeoutSeconds = 3600;
    settings.save(store);
}

void World::stopService()
{
    // The service goes first, so that it cannot queue more work while waitForDone() blocks; that
    // call has no time limit.
    pServiceManager.reset();
    // What the service handed to the disk threads ends before the next test touches its files.
    Quorlet::Internal::DiskWork::pool()->waitForDone();
}

bool World::restartService(const QString &listed)
{
    // As at a restart of the IDE: the service is gone before the next one starts.
    stopService();
    pServiceManager.reset(new DownloadService);
    Settings settings;
    settings.load(Core::ICore::settings());
    // A repository missing from the settings would not be listed, so waiting for it would only use
    // up the 60 seconds. Returning true here means there was nothing to wait for.
    if (!settings.repositories.contains(listed))
        return true;
    return QTest::qWaitFor([&] { return !pServiceManager->examples(listed).isEmpty(); }, 60000);
}

Settings World::savedSettings() const
{
    Utils::QtcSettings file(Core::ICore::settings()->fileName());
    Settings settings;
    settings.load(&file);
    return settings;
}

bool World::waitUntilIdle(int timeoutMs) const
{
    const auto idle = [] {
        if (!pServiceManager)
            return true;
        Settings settings;
        settings.load(Core::ICore::settings());
        for (auto it = settings.repositories.cbegin(); it != settings.repositories.cend(); ++it) {
            if (pServiceManager->tracker()->progress(it.key()).active > 0)
                return false;
        }
        return Quorlet::Internal::DiskWork::pool()->waitForDone(0)
               && Quorlet::Internal::ChosenInstalls::waitForWrites(0);
    };
    // A step's end may start the next one: idle holds before and after the waiting events.
    return QTest::qWaitFor([&idle] { return idle() && (QCoreApplication::processEvents(), idle()); },
                           timeoutMs);
}

int World::archiveRequests(const QString &projectPath) const
{
    // The id stands between slashes in the pattern, so requests for project 17 or 70 do not count
    // for project 7. The end is open, which lets any archive suffix or query match.
    const qint64 id = server()->projectId(projectPath);
    return server()->requestCount(QString("^/api/v4/projects/%1/repository/archive").arg(id));
}

QString installFixture(const QString &repository, const QString &folder, const QDateTime &modified,
                       const QString &title, const QStringList &tags)
{
    const QString path = repositoryDir(repository) + '/' + folder;
    ManifestEntry manifest;
    manifest.module = "Qt";
    manifest.name = title;
    manifest.tags = tags;
    if (!writeManifest(path, manifest, modified))
        return {};
    // Nothing in the folder is newer than the manifest: no one changed the copy.
    if (modified.isValid() && !TestFiles::setModified(path, modified))
        return {};
    return path + '/' + Quorlet::Constants::MANIFEST_FILE;
}

bool storeCheckedState(const QString &repository, const QString &folder,
                       const QString &installedCommit, const QString &upstreamCommit,
                       const QString &projectId)
{
    Quorlet::Internal::ExampleState state;
    state.repositoryName = repository;
    state.exampleName = folder;
    state.projectId = projectId;
    state.installedCommit = installedCommit;
    state.upstreamCommit = upstreamCommit;
    state.lookedUp = QDateTime::currentDateTimeUtc();
    return bool(state.write());
}

} // namespace OptionsFixture
