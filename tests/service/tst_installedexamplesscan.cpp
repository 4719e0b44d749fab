/*
 * Checks how installed examples are found and read from their manifests on disk. Tests write
 * manifest files under one repository's folder in the data location, then either call the static
 * scan() and inspect its return value, or start scan objects and collect what finished reports.
 * The data location is emptied before each test, so the exact counts expected hold only for what
 * that test wrote. Tests of started scans reach their results through waits that process events.
 */
#include <datalocation.h>
#include <examplemanifest.h>
#include <testfiles.h>

#include <diskwork.h>
#include <installedexamplesscan.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>

using namespace Quorlet::Internal;

namespace {

const char REPOSITORY[] = "kiv";

// A manifest of these bytes: what the scan reads is under test.
bool writeManifestText(const QString &folder, const QByteArray &content)
{
    return TestFiles::writeFile(DataLocation::repositoryDir(REPOSITORY) + '/' + folder
                                    + "/examples-manifest.xml",
                                content);
}

// An installed example as the plug-in writes its manifest; without a title it names none.
bool installed(const QString &folder, const QString &title = {})
{
    ManifestEntry manifest;
    manifest.module = "Qt";
    manifest.name = title;
    return writeManifest(DataLocation::repositoryDir(REPOSITORY) + '/' + folder, manifest);
}

// The example markup goes in unescaped, so a row must hand over finished XML, with entities such
// as &amp; already written out.
QByteArray manifest(const QByteArray &example)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<instructionals module=\"Qt\"><examples>"
           + example + "</examples></instructionals>\n";
}

} // namespace

// The scan behind the options page: what it reads of each installed example's manifest, and
// that only the latest of several scans reports.
class tst_InstalledExamplesScan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void titleAndTags_data();
    void titleAndTags();
    void everyRepositoryHasAResult();
    void replacedScanIsDropped();
    void scansWhileEveryDiskThreadIsTaken();
};

void tst_InstalledExamplesScan::init()
{
    QVERIFY(DataLocation::cleanDataLocation());
}

// init() cleans only ahead of a test, so the last test's files would stay behind without this.
void tst_InstalledExamplesScan::cleanupTestCase()
{
    QVERIFY(DataLocation::cleanDataLocation());
}

void tst_InstalledExamplesScan::titleAndTags_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("tags");

    QTest::newRow("as the service writes it")
        << manifest("<example name=\"Widgets Gallery\" projectPath=\"x\"><description>d"
                    "</description><tags>widgets,Qt,classic</tags></example>")
        << "Widgets Gallery" << QStringList{"widgets", "Qt", "classic"};
    // The tag text splits at its commas into " a ", " ", "b " and an empty end; trimming and
    // dropping the blanks leaves a and b. The name is trimmed too.
    QTest::newRow("spaces and empty tags")
        << manifest("<example name=\"  Spaced  \"><tags> a , ,b ,</tags></example>") << "Spaced"
        << QStringList{"a", "b"};
    QTest::newRow("no name, no tags") << manifest("<example/>") << "" << QStringList{};
    QTest::newRow("escaped") << manifest("<example name=\"A &amp; B\"><tags>x&lt;y</tags></example>")
                             << "A & B" << QStringList{"x<y"};
    // The tag t belongs to the second example; an empty list shows that it does not leak into the
    // first.
    QTest::newRow("first example only")
        << manifest("<example name=\"One\"></example><example name=\"Two\"><tags>t</tags></example>")
        << "One" << QStringList{};
    // An unreadable manifest still gives an entry, as titleAndTags() expects one example in each
    // row; only its title and tags are empty.
    QTest::newRow("not XML") << QByteArray("garbage") << "" << QStringList{};
}

void tst_InstalledExamplesScan::titleAndTags()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, title);
    QFETCH(QStringList, tags);
    QVERIFY(writeManifestText("demo", content));

    const InstalledExamplesScan::Result result = InstalledExamplesScan::scan({REPOSITORY});

    const QList<InstalledExample> examples = result.value(REPOSITORY);
    QCOMPARE(examples.size(), 1);
    const InstalledExample &example = examples.first();
    QCOMPARE(example.name, QString("demo"));
    // The scan reports the canonical path, with symbolic links resolved, so the expected path has
    // to be resolved the same way.
    QCOMPARE(example.folder,
             QFileInfo(DataLocation::repositoryDir(REPOSITORY) + "/demo").canonicalFilePath());
    // The install time is the modification time of the manifest file, not of the folder.
    QCOMPARE(example.installed, QFileInfo(example.manifest).lastModified());
    QCOMPARE(example.title, title);
    QCOMPARE(example.tags, tags);
}

