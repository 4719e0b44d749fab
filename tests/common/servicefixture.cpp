#include "servicefixture.h"

#include "servedfolder.h"

#include <downloadservice.h>
#include <example.h>

#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/qtcsettings.h>

#include <QDir>
#include <QSignalSpy>

using namespace Quorlet::Internal;

namespace ServiceTest {

ServiceFixture::ServiceFixture(const QString &repository)
    : m_repository(repository)
{
    m_valid = cleanDataLocation() && cleanTrash();
    m_served = std::make_unique<ServedFolder>();
    m_valid = m_valid && m_served->isValid();
}

ServiceFixture::~ServiceFixture()
{
    // The service goes before the server that it may still be talking to.
    m_service.reset();
    m_server = nullptr;
    m_served.reset();
}

QString ServiceFixture::servedPath() const
{
    return m_served->path();
}

QString ServiceFixture::exampleDir(const QString &name) const
{
    return repositoryDir(m_repository) + QLatin1Char('/') + name;
}

bool ServiceFixture::serve(const QString &name, const Files &files, const QDateTime &activity)
{
    return serveFiles(m_served->path(), name, files, activity);
}

bool ServiceFixture::serve(const Project &project)
{
    return writeProject(m_served->path(), project);
}

ExampleServer::Server *ServiceFixture::startServer(const QHash<QString, Files> &projects,
                                                   const QDateTime &activity)
{
    for (auto it = projects.cbegin(); it != projects.cend(); ++it) {
        if (!serve(it.key(), it.value(), activity))
            return nullptr;
    }
    m_server = m_served->serve();
    return m_server;
}

SettingsFile ServiceFixture::settings() const
{
    SettingsFile settings;
    settings.repositories = {{m_repository, m_server ? m_server->groupUrl().toString() : QString(), {}}};
    settings.updatesCheckTimeoutDays = 0;
    return settings;
}

DownloadService *ServiceFixture::start(const SettingsFile &settings, int minimumListed)
{
    m_service.reset();
    provisionSettings(settings);
    m_service = std::make_unique<DownloadService>();
    if (minimumListed > 0 && !listedRepository(*m_service, minimumListed))
        return nullptr;
    return m_service.get();
}

DownloadService *ServiceFixture::restart(int minimumListed)
{
    m_service.reset();
    ExtensionSystem::PluginManager::setSettings(
        new Utils::QtcSettings(Core::ICore::settings()->fileName()));
    return startAgain(minimumListed);
}

DownloadService *ServiceFixture::startAgain(int minimumListed)
{
    m_service.reset();
    m_service = std::make_unique<DownloadService>();
    if (minimumListed > 0 && !listedRepository(*m_service, minimumListed))
        return nullptr;
    return m_service.get();
}

void ServiceFixture::stopService()
{
    m_service.reset();
}

Repository *ServiceFixture::listed() const
{
    const QList<Repository *> repositories = m_service ? m_service->findChildren<Repository *>()
                                                       : QList<Repository *>();
    return repositories.size() == 1 ? repositories.constFirst() : nullptr;
}

Repository::ExamplePtr ServiceFixture::listedExample(const QString &name) const
{
    if (Repository *repository = listed()) {
        for (const Repository::ExamplePtr &example : repository->examples()) {
            if (example->name() == name)
                return example;
        }
    }
    return {};
}

bool ServiceFixture::save(const QString &name, Mode mode)
{
    m_service->save(m_repository, {name}, mode);
    return waitUntilIdle();
}

bool ServiceFixture::install(const QString &name, Mode mode)
{
    QSignalSpy updated(m_service.get(), &DownloadService::updated);
    m_service->save(m_repository, {name}, mode);
    return updated.wait(TIMEOUT) && waitUntilIdle();
}

bool ServiceFixture::waitUntilIdle(int timeout) const
{
    return ServiceTest::waitUntilIdle(*m_service, timeout);
}

InstallTracker::CheckSummary ServiceFixture::check()
{
    QSignalSpy finished(m_service->tracker(), &InstallTracker::checkFinished);
    m_service->checkNow(m_repository);
    if (!finished.wait(TIMEOUT) || !waitUntilIdle())
        return {};
    return m_service->tracker()->checkSummary(m_repository);
}

} // namespace ServiceTest
