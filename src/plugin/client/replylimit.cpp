#include "replylimit.h"

#include <QLocale>

namespace Quorlet::Internal {

namespace {

const qint64 MIB = 1024 * 1024;
const qint64 JSON_LIMIT = 32 * MIB;
const qint64 AVATAR_LIMIT = 4 * MIB;
const qint64 BRANCH_LIMIT = MIB;
const int LISTING_DEADLINE_MS = 120000;
const int AVATAR_DEADLINE_MS = 60000;
// Commit lookups are small, and the archive tells the commit too: an update falls back to it
// soon rather than waiting for a server that stalls.
const int BRANCH_DEADLINE_MS = 5000;

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 0);
}

} // namespace

qint64 ReplyLimit::bytes(Kind kind)
{
    switch (kind) {
    case GroupSearch:
    case GroupFetch:
    case ListingPage:
        return JSON_LIMIT;
    case Avatar:
        return AVATAR_LIMIT;
    case Branch:
        return BRANCH_LIMIT;
    case Archive:
        return 0;
    }
    return 0;
}

int ReplyLimit::deadlineMs(Kind kind)
{
    switch (kind) {
    case GroupSearch:
    case GroupFetch:
    case ListingPage:
        return LISTING_DEADLINE_MS;
    case Avatar:
        return AVATAR_DEADLINE_MS;
    case Branch:
        return BRANCH_DEADLINE_MS;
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
        break;
    }
    return {};
}

} // namespace Quorlet::Internal
