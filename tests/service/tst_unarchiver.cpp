#include "tarbuilder.h"

#include <testfiles.h>

#include <utils/unarchiver.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <QStandardPaths>

#include <sys/resource.h>
#include <unistd.h>

using namespace TestFiles;
using Tasking::DoneResult;
using Utils::FilePath;
using Utils::Unarchiver;

Q_DECLARE_METATYPE(TarBuilder)

namespace {

constexpr int TIMEOUT = 60000;

QByteArray gzipMagic()
{
    return QByteArray("\x1f\x8b", 2);
}

// Runs one unpacking to its end; the result and everything it wrote.
struct Run
{
    QList<DoneResult> results;
    QStringList output;
};

Run unpack(const QString &archive, const QString &destination)
{
    Run run;
    const Utils::expected_str<Unarchiver::SourceAndCommand> source
        = Unarchiver::sourceAndCommand(FilePath::fromString(archive));
    if (!source) {
        qWarning() << "not an archive:" << source.error();
        return run;
    }
    Unarchiver unarchiver;
    unarchiver.setSourceAndCommand(*source);
    unarchiver.setDestDir(FilePath::fromString(destination));
    QObject::connect(&unarchiver, &Unarchiver::outputReceived, [&run](const QString &text) {
        run.output << text;
    });
    QObject::connect(&unarchiver, &Unarchiver::done, [&run](DoneResult result) {
        run.results << result;
    });
    unarchiver.start();
    if (!QTest::qWaitFor([&run] { return !run.results.isEmpty(); }, TIMEOUT))
        return run;
    QTest::qWait(50); // a second done would arrive here
    return run;
}

} // namespace

class tst_Unarchiver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void recognisesArchives_data();
    void recognisesArchives();
    void unpacksIntoMissingDestination();
    void doneOnce_data();
    void doneOnce();
    void failsOnCorruptArchive_data();
    void failsOnCorruptArchive();
    void failsWhenTarCannotStart();
    void failsWhenTarCrashes();
    void runsTarInTheDestinationWithOutputMerged();
    void reportsInItsOwnThread();
    void looksForTarAgainWhenItIsGone();
    void keepsUnusualNames();
    void allowsLinksInsideTheArchive();
    void keepsTheArchivesTimes();
    void unpacksManyAtOnce();
    void destroyingStopsUnpacking_data();
    void destroyingStopsUnpacking();

private:
    QString archivePath(const QString &name = QStringLiteral("example.tar.gz")) const
    {
        return m_dir->filePath(QStringLiteral("archives/") + name);
    }
    QString destination() const { return m_dir->filePath(QStringLiteral("work/repository")); }
    QString outside() const { return m_dir->filePath(QStringLiteral("work/outside")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Unarchiver::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_Unarchiver::init()
{
    for (const QString &folder : {QStringLiteral("archives"), QStringLiteral("work")}) {
        QDir dir(m_dir->filePath(folder));
        QVERIFY(!dir.exists() || dir.removeRecursively());
    }
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("archives"))));
    QVERIFY(QDir().mkpath(outside()));
}

void tst_Unarchiver::recognisesArchives_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("recognised");

    const QByteArray archive = TarBuilder().file("top/a.txt", "a").tarGz();
    QTest::newRow("tar.gz") << "example.tar.gz" << archive << true;
    QTest::newRow("tgz") << "example.tgz" << archive << true;
    QTest::newRow("upper-case suffix") << "EXAMPLE.TAR.GZ" << archive << true;
    QTest::newRow("magic only") << "example.tar.gz" << gzipMagic() << true;
    QTest::newRow("zip name") << "example.zip" << archive << false;
    QTest::newRow("plain tar name") << "example.tar" << archive << false;
    QTest::newRow("html payload") << "example.tar.gz" << QByteArray("<html>404</html>") << false;
    QTest::newRow("uncompressed tar") << "example.tar.gz" << TarBuilder().file("a", "a").tar() << false;
    QTest::newRow("one byte") << "example.tar.gz" << QByteArray("\x1f", 1) << false;
    QTest::newRow("empty") << "example.tar.gz" << QByteArray() << false;
}

