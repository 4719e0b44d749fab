#pragma once

#include "installrecord.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

namespace Quorlet::Internal {

// Where one example's installation stands.
class ExampleInstall
{
public:
    // Waiting: the server asked to send the archive request again later (429 or 503).
    // ChangedHere: an update is available, but the installed copy was changed here, so the
    // automatic update left it as it is. Removed: the user removed the example while it
    // installed, which stopped the install.
    enum State { None, Downloading, Waiting, Unpacking, Installed, Failed, ChangedHere, Removed };

    State state = None;
    qint64 received = 0;
    qint64 total = -1; // -1 while the server has not sent a length
    QString reason;    // why it failed, for the user
    bool retryable = true; // Failed: trying again may help, which a name the disk refuses does not
    InstallRecord::Changes changes; // ChangedHere: what the user changed
    int retryStatus = 0;  // Waiting: the server's answer, 429 or 503
    QDateTime retryAt;    // Waiting: when the request goes out again

    bool isActive() const { return state == Downloading || state == Waiting || state == Unpacking; }
};

// How many examples of a repository stand how. The tracker counts the installs under way, with
// the bytes of their downloads; the options page counts its rows, installs under way among them.
class InstallCount
{
public:
    int active = 0; // downloading, waiting and unpacking
    int downloading = 0;
    int waiting = 0;
    int unpacking = 0;
    qint64 received = 0; // summed over the downloads alone
    qint64 total = -1;   // likewise; -1 when the length of one of the downloads is unknown
    int installed = 0;
    int failed = 0;
    int updates = 0;
    int changedHere = 0;

    // Downloading or unpacking, not waiting for the server's retry.
    int installing() const { return active - waiting; }
    // Counts the install in (sign 1) or out (sign -1) when it is under way.
    void add(const ExampleInstall &install, int sign);

private:
    qint64 m_length = 0; // of the downloads whose length is known
    int m_unknownLengths = 0;
};

// The latest status text of every repository and the state of the examples that were asked to
// install since the start, kept for the options page. Repositories and examples are known by name.
class InstallTracker : public QObject
{
    Q_OBJECT

public:
    // What the last update check of a repository found; invalid before the first one ended.
    class CheckSummary
    {
    public:
        int updated = 0;     // installed copies replaced by a newer commit
        int added = 0;       // examples installed that were missing
        int changedHere = 0; // installed copies with an update that the user changed
        int upToDate = 0;
        int failed = 0;
        bool firstInstall = false; // nothing of the repository was installed when it began
        QDateTime finished;
        bool lookupsStalled = false; // the server did not answer the commit lookups in time

        bool isValid() const { return finished.isValid(); }
    };

    using QObject::QObject;

    // What last happened to a repository's examples, for listeners to word themselves; the
    // service's and the client's status texts are for the log and the status signals.
    class Event
    {
    public:
        enum Kind {
            None,
            Unpacking,
            Installed,
            UpToDate,
            Trashed,       // detail: where the changed copy went
            Failed,        // detail: why
            KeptChanged,   // example: the copies left as they are, or the one awaiting consent
            NeedsConsent,
            CheckFinished, // checkSummary() tells what the check found
            Problem        // detail: what keeps the examples from installing
        };
        Kind kind = None;
        QString example; // the example's title, or the titles
        QString detail;
        QDateTime time;
    };
    Event event(const QString &repository) const { return m_events.value(repository); }
    void setEvent(const QString &repository, const Event &event);

    // The latest status text of the repository's client or of the service.
    QString status(const QString &repository) const;
    QDateTime statusTime(const QString &repository) const; // when the status was set
    void setStatus(const QString &repository, const QString &status);

    CheckSummary checkSummary(const QString &repository) const;
    // The check's end becomes the latest event.
    void setCheckSummary(const QString &repository, const CheckSummary &summary);

    // The group search or a listing request of a repository waits for the server's retry.
    class ListingWait
    {
    public:
        int status = 0; // 429 or 503; 0: not waiting
        QDateTime retryAt;
    };
    ListingWait listingWait(const QString &repository) const;
    void setListingWait(const QString &repository, const ListingWait &wait);

    ExampleInstall install(const QString &repository, const QString &example) const;
    QHash<QString, ExampleInstall> installs(const QString &repository) const;
    // The examples of the repository that are downloading, waiting or unpacking.
    InstallCount progress(const QString &repository) const;

    void setState(const QString &repository, const QString &example, ExampleInstall::State state);
    void setProgress(const QString &repository, const QString &example, qint64 received,
                     qint64 total);
    void fail(const QString &repository, const QString &example, const QString &reason,
              bool retryable = true);
    void keepChanged(const QString &repository, const QString &example,
                     const InstallRecord::Changes &changes);
    void setWaiting(const QString &repository, const QString &example, int status,
                    const QDateTime &retryAt);
    void forget(const QString &repository, const QString &example);

signals:
    void statusChanged(const QString &repository);
    void checkFinished(const QString &repository);
    void listingWaitChanged(const QString &repository);
    void installChanged(const QString &repository, const QString &example);

private:
    template<typename Change>
    void change(const QString &repository, const QString &example, const Change &change);

    QHash<QString, QString> m_statuses;
    QHash<QString, QDateTime> m_statusTimes;
    QHash<QString, CheckSummary> m_checks;
    QHash<QString, Event> m_events;
    QHash<QString, ListingWait> m_listingWaits;
    QHash<QString, QHash<QString, ExampleInstall>> m_installs;
    QHash<QString, InstallCount> m_sums; // progress(), kept up to date with each change
};

} // namespace Quorlet::Internal
