#pragma once

#include <QCoreApplication>
#include <QString>

namespace Quorlet::Internal {

// The largest reply of each kind that the client reads, and how long it may take to come whole
// (ClientLimits).
// A reply whose length header exceeds its limit is refused before its body is read; one that
// grows beyond it is aborted as it arrives. One that is not whole by its deadline is given up: a
// reply that trickles in would otherwise hold the listing, an update check or an example waiting
// for its avatar for ever, since the transfer time-out only fires when nothing arrives.
class ReplyLimit
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::ReplyLimit)

public:
    enum Kind {
        GroupSearch,
        GroupFetch,  // the group with its first projects
        ListingPage, // one page of the group's projects
        Avatar,
        Branch,      // a branch with its last commit
        Archive      // none of the client's own: the archive check bounds what it unpacks to
    };

    static qint64 bytes(Kind kind); // 0: no limit
    // 0 for an archive, whose transfer rate is watched instead.
    static int deadlineMs(Kind kind);
    // Why a reply of the kind was refused: "The answer of <server> to the group search is larger
    // than 32 MiB"; for an avatar, subject is the example's title, else the server's host:port.
    static QString exceeded(Kind kind, const QString &subject);
};

} // namespace Quorlet::Internal