void tst_Unarchiver::recognisesArchives()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(bool, recognised);

    QVERIFY(writeFile(archivePath(fileName), contents));
    const auto source = Unarchiver::sourceAndCommand(FilePath::fromString(archivePath(fileName)));
    QCOMPARE(bool(source), recognised);
    if (recognised)
        QCOMPARE(source->sourceFile(), FilePath::fromString(archivePath(fileName)));
    else
        QVERIFY(!source.error().isEmpty());
}

void tst_Unarchiver::unpacksIntoMissingDestination()
{
    QVERIFY(writeFile(archivePath(), TarBuilder()
                                         .directory("demo-main-1a2b/")
                                         .file("demo-main-1a2b/CMakeLists.txt", "project(demo)\n")
                                         .file("demo-main-1a2b/src/main.cpp", "int main() {}\n")
                                         .tarGz()));
    QVERIFY(!QFileInfo::exists(destination()));

    const Run run = unpack(archivePath(), destination());

    QCOMPARE(run.results, QList<DoneResult>{DoneResult::Success});
    QCOMPARE(readFile(destination() + "/demo-main-1a2b/CMakeLists.txt"), QByteArray("project(demo)\n"));
    QCOMPARE(readFile(destination() + "/demo-main-1a2b/src/main.cpp"), QByteArray("int main() {}\n"));
    // tar's verbose listing reaches the output
    QVERIFY2(run.output.join(QString()).contains("demo-main-1a2b/src/main.cpp"),
             qPrintable(run.output.join('|')));
    QVERIFY(QFileInfo::exists(archivePath())); // the source is left alone
}

// What cannot start is reported from within start(), as the framework's unarchiver does; an
// unpacking that starts ends later, from the event loop.
void tst_Unarchiver::doneOnce_data()
{
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<bool>("withDestination");
    QTest::addColumn<int>("expected");

    QTest::newRow("complete") << true << true << int(DoneResult::Success);
    QTest::newRow("no source") << false << true << int(DoneResult::Error);
    QTest::newRow("no destination") << true << false << int(DoneResult::Error);
    QTest::newRow("nothing set") << false << false << int(DoneResult::Error);
}

void tst_Unarchiver::doneOnce()
{
    QFETCH(bool, withSource);
    QFETCH(bool, withDestination);
    QFETCH(int, expected);
    const bool starts = expected == int(DoneResult::Success);

    QVERIFY(writeFile(archivePath(), TarBuilder().file("top/a.txt", "a").tarGz()));
    Unarchiver unarchiver;
    if (withSource)
        unarchiver.setSourceAndCommand(*Unarchiver::sourceAndCommand(FilePath::fromString(archivePath())));
    if (withDestination)
        unarchiver.setDestDir(FilePath::fromString(destination()));
    QSignalSpy spy(&unarchiver, &Unarchiver::done);
    QSignalSpy output(&unarchiver, &Unarchiver::outputReceived);

    unarchiver.start();
    QCOMPARE(spy.count(), starts ? 0 : 1);
    QVERIFY(!output.isEmpty()); // what runs, or why nothing does
    unarchiver.start(); // a second start changes nothing

    if (starts)
        QVERIFY(spy.wait(TIMEOUT));
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(int(spy.at(0).at(0).value<DoneResult>()), expected);
    QCOMPARE(QFileInfo::exists(destination() + "/top/a.txt"), expected == int(DoneResult::Success));
}

void tst_Unarchiver::failsOnCorruptArchive_data()
{
    QTest::addColumn<QByteArray>("contents");

    const QByteArray archive = TarBuilder()
                                   .file("top/a.txt", QByteArray(100000, 'a'))
                                   .file("top/b.txt", QByteArray(100000, 'b'))
                                   .tarGz();
    QTest::newRow("truncated body") << archive.left(archive.size() / 2);
    QTest::newRow("magic and garbage") << gzipMagic() + QByteArray(2000, '\x55');
    QTest::newRow("magic only") << gzipMagic();
    QTest::newRow("gzip of non-tar") << TarBuilder::gzip(QByteArray(5000, 'x'));
}

void tst_Unarchiver::failsOnCorruptArchive()
{
    QFETCH(QByteArray, contents);

    QVERIFY(writeFile(archivePath(), contents));
    const Run run = unpack(archivePath(), destination());

    QCOMPARE(run.results, QList<DoneResult>{DoneResult::Error});
    QVERIFY(!run.output.isEmpty());
}

