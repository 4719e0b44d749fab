#include "updatepolicy.h"

namespace Quorlet::Internal {

UpdatePolicy::Verdict UpdatePolicy::decide(const Facts &facts)
{
    // A removal the user applied wins over anything this or another process had chosen.
    if (facts.removed)
        return {State::Removed, Action::None};
    if (facts.activity == Activity::Installing)
        return {State::Installing, Action::None};
    if (facts.activity == Activity::Waiting)
        return {State::Waiting, Action::None};

    if (!facts.installed) {
        const State state = facts.activity == Activity::Failed ? State::Failed
                                                               : State::NotInstalled;
        // A renamed project whose copy stands under its old name is not installed a second time
        // beside it, unless the user asks for it.
        const bool installable = facts.listing == Listing::Listed
                                 || (facts.listing == Listing::Renamed
                                     && facts.who != Who::Automatic);
        if (!installable)
            return {facts.listing == Listing::Renamed ? State::Renamed : state, Action::None};
        return {state, Action::Download};
    }

    Verdict verdict = decideInstalled(facts);
    if (facts.activity == Activity::Failed && verdict.state != State::UpToDate)
        verdict.state = State::Failed;
    return verdict;
}

UpdatePolicy::Verdict UpdatePolicy::decideInstalled(const Facts &facts)
{
    // The plug-in adds and updates what the repository lists, and never deletes a copy of its
    // own accord: what the group no longer lists stays as it is.
    if (facts.listing == Listing::NotListed)
        return {State::NoLongerListed, Action::Keep};
    if (facts.listing == Listing::Renamed)
        return {State::Renamed, Action::Keep};

    // Without its manifest the copy is not on the Welcome screen, whatever its commit.
    if (!facts.complete)
        return {State::Incomplete, replacing(facts)};

    const bool bothKnown = !facts.recordedCommit.isEmpty() && !facts.upstreamCommit.isEmpty();
    if (bothKnown && facts.recordedCommit == facts.upstreamCommit && !facts.movedSinceLookup)
        return {State::UpToDate, Action::Keep};
    if (bothKnown && facts.recordedCommit != facts.upstreamCommit)
        return {changedState(facts), replacing(facts)};
    // No commit tells: a project that moved on may have new files, and only its archive says.
    if (facts.movedSinceLookup || facts.who != Who::Automatic)
        return {State::MayHaveUpdate, replacing(facts)};
    return {State::UpToDate, Action::Keep};
}

// How a copy with an update stands: a change of the user's that the update can carry over, file
// by file, is no reason to hold the update back.
UpdatePolicy::State UpdatePolicy::changedState(const Facts &facts)
{
    if (!facts.changed || (facts.mergeable && facts.conflicts == 0))
        return State::UpdateAvailable;
    return facts.mergeable ? State::Conflicting : State::ChangedHere;
}

// What becomes of an installed copy that a new one would replace.
UpdatePolicy::Action UpdatePolicy::replacing(const Facts &facts)
{
    if (!facts.changed)
        return Action::Download;
    if (facts.mergeable && facts.conflicts == 0)
        return Action::Merge;
    switch (facts.who) {
    case Who::Automatic:
        return Action::Keep;
    case Who::Requested:
        return Action::ConfirmFirst;
    case Who::Confirmed:
        // The user decided each conflict, or agreed that the whole copy goes to the trash.
        return facts.mergeable ? Action::Merge : Action::ReplaceThroughTrash;
    }
    return Action::Keep;
}

} // namespace Quorlet::Internal
