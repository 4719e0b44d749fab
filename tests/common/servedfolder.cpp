/*
 * Creates a temporary folder, inside the test sandbox if one is set, and runs an example server on
 * it.
 */
#include "servedfolder.h"

#include <QDir>

namespace {

QString folderTemplate()
{
    const QString sandbox = qEnvironmentVariable("QUORLET_TEST_SANDBOX");
    const QString parent = sandbox.isEmpty() ? QDir::tempPath() : sandbox + QLatin1String("/home");
    return parent + QLatin1String("/server-XXXXXX");
}

} // namespace

ServedFolder::ServedFolder()
    : m_folder(folderTemplate())
{}

ExampleServer::Server *ServedFolder::serve(const QString &group)
{
    // A further call replaces the server, so pointers returned earlier become invalid.
    m_server = std::make_unique<ExampleServer::Server>(m_folder.path(), group);
    if (!m_server->start())
        m_server.reset();
    return m_server.get();
}
