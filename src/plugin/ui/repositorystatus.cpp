/*
 * Words the state of a repository, its installs and its update checks for the user. Listing::of()
 * copies what the service knows into a Listing, and the texts about the repository are made from
 * that copy alone, so a caller without a service can fill one by hand. problem() and headline()
 * test in the same order: first whether the service holds the repository, then a wait for a busy
 * server, then the failure. For events, eventText() makes the sentence and event() puts the time
 * in front of it.
 */
#include "repositorystatus.h"

#include "downloadservice.h"
#include "updatetally.h"


#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace Quorlet::Internal {

namespace {

using Failure = Repository::ListingFailure;

const char TODAY_TIME_FORMAT[] = "HH:mm";
const char WEB_ADDRESS_PATTERN[] = R"(\bhttps?://[^\s()<>"]+)";

// The texts of the counts above 0, joined.
QString joined(std::initializer_list<std::pair<int, QString>> counts)
{
    // With 2 installed, 0 waiting and 1 failed this gives "2 installed, 1 failed". When no count
    // is above 0 the result is empty, and callers test for that to say something else.
    QStringList parts;
    for (const auto &[count, text] : counts) {
        if (count > 0)
            parts << text;
    }
    return parts.join(QLatin1String(", "));
}

} // namespace

RepositoryStatus::Listing RepositoryStatus::Listing::of(const DownloadService *service,
                                                        const QString &name, const QUrl &address)
{
    Listing listing;
    // Meant for display: toDisplayString() leaves out a password.
    listing.address = address.toDisplayString();
    // No service, or one that does not hold the repository, leaves everything but the address at
    // its defaults.
    if (!service || !service->hasRepository(name))
        return listing;
    listing.held = true;
    listing.failure = service->listingFailure(name);
    listing.failureText = service->listingFailureText(name);
    listing.failureCause = service->listingFailureCause(name);
    listing.server = service->server(name);
    listing.group = service->group(name);
    listing.cut = service->listingCut(name);
    listing.wait = service->tracker()->listingWait(name);
    listing.examples = service->examples(name).size();
    return listing;
}

bool RepositoryStatus::isWaiting(const Listing &listing)
{
    // A wait that outlived its request is left from before a failure.
    return listing.wait.status != 0 && listing.failure == Failure::None;
}

// An empty result means there is nothing to report. The time is used only while a retry is
// awaited.
QString RepositoryStatus::problem(const Listing &listing, const QDateTime &now)
{
    if (!listing.held) {
        return tr("The repository was configured after the IDE started: List Now lists its "
                  "examples without a restart.");
    }
    if (isWaiting(listing)) {
        // Rounded up, so 1200 ms left reads "2 s" and 0 is reached only when the time has come. A
        // retry time already past gives a negative value, which is raised to 0.
        const qint64 seconds = std::max<qint64>(
            0, qint64(std::ceil(now.msecsTo(listing.wait.retryAt) / 1000.0)));
        if (seconds == 0) {
            return tr("The server %1 is busy (%2); trying again now")
                .arg(listing.server)
                .arg(listing.wait.status);
        }
        return tr("The server %1 is busy (%2); trying again in %3 s")
            .arg(listing.server)
            .arg(listing.wait.status)
            .arg(seconds);
    }

    switch (listing.failure) {
    case Failure::None:
        // A list that arrived may still carry a note in cut; otherwise this is empty.
        return listing.cut;
    case Failure::InvalidAddress:
        return tr("The address of the repository cannot be used: %1").arg(listing.address);
    case Failure::NoSuchGroup:
        return tr("The server %1 has no group %2").arg(listing.server, listing.group);
    case Failure::TimedOut:
        return listing.failureCause; // "No answer from 127.0.0.1:8080 for 30 s"
    case Failure::ConnectionRefused:
        return tr("The server %1 refused the connection").arg(listing.server);
    case Failure::HostNotFound:
        return tr("The server %1 was not found: no host has that name").arg(listing.server);
    case Failure::ServerBusy:
        return tr("The server %1 was busy (%2) at every attempt")
            .arg(listing.server, listing.failureCause);
    case Failure::TooLarge:
        return listing.failureText; // names the server and the limit
    case Failure::InvalidReply:
        return tr("The answer of the server %1 could not be read: %2")
            .arg(listing.server, listing.failureText);
    case Failure::Unreachable:
        return tr("The request to the server %1 failed: %2")
            .arg(listing.server, listing.failureCause);
    }
    // The switch has no default, so a compiler can warn when a new failure lacks a text; only a
    // value outside the enumeration gets here.
    return {};
}

