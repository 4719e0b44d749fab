#include <updatepolicy.h>

#include <QTest>

using namespace Quorlet::Internal;

using Facts = UpdatePolicy::Facts;
using State = UpdatePolicy::State;
using Action = UpdatePolicy::Action;
using Who = UpdatePolicy::Who;
using Listing = UpdatePolicy::Listing;
using Activity = UpdatePolicy::Activity;

Q_DECLARE_METATYPE(UpdatePolicy::Facts)
Q_DECLARE_METATYPE(UpdatePolicy::State)
Q_DECLARE_METATYPE(UpdatePolicy::Action)

namespace {

const QString OLD = QStringLiteral("1111111111111111111111111111111111111111");
const QString NEW = QStringLiteral("2222222222222222222222222222222222222222");

// A complete, unchanged copy of commit OLD that the repository lists.
Facts installedCopy()
{
    Facts facts;
    facts.installed = true;
    facts.complete = true;
    facts.recordedCommit = OLD;
    facts.upstreamCommit = OLD;
    facts.listing = Listing::Listed;
    return facts;
}

Facts notInstalled()
{
    Facts facts;
    facts.listing = Listing::Listed;
    return facts;
}

template<typename Change>
Facts with(Facts facts, Change change)
{
    change(facts);
    return facts;
}

} // namespace

// How an example stands and what may be done with its copy, for every combination that the
// check, the installer and the page meet.
class tst_UpdatePolicy : public QObject
{
    Q_OBJECT

private slots:
    void decides_data();
    void decides();
};

