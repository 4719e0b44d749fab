/*
 * Gives each client test a fresh log capture, served folder and server, and builds the projects,
 * records and faults that tests start from. The server belongs to the served folder, and m_server
 * just points to it. Project ids come from the running server, so record() and trickle() need
 * startServer() to have been called.
 */
#include "clientsuite.h"

#include <clientlimits.h>

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace ClientTest {

using namespace Quorlet::Internal;

Repository::ExamplePtr record(const ExampleServer::Server &server, const QString &path,
                              const QJsonValue &avatar)
{
    return Repository::ExamplePtr::create(QJsonObject{
        {"id", double(server.projectId(path))},
        {"name", path.toUpper()},
        {"path", path},
        {"web_url", server.groupUrl().toString() + '/' + path},
        {"avatar_url", avatar},
    });
}

void ClientSuite::setUp()
{
    m_log = std::make_unique<LogCapture>();
    m_served = std::make_unique<ServedFolder>();
    QVERIFY(m_served->isValid());
}

void ClientSuite::tearDown()
{
    ClientLimits::restoreAllForTesting();
    QImageReader::setAllocationLimit(m_imageAllocationLimit);
    // Workers must be done before the folder and server go. The bare server pointer is cleared
    // before its owner, and the log is released last.
    QVERIFY(waitForIdlePool());
    m_server = nullptr;
    m_served.reset();
    m_log.reset();
}

void ClientSuite::startServer(const QString &group)
{
    m_server = m_served->serve(group);
    QVERIFY(m_server);
}

std::unique_ptr<ApiClient> ClientSuite::readyClientOfHello(
    const std::optional<ExampleServer::Fault> &fault)
{
    addProject(m_served->path(), "hello");
    startServer();
    // The QVERIFY in startServer() returns from that function only, so its failure has to be
    // caught here.
    if (!m_server)
        return {};
    if (fault)
        m_server->addFault(*fault);
    auto client = std::make_unique<ApiClient>(m_server->groupUrl(), nullptr);
    QSignalSpy ready(client.get(), &ApiClient::ready);
    return ready.wait(TIMEOUT_MS) ? std::move(client) : nullptr;
}

QStringList ClientSuite::addProjects(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Padded to three digits, 7 gives "project007", so sorting by name keeps the numeric order
        // for up to 1000 projects.
        names << QString("project%1").arg(i, 3, 10, QChar('0'));
        addProject(m_served->path(), names.constLast());
    }
    return names;
}

Repository::Examples ClientSuite::hangingExamples(int count)
{
    Repository::Examples examples;
    for (int i = 0; i < count; ++i)
        addProject(m_served->path(), QString("hang%1").arg(i));
    startServer();
    m_server->addFault({ARCHIVE_PATTERN, ExampleServer::Fault::Hang});
    // The ids exist once the server runs, hence a second loop after startServer().
    for (int i = 0; i < count; ++i)
        examples << record(*m_server, QString("hang%1").arg(i), "");
    return examples;
}

ExampleServer::Fault ClientSuite::trickle(const QString &path, ExampleServer::Fault::Kind kind,
                                          int chunkBytes, int delayMs) const
{
    // The pattern has no end anchor, so it also matches the archive path with a suffix such as
    // ".tar.gz".
    const QString archive = QString("^/api/v4/projects/%1/repository/archive").arg(m_server->projectId(path));
    ExampleServer::Fault fault{archive, kind};
    fault.chunkBytes = chunkBytes;
    fault.delayMs = delayMs;
    return fault;
}

} // namespace ClientTest
