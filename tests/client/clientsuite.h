#pragma once

#include "clientfixtures.h"

#include <logcapture.h>
#include <servedfolder.h>

#include <apiclient.h>
#include <repository.h>

#include <exampleserver/server.h>

#include <QHash>
#include <QImageReader>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace ClientTest {

const char API_CATEGORY[] = "kiv.quorlet.plugin.api";
const char ARCHIVE_PATTERN[] = "^/api/v4/projects/\\d+/repository/archive";
const char AVATAR_PATTERN[] = "^/uploads/";
const char PAGES_PATTERN[] = "^/api/v4/groups/\\d+/projects$";

using Commits = QHash<QString, QString>; // by example name

// A record of one project on the example server, as a listing would have delivered it.
Quorlet::Internal::Repository::ExamplePtr record(const ExampleServer::Server &server,
                                                 const QString &path, const QJsonValue &avatar);

// What the suites of the API client share: each test has a folder for the example server,
// serves it when it asks, and hears the client's log. A suite's init() and cleanup() call
// setUp() and tearDown(); the latter also restores every test setting (ClientLimits).
class ClientSuite : public QObject
{
protected:
    void setUp();
    void tearDown();

    void startServer(const QString &group = "examples");
    // Serves the one project "hello", with the fault when one is given, and makes a client of
    // the group; nullptr when the client did not become ready.
    std::unique_ptr<Quorlet::Internal::ApiClient> readyClientOfHello(
        const std::optional<ExampleServer::Fault> &fault = {});
    QStringList addProjects(int count);
    // Projects hang0 to hang<count - 1>, served with archives that never come.
    Quorlet::Internal::Repository::Examples hangingExamples(int count);
    // A fault for the archive of the project: for Trickle, chunkBytes every delayMs.
    ExampleServer::Fault trickle(const QString &path, ExampleServer::Fault::Kind kind,
                                 int chunkBytes, int delayMs) const;
    QStringList apiLog() const { return m_log->texts(API_CATEGORY); }

    std::unique_ptr<ServedFolder> m_served;
    ExampleServer::Server *m_server = nullptr; // served by m_served
    std::unique_ptr<LogCapture> m_log;

private:
    const int m_imageAllocationLimit = QImageReader::allocationLimit();
};

} // namespace ClientTest
