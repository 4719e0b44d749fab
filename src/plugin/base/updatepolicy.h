#pragma once

#include <QString>

namespace Quorlet::Internal {

// The one rule for how an example stands and what may be done with its copy. It reads only
// what it is given, so the update check, the installer and the options page reach the same
// answer from the same stored facts.
class UpdatePolicy
{
public:
    // Who acts: the automatic update never replaces work of the user's; an update the user asked
    // for replaces it only after the user agreed to send it to the trash.
    enum class Who { Automatic, Requested, Confirmed };
    // What the repository's listing says of the example.
    enum class Listing {
        Unknown,   // no listing yet
        Listed,
        NotListed, // the project left the group, or was renamed without its id being known
        Renamed    // its project is listed under another path (installed copy), or is the
                   // renamed project of a copy installed under another path (listed example)
    };
    // What this process does with the example now.
    enum class Activity { None, Installing, Waiting, Failed };

    enum class State {
        NotInstalled,
        Installing,
        Waiting,         // for the server's retry
        Failed,
        UpToDate,
        UpdateAvailable,
        MayHaveUpdate,   // the project moved on, but no commit tells whether its files did
        ChangedHere,     // an update is available, and the copy holds changes of the user's
        Conflicting,     // an update is available, and it changed files that the user changed
        Incomplete,      // the copy lacks its manifest: it is not on the Welcome screen
        NoLongerListed,
        Renamed,
        Removed
    };
    enum class Action {
        None,                // nothing to install
        Download,            // get the archive and put its copy in place of an unchanged one
        Merge,               // get the archive and bring the user's changes into its copy, file
                             // by file (UpdateMerge); the user's copy goes to the trash
        Keep,                // leave the copy exactly as it is
        ReplaceThroughTrash, // put the new copy in place, the user's copy goes to the trash
        ConfirmFirst         // the user must agree before the user's copy goes to the trash
    };

    class Facts
    {
    public:
        bool installed = false;      // a folder stands where the example belongs
        bool complete = false;       // it holds a readable manifest
        bool changed = false;        // it holds changes of the user's, or may
        bool mergeable = false;      // its record tells the user's changes by content
        int conflicts = 0;           // files that the user and upstreamCommit both changed
        QString recordedCommit;      // of the installed copy; empty: unknown
        QString upstreamCommit;      // the latest the server named; empty: unknown
        bool movedSinceLookup = false; // the project's activity is newer than upstreamCommit
        Listing listing = Listing::Unknown;
        bool removed = false;        // the user removed it
        Activity activity = Activity::None;
        Who who = Who::Automatic;
    };

    class Verdict
    {
    public:
        State state = State::NotInstalled;
        Action action = Action::None;

        bool operator==(const Verdict &other) const
        {
            return state == other.state && action == other.action;
        }
    };

    static Verdict decide(const Facts &facts);

private:
    static Verdict decideInstalled(const Facts &facts);
    static State changedState(const Facts &facts);
    static Action replacing(const Facts &facts);
};

} // namespace Quorlet::Internal