void tst_Unarchiver::failsWhenTarCannotStart()
{
    // A private copy of tar that is gone by the time the command runs.
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QFile::copy(QStandardPaths::findExecutable("tar"), bin + "/tar"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    QVERIFY(writeFile(archivePath(), TarBuilder().file("top/a.txt", "a").tarGz()));
    const auto source = Unarchiver::sourceAndCommand(FilePath::fromString(archivePath()));
    qputenv("PATH", path);
    QVERIFY(source);
    QVERIFY(QFile::remove(bin + "/tar"));

    Unarchiver unarchiver;
    unarchiver.setSourceAndCommand(*source);
    unarchiver.setDestDir(FilePath::fromString(destination()));
    QSignalSpy done(&unarchiver, &Unarchiver::done);
    QSignalSpy output(&unarchiver, &Unarchiver::outputReceived);
    unarchiver.start();

    QVERIFY(done.wait(TIMEOUT));
    QTest::qWait(100);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<DoneResult>(), DoneResult::Error);
    QVERIFY(!output.isEmpty());
}

void tst_Unarchiver::failsWhenTarCrashes()
{
    // tar is killed by SIGXFSZ when it writes past the file size limit that it inherits.
    QVERIFY(writeFile(archivePath(), TarBuilder().file("top/big.bin", QByteArray(4 << 20, 'x')).tarGz()));
    Unarchiver unarchiver;
    unarchiver.setSourceAndCommand(*Unarchiver::sourceAndCommand(FilePath::fromString(archivePath())));
    unarchiver.setDestDir(FilePath::fromString(destination()));
    QSignalSpy done(&unarchiver, &Unarchiver::done);

    rlimit fileSize{};
    rlimit core{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &fileSize), 0);
    QCOMPARE(::getrlimit(RLIMIT_CORE, &core), 0);
    const rlimit smallFiles{1 << 20, fileSize.rlim_max};
    const rlimit noCore{0, core.rlim_max};
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &smallFiles), 0);
    QCOMPARE(::setrlimit(RLIMIT_CORE, &noCore), 0);
    unarchiver.start();
    const bool finished = done.wait(TIMEOUT);
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    ::setrlimit(RLIMIT_CORE, &core);

    QVERIFY(finished);
    QTest::qWait(100);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<DoneResult>(), DoneResult::Error);
}

