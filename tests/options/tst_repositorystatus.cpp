/*
 * Checks the sentences and flags that RepositoryStatus derives from a listing, from install counts
 * and from the result of an update check. Each test slot has a partner ending in _data that fills
 * a table, and Qt Test runs the slot once per row, so a new case is a new row. The inputs are
 * plain values built here and the current time is a constant, so the expected texts can be
 * compared word for word. The server, group and address in those texts come from one shared
 * listing and have to change together with it.
 */
#include <repositorystatus.h>

#include <QTest>

using namespace Quorlet::Internal;

using Failure = Repository::ListingFailure;

// QTest::addColumn and QFETCH carry values in a QVariant, which needs these types declared as
// metatypes. The macro specialises a Qt template, so it has to stay at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(InstallCount)
Q_DECLARE_METATYPE(InstallTracker::CheckSummary)

namespace {

// The page's rows of a repository's examples, by how they stand.
InstallCount counts(int installed = 0, int installing = 0, int waiting = 0, int failed = 0,
                    int updates = 0, int changedHere = 0)
{
    // Waiting installs are part of the active ones: counts(1, 1, 1) gives active 2 and waiting 1,
    // which the summary has to word as "1 installing, 1 waiting to retry".
    InstallCount count;
    count.installed = installed;
    count.active = installing + waiting;
    count.waiting = waiting;
    count.failed = failed;
    count.updates = updates;
    count.changedHere = changedHere;
    return count;
}

// Passed in wherever a text depends on the time left, so that "in 4 s" does not vary with the
// speed of the run.
const QDateTime NOW(QDate(2026, 3, 4), QTime(12, 0, 0), Qt::UTC);
const QString SERVER = QStringLiteral("127.0.0.1:8080");

// The starting point for the rows about a repository the service holds: no failure, no wait and no
// examples set. The expected texts repeat these values literally.
RepositoryStatus::Listing held()
{
    RepositoryStatus::Listing listing;
    listing.held = true;
    listing.server = SERVER;
    listing.group = QStringLiteral("kiv/examples");
    listing.address = QStringLiteral("http://127.0.0.1:8080/kiv/examples");
    return listing;
}

} // namespace

// The options page's words for where a repository stands, as pure rules of what the service
// tells: no server, no page.
class tst_RepositoryStatus : public QObject
{
    Q_OBJECT

private slots:
    void listing_data();
    void listing();
    void summary_data();
    void summary();
    void checkReport_data();
    void checkReport();
};

