/*
 * Maps each kind of reply to its size limit, its deadline and the message for a reply over the
 * limit. The three JSON kinds share one size and one deadline; 0 stands for no bound.
 */
#include "replylimit.h"

#include "clientlimits.h"

#include <QLocale>

namespace Quorlet::Internal {

namespace {

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 0);
}

} // namespace

qint64 ReplyLimit::bytes(Kind kind)
{
    // The switches have no default, so a compiler can warn of a Kind left out; the return after
    // each covers values outside the enum.
    switch (kind) {
    case GroupSearch:
    case GroupFetch:
    case ListingPage:
        return ClientLimits::JSON_REPLY_BYTES;
    case Avatar:
        return ClientLimits::AVATAR_REPLY_BYTES;
    case Branch:
        return ClientLimits::BRANCH_REPLY_BYTES;
    case Archive:
        return 0;
    }
    return 0;
}

int ReplyLimit::deadlineMs(Kind kind)
{
    const int testing = ClientLimits::ms(ClientLimits::ReplyDeadlineMs);
    // A positive setting replaces the deadline of each kind except an archive, which keeps none.
    if (testing > 0 && kind != Archive)
        return testing;
    switch (kind) {
    case GroupSearch:
    case GroupFetch:
    case ListingPage:
        return ClientLimits::LISTING_DEADLINE_MS;
    case Avatar:
        return ClientLimits::AVATAR_DEADLINE_MS;
    case Branch:
        return ClientLimits::BRANCH_DEADLINE_MS;
    case Archive:
        return 0;
    }
    return 0;
}

QString ReplyLimit::exceeded(Kind kind, const QString &subject)
{
    const QString size = sizeText(bytes(kind));
    switch (kind) {
    case GroupSearch:
        return tr("The answer of %1 to the group search is larger than %2").arg(subject, size);
    case GroupFetch:
    case ListingPage:
        return tr("The answer of %1 to the group listing is larger than %2").arg(subject, size);
    case Avatar:
        return tr("The avatar of example %1 is larger than %2").arg(subject, size);
    case Branch:
        return tr("The answer of %1 to a branch request is larger than %2").arg(subject, size);
    case Archive:
        // An archive has no limit to exceed, so its message is empty.
        break;
    }
    return {};
}

} // namespace Quorlet::Internal