// tar runs in the destination folder, and what it writes to its error channel is output as well.
void tst_Unarchiver::runsTarInTheDestinationWithOutputMerged()
{
    // A tar in front of the real one that notes where it runs and complains first.
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString realTar = QStandardPaths::findExecutable("tar");
    QVERIFY(writeFile(bin + "/tar", "#!/bin/sh\npwd > ../working-folder.txt\n"
                                    "echo 'complaint on stderr' >&2\nexec '"
                                        + realTar.toLocal8Bit() + "' \"$@\"\n"));
    QVERIFY(QFile::setPermissions(bin + "/tar", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(archivePath(), TarBuilder().file("top/a.txt", "a").tarGz()));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    const Run run = unpack(archivePath(), destination());

    QCOMPARE(run.results, QList<DoneResult>{DoneResult::Success});
    QVERIFY(QFileInfo::exists(destination() + "/top/a.txt"));
    const QByteArray workingFolder
        = readFile(m_dir->filePath(QStringLiteral("work/working-folder.txt"))).trimmed();
    QCOMPARE(QFileInfo(QFile::decodeName(workingFolder)).canonicalFilePath(),
             QFileInfo(destination()).canonicalFilePath());
    QVERIFY2(run.output.join(QString()).contains("complaint on stderr"),
             qPrintable(run.output.join('|')));
}

// The process belongs to the unarchiver's thread: output and done come from there.
void tst_Unarchiver::reportsInItsOwnThread()
{
    QVERIFY(writeFile(archivePath(), TarBuilder().file("top/a.txt", "a").tarGz()));
    const auto source = Unarchiver::sourceAndCommand(FilePath::fromString(archivePath()));
    QVERIFY(source);

    QThread owner;
    owner.start();
    const auto stopOwner = qScopeGuard([&owner] {
        owner.quit();
        owner.wait();
    });
    auto unarchiver = new Unarchiver;
    unarchiver->setSourceAndCommand(*source);
    unarchiver->setDestDir(FilePath::fromString(destination()));
    unarchiver->moveToThread(&owner);
    connect(&owner, &QThread::finished, unarchiver, &QObject::deleteLater);

    QMutex mutex;
    QList<QThread *> outputThreads;
    QList<QThread *> doneThreads;
    QList<DoneResult> results;
    connect(unarchiver, &Unarchiver::outputReceived, unarchiver, [&](const QString &) {
        QMutexLocker locker(&mutex);
        outputThreads << QThread::currentThread();
    }, Qt::DirectConnection);
    connect(unarchiver, &Unarchiver::done, unarchiver, [&](DoneResult result) {
        QMutexLocker locker(&mutex);
        doneThreads << QThread::currentThread();
        results << result;
    }, Qt::DirectConnection);
    QVERIFY(QMetaObject::invokeMethod(unarchiver, &Unarchiver::start, Qt::QueuedConnection));

    QVERIFY(QTest::qWaitFor([&] {
        QMutexLocker locker(&mutex);
        return !results.isEmpty();
    }, TIMEOUT));
    QMutexLocker locker(&mutex);
    QCOMPARE(results, QList<DoneResult>{DoneResult::Success});
    QCOMPARE(doneThreads, QList<QThread *>{&owner});
    QVERIFY(!outputThreads.isEmpty());
    QVERIFY(std::all_of(outputThreads.cbegin(), outputThreads.cend(),
                        [&owner](QThread *thread) { return thread == &owner; }));
    QCOMPARE(readFile(destination() + "/top/a.txt"), QByteArray("a"));
}

void tst_Unarchiver::looksForTarAgainWhenItIsGone()
{
    // A tar in front of the real one that leaves a mark, then goes away while PATH stays.
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString realTar = QStandardPaths::findExecutable("tar");
    QVERIFY(writeFile(bin + "/tar", "#!/bin/sh\ntouch ../marked\nexec '" + realTar.toLocal8Bit()
                                        + "' \"$@\"\n"));
    QVERIFY(QFile::setPermissions(bin + "/tar", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(archivePath(), TarBuilder().file("top/a.txt", "a").tarGz()));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });

    QCOMPARE(unpack(archivePath(), destination()).results, QList<DoneResult>{DoneResult::Success});
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("work/marked"))));
    QVERIFY(QFile::remove(bin + "/tar"));
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("work/marked"))));

    QCOMPARE(unpack(archivePath(), destination()).results, QList<DoneResult>{DoneResult::Success});
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("work/marked"))));
    QVERIFY(QFileInfo::exists(destination() + "/top/a.txt"));
}

void tst_Unarchiver::keepsUnusualNames()
{
    const QList<QByteArray> names{"top/with space.txt", "top/quote\"and\\backslash",
                                  "top/line\nbreak", "top/caf\xc3\xa9.txt", "top/ -> arrow",
                                  "top/link to x", "top/tab\there"};
    TarBuilder builder;
    for (const QByteArray &name : names)
        builder.file(name, name);
    QVERIFY(writeFile(archivePath(), builder.tarGz()));

    const Run run = unpack(archivePath(), destination());

    QCOMPARE(run.results, QList<DoneResult>{DoneResult::Success});
    for (const QByteArray &name : names)
        QCOMPARE(readFile(destination() + '/' + QFile::decodeName(name)), name);
}

void tst_Unarchiver::allowsLinksInsideTheArchive()
{
    QVERIFY(writeFile(archivePath(), TarBuilder()
                                         .file("top/sub/file.txt", "content")
                                         .symLink("top/to-file", "sub/file.txt")
                                         .symLink("top/here", ".")
                                         .symLink("alias", "top/sub")
                                         .hardLink("top/hard", "top/sub/file.txt")
                                         .tarGz()));

    const Run run = unpack(archivePath(), destination());

    QCOMPARE(run.results, QList<DoneResult>{DoneResult::Success});
    QCOMPARE(QFileInfo(destination() + "/top/to-file").symLinkTarget(),
             QFileInfo(destination() + "/top/sub/file.txt").absoluteFilePath());
    QCOMPARE(readFile(destination() + "/alias/file.txt"), QByteArray("content"));
    QCOMPARE(readFile(destination() + "/top/hard"), QByteArray("content"));
    QVERIFY(!QFileInfo(destination() + "/top/hard").isSymLink());
}

