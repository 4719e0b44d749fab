#include <example.h>
#include <exampleinstaller.h>
#include <updatetally.h>

#include <QJsonObject>
#include <QTest>

using namespace Quorlet::Internal;

Q_DECLARE_METATYPE(InstallTracker::CheckSummary)

namespace {

const QString REPOSITORY = QStringLiteral("Demo");

using Outcomes = QList<std::pair<QString, QString>>; // example, how its install ended

ExampleInstaller::Result resultOf(const QString &outcome)
{
    if (outcome == "failed")
        return Utils::make_unexpected(InstallError{"Unable to install", "", false});
    ExampleInstaller::Installed installed;
    if (outcome == "up to date")
        installed.outcome = ExampleInstaller::Installed::UpToDate;
    else if (outcome == "kept changed")
        installed.outcome = ExampleInstaller::Installed::KeptChanged;
    else if (outcome == "removed")
        installed.outcome = ExampleInstaller::Installed::Removed;
    return installed;
}

Repository::ExamplePtr exampleNamed(const QString &name)
{
    return QSharedPointer<Example>::create(QJsonObject{{"id", 7},
                                                       {"name", name.toUpper()},
                                                       {"path", name},
                                                       {"web_url", "http://127.0.0.1/" + name}});
}

} // namespace

// What an update check found, counted from its decision to the end of its last install, and the
// status text that tells it: pure rules, without a server.
class tst_UpdateTally : public QObject
{
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void text_data();
    void text();
    void keptChangedTitlesAreTakenOnce();
};

void tst_UpdateTally::counts_data()
{
    QTest::addColumn<QStringList>("download");   // the decision's downloads
    QTest::addColumn<QStringList>("installed");  // of those, the ones installed when it began
    QTest::addColumn<int>("upToDate");           // copies the decision found up to date
    QTest::addColumn<QStringList>("changedHere"); // copies the decision left as the user changed them
    QTest::addColumn<Outcomes>("outcomes");      // "forgotten": the example was removed
    QTest::addColumn<bool>("finished");
    // updated, added, changed here, up to date, failed
    QTest::addColumn<QList<int>>("summary");
    QTest::addColumn<bool>("firstInstall");

    QTest::newRow("first installs")
        << QStringList{"a", "b"} << QStringList() << 0 << QStringList()
        << Outcomes{{"a", "replaced"}, {"b", "replaced"}} << true << QList<int>{0, 2, 0, 0, 0}
        << true;
    QTest::newRow("updates")
        << QStringList{"a", "b"} << QStringList{"a", "b"} << 0 << QStringList()
        << Outcomes{{"a", "replaced"}, {"b", "replaced"}} << true << QList<int>{2, 0, 0, 0, 0}
        << false;
    QTest::newRow("an update and a new example, one failed")
        << QStringList{"a", "b", "c"} << QStringList{"a"} << 1 << QStringList()
        << Outcomes{{"a", "replaced"}, {"b", "replaced"}, {"c", "failed"}} << true
        << QList<int>{1, 1, 0, 1, 1} << false;
    QTest::newRow("same commit after all")
        << QStringList{"a"} << QStringList{"a"} << 2 << QStringList() << Outcomes{{"a", "up to date"}}
        << true << QList<int>{0, 0, 0, 3, 0} << false;
    QTest::newRow("changed here, found by the decision and by the install")
        << QStringList{"a"} << QStringList{"a"} << 0 << QStringList{"b"}
        << Outcomes{{"a", "kept changed"}} << true << QList<int>{0, 0, 2, 0, 0} << false;
    QTest::newRow("removed while it installed")
        << QStringList{"a", "b"} << QStringList{"a"} << 0 << QStringList()
        << Outcomes{{"a", "removed"}, {"b", "replaced"}} << true << QList<int>{0, 1, 0, 0, 0}
        << false;
    QTest::newRow("removed before its install ended")
        << QStringList{"a", "b"} << QStringList() << 0 << QStringList()
        << Outcomes{{"a", "forgotten"}, {"b", "replaced"}} << true << QList<int>{0, 1, 0, 0, 0}
        << true;
    QTest::newRow("an install still runs")
        << QStringList{"a", "b"} << QStringList() << 0 << QStringList() << Outcomes{{"a", "replaced"}}
        << false << QList<int>() << true;
    QTest::newRow("an install that is not the check's")
        << QStringList{"a"} << QStringList{"a"} << 0 << QStringList()
        << Outcomes{{"x", "replaced"}, {"a", "replaced"}, {"a", "failed"}} << true
        << QList<int>{1, 0, 0, 0, 0} << false;
    QTest::newRow("nothing to download") << QStringList() << QStringList() << 3 << QStringList()
                                         << Outcomes() << true << QList<int>{0, 0, 0, 3, 0} << false;
    QTest::newRow("nothing at all") << QStringList() << QStringList() << 0 << QStringList()
                                    << Outcomes() << true << QList<int>{0, 0, 0, 0, 0} << true;
}

