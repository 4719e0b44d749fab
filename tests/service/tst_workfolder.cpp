#include "servicetest.h"

#include <foldername.h>
#include <installlock.h>
#include <stagingfolder.h>
#include <workfolder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

using namespace Quorlet::Internal;
using namespace ServiceTest;

namespace {

const QString DEAD_OWNER = QStringLiteral("deadbeef00");

QString workPath(const QString &name)
{
    return WorkFolder::path() + QLatin1Char('/') + name;
}

// A staging folder of an owner that holds no owner lock, as a process that was killed left it.
QString deadStaging(const QString &example)
{
    QTemporaryDir folder(WorkFolder::stagingTemplate(DEAD_OWNER, example));
    folder.setAutoRemove(false);
    writeFile(folder.path() + QStringLiteral("/install"), ("Demo\n" + example).toUtf8());
    return folder.path();
}

// A temporary archive as the plug-in names them.
QString temporaryArchive(const QString &name)
{
    QTemporaryFile file(QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX.tar.gz"));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    file.write("archive");
    return file.fileName(); // also gives the file its name
}

} // namespace

// The files of the work folder: their names, the clean-up of what dead processes left there,
// and the locks among processes.
class tst_WorkFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void folderNames_data();
    void folderNames();
    void prefixKeepsWholeCharacters_data();
    void prefixKeepsWholeCharacters();

    void namesRoundTrip_data();
    void namesRoundTrip();
    void refusesAWorkFolderThatIsNoFolder_data();
    void refusesAWorkFolderThatIsNoFolder();
    void cleanUpRemovesOnlyArchivesItMade_data();
    void cleanUpRemovesOnlyArchivesItMade();
    void locks_data();
    void locks();
    void cleanUpRemovesStaleLocks();
    void cleanUpKeepsWhatIsNoLeftover_data();
    void cleanUpKeepsWhatIsNoLeftover();

private:
    QStringList m_keep; // files outside the data location that a test made
};

void tst_WorkFolder::init()
{
    QVERIFY(cleanDataLocation());
}

void tst_WorkFolder::cleanup()
{
    for (const QString &file : std::as_const(m_keep))
        QFile::remove(file);
    m_keep.clear();
    QVERIFY(cleanDataLocation());
}

void tst_WorkFolder::folderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // empty: accepted

    QTest::newRow("plain") << "demo" << QString();
    QTest::newRow("255 bytes") << QString(255, QLatin1Char('a')) << QString();
    QTest::newRow("256 bytes") << QString(256, QLatin1Char('a'))
                               << "The name is longer than a folder name can be (255 bytes).";
    // 128 characters, but two bytes each in the file system's encoding.
    QTest::newRow("256 bytes of umlauts") << QString(128, QChar(0x00E4))
                                          << "The name is longer than a folder name can be (255 bytes).";
    QTest::newRow("empty") << QString() << "The name is empty.";
    QTest::newRow("dot dot") << ".." << "The name starts with a dot.";
    QTest::newRow("work folder") << ".quorlet" << "The name is that of the plug-in's own work folder.";
    QTest::newRow("work folder in capitals") << ".QUORLET"
                                             << "The name is that of the plug-in's own work folder.";
    QTest::newRow("separator") << "a/b" << "The name contains a path separator.";
    // What the platform's file system holds is accepted on that platform.
#ifdef Q_OS_WIN
    QTest::newRow("device") << "aux.txt" << "The name cannot be used for a folder on this system.";
    QTest::newRow("colon") << "my:repo" << "The name cannot be used for a folder on this system.";
    QTest::newRow("trailing dot") << "demo." << "The name cannot be used for a folder on this system.";
#else
    QTest::newRow("device") << "aux.txt" << QString();
    QTest::newRow("colon") << "my:repo" << QString();
    QTest::newRow("trailing dot") << "demo." << QString();
#endif
    QTest::newRow("hidden") << ".hidden" << QString();
}

void tst_WorkFolder::folderNames()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);

    const auto checked = FolderName::check(name);
    QCOMPARE(bool(checked), refusal.isEmpty());
    if (!checked)
        QCOMPARE(checked.error(), refusal);
}