// The short form of problem(), without server names or causes. With no failure it says that the
// examples are not listed yet, so it suits a repository whose list is still empty.
QString RepositoryStatus::headline(const Listing &listing)
{
    if (!listing.held)
        return tr("The repository was configured after the IDE started.");
    if (isWaiting(listing))
        return tr("The server of the repository is busy.");
    switch (listing.failure) {
    case Failure::None:
        return tr("The examples of this repository are not listed yet.");
    case Failure::InvalidAddress:
        return tr("The address of the repository cannot be used.");
    case Failure::NoSuchGroup:
        return tr("The server has no such group.");
    case Failure::ServerBusy:
        return tr("The server of the repository is busy.");
    case Failure::TooLarge:
    case Failure::InvalidReply:
        return tr("The server's answer could not be read.");
    case Failure::TimedOut:
    case Failure::ConnectionRefused:
    case Failure::HostNotFound:
    case Failure::Unreachable:
        // These four share the sentence after the switch: no usable connection came about,
        // whatever the cause.
        break;
    }
    return tr("The server of the repository cannot be reached.");
}

// Never true together with canRetry(), which needs a held listing: a repository the service does
// not hold is started, not retried.
bool RepositoryStatus::canStart(const Listing &listing)
{
    return !listing.held;
}

bool RepositoryStatus::canRetry(const Listing &listing)
{
    // A new client of an address that cannot be used fails the same way.
    return listing.held && listing.failure != Failure::None
           && listing.failure != Failure::InvalidAddress;
}

// Joins two parts, the local counts and the state online, as in "3 installed, 1 failed. Examples
// available online: 40".
QString RepositoryStatus::summary(const Listing &listing, const InstallCount &counts,
                                  const QDateTime &now)
{
    QString examples = joined(
        {{counts.installed, tr("%n installed", nullptr, counts.installed)},
         {counts.installing(), tr("%n installing", nullptr, counts.installing())},
         {counts.waiting, tr("%n waiting to retry", nullptr, counts.waiting)},
         {counts.failed, tr("%n failed", nullptr, counts.failed)},
         {counts.updates, tr("%n with an update", nullptr, counts.updates)},
         {counts.changedHere, tr("%n changed here", nullptr, counts.changedHere)}});
    if (examples.isEmpty())
        examples = tr("Nothing installed");

    QString online = problem(listing, now);
    // Only here can problem() return the cut note, which then follows the count. In the other
    // cases its text stands alone, since a count would hide that the list is missing or late. A
    // count of 0 reads as a listing still under way.
    if (listing.failure == Failure::None && !isWaiting(listing) && listing.held) {
        const QString count = listing.examples > 0
                                  ? tr("Examples available online: %1").arg(listing.examples)
                                  : tr("Listing the examples of this repository...");
        online = online.isEmpty() ? count : count + QLatin1String(". ") + online;
    }
    return examples + QLatin1String(". ") + online;
}