// tar runs as the host runs it, without options of its own: the files keep the archive's times,
// and nothing that uses the unpacked copy may rely on them being recent.
void tst_Unarchiver::keepsTheArchivesTimes()
{
    QVERIFY(writeFile(archivePath(), TarBuilder().directory("top/").file("top/a.txt", "a").tarGz()));

    const Run run = unpack(archivePath(), destination());

    QCOMPARE(run.results, QList<DoneResult>{DoneResult::Success});
    // The archive says 2001.
    QCOMPARE(QFileInfo(destination() + "/top/a.txt").lastModified().date().year(), 2001);
    QCOMPARE(readFile(destination() + "/top/a.txt"), QByteArray("a"));
}

void tst_Unarchiver::unpacksManyAtOnce()
{
    // More at once than there are threads to work for them.
    const int count = QThread::idealThreadCount() * 2 + 3;
    std::vector<std::unique_ptr<Unarchiver>> unarchivers;
    QList<DoneResult> results;
    for (int i = 0; i < count; ++i) {
        const QString archive = archivePath(QString("example%1.tar.gz").arg(i));
        const QByteArray top = "example" + QByteArray::number(i) + "-main-1a2b/";
        QVERIFY(writeFile(archive, TarBuilder()
                                       .directory(top)
                                       .file(top + "CMakeLists.txt", QByteArray::number(i))
                                       .tarGz()));
        const auto source = Unarchiver::sourceAndCommand(FilePath::fromString(archive));
        QVERIFY(source);
        auto unarchiver = std::make_unique<Unarchiver>();
        unarchiver->setSourceAndCommand(*source);
        unarchiver->setDestDir(FilePath::fromString(destination()));
        connect(unarchiver.get(), &Unarchiver::done, this,
                [&results](DoneResult result) { results << result; });
        unarchivers.push_back(std::move(unarchiver));
    }
    for (const auto &unarchiver : unarchivers)
        unarchiver->start();

    QTRY_COMPARE_WITH_TIMEOUT(results.size(), count, TIMEOUT);
    QCOMPARE(results.count(DoneResult::Success), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(readFile(destination() + QString("/example%1-main-1a2b/CMakeLists.txt").arg(i)),
                 QByteArray::number(i));
    }
}

void tst_Unarchiver::destroyingStopsUnpacking_data()
{
    QTest::addColumn<bool>("whileTarRuns");

    QTest::newRow("before anything ran") << false;
    QTest::newRow("while tar runs") << true;
}

void tst_Unarchiver::destroyingStopsUnpacking()
{
    QFETCH(bool, whileTarRuns);

    // A large member keeps tar busy for a while after it names the member.
    const qint64 bigSize = 64 << 20;
    QVERIFY(writeFile(archivePath(), TarBuilder()
                                         .directory("big/")
                                         .file("big/zeros.bin", QByteArray(bigSize, '\0'))
                                         .tarGz()));
    const auto source = Unarchiver::sourceAndCommand(FilePath::fromString(archivePath()));
    QVERIFY(source);
    auto unarchiver = std::make_unique<Unarchiver>();
    unarchiver->setSourceAndCommand(*source);
    unarchiver->setDestDir(FilePath::fromString(destination()));
    int done = 0;
    connect(unarchiver.get(), &Unarchiver::done, this, [&done] { ++done; });
    QSignalSpy output(unarchiver.get(), &Unarchiver::outputReceived);
    unarchiver->start();
    if (whileTarRuns)
        QVERIFY(output.wait(TIMEOUT));

    unarchiver.reset();

    const QString unpacked = destination() + "/big/zeros.bin";
    const qint64 sizeAtDestruction = QFileInfo(unpacked).size();
    QTest::qWait(300);
    QCOMPARE(done, 0);
    // tar was stopped, not waited for: it wrote a small part, and nothing writes on.
    QVERIFY2(sizeAtDestruction < bigSize, qPrintable(QString::number(sizeAtDestruction)));
    QCOMPARE(QFileInfo(unpacked).size(), sizeAtDestruction);
}

QTEST_GUILESS_MAIN(tst_Unarchiver)

#include "tst_unarchiver.moc"