void tst_WorkFolder::prefixKeepsWholeCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("prefix");

    const QString umlauts(100, QChar(0x00E4));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    QTest::newRow("half an umlaut left out") << umlauts << 9 << QString(4, QChar(0x00E4));
    QTest::newRow("umlauts that fit exactly") << umlauts << 10 << QString(5, QChar(0x00E4));
    QTest::newRow("emoji of four bytes") << emoji << 7 << emoji.left(2);
    QTest::newRow("shorter than the room") << "demo" << 48 << "demo";
    QTest::newRow("no room") << "demo" << 0 << QString();
}

void tst_WorkFolder::prefixKeepsWholeCharacters()
{
    QFETCH(QString, name);
    QFETCH(int, maxBytes);
    QFETCH(QString, prefix);

    QCOMPARE(FolderName::prefix(name, maxBytes), prefix);
}

void tst_WorkFolder::namesRoundTrip_data()
{
    QTest::addColumn<QString>("example");

    QTest::newRow("plain") << "demo";
    QTest::newRow("with hyphens") << "qt-quick-demo-2";
    QTest::newRow("long") << QString(250, QLatin1Char('a'));
    QTest::newRow("non-ASCII, long") << QString(120, QChar(0x00E4));
}

// Whatever the example's name, what the unit names it parses back to its kind and owner, and
// every name fits the file system.
void tst_WorkFolder::namesRoundTrip()
{
    QFETCH(QString, example);
    QVERIFY(FolderName::isValid(example));
    QVERIFY(WorkFolder::ensure());
    const QString owner = InstallLock::ownerToken();
    QVERIFY(!owner.isEmpty());

    QTemporaryDir staging(WorkFolder::stagingTemplate(owner, example));
    QVERIFY2(staging.isValid(), qPrintable(staging.errorString()));
    QTemporaryFile record(WorkFolder::downloadRecordTemplate(owner));
    QVERIFY(record.open());
    // Linux makes a temporary file without a name until its name is asked for.
    QVERIFY(QFileInfo::exists(record.fileName()));
    QVERIFY(writeFile(WorkFolder::exampleLockPath(QStringLiteral("Demo"), example), owner.toLatin1()));
    const QString installRecord = WorkFolder::installRecordPath(QStringLiteral("Demo"), example);
    QVERIFY(QDir().mkpath(QFileInfo(installRecord).path()));
    QVERIFY(writeFile(installRecord, "record"));

    QHash<WorkFolder::Kind, QStringList> found;
    for (const WorkFolder::Entry &entry : WorkFolder::entries()) {
        found[entry.kind].append(QFileInfo(entry.path).fileName());
        if (entry.kind != WorkFolder::Kind::ExampleLock)
            QCOMPARE(entry.owner, owner);
    }
    QCOMPARE(found.value(WorkFolder::Kind::Staging), QStringList(QFileInfo(staging.path()).fileName()));
    QCOMPARE(found.value(WorkFolder::Kind::DownloadRecord),
             QStringList(QFileInfo(record.fileName()).fileName()));
    QCOMPARE(found.value(WorkFolder::Kind::OwnerLock),
             QStringList(QFileInfo(WorkFolder::ownerLockPath(owner)).fileName()));
    QCOMPARE(found.value(WorkFolder::Kind::ExampleLock).size(), 1);
    // Records of installed copies are no leftovers of an install.
    QCOMPARE(found.size(), 4);
    QVERIFY(QFileInfo(installRecord).isFile());
    QVERIFY(installRecord.startsWith(WorkFolder::installRecordFolder() + QLatin1Char('/')));
}

void tst_WorkFolder::refusesAWorkFolderThatIsNoFolder_data()
{
    QTest::addColumn<bool>("link");

    QTest::newRow("link to a folder") << true;
    QTest::newRow("file") << false;
}