void tst_UpdateTally::counts()
{
    QFETCH(QStringList, download);
    QFETCH(QStringList, installed);
    QFETCH(int, upToDate);
    QFETCH(QStringList, changedHere);
    QFETCH(Outcomes, outcomes);
    QFETCH(bool, finished);
    QFETCH(QList<int>, summary);
    QFETCH(bool, firstInstall);

    UpdateCheck::Decision decision;
    decision.download = QSet<QString>(download.cbegin(), download.cend());
    decision.installed = QSet<QString>(installed.cbegin(), installed.cend());
    for (int i = 0; i < upToDate; ++i)
        decision.upToDate << QString("Up to date %1").arg(i);
    for (const QString &name : changedHere)
        decision.changedHere.append({exampleNamed(name), InstallRecord::Changes()});
    UpdateTally tally;

    tally.begin(REPOSITORY, decision);
    QVERIFY(tally.isCounting(REPOSITORY));
    for (const auto &[example, outcome] : outcomes) {
        if (outcome == "forgotten")
            tally.forget(REPOSITORY, example);
        else
            tally.count(REPOSITORY, example, resultOf(outcome));
    }
    const std::optional<InstallTracker::CheckSummary> found = tally.takeFinished(REPOSITORY);

    QCOMPARE(found.has_value(), finished);
    QCOMPARE(tally.isCounting(REPOSITORY), !finished);
    if (!found)
        return;
    QCOMPARE((QList<int>{found->updated, found->added, found->changedHere, found->upToDate,
                         found->failed}),
             summary);
    QCOMPARE(found->firstInstall, firstInstall);
    QVERIFY(found->isValid());
    // Taken out: the next check begins afresh.
    QVERIFY(!tally.takeFinished(REPOSITORY));
}

void tst_UpdateTally::text_data()
{
    QTest::addColumn<InstallTracker::CheckSummary>("summary");
    QTest::addColumn<QString>("text");

    // updated, added, changed here, up to date, failed
    QTest::newRow("nothing") << InstallTracker::CheckSummary{}
                             << "Update check: 0 updated, 0 new, 0 changed here, 0 up to date, 0 failed";
    QTest::newRow("each its own") << InstallTracker::CheckSummary{1, 2, 3, 4, 5}
                                  << "Update check: 1 updated, 2 new, 3 changed here, 4 up to date, "
                                     "5 failed";
    InstallTracker::CheckSummary stalled{16};
    stalled.lookupsStalled = true;
    QTest::newRow("lookups stalled")
        << stalled
        << "Update check: 16 updated, 0 new, 0 changed here, 0 up to date, 0 failed. The server did "
           "not answer the requests for the examples' commits in time: their archives were "
           "downloaded instead";
}

void tst_UpdateTally::text()
{
    QFETCH(InstallTracker::CheckSummary, summary);
    QFETCH(QString, text);

    QCOMPARE(UpdateTally::text(summary), text);
    QCOMPARE(UpdateTally::lookupsNote(summary).isEmpty(), !summary.lookupsStalled);
}

// The changed copies that updates left are named once each, sorted, per repository.
void tst_UpdateTally::keptChangedTitlesAreTakenOnce()
{
    UpdateTally tally;
    UpdateCheck::Decision decision;
    decision.changedHere.append({exampleNamed("zeta"), InstallRecord::Changes()});
    tally.begin(REPOSITORY, decision);
    tally.noteKeptChanged(REPOSITORY, "ALPHA");
    tally.noteKeptChanged("Other", "OTHER");

    QCOMPARE(tally.takeKeptChanged(REPOSITORY), (QStringList{"ALPHA", "ZETA"}));
    QCOMPARE(tally.takeKeptChanged(REPOSITORY), QStringList());
    QCOMPARE(tally.takeKeptChanged("Other"), QStringList("OTHER"));
}

QTEST_GUILESS_MAIN(tst_UpdateTally)

#include "tst_updatetally.moc"