// A repository without a folder is in the result, empty: the page compares the counts.
void tst_InstalledExamplesScan::everyRepositoryHasAResult()
{
    QVERIFY(installed("demo", "Demo"));

    const InstalledExamplesScan::Result result = InstalledExamplesScan::scan({REPOSITORY, "none"});

    QCOMPARE(result.size(), 2);
    QCOMPARE(result.value(REPOSITORY).size(), 1);
    // value() gives an empty list for a missing key as well, so only contains() proves that the
    // entry is there.
    QVERIFY(result.contains("none"));
    QVERIFY(result.value("none").isEmpty());
}

// Scans started one after another while one runs report once, with what the last one found.
void tst_InstalledExamplesScan::replacedScanIsDropped()
{
    // These lie one level deeper, as group/example0 to group/example199, so the scan must also
    // find examples in nested folders.
    for (int i = 0; i < 200; ++i)
        QVERIFY(installed(QString("group/example%1").arg(i)));
    InstalledExamplesScan scan;
    QList<InstalledExamplesScan::Result> reported;
    connect(&scan, &InstalledExamplesScan::finished, this,
            [&reported](const InstalledExamplesScan::Result &result) { reported << result; });

    scan.start({REPOSITORY});
    QVERIFY(scan.isRunning());
    // Written after the first scan began: only the last scan is sure to see it, which makes the
    // expected count 200 + 1 = 201.
    QVERIFY(installed("latest", "Latest"));
    // Asks for another repository, so that the keys of the reported result tell which scan it came
    // from.
    scan.start({"none"});
    scan.start({REPOSITORY});
    QTRY_VERIFY_WITH_TIMEOUT(!scan.isRunning(), 60000);

    // The first two were replaced before they could report.
    QCOMPARE(reported.size(), 1);
    const InstalledExamplesScan::Result result = reported.first();
    QCOMPARE(result.keys(), QStringList{REPOSITORY});
    const QList<InstalledExample> examples = result.value(REPOSITORY);
    QCOMPARE(examples.size(), 201);
    QVERIFY(std::any_of(examples.cbegin(), examples.cend(), [](const InstalledExample &example) {
        return example.title == "Latest";
    }));
}

// A machine with few cores has few disk threads; scans that take all of them still end, and so
// does the work queued behind them.
void tst_InstalledExamplesScan::scansWhileEveryDiskThreadIsTaken()
{
    for (int i = 0; i < 20; ++i)
        QVERIFY(installed(QString("example%1").arg(i)));
    QThreadPool *disk = DiskWork::pool();
    const int threads = disk->maxThreadCount();
    // The pool is shared, and a failing check returns early; the guard restores its limit on
    // either way out.
    const auto restore = qScopeGuard([disk, threads] { disk->setMaxThreadCount(threads); });
    disk->setMaxThreadCount(1);

    InstalledExamplesScan first;
    InstalledExamplesScan second;
    QList<qsizetype> found;
    // Both scans start before any wait, so they compete for the single thread. Each adds one count
    // of 20, so the order in which they finish does not matter.
    for (InstalledExamplesScan *scan : {&first, &second}) {
        connect(scan, &InstalledExamplesScan::finished, this,
                [&found](const InstalledExamplesScan::Result &result) {
                    found << result.value(REPOSITORY).size();
                });
        scan->start({REPOSITORY});
    }
    // Atomic because the queued work sets it off the main thread while the test reads it here.
    std::atomic_bool queuedRan = false;
    DiskWork::runOffMainThread([&queuedRan] { queuedRan = true; });

    QTRY_COMPARE_WITH_TIMEOUT(found, QList<qsizetype>({20, 20}), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(queuedRan, 60000);
}

QTEST_GUILESS_MAIN(tst_InstalledExamplesScan)

#include "tst_installedexamplesscan.moc"
