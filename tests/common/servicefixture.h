#pragma once

#include "servicetest.h"

#include <exampleinstaller.h>
#include <installtracker.h>
#include <repository.h>

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

class ServedFolder;

namespace ExampleServer {
class Server;
}

namespace ServiceTest {

// The world of a service suite: a fresh data location and trash, a folder whose projects the
// example server lists as one group, the host's settings naming that group as one repository,
// and a download service on them. A test serves its projects, starts the server and the
// service, and installs; what it then checks is its own.
class ServiceFixture
{
public:
    using Files = QHash<QString, QByteArray>;
    using Mode = Quorlet::Internal::ExampleInstaller::Mode;

    static constexpr int TIMEOUT = 60000;

    explicit ServiceFixture(const QString &repository = QStringLiteral("Demo"));
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture &) = delete;
    ServiceFixture &operator=(const ServiceFixture &) = delete;

    // Whether the data location and the trash were cleaned and the folder was made.
    bool isValid() const { return m_valid; }
    QString repository() const { return m_repository; }
    QString servedPath() const;
    QString exampleDir(const QString &name) const;

    // The served project becomes exactly these files; its title is its path with a capital.
    bool serve(const QString &name, const Files &files, const QDateTime &activity = {});
    bool serve(const Project &project);
    // Serves every project, each last active at `activity`, and starts the server.
    ExampleServer::Server *startServer(const QHash<QString, Files> &projects = {},
                                       const QDateTime &activity = {});
    ExampleServer::Server *server() const { return m_server; }

    // One repository on the server's group, with automatic updates off.
    SettingsFile settings() const;
    // Writes the settings and starts a service on them; with minimumListed above 0, once its
    // repository has listed that many examples (nullptr if it does not).
    Quorlet::Internal::DownloadService *start(const SettingsFile &settings, int minimumListed = 1);
    Quorlet::Internal::DownloadService *start(int minimumListed = 1)
    {
        return start(settings(), minimumListed);
    }
    // A new service on the settings as the file holds them now, as at the next start of the IDE.
    Quorlet::Internal::DownloadService *restart(int minimumListed = 1);
    // A new service on the same settings store.
    Quorlet::Internal::DownloadService *startAgain(int minimumListed = 1);
    void stopService();
    Quorlet::Internal::DownloadService *service() const { return m_service.get(); }
    // The service's one repository.
    Quorlet::Internal::Repository *listed() const;
    Quorlet::Internal::Repository::ExamplePtr listedExample(const QString &name) const;

    // Saves the example and waits until nothing runs any more.
    bool save(const QString &name, Mode mode = Mode::Requested);
    // Saves the example, waits for the registration that follows and until nothing runs.
    bool install(const QString &name, Mode mode = Mode::Requested);
    bool waitUntilIdle(int timeout = TIMEOUT) const;
    // Runs an update check of the repository and returns its summary, invalid when none came.
    Quorlet::Internal::InstallTracker::CheckSummary check();

private:
    QString m_repository;
    bool m_valid = false;
    std::unique_ptr<ServedFolder> m_served;
    ExampleServer::Server *m_server = nullptr; // served by m_served
    std::unique_ptr<Quorlet::Internal::DownloadService> m_service;
};

} // namespace ServiceTest
