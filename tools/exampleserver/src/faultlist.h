#pragma once

#include <exampleserver/server.h>

#include <QList>
#include <QMutex>
#include <QRegularExpression>

#include <optional>

namespace ExampleServer::Internal {

// The faults to inject. Thread-safe.
class FaultList
{
public:
    void add(const Fault &fault);
    void clear();

    // The first fault that matches the request's path and query, counted as used once.
    std::optional<Fault> take(const QString &path, const QByteArray &target);

private:
    struct ActiveFault
    {
        Fault fault;
        QRegularExpression pattern;
        QRegularExpression queryPattern;
    };

    mutable QMutex m_mutex;
    QList<ActiveFault> m_faults;
};

} // namespace ExampleServer::Internal
