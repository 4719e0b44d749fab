#pragma once

#include <clientlimits.h>

#include <exampleserver/server.h>

#include <QTest>

// Branch endpoints for the tests of commit lookups: sound, or taking every request and never
// answering it whole, with the client's waits short. The test restores the waits
// (ClientLimits::restoreAllForTesting()) in its cleanup.
namespace StallingBranches {

// The columns kind (of the fault on every branch request; -1: none) and stalled.
inline void addRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("stalled");

    QTest::newRow("sound") << -1 << false;
    // Caught by the transfer time-out.
    QTest::newRow("hanging") << int(ExampleServer::Fault::Hang) << true;
    // A byte every 10 ms, whole after 9 s: never caught by the transfer time-out, only by the
    // reply's deadline.
    QTest::newRow("trickling") << int(ExampleServer::Fault::Trickle) << true;
}

inline void apply(ExampleServer::Server &server, int kind)
{
    using Quorlet::Internal::ClientLimits;
    ClientLimits::setForTesting(ClientLimits::ReplyDeadlineMs, 1500);
    if (kind == ExampleServer::Fault::Hang)
        ClientLimits::setForTesting(ClientLimits::TransferTimeoutMs, 700);
    if (kind < 0)
        return;
    ExampleServer::Fault fault{QStringLiteral("/repository/branches/"), ExampleServer::Fault::Kind(kind)};
    fault.chunkBytes = 1;
    fault.delayMs = 10;
    server.addFault(fault);
}

} // namespace StallingBranches