void tst_UpdatePolicy::decides_data()
{
    QTest::addColumn<Facts>("facts");
    QTest::addColumn<State>("state");
    QTest::addColumn<Action>("action");

    const auto newCommit = [](Facts &f) { f.upstreamCommit = NEW; };
    const auto changed = [](Facts &f) { f.changed = true; };
    const auto requested = [](Facts &f) { f.who = Who::Requested; };
    const auto confirmed = [](Facts &f) { f.who = Who::Confirmed; };
    const auto unknownCommits = [](Facts &f) { f.recordedCommit.clear(); f.upstreamCommit.clear(); };
    // The record knows the installed contents: the user's changes can be brought over.
    const auto mergeable = [](Facts &f) { f.mergeable = true; };
    const auto conflicts = [](Facts &f) { f.mergeable = true; f.conflicts = 2; };

    QTest::newRow("same commit") << installedCopy() << State::UpToDate << Action::Keep;
    QTest::newRow("same commit, changed here")
        << with(installedCopy(), changed) << State::UpToDate << Action::Keep;
    QTest::newRow("same commit, asked for")
        << with(installedCopy(), requested) << State::UpToDate << Action::Keep;
    QTest::newRow("activity moved, commit not asked yet")
        << with(installedCopy(), [](Facts &f) { f.movedSinceLookup = true; })
        << State::MayHaveUpdate << Action::Download;
    QTest::newRow("new commit") << with(installedCopy(), newCommit) << State::UpdateAvailable
                                << Action::Download;
    QTest::newRow("new commit, asked for")
        << with(with(installedCopy(), newCommit), requested) << State::UpdateAvailable
        << Action::Download;
    QTest::newRow("new commit, changed here")
        << with(with(installedCopy(), newCommit), changed) << State::ChangedHere << Action::Keep;
    QTest::newRow("new commit, changed here, asked for")
        << with(with(with(installedCopy(), newCommit), changed), requested) << State::ChangedHere
        << Action::ConfirmFirst;
    QTest::newRow("new commit, changed here, agreed to the trash")
        << with(with(with(installedCopy(), newCommit), changed), confirmed) << State::ChangedHere
        << Action::ReplaceThroughTrash;
    QTest::newRow("new commit, changed here, contents known")
        << with(with(with(installedCopy(), newCommit), changed), mergeable)
        << State::UpdateAvailable << Action::Merge;
    QTest::newRow("new commit, changed here, contents known, asked for")
        << with(with(with(with(installedCopy(), newCommit), changed), mergeable), requested)
        << State::UpdateAvailable << Action::Merge;
    QTest::newRow("new commit, unchanged, contents known")
        << with(with(installedCopy(), newCommit), mergeable) << State::UpdateAvailable
        << Action::Download;
    QTest::newRow("new commit, conflicts")
        << with(with(with(installedCopy(), newCommit), changed), conflicts)
        << State::Conflicting << Action::Keep;
    QTest::newRow("new commit, conflicts, asked for")
        << with(with(with(with(installedCopy(), newCommit), changed), conflicts), requested)
        << State::Conflicting << Action::ConfirmFirst;
    QTest::newRow("new commit, conflicts decided")
        << with(with(with(with(installedCopy(), newCommit), changed), conflicts), confirmed)
        << State::Conflicting << Action::Merge;
    QTest::newRow("same commit, conflicts")
        << with(with(installedCopy(), changed), conflicts) << State::UpToDate << Action::Keep;
    QTest::newRow("moved, changed here, contents known")
        << with(with(with(installedCopy(), unknownCommits), changed), [](Facts &f) {
               f.mergeable = true;
               f.movedSinceLookup = true;
           })
        << State::MayHaveUpdate << Action::Merge;
    QTest::newRow("no commit known, nothing moved")
        << with(installedCopy(), unknownCommits) << State::UpToDate << Action::Keep;
    QTest::newRow("no commit known, asked for")
        << with(with(installedCopy(), unknownCommits), requested) << State::MayHaveUpdate
        << Action::Download;
    QTest::newRow("no commit known, moved, changed here")
        << with(with(installedCopy(), unknownCommits), [](Facts &f) {
               f.movedSinceLookup = true;
               f.changed = true;
           })
        << State::MayHaveUpdate << Action::Keep;
    QTest::newRow("only the server's commit known")
        << with(installedCopy(), [](Facts &f) { f.recordedCommit.clear(); }) << State::UpToDate
        << Action::Keep;
    QTest::newRow("manifest missing at the same commit")
        << with(installedCopy(), [](Facts &f) { f.complete = false; }) << State::Incomplete
        << Action::Download;
    QTest::newRow("manifest missing, changed here")
        << with(installedCopy(), [](Facts &f) { f.complete = false; f.changed = true; })
        << State::Incomplete << Action::Keep;
    QTest::newRow("manifest missing, changed here, asked for")
        << with(installedCopy(), [](Facts &f) {
               f.complete = false;
               f.changed = true;
               f.who = Who::Requested;
           })
        << State::Incomplete << Action::ConfirmFirst;
    QTest::newRow("no longer listed")
        << with(with(installedCopy(), newCommit), [](Facts &f) { f.listing = Listing::NotListed; })
        << State::NoLongerListed << Action::Keep;
    QTest::newRow("renamed upstream")
        << with(installedCopy(), [](Facts &f) { f.listing = Listing::Renamed; }) << State::Renamed
        << Action::Keep;
    QTest::newRow("removed") << with(installedCopy(), [](Facts &f) { f.removed = true; })
                             << State::Removed << Action::None;
    QTest::newRow("removed, then asked for")
        << with(notInstalled(), [](Facts &f) {
               f.removed = true;
               f.who = Who::Requested;
           })
        << State::Removed << Action::None;
    QTest::newRow("installing") << with(installedCopy(), [](Facts &f) { f.activity = Activity::Installing; })
                                << State::Installing << Action::None;
    QTest::newRow("waiting to retry") << with(notInstalled(), [](Facts &f) { f.activity = Activity::Waiting; })
                                      << State::Waiting << Action::None;
    QTest::newRow("failed first install")
        << with(notInstalled(), [](Facts &f) { f.activity = Activity::Failed; }) << State::Failed
        << Action::Download;
    QTest::newRow("failed update")
        << with(with(installedCopy(), newCommit), [](Facts &f) { f.activity = Activity::Failed; })
        << State::Failed << Action::Download;
    QTest::newRow("failed, then found up to date")
        << with(installedCopy(), [](Facts &f) { f.activity = Activity::Failed; })
        << State::UpToDate << Action::Keep;
    QTest::newRow("missing") << notInstalled() << State::NotInstalled << Action::Download;
    QTest::newRow("missing, no listing yet")
        << with(notInstalled(), [](Facts &f) { f.listing = Listing::Unknown; })
        << State::NotInstalled << Action::None;
    QTest::newRow("missing, not listed")
        << with(notInstalled(), [](Facts &f) { f.listing = Listing::NotListed; })
        << State::NotInstalled << Action::None;
    QTest::newRow("renamed project of a copy under its old name")
        << with(notInstalled(), [](Facts &f) { f.listing = Listing::Renamed; }) << State::Renamed
        << Action::None;
    QTest::newRow("renamed project, asked for")
        << with(notInstalled(), [](Facts &f) {
               f.listing = Listing::Renamed;
               f.who = Who::Requested;
           })
        << State::NotInstalled << Action::Download;
}

void tst_UpdatePolicy::decides()
{
    QFETCH(Facts, facts);
    QFETCH(State, state);
    QFETCH(Action, action);

    const UpdatePolicy::Verdict verdict = UpdatePolicy::decide(facts);

    QCOMPARE(int(verdict.state), int(state));
    QCOMPARE(int(verdict.action), int(action));
}

QTEST_GUILESS_MAIN(tst_UpdatePolicy)

#include "tst_updatepolicy.moc"