// Nothing is made in, or removed through, a work folder that is a link or a file.
void tst_WorkFolder::refusesAWorkFolderThatIsNoFolder()
{
    QFETCH(bool, link);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString userFolder = elsewhere.filePath(QStringLiteral("staging-deadbeef00-demo-abcdef"));
    QVERIFY(writeFile(userFolder + QStringLiteral("/notes.txt"), "mine"));
    QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("download-deadbeef00-abcdef")), "x"));
    QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("0123.lock")), ""));
    const QStringList before = treeOf(elsewhere.path());

    QVERIFY(QDir().mkpath(DataLocation::folder()));
    if (link)
        QVERIFY(QFile::link(elsewhere.path(), WorkFolder::path()));
    else
        QVERIFY(writeFile(WorkFolder::path(), "not a folder"));

    const auto ensured = WorkFolder::ensure();
    QVERIFY(!ensured);
    QVERIFY2(ensured.error().contains(QDir::toNativeSeparators(WorkFolder::path())),
             qPrintable(ensured.error()));
    QVERIFY(WorkFolder::entries().isEmpty());
    QVERIFY(StagingFolder::removeLeftovers().isEmpty());
    QVERIFY(!StagingFolder::create(QStringLiteral("Demo"), QStringLiteral("demo")));
    QCOMPARE(treeOf(elsewhere.path()), before);
    QCOMPARE(QFileInfo(WorkFolder::path()).isSymLink(), link);
}

void tst_WorkFolder::cleanUpRemovesOnlyArchivesItMade_data()
{
    // %1: an archive the plug-in made; %2: a folder outside the temporary folder, %3 its name;
    // %4: the temporary folder; %5: a file there named as the plug-in names its archives.
    QTest::addColumn<QString>("record");
    // The birth time the record carries: that of the file it names, so that only the path
    // guards it, or that of the plug-in's archive.
    QTest::addColumn<bool>("bornAsNamed");
    QTest::addColumn<bool>("removed");

    QTest::newRow("its own archive") << "%1" << true << true;
    QTest::newRow("no record") << QString() << true << false;
    QTest::newRow("a file outside the temporary folder") << "%2/mine-abcdef.tar.gz" << true << false;
    QTest::newRow("a path through the temporary folder leading out")
        << "%4/%3/../%3/mine-abcdef.tar.gz" << true << false;
    // Made after the record: only its birth time tells it from the plug-in's archive.
    QTest::newRow("another archive of the temporary folder") << "%5" << false << false;
    // Relative to the working folder, which is the temporary folder.
    QTest::newRow("a relative path") << "mine-abcdef.tar.gz" << true << false;
    QTest::newRow("a link in the temporary folder") << "%4/mine-link00.tar.gz" << true << false;
    QTest::newRow("a file of the temporary folder named otherwise") << "%4/notes.txt" << true << false;
    QTest::newRow("garbage") << "\x01\x02 garbage" << true << false;
}