void tst_RepositoryStatus::listing_data()
{
    QTest::addColumn<bool>("isHeld");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("failureText");
    QTest::addColumn<QString>("failureCause");
    QTest::addColumn<int>("waitStatus");    // 0: no wait
    QTest::addColumn<int>("waitSeconds");   // from now to the retry
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("canRetry"); // a wait for the server's retry ends by itself

    // Shared by the rows for a refused connection, a timeout, an unknown host and a 500 answer:
    // their headline is the same and only the problem text tells them apart.
    const QString unreachable = "The server of the repository cannot be reached.";
    QTest::newRow("not held") << false << Failure::None << QString() << QString() << 0 << 0
                              << "The repository was configured after the IDE started."
                              << "The repository was configured after the IDE started: List "
                                 "Now lists its examples without a restart."
                              << false;
    // Neither a failure nor a wait: there is no problem to show, so that text is empty and there
    // is nothing to retry.
    QTest::newRow("listing") << true << Failure::None << QString() << QString() << 0 << 0
                             << "The examples of this repository are not listed yet." << QString()
                             << false;
    // The retry lies at NOW plus 4000 ms, which gives "in 4 s". The status is quoted as the number
    // alone, since no reply text is at hand.
    QTest::newRow("waiting") << true << Failure::None << QString() << QString() << 503 << 4
                             << "The server of the repository is busy."
                             << "The server 127.0.0.1:8080 is busy (503); trying again in 4 s"
                             << false;
    QTest::newRow("waiting, part of a second left")
        << true << Failure::None << QString() << QString() << 429 << 0
        << "The server of the repository is busy."
        << "The server 127.0.0.1:8080 is busy (429); trying again now" << false;
    // A wait that outlived its request is left from before the failure.
    QTest::newRow("waiting, then refused")
        << true << Failure::ConnectionRefused << QString() << QString() << 503 << 4 << unreachable
        << "The server 127.0.0.1:8080 refused the connection" << true;
    // The full address is shown instead of the server. Retrying is not offered, unlike for the
    // other failures in this table.
    QTest::newRow("invalid address") << true << Failure::InvalidAddress << QString() << QString()
                                     << 0 << 0 << "The address of the repository cannot be used."
                                     << "The address of the repository cannot be used: "
                                        "http://127.0.0.1:8080/kiv/examples"
                                     << false;
    // The failure text "Search error" must not show up in the problem, which names the server and
    // the group instead.
    QTest::newRow("no such group") << true << Failure::NoSuchGroup << "Search error" << QString()
                                   << 0 << 0 << "The server has no such group."
                                   << "The server 127.0.0.1:8080 has no group kiv/examples" << true;
    // The cause is already a whole sentence here and is expected unchanged, while the next row
    // expects its cause to be replaced by other words.
    QTest::newRow("no answer") << true << Failure::TimedOut << QString()
                               << "No answer from 127.0.0.1:8080 for 30 s" << 0 << 0 << unreachable
                               << "No answer from 127.0.0.1:8080 for 30 s" << true;
    QTest::newRow("host not found")
        << true << Failure::HostNotFound << QString() << "Host not found" << 0 << 0 << unreachable
        << "The server 127.0.0.1:8080 was not found: no host has that name" << true;
    // Same headline as during a wait, but this is a final failure: the problem speaks of every
    // attempt, and a retry is offered.
    QTest::newRow("busy") << true << Failure::ServerBusy << QString() << "503 Service Unavailable"
                          << 0 << 0 << "The server of the repository is busy."
                          << "The server 127.0.0.1:8080 was busy (503 Service Unavailable) at "
                             "every attempt"
                          << true;
    QTest::newRow("too large") << true << Failure::TooLarge << "The answer of 127.0.0.1:8080 is too large"
                               << QString() << 0 << 0 << "The server's answer could not be read."
                               << "The answer of 127.0.0.1:8080 is too large" << true;
    // The failure text is only a fragment, so it follows an introduction; the row above has a full
    // sentence that stands alone.
    QTest::newRow("unreadable") << true << Failure::InvalidReply << "null object" << QString() << 0
                                << 0 << "The server's answer could not be read."
                                << "The answer of the server 127.0.0.1:8080 could not be read: "
                                   "null object"
                                << true;
    QTest::newRow("unreachable") << true << Failure::Unreachable << QString()
                                 << "500 Internal Server Error" << 0 << 0 << unreachable
                                 << "The request to the server 127.0.0.1:8080 failed: 500 Internal "
                                    "Server Error"
                                 << true;
}

void tst_RepositoryStatus::listing()
{
    QFETCH(bool, isHeld);
    QFETCH(Failure, failure);
    QFETCH(QString, failureText);
    QFETCH(QString, failureCause);
    QFETCH(int, waitStatus);
    QFETCH(int, waitSeconds);
    QFETCH(QString, headline);
    QFETCH(QString, problem);
    QFETCH(bool, canRetry);

    // Without a held repository the listing stays default-constructed, so the texts cannot rely on
    // a server or group.
    RepositoryStatus::Listing listing = isHeld ? held() : RepositoryStatus::Listing();
    listing.failure = failure;
    listing.failureText = failureText;
    listing.failureCause = failureCause;
    // Part of a second before the retry counts as none left.
    listing.wait = {waitStatus, NOW.addMSecs(waitSeconds > 0 ? waitSeconds * 1000 : -200)};

    QCOMPARE(RepositoryStatus::headline(listing), headline);
    QCOMPARE(RepositoryStatus::problem(listing, NOW), problem);
    // Worked out from the inputs instead of having a column: 503 without a failure is waiting, 503
    // with a refused connection is not.
    QCOMPARE(RepositoryStatus::isWaiting(listing), waitStatus != 0 && failure == Failure::None);
    QCOMPARE(RepositoryStatus::canRetry(listing), canRetry);
}

