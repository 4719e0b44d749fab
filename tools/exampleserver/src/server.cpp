/*
 * Runs the HTTP server on a thread of its own and lets callers steer and inspect it from outside.
 * start() creates the thread and its worker, waits for the port to be bound, then queues the
 * archive builds on the pool; stop() takes this down in reverse. Calls that touch connections
 * block until the server thread has run them, so they must not be made from that thread. The
 * router, faults and request log outlive a stop, so a later start() continues with them.
 */
#include <exampleserver/server.h>

#include "apirouter.h"
#include "faultlist.h"
#include "requestlog.h"
#include "serverworker.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace ExampleServer {

namespace Internal {

class ServerPrivate
{
public:
    // The pool gets at least four threads: two cores give 4, sixteen give 16.
    ServerPrivate(const QString &rootDir, const QString &groupPath)
        : groupPath(groupPath)
        , router(std::make_shared<ApiRouter>(rootDir, groupPath))
    {
        // Archives are built on a pool of our own: the global pool may be busy with clients blocked on us.
        pool.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    }

    // Builds the archives in the background, behind the requests, so that first downloads find them ready.
    void warmUp()
    {
        // Answers are queued with the default priority 0, so a waiting request is taken before a
        // waiting archive build.
        constexpr int backgroundPriority = -1;
        warmingUp = true;
        // Listing the projects is a pool job too, so start() returns without waiting for it.
        pool.start([this] {
            for (const ProjectInfo &project : router->catalog().projects(false)) {
                pool.start([this, project] {
                    if (warmingUp)
                        router->archive(project);
                }, backgroundPriority);
            }
        }, backgroundPriority);
    }

    std::optional<ProjectInfo> project(const QString &projectPath) const
    {
        return router->catalog().findByPath(projectPath, false);
    }

    QString groupPath;
    std::shared_ptr<ApiRouter> router;
    FaultList faults;
    RequestLog log;
    QThreadPool pool;
    // Written by the thread calling start() or stop() and read by pool threads, hence atomic.
    std::atomic_bool warmingUp = false;
    // Set from start() to stop(), and so also the mark of a running server.
    std::unique_ptr<QThread> thread;
    std::unique_ptr<ServerWorker> worker;
    QUrl baseUrl;
};

} // namespace Internal

using namespace Internal;

Server::Server(const QString &rootDir, const QString &groupPath, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<ServerPrivate>(rootDir, groupPath))
{}

Server::~Server()
{
    stop();
}

bool Server::start(quint16 port)
{
    if (d->thread)
        return false;
    d->thread = std::make_unique<QThread>();
    d->thread->setObjectName(QStringLiteral("ExampleServer"));
    d->worker = std::make_unique<ServerWorker>(d->router, d->faults, d->log, d->pool);
    d->worker->moveToThread(d->thread.get());
    d->thread->start();

    quint16 boundPort = 0;
    // The worker now belongs to the new thread, so listening has to happen there. The call waits
    // for the result; with port 0 the system picks a free port, and boundPort tells which.
    QMetaObject::invokeMethod(d->worker.get(), [this, port] { return d->worker->listen(port); },
                              Qt::BlockingQueuedConnection, &boundPort);
    if (boundPort == 0) {
        // Removes the thread and worker again, so that start() can be tried once more.
        stop();
        return false;
    }
    d->baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(boundPort));
    d->warmUp();
    return true;
}

void Server::stop()
{
    if (!d->thread)
        return;
    // The order matters. Connections are closed first, so no further requests reach the pool.
    QMetaObject::invokeMethod(d->worker.get(), [this] { d->worker->shutdown(); }, Qt::BlockingQueuedConnection);
    // A listing job still running may queue builds after clear(); the flag turns those into
    // no-ops.
    d->warmingUp = false;
    d->pool.clear();
    // Running jobs hold a bare pointer to the worker, so they must end before it is destroyed.
    d->pool.waitForDone();
    d->thread->quit();
    d->thread->wait();
    // The worker's thread has finished by now, so it can be deleted from the calling thread.
    d->worker.reset();
    d->thread.reset();
    d->baseUrl.clear();
}

bool Server::isRunning() const
{
    return d->thread != nullptr;
}

QUrl Server::baseUrl() const
{
    return d->baseUrl;
}

QUrl Server::groupUrl() const
{
    if (d->baseUrl.isEmpty())
        return {};
    QUrl url = d->baseUrl;
    url.setPath('/' + d->groupPath);
    return url;
}

void Server::addFault(const Fault &fault)
{
    d->faults.add(fault);
}

void Server::clearFaults()
{
    d->faults.clear();
}

void Server::releaseHeld()
{
    if (d->worker)
        QMetaObject::invokeMethod(d->worker.get(), [this] { d->worker->releaseHeld(); },
                                  Qt::BlockingQueuedConnection);
}

int Server::requestCount(const QString &pathRegex) const
{
    return d->log.requestCount(pathRegex);
}

QString Server::lastRequestTarget(const QString &pathRegex) const
{
    return d->log.lastRequestTarget(pathRegex);
}

qint64 Server::bytesSent(const QString &pathRegex) const
{
    return d->log.bytesSent(pathRegex);
}

int Server::peakInFlight(const QString &pathRegex) const
{
    return d->log.peakInFlight(pathRegex);
}

int Server::inFlight(const QString &pathRegex) const
{
    return d->log.inFlight(pathRegex);
}

void Server::clearRequests()
{
    d->log.clear();
}

void Server::setCountLimit(int limit)
{
    d->router->setCountLimit(limit);
}

qint64 Server::groupId() const
{
    return d->router->catalog().groupId();
}

// Returns 0 for an unknown project.
qint64 Server::projectId(const QString &projectPath) const
{
    const std::optional<ProjectInfo> project = d->project(projectPath);
    return project ? project->id : 0;
}

QString Server::commitId(const QString &projectPath) const
{
    const std::optional<ProjectInfo> project = d->project(projectPath);
    // The archive is requested on the caller's thread, so this can take as long as building it.
    return project ? d->router->archive(*project)->commitId : QString();
}

QString Server::archiveTopFolder(const QString &projectPath) const
{
    const std::optional<ProjectInfo> project = d->project(projectPath);
    return project ? d->router->archive(*project)->topFolder : QString();
}

} // namespace ExampleServer