// A damaged or planted record of a dead process's staging folder or download deletes only a
// temporary archive that the plug-in made, never what else it names.
void tst_WorkFolder::cleanUpRemovesOnlyArchivesItMade()
{
    QFETCH(QString, record);
    QFETCH(bool, bornAsNamed);
    QFETCH(bool, removed);

    QVERIFY(WorkFolder::ensure());
    const QString other = QDir::tempPath() + QStringLiteral("/mine-abcdef.tar.gz");
    QVERIFY(writeFile(other, "user's archive"));
    // The two files must not share a birth time, which the file system keeps to a clock tick.
    const QDateTime otherBorn = QFileInfo(other).birthTime();
    QVERIFY(QTest::qWaitFor([&] {
        return !otherBorn.isValid() || QDateTime::currentDateTime() > otherBorn.addMSecs(20);
    }));
    const QString own = temporaryArchive(QStringLiteral("demo"));
    QVERIFY(!own.isEmpty());
    QVERIFY(!otherBorn.isValid() || QFileInfo(own).birthTime() != otherBorn);
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("mine-abcdef.tar.gz"));
    QVERIFY(writeFile(outside, "user's archive"));
    const QString link = QDir::tempPath() + QStringLiteral("/mine-link00.tar.gz");
    QVERIFY(QFile::link(outside, link));
    const QString notes = QDir::tempPath() + QStringLiteral("/notes.txt");
    QVERIFY(writeFile(notes, "user's notes"));
    m_keep << own << other << link << notes;
    const QString workingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    const auto restore = qScopeGuard([workingFolder] { QDir::setCurrent(workingFolder); });

    // Each marker by itself: arg() with several arguments fills whichever markers there are.
    QString recordedArchive = record;
    recordedArchive.replace("%1", own)
        .replace("%2", elsewhere.path())
        .replace("%3", QFileInfo(elsewhere.path()).fileName())
        .replace("%4", QDir::tempPath())
        .replace("%5", other);
    const QString recordText = record.isEmpty()
        ? QString()
        : bornAsNamed ? WorkFolder::archiveRecordText(recordedArchive)
                      : recordedArchive + '\n' + WorkFolder::archiveRecordText(own).section('\n', 1);
    const QString staging = deadStaging(QStringLiteral("demo"));
    if (!recordText.isEmpty())
        QVERIFY(WorkFolder::writeText(staging + QStringLiteral("/archive"), recordText));
    QTemporaryFile download(WorkFolder::downloadRecordTemplate(DEAD_OWNER));
    download.setAutoRemove(false);
    QVERIFY(download.open());
    QVERIFY(QFileInfo::exists(download.fileName()));
    download.write(recordText.toUtf8());
    download.close();

    const QList<StagingFolder::Interrupted> interrupted = StagingFolder::removeLeftovers();

    QCOMPARE(interrupted.size(), 1);
    QCOMPARE(interrupted.constFirst().exampleName, QStringLiteral("demo"));
    QVERIFY(!QFileInfo::exists(staging));
    QVERIFY(!QFileInfo::exists(download.fileName()));
    QCOMPARE(QFileInfo::exists(own), !removed);
    QVERIFY(QFileInfo::exists(outside));
    QVERIFY(QFileInfo::exists(other));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(notes));
}

void tst_WorkFolder::locks_data()
{
    QTest::addColumn<QByteArray>("content"); // "<live>", "<dead>" or the lock file's bytes
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("taken");

    QTest::newRow("live owner") << QByteArray("<live>") << 3600 << false;
    QTest::newRow("dead owner") << QByteArray("<dead>") << 0 << true;
    QTest::newRow("empty, just made") << QByteArray() << 0 << false;
    QTest::newRow("empty, old") << QByteArray() << 60 << true;
    // Its time ahead of the clock, which was set back since.
    QTest::newRow("empty, dated ahead") << QByteArray() << -3600 << true;
    QTest::newRow("garbage, old") << QByteArray("\x01zz not a token \xff") << 60 << true;
    QTest::newRow("too long, old") << QByteArray(200, 'a') << 60 << true;
}

// A lock is respected while its holder runs and broken at once when its owner is gone; one
// that names no owner is given a grace time, then broken. The wait is far shorter than the
// installs' own, so a lock that is taken was broken, not waited out.
void tst_WorkFolder::locks()
{
    QFETCH(QByteArray, content);
    QFETCH(int, ageSeconds);
    QFETCH(bool, taken);

    QVERIFY(WorkFolder::ensure());
    // A live owner: another holder of an owner lock in a running process.
    QLockFile liveOwner(WorkFolder::ownerLockPath(QStringLiteral("feed01")));
    QVERIFY(liveOwner.tryLock(0));
    if (content == "<live>")
        content = "feed01";
    else if (content == "<dead>")
        content = DEAD_OWNER.toLatin1();

    const QString lock = WorkFolder::exampleLockPath(QStringLiteral("Demo"), QStringLiteral("demo"));
    QVERIFY(writeFile(lock, content));
    QVERIFY(setModified(lock, QDateTime::currentDateTime().addSecs(-ageSeconds)));

    QCOMPARE(InstallLock::acquire(lock, 300), taken);
    if (taken) {
        QCOMPARE(readFile(lock), InstallLock::ownerToken().toLatin1());
        InstallLock::release(lock);
        QVERIFY(!QFileInfo::exists(lock));
    } else {
        QCOMPARE(readFile(lock), content);
    }
}

