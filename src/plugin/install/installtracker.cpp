/*
 * Keeps in memory, by repository name, the latest status, event, check summary, listing wait and
 * example installs, and signals listeners when they are set. Data is stored before its signal goes
 * out, so a slot called directly can read the new state back. Changes to an install go through
 * change(), and removals through forget(), which keep the sums behind progress() in step without
 * recounting. Nothing here takes a lock, so calls must not overlap across threads.
 */
#include "installtracker.h"

namespace Quorlet::Internal {

QString InstallTracker::status(const QString &repository) const
{
    return m_statuses.value(repository);
}

QDateTime InstallTracker::statusTime(const QString &repository) const
{
    return m_statusTimes.value(repository);
}

// A status set again is a new event: its time changes, and listeners show it.
void InstallTracker::setStatus(const QString &repository, const QString &status)
{
    m_statusTimes.insert(repository, QDateTime::currentDateTime());
    m_statuses.insert(repository, status);
    emit statusChanged(repository);
}

// An event without a time gets the current one. Listeners hear of it through the same signal as of
// a status text.
void InstallTracker::setEvent(const QString &repository, const Event &event)
{
    Event held = event;
    if (!held.time.isValid())
        held.time = QDateTime::currentDateTime();
    m_events.insert(repository, held);
    emit statusChanged(repository);
}

InstallTracker::CheckSummary InstallTracker::checkSummary(const QString &repository) const
{
    return m_checks.value(repository);
}

// The summary is stored first because a CheckFinished event carries no figures and sends listeners
// to checkSummary(). During checkFinished, event() still returns the previous event.
void InstallTracker::setCheckSummary(const QString &repository, const CheckSummary &summary)
{
    m_checks.insert(repository, summary);
    emit checkFinished(repository);
    setEvent(repository, {Event::CheckFinished, {}, {}, summary.finished});
}

// An example that was never tracked gives a default install in state None, and asking adds no
// entry.
ExampleInstall InstallTracker::install(const QString &repository, const QString &example) const
{
    return m_installs.value(repository).value(example);
}

QHash<QString, ExampleInstall> InstallTracker::installs(const QString &repository) const
{
    return m_installs.value(repository);
}

InstallCount InstallTracker::progress(const QString &repository) const
{
    return m_sums.value(repository);
}

// Relies on being called with sign -1 for exactly the values that were added with +1. Installs
// that are not under way change nothing.
void InstallCount::add(const ExampleInstall &install, int sign)
{
    if (!install.isActive())
        return;
    active += sign;
    if (install.state == ExampleInstall::Unpacking) {
        unpacking += sign;
    } else if (install.state == ExampleInstall::Waiting) {
        waiting += sign;
    } else {
        downloading += sign;
        // Only downloads add their bytes, so these leave the sums once an install waits or
        // unpacks.
        received += sign * install.received;
        if (install.total < 0)
            m_unknownLengths += sign;
        else
            m_length += sign * install.total;
    }
    // One unknown length makes the total unknown: downloads of 100 and -1 give -1. When the second
    // turns out to be 50, its old state leaves and the total becomes 150. Without downloads it is
    // -1, not 0.
    total = downloading > 0 && m_unknownLengths == 0 ? m_length : -1;
}

// Takes the install's old state out of the sums and puts its new one in.
template<typename Change>
void InstallTracker::change(const QString &repository, const QString &example,
                            const Change &change)
{
    // Creates the install in state None when it is new, which the sums ignore.
    ExampleInstall &install = m_installs[repository][example];
    InstallCount &sums = m_sums[repository];
    // Must run before the change, while the install still holds the values that were counted in.
    sums.add(install, -1);
    change(install);
    sums.add(install, +1);
    emit installChanged(repository, example);
}

void InstallTracker::setState(const QString &repository, const QString &example,
                              ExampleInstall::State state)
{
    change(repository, example, [state](ExampleInstall &install) {
        if (state == ExampleInstall::Downloading) {
            // A new download starts afresh, without the bytes, changes or retry of an earlier
            // attempt.
            install = ExampleInstall();
        } else if (state == ExampleInstall::Unpacking && install.total >= 0) {
            // Shows the download as complete, even if the last progress report fell short. With an
            // unknown length, the bytes received so far stay.
            install.received = install.total;
        }
        install.state = state;
        if (state != ExampleInstall::Failed)
            install.reason.clear();
    });
}

void InstallTracker::setProgress(const QString &repository, const QString &example,
                                 qint64 received, qint64 total)
{
    change(repository, example, [received, total](ExampleInstall &install) {
        install.state = ExampleInstall::Downloading;
        install.received = received;
        // A length of 0 counts as unknown, just as a negative one does.
        install.total = total > 0 ? total : -1;
    });
}

// The byte counts stay in the install, but a failed one is no longer active and so drops out of
// progress().
void InstallTracker::fail(const QString &repository, const QString &example, const QString &reason,
                          bool retryable)
{
    change(repository, example, [&reason, retryable](ExampleInstall &install) {
        install.state = ExampleInstall::Failed;
        install.reason = reason;
        install.retryable = retryable;
    });
}

void InstallTracker::keepChanged(const QString &repository, const QString &example,
                                 const InstallRecord::Changes &changes)
{
    change(repository, example, [&changes](ExampleInstall &install) {
        install.state = ExampleInstall::ChangedHere;
        install.reason.clear();
        install.changes = changes;
    });
}

// Keeps the bytes received in the install while progress() leaves them out, since it sums
// downloads alone.
void InstallTracker::setWaiting(const QString &repository, const QString &example, int status,
                                const QDateTime &retryAt)
{
    change(repository, example, [status, &retryAt](ExampleInstall &install) {
        install.state = ExampleInstall::Waiting;
        install.retryStatus = status;
        install.retryAt = retryAt;
    });
}

InstallTracker::ListingWait InstallTracker::listingWait(const QString &repository) const
{
    return m_listingWaits.value(repository);
}

void InstallTracker::setListingWait(const QString &repository, const ListingWait &wait)
{
    const ListingWait held = m_listingWaits.value(repository);
    // A repository without an entry compares as status 0 with no time, so reporting "not waiting"
    // for it sends no signal.
    if (held.status == wait.status && held.retryAt == wait.retryAt)
        return;
    m_listingWaits.insert(repository, wait);
    emit listingWaitChanged(repository);
}

// Removes the entry altogether, so that install() gives state None again. An unknown example sends
// no signal.
void InstallTracker::forget(const QString &repository, const QString &example)
{
    const auto found = m_installs.find(repository);
    if (found == m_installs.end())
        return;
    const auto install = found->constFind(example);
    if (install == found->cend())
        return;
    // Has to come before the erase, which makes the iterator invalid.
    m_sums[repository].add(*install, -1);
    found->erase(install);
    emit installChanged(repository, example);
}

} // namespace Quorlet::Internal