void tst_RepositoryStatus::summary_data()
{
    // installed, installing, waiting, failed, with an update, changed here
    QTest::addColumn<InstallCount>("counts");
    QTest::addColumn<int>("listed"); // examples online; -1: the listing failed
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("summary");

    // No examples and no failure reads as a listing still under way, not as an empty group.
    QTest::newRow("nothing, listing") << counts() << 0 << QString()
                                      << "Nothing installed. Listing the examples of this "
                                         "repository...";
    QTest::newRow("nothing, listed") << counts() << 3 << QString()
                                     << "Nothing installed. Examples available online: 3";
    QTest::newRow("one of each")
        << counts(1, 1, 1, 1, 1, 1) << 6 << QString()
        << "1 installed, 1 installing, 1 waiting to retry, 1 failed, 1 with an update, 1 changed "
           "here. Examples available online: 6";
    // Counts of zero are left out of the sentence altogether.
    QTest::newRow("some left out") << counts(2, 0, 0, 3, 0, 0) << 5 << QString()
                                   << "2 installed, 3 failed. Examples available online: 5";
    QTest::newRow("listing cut") << counts(1) << 300 << "The listing of group kiv/examples was cut"
                                 << "1 installed. Examples available online: 300. The listing of "
                                    "group kiv/examples was cut";
    QTest::newRow("listing failed") << counts(1) << -1 << QString()
                                    << "1 installed. The server 127.0.0.1:8080 refused the "
                                       "connection";
}

void tst_RepositoryStatus::summary()
{
    QFETCH(InstallCount, counts);
    QFETCH(int, listed);
    QFETCH(QString, cut);
    QFETCH(QString, summary);

    RepositoryStatus::Listing listing = held();
    // The marker -1 becomes 0 examples; the failure set below is what makes the summary give the
    // reason instead of a number.
    listing.examples = std::max(listed, 0);
    listing.cut = cut;
    if (listed < 0)
        listing.failure = Failure::ConnectionRefused;

    QCOMPARE(RepositoryStatus::summary(listing, counts, NOW), summary);
}

void tst_RepositoryStatus::checkReport_data()
{
    QTest::addColumn<InstallTracker::CheckSummary>("summary");
    QTest::addColumn<QString>("report");

    // updated, added, changed here, up to date, failed, first install
    using Summary = InstallTracker::CheckSummary;
    // The braces fill the fields by position, so reordering the fields of CheckSummary would
    // change what these rows mean.
    QTest::newRow("nothing to check") << Summary{} << "Checked for updates: no example to check";
    QTest::newRow("up to date") << Summary{0, 0, 0, 3} << "Checked for updates: 3 up to date";
    QTest::newRow("each its own")
        << Summary{1, 1, 1, 1, 1}
        << "Checked for updates: 1 updated, 1 new, 1 changed here, 1 up to date, 1 failed";
    // The sixth value, true, changes the opening from "Checked for updates" to "Installed
    // examples".
    QTest::newRow("first installs") << Summary{0, 2, 0, 0, 1, true}
                                    << "Installed examples: 2 new, 1 failed";
    // Only the first field is given, so 2 examples were updated; the flag is set by name, and its
    // note follows the counts as a sentence of its own.
    Summary stalled{2};
    stalled.lookupsStalled = true;
    QTest::newRow("lookups stalled")
        << stalled
        << "Checked for updates: 2 updated. The server did not answer the requests for the "
           "examples' commits in time: their archives were downloaded instead";
}

void tst_RepositoryStatus::checkReport()
{
    QFETCH(InstallTracker::CheckSummary, summary);
    QFETCH(QString, report);

    QCOMPARE(RepositoryStatus::checkReport(summary), report);
}

// Runs with a QCoreApplication only, so no widget can be created in these tests.
QTEST_GUILESS_MAIN(tst_RepositoryStatus)

#include "tst_repositorystatus.moc"