// The counts come from one finished check. When all are 0 the answer is a fixed sentence, without
// the note on lookups.
QString RepositoryStatus::checkReport(const InstallTracker::CheckSummary &summary)
{
    const QString found = joined(
        {{summary.updated, tr("%n updated", nullptr, summary.updated)},
         {summary.added, tr("%n new", nullptr, summary.added)},
         {summary.changedHere, tr("%n changed here", nullptr, summary.changedHere)},
         {summary.upToDate, tr("%n up to date", nullptr, summary.upToDate)},
         {summary.failed, tr("%n failed", nullptr, summary.failed)}});
    if (found.isEmpty())
        return tr("Checked for updates: no example to check");
    // The first installs of a repository are no update.
    if (summary.firstInstall)
        return tr("Installed examples: %1").arg(found) + UpdateTally::lookupsNote(summary);
    return tr("Checked for updates: %1").arg(found) + UpdateTally::lookupsNote(summary);
}

// One line for each refused item; an empty list gives an empty string.
QString RepositoryStatus::refusedItems(const QList<Settings::Refused> &refused)
{
    QStringList lines;
    for (const Settings::Refused &item : refused)
        lines << tr("The repository item \"%1\" is not used: %2").arg(item.item, item.reason);
    return lines.join(QLatin1Char('\n'));
}

// The summary is read only for CheckFinished; the other kinds use the event's own example and
// detail. The text carries no time, which event() adds.
QString RepositoryStatus::eventText(const InstallTracker::Event &event,
                                    const InstallTracker::CheckSummary &summary)
{
    using Event = InstallTracker::Event;
    switch (event.kind) {
    case Event::None:
        return {};
    case Event::Unpacking:
        return tr("Unpacking %1...").arg(event.example);
    case Event::Installed:
        return tr("Installed %1").arg(event.example);
    case Event::UpToDate:
        return tr("%1 is up to date").arg(event.example);
    case Event::Trashed:
        return tr("Moved the changed copy of %1 to the trash: %2")
            .arg(event.example, QDir::toNativeSeparators(event.detail));
    case Event::Failed: {
        const QString reason = namingServers(event.detail);
        // A reason that names the example already stands alone.
        if (reason.contains(event.example))
            return reason;
        return tr("%1: %2").arg(event.example, reason);
    }
    case Event::KeptChanged:
        return tr("An update is available, but these examples were changed here and were left as "
                  "they are: %1. To replace one, select it and press Update Now.")
            .arg(event.example);
    case Event::NeedsConsent:
        return tr("%1 was changed here and was left as it is: Update Now replaces it once you "
                  "agree that your copy goes to the trash.")
            .arg(event.example);
    case Event::CheckFinished:
        return checkReport(summary);
    case Event::Problem:
        return tr("Examples cannot be installed: %1").arg(event.detail);
    }
    return {};
}

// An event of today shows only the time, such as 14:05; one of another day shows date and time in
// the short form of the user's locale. An empty text stays empty, so no time stands alone.
QString RepositoryStatus::event(const QString &text, const QDateTime &time)
{
    if (text.isEmpty())
        return {};
    const QString when = time.date() == QDate::currentDate()
                             ? time.toString(QLatin1String(TODAY_TIME_FORMAT))
                             : QLocale().toString(time, QLocale::ShortFormat);
    // A text from eventText() may have been shortened already; a second pass finds nothing more to
    // replace.
    return when + QLatin1Char(' ') + namingServers(text);
}

QString RepositoryStatus::namingServers(const QString &text)
{
    static const QRegularExpression address{QLatin1String(WEB_ADDRESS_PATTERN)};
    QString named;
    qsizetype from = 0;
    // from marks the end of the last match, so the text between addresses is copied unchanged, and
    // the remainder is added after the loop. Without a match, that remainder is the whole text.
    for (QRegularExpressionMatchIterator it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString server = QUrl(match.captured(), QUrl::TolerantMode).authority();
        named += text.mid(from, match.capturedStart() - from);
        // An address from which no server can be read stays as it was, so nothing vanishes from
        // the message.
        named += server.isEmpty() ? match.captured() : server;
        from = match.capturedEnd();
    }
    return named + text.mid(from);
}

} // namespace Quorlet::Internal
