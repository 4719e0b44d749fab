#pragma once

#include <exampleserver/server.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A fresh folder of the test's sandbox whose subfolders the example server serves as the
// projects of one group, on a thread of its own over loopback. The server stops before the
// folder goes.
class ServedFolder
{
public:
    ServedFolder();

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

    // Starts serving the folder as the group; nullptr when the server does not listen.
    ExampleServer::Server *serve(const QString &group = QStringLiteral("kiv/examples"));
    ExampleServer::Server *server() const { return m_server.get(); }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<ExampleServer::Server> m_server; // after the folder: goes first
};