// At start, example locks that nobody holds go; held ones stay.
void tst_WorkFolder::cleanUpRemovesStaleLocks()
{
    QVERIFY(WorkFolder::ensure());
    QLockFile liveOwner(WorkFolder::ownerLockPath(QStringLiteral("feed01")));
    QVERIFY(liveOwner.tryLock(0));
    const QString held = WorkFolder::exampleLockPath(QStringLiteral("Demo"), QStringLiteral("held"));
    const QString dead = WorkFolder::exampleLockPath(QStringLiteral("Demo"), QStringLiteral("dead"));
    const QString empty = WorkFolder::exampleLockPath(QStringLiteral("Demo"), QStringLiteral("empty"));
    QVERIFY(writeFile(held, "feed01"));
    QVERIFY(writeFile(dead, DEAD_OWNER.toLatin1()));
    QVERIFY(writeFile(empty, ""));
    QVERIFY(setModified(empty, QDateTime::currentDateTime().addSecs(-60)));

    StagingFolder::removeLeftovers();

    QVERIFY(QFileInfo::exists(held));
    QVERIFY(!QFileInfo::exists(dead));
    QVERIFY(!QFileInfo::exists(empty));
}

void tst_WorkFolder::cleanUpKeepsWhatIsNoLeftover_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("a link named as a staging folder") << "link";
    QTest::newRow("a running process's staging folder") << "running";
    QTest::newRow("a folder of another name") << "other";
    QTest::newRow("an installed copy kept aside, no trash") << "aside";
    QTest::newRow("an installed copy kept aside") << "trash";
}

// The clean-up at start removes what processes that are gone left in the work folder, and nothing
// through a link, nothing of a running process, nothing it did not make, and no installed copy
// that a failed swap kept aside unless it can go to the trash.
void tst_WorkFolder::cleanUpKeepsWhatIsNoLeftover()
{
    QFETCH(QString, kind);
    QVERIFY(WorkFolder::ensure());
    QVERIFY(cleanTrash());
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QString kept;
    if (kind == "link") {
        kept = elsewhere.path();
        QVERIFY(writeFile(kept + QStringLiteral("/notes.txt"), "mine"));
        QVERIFY(QFile::link(kept, workPath(QStringLiteral("staging-deadbeef00-demo-abcdef"))));
    } else if (kind == "running") {
        const QString owner = InstallLock::ownerToken();
        QVERIFY(!owner.isEmpty());
        QTemporaryDir folder(WorkFolder::stagingTemplate(owner, QStringLiteral("demo")));
        folder.setAutoRemove(false);
        kept = folder.path();
        QVERIFY(writeFile(kept + QStringLiteral("/install"), "Demo\ndemo"));
        QVERIFY(writeFile(kept + QStringLiteral("/unpacked/demo/main.cpp"), "int main() {}\n"));
    } else if (kind == "other") {
        kept = workPath(QStringLiteral("notes"));
        QVERIFY(writeFile(kept + QStringLiteral("/notes.txt"), "mine"));
    } else {
        const QString staging = deadStaging(QStringLiteral("demo"));
        QVERIFY(writeFile(staging + QStringLiteral("/keep-replaced"), ""));
        kept = staging + QStringLiteral("/replaced");
        QVERIFY(writeFile(kept + QStringLiteral("/main.cpp"), "int main() { return 42; }\n"));
        if (kind == "aside")
            QVERIFY(writeFile(trashFolder(), "a file where the trash belongs"));
    }
    const QMap<QString, QByteArray> before = snapshotOf(kept);
    QVERIFY(!before.isEmpty());

    const QList<StagingFolder::Interrupted> interrupted = StagingFolder::removeLeftovers();

    // The copy kept aside goes to the trash where it can, and only there.
    const QString where = kind == "trash" ? trashFolder() + QStringLiteral("/files/replaced") : kept;
    QCOMPARE(snapshotOf(where), before);
    if (kind != "aside" && kind != "trash")
        QVERIFY(interrupted.isEmpty());
    QVERIFY(cleanTrash());
}

QTEST_GUILESS_MAIN(tst_WorkFolder)

#include "tst_workfolder.moc"
