#pragma once

#include <exampleserver/server.h>

#include <QList>
#include <QMutex>
#include <QRegularExpression>

#include <optional>

namespace ExampleServer::Internal {

// The faults to inject and the log of received requests. Thread-safe.
class FaultList
{
public:
    void add(const Fault &fault);
    void clear();

    // Records the request and returns the first fault that matches its path, counting it as used once.
    std::optional<Fault> take(const QString &path, const QByteArray &target);

    int requestCount(const QString &pathRegex) const;
    QString lastRequestTarget(const QString &pathRegex) const;
    void clearRequests();

private:
    struct ActiveFault
    {
        Fault fault;
        QRegularExpression pattern;
        QRegularExpression queryPattern;
    };
    struct Received
    {
        QString path;
        QString target;
    };

    mutable QMutex m_mutex;
    QList<ActiveFault> m_faults;
    QList<Received> m_requests;
};

} // namespace ExampleServer::Internal
