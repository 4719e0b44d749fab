#pragma once

#include <downloadservice.h>
#include <plugin.h>
#include <settings.h>

#include <datalocation.h>
#include <servedfolder.h>

#include <exampleserver/server.h>

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

// The world the options page lives in: an example server with a group of projects, the host's
// settings in an INI file of the test's sandbox, and the plug-in with its download service.
namespace OptionsFixture {

struct Project
{
    QString path;
    QString title;
    QString lastActivity; // ISO text for .gitlab-project.json; empty: none
    QByteArray mainCpp = "int main() { return 0; }\n";
};

class World
{
public:
    bool start(const QList<Project> &projects);
    void stop();
    // Ends the download service, and the disk work it started.
    void stopService();

    ExampleServer::Server *server() const { return m_served ? m_served->server() : nullptr; }
    QUrl groupUrl() const { return server()->groupUrl(); }
    QString sandbox() const { return m_sandbox; }

    // Whether the repositories have their entries among the host's example sets.
    enum class Registration { WelcomeScreen, None };

    // Replaces the host's settings with these repositories; automatic updates stay off unless
    // days is given (the last check is then today, so no check is due).
    void provision(const QList<std::pair<QString, QUrl>> &repositories, quint32 days = 0,
                   Registration registration = Registration::WelcomeScreen);

    // The project's files and description become these; its commit follows them.
    bool serve(const Project &project);

    // Records a last update check of the repository on that date in the host's settings.
    void setLastChecked(const QString &repository, const QDate &date);

    // A new download service for the current settings; waits until it has listed `alpha`
    // when that is one of its repositories.
    bool restartService(const QString &listed = QStringLiteral("alpha"));

    // The host's settings as a fresh reader of the INI file sees them.
    Quorlet::Internal::Settings savedSettings() const;

    int archiveRequests(const QString &projectPath) const;

    // Once no example of any repository downloads, unpacks or waits for the disk.
    bool waitUntilIdle(int timeoutMs = 60000) const;

private:
    QString m_sandbox;
    std::unique_ptr<ServedFolder> m_served;
};

using DataLocation::cleanDataLocation;
using DataLocation::repositoryDir;

// An installed example as the service leaves it: a folder with its manifest, which names the
// example's title and tags when a title is given; a modification time given is the manifest's
// and the folder's. Returns the manifest's path.
QString installFixture(const QString &repository, const QString &folder,
                       const QDateTime &modified = {}, const QString &title = {},
                       const QStringList &tags = {});

// What the last check stored of an installed copy: the commit it is of and the one the server
// named; they differ when an update is available.
bool storeCheckedState(const QString &repository, const QString &folder,
                       const QString &installedCommit, const QString &upstreamCommit,
                       const QString &projectId = {});

} // namespace OptionsFixture
