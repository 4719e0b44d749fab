#pragma once

#include "installtracker.h"
#include "repository.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace Quorlet::Internal {

class DownloadService;

// The options page's words for where a repository stands: why it has no listing or waits for
// one, how its examples stand, what its last update check found, and its latest event with the
// time it happened. Servers and groups are named as users know them ("127.0.0.1:8080",
// "kiv/examples"), never by the addresses of the requests. The service's and the client's own
// status texts stay as they are.
class RepositoryStatus
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::OptionsWidget)

public:
    // What the service tells of a repository's listing.
    class Listing
    {
    public:
        bool held = false; // the service holds the repository
        Repository::ListingFailure failure = Repository::ListingFailure::None;
        QString failureText;  // the status reported for the failure
        QString failureCause; // the network's cause, without the request's address
        QString server;
        QString group;
        QString address; // the configured address, as users read it
        QString cut;     // why the listing was cut short; empty when it was whole
        InstallTracker::ListingWait wait;
        qsizetype examples = 0;

        static Listing of(const DownloadService *service, const QString &name, const QUrl &address);
    };

    // Why the repository has no listing, or when the server is asked again; else why its
    // listing was cut. Empty when there is nothing wrong.
    static QString problem(const Listing &listing, const QDateTime &now);
    // The headline of the "Examples Not Found" box.
    static QString headline(const Listing &listing);
    // Whether the service may start the repository now: one configured after it started.
    static bool canStart(const Listing &listing);
    // Whether listing the repository again may help.
    static bool canRetry(const Listing &listing);
    static bool isWaiting(const Listing &listing);
    // How the examples stand (counts: the page's rows of them), then the listing's problem or
    // how many examples are online.
    static QString summary(const Listing &listing, const InstallCount &counts,
                           const QDateTime &now);
    static QString checkReport(const InstallTracker::CheckSummary &summary);
    // The repository items of the settings that the plug-in does not use, each with its reason;
    // empty when there are none.
    static QString refusedItems(const QList<Settings::Refused> &refused);
    // The event with the time it happened; empty for an empty text.
    static QString event(const QString &text, const QDateTime &time);
    // What last happened to the repository's examples, in the page's words; summary is the last
    // check's, for Event::CheckFinished.
    static QString eventText(const InstallTracker::Event &event,
                             const InstallTracker::CheckSummary &summary);
    // A status or reason of the service or the client as the page shows it: the network's
    // messages name the addresses of their requests, percent-encoded; the page names the server.
    static QString namingServers(const QString &text);
};

} // namespace Quorlet::Internal
