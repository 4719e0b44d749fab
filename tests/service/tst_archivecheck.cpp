/*
 * Exercises the check of tar.gz archives: which ones it accepts, how it words a refusal, where its
 * size limits lie and which file hashes it reports. The rows build their archives in memory with
 * TarBuilder. checkWhole() hands such an archive over in one piece, while stream() feeds it in
 * pieces to an ArchiveFile, which checks it as it writes it to disk; several tests take both paths
 * and expect the same verdict. Limits set through ClientLimits::setForTesting() outlive the test
 * that sets them, so they have to be set back to 0.
 */
#include "tarbuilder.h"

#include <archivecheck.h>
#include <archivefile.h>
#include <clientlimits.h>
#include <contenthash.h>

#include <smallfilesystem.h>
#include <testfiles.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Quorlet::Internal;
using namespace TestFiles;

// Lets a data row hold a whole TarBuilder, so that QFETCH gives the test its own copy and the
// archive bytes are only produced inside the test.
Q_DECLARE_METATYPE(TarBuilder)

namespace {

// As the largest qint64 it can't be exceeded by an unpacked size, so tests that pass it see the
// other rules of the check at work.
const qint64 NO_LIMIT = std::numeric_limits<qint64>::max();

// The archive checked as one piece.
ArchiveCheck::Result checkWhole(const QByteArray &bytes, const ArchiveCheck::SizeLimit &sizeLimit)
{
    // std::exchange returns the old value of the flag: the first call sees false and returns the
    // archive, and later calls see true and return an empty array, which stands for the end of the
    // input.
    bool handedOver = false;
    return ArchiveCheck::check([&] { return std::exchange(handedOver, true) ? QByteArray() : bytes; },
                               sizeLimit);
}

ArchiveCheck::Result checkWhole(const QByteArray &bytes, qint64 sizeLimit)
{
    return checkWhole(bytes, ArchiveCheck::fixedSizeLimit(sizeLimit));
}

// Why the check refused the archive; empty when it accepted it.
QString refusalOf(const ArchiveCheck::Result &result)
{
    // error() may only be asked for when the result holds no value, hence the test of the result
    // first.
    return result ? QString() : result.error();
}

// Gives an empty string for a refused archive instead of dereferencing a result without a value,
// so a test can compare it in either case.
QString topOf(const ArchiveCheck::Result &result)
{
    return result ? result->topLevelFolder : QString();
}

QString dataSize(qint64 bytes)
{
    // The traditional format counts in steps of 1024 but writes kB and MB: 1 << 20 bytes become
    // "1.0 MB". The expected messages depend on this choice and on the one decimal.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// What stream() saw: the verdict of the archive file, and the bytes that were on disk when the
// writer had finished.
struct Streamed
{
    ArchiveFile::Outcome outcome;
    QByteArray written;
};

// The archive handed to an archive file in pieces, as the network delivers it.
Streamed stream(const QByteArray &bytes, int pieceSize = 997)
{
    // Without a file the returned struct is empty, so the comparisons in the calling test have no
    // written archive to match.
    const std::unique_ptr<ArchiveFile> file = ArchiveFile::create(QStringLiteral("stream"));
    if (!file)
        return {};
    // mid() stops at the end of the array, so the last piece is simply shorter: 2000 bytes go out
    // as 997, 997 and 6. The result of write() is not looked at, because an archive refused
    // halfway is an expected case here and the verdict comes from wait().
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        file->write(bytes.mid(at, pieceSize));
    Streamed streamed;
    // wait() has to come before the file is read, as the writer may still be busy. The file also
    // has to be read while the ArchiveFile lives, since destroying it removes the file.
    streamed.outcome = file->wait();
    streamed.written = readFile(file->fileName());
    return streamed;
}

} // namespace

// Each pair of a test and its _data function runs once per row. Apart from the temporary folder
// the tests keep no state in the object.
class tst_ArchiveCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void acceptsOneFolder_data();
    void acceptsOneFolder();
    void refusesHostileArchives_data();
    void refusesHostileArchives();
    void refusesUnreadableArchives_data();
    void refusesUnreadableArchives();
    void limitsTheUnpackedSize();
    void limitsTheListOfMembers_data();
    void limitsTheListOfMembers();
    void admitsBySize_data();
    void admitsBySize();
    void limitFollowsFreeSpace();
    void marginScalesWithTheDisk_data();
    void marginScalesWithTheDisk();
    void streamEndsWithoutItsEnd();
    void hashesEveryFileAsUnpacked();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ArchiveCheck::init()
{
    // Runs before every row, not only before every test. Assigning the new folder deletes the
    // previous one with its contents.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ArchiveCheck::acceptsOneFolder_data()
{
    QTest::addColumn<TarBuilder>("archive");
    QTest::addColumn<QString>("topLevelFolder");

    QTest::newRow("as the server makes it")
        << TarBuilder()
               .globalHeader("5f2b1c0e9a")
               .directory("demo-main-5f2b/")
               .file("demo-main-5f2b/CMakeLists.txt", "project(demo)\n")
        << "demo-main-5f2b";
    // No entry for a directory comes first here, so the top-level folder has to be derived from
    // the path of the file.
    QTest::newRow("folder only implied")
        << TarBuilder().file("top/sub/file.txt", "x") << "top";
    // Both spellings have to come down to the same folder: "./top//a.txt" is top/a.txt and
    // "top/./b.txt" is top/b.txt. Taken literally, "." would count as a second top-level name.
    QTest::newRow("names with ./ and doubled slashes")
        << TarBuilder().directory("./").file("./top//a.txt", "a").file("top/./b.txt", "b")
        << "top";
    // The two kinds of link count their targets from different places: a symbolic link from its
    // own folder ("sub/file.txt"), a hard link from the root of the archive ("top/sub/file.txt").
    QTest::newRow("links inside the folder")
        << TarBuilder()
               .file("top/sub/file.txt", "content")
               .symLink("top/to-file", "sub/file.txt")
               .symLink("top/here", ".")
               .hardLink("top/hard", "top/sub/file.txt")
        << "top";
    // With 150 characters in one component the name exceeds the 100 bytes of the classic tar name
    // field, so it has to travel in a pax record.
    QTest::newRow("long names")
        << TarBuilder().longName("top/" + QByteArray(150, 'n') + "/file.txt", "x") << "top";
    // Pax names are UTF-8, which a C locale cannot represent.
    QTest::newRow("non-ASCII long name")
        << TarBuilder().longName("top/caf\xc3\xa9-" + QByteArray(150, 'n') + ".txt", "x") << "top";
}

void tst_ArchiveCheck::acceptsOneFolder()
{
    QFETCH(TarBuilder, archive);
    QFETCH(QString, topLevelFolder);

    const ArchiveCheck::Result result = checkWhole(archive.tarGz(), NO_LIMIT);

    // The refusal is compared first: a failure prints the reason and leaves the test, so the lines
    // below dereference the result only when there is one.
    QCOMPARE(refusalOf(result), QString());
    QCOMPARE(topOf(result), topLevelFolder);
    QVERIFY(result->unpackedSize > 0);

    // Checked in pieces as it arrives, the same archive is decided alike and written whole.
    const Streamed streamed = stream(archive.tarGz());
    QCOMPARE(bool(streamed.outcome.written), true);
    QCOMPARE(refusalOf(streamed.outcome.check), QString());
    QCOMPARE(topOf(streamed.outcome.check), topLevelFolder);
    QCOMPARE(streamed.outcome.check->unpackedSize, result->unpackedSize);
    // Compares with a newly made archive, so tarGz() has to give the same bytes on each call for
    // the same builder.
    QCOMPARE(streamed.written, archive.tarGz());
}

void tst_ArchiveCheck::refusesHostileArchives_data()
{
    QTest::addColumn<TarBuilder>("archive");
    // A fragment of the expected message. It tells which rule refused the archive, so a row can't
    // pass because some other rule happened to apply.
    QTest::addColumn<QString>("reason");

    const QByteArray absolute = "/tmp/outside";
    QTest::newRow("parent member")
        << TarBuilder().file("../outside/escaped.txt", "x") << "leaves the destination";
    // Counting depth: top is 1, the first ".." gives 0 and the second -1, which is above the
    // destination although the name starts inside the folder.
    QTest::newRow("parent inside member")
        << TarBuilder().file("top/a.txt", "a").file("top/../../outside/escaped.txt", "x")
        << "leaves the destination";
    QTest::newRow("absolute member")
        << TarBuilder().file(absolute + "/escaped.txt", "x") << "leaves the destination";
    // The same climb in a name too long for the plain header: depth 1, 2, then 1, 0 and -1. It
    // shows that names from pax records are held to the same rule.
    QTest::newRow("long parent member")
        << TarBuilder().longName("top/" + QByteArray(120, 'd') + "/../../../outside/escaped.txt", "x")
        << "leaves the destination";
    // An entry named "." stands for the destination folder itself, so unpacking it would put a
    // link where the folder is. A real folder entry "./" is accepted, as a row of acceptsOneFolder
    // shows.
    QTest::newRow("link named .")
        << TarBuilder().symLink(".", "top").file("top/a.txt", "a") << "replace the destination";
    QTest::newRow("link named ./")
        << TarBuilder().file("top/a.txt", "a").symLink("./", "/etc") << "replace the destination";
    QTest::newRow("file named .") << TarBuilder().file(".", "x") << "replace the destination";
    QTest::newRow("two top-level folders")
        << TarBuilder().file("demo-main-1/CMakeLists.txt", "a").file("b/examples-manifest.xml", "b")
        << "more than one top-level";
    QTest::newRow("top-level file beside the folder")
        << TarBuilder().file("top/a.txt", "a").file("README", "r") << "not inside the archive's folder";
    QTest::newRow("nothing in it") << TarBuilder() << "holds no folder";
    // The link already gives the reason for the refusal: from top, "../../outside" goes to the
    // destination and then above it. The file behind it shows what following the link would lead
    // to.
    QTest::newRow("symlink out, then file through it")
        << TarBuilder().symLink("top/link", "../../outside").file("top/link/escaped.txt", "x")
        << "symbolic link";
    QTest::newRow("absolute symlink, then file through it")
        << TarBuilder().symLink("top/link", absolute).file("top/link/escaped.txt", "x")
        << "symbolic link";
    QTest::newRow("top-level symlink to the parent")
        << TarBuilder().symLink("link", "..").file("link/outside/escaped.txt", "x")
        << "not inside the archive's folder";
    // Read as text, "up/.." is top again. Followed on disk, up leads to the destination and the
    // next ".." to its parent, so resolving names by text alone would miss the climb.
    QTest::newRow("climb through links")
        << TarBuilder()
               .directory("top/")
               .symLink("top/up", "..")
               .symLink("top/upup", "up/..")
               .file("top/upup/outside/escaped.txt", "x")
        << "symbolic link";
    // The target stays within the destination but leaves the archive's own folder, where other
    // installed examples may lie.
    QTest::newRow("symlink into another top-level name")
        << TarBuilder().file("top/a.txt", "a").symLink("top/other", "../installed-example")
        << "symbolic link";
    QTest::newRow("empty symlink") << TarBuilder().symLink("top/link", "") << "symbolic link";
    QTest::newRow("hard link out")
        << TarBuilder().hardLink("top/hard", "../outside/secret.txt") << "hard link";
    QTest::newRow("absolute hard link")
        << TarBuilder().hardLink("top/hard", absolute + "/secret.txt") << "hard link";
    QTest::newRow("hard link to a file the archive does not have")
        << TarBuilder().hardLink("top/hard", "top/missing.txt") << "hard link";
    QTest::newRow("fifo") << TarBuilder().special("top/fifo", TarBuilder::Fifo) << "not a regular file";
    QTest::newRow("device")
        << TarBuilder().special("top/null", TarBuilder::CharDevice) << "not a regular file";
}

void tst_ArchiveCheck::refusesHostileArchives()
{
    QFETCH(TarBuilder, archive);
    QFETCH(QString, reason);

    const ArchiveCheck::Result result = checkWhole(archive.tarGz(), NO_LIMIT);

    QVERIFY2(refusalOf(result).contains(reason), qPrintable(refusalOf(result)));
    // Pieces of 101 bytes cut the stream at other places than the default does. The whole message
    // has to agree, not just the fragment, so the wording can't depend on how the bytes arrive.
    const Streamed streamed = stream(archive.tarGz(), 101);
    QCOMPARE(refusalOf(streamed.outcome.check), refusalOf(result));
}

void tst_ArchiveCheck::refusesUnreadableArchives_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray archive = TarBuilder()
                                   .file("top/a.txt", QByteArray(300000, 'a'))
                                   .file("top/b.txt", QByteArray(300000, 'b'))
                                   .tarGz();
    // Half of the compressed bytes: the gzip header is intact and the data breaks off later.
    QTest::newRow("truncated body") << archive.left(archive.size() / 2);
    QTest::newRow("magic and garbage") << QByteArray("\x1f\x8b", 2) + QByteArray(2000, '\x55');
    // Decompresses without error, so the refusal has to come from the tar reader.
    QTest::newRow("gzip of non-tar") << TarBuilder::gzip(QByteArray(5000, 'x'));
    QTest::newRow("empty file") << QByteArray();
}

void tst_ArchiveCheck::refusesUnreadableArchives()
{
    QFETCH(QByteArray, bytes);

    const ArchiveCheck::Result result = checkWhole(bytes, NO_LIMIT);

    QVERIFY(!refusalOf(result).isEmpty());
    QCOMPARE(topOf(result), QString());
    const Streamed streamed = stream(bytes);
    // Both ways must give some reason, but the texts are not compared with each other.
    QVERIFY(!refusalOf(streamed.outcome.check).isEmpty());
    QCOMPARE(topOf(streamed.outcome.check), QString());
}

void tst_ArchiveCheck::limitsTheListOfMembers_data()
{
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("nameBytes");
    QTest::addColumn<bool>("refused");

    // The reader takes names of up to 1 MiB.
    const int nameBytes = 64 << 10;
    // The division rounds down, so fill names fit in the list by their bytes and fill + 1 names
    // exceed it, even if nothing but the names is counted.
    const int fill = int(ClientLimits::MAXIMUM_MEMBER_LIST / nameBytes);
    QTest::newRow("long names within the list") << fill / 2 << nameBytes << false;
    QTest::newRow("long names beyond the list") << fill + 1 << nameBytes << true;
}

// Names cost the check memory whatever the members unpack to: a small archive of empty files
// with long names is refused once their list is too long.
void tst_ArchiveCheck::limitsTheListOfMembers()
{
    QFETCH(int, members);
    QFETCH(int, nameBytes);
    QFETCH(bool, refused);
    TarBuilder builder;
    for (int i = 0; i < members; ++i) {
        const QByteArray number = QByteArray::number(i);
        // Makes each name exactly nameBytes long: "top/" and "-" take the 5 bytes subtracted here.
        // For member 12 that is 4 + 2 + 1 + 65529 = 65536. The number keeps the names distinct.
        builder.longName("top/" + number + '-' + QByteArray(nameBytes - number.size() - 5, 'n'), {});
    }
    const QByteArray archive = builder.tarGz();
    QVERIFY(archive.size() < 64 << 20);

    const ArchiveCheck::Result result = checkWhole(archive, NO_LIMIT);

    if (!refused) {
        QCOMPARE(refusalOf(result), QString());
        return;
    }
    QCOMPARE(refusalOf(result),
             "The archive lists more files and folders, or longer names, than an example may "
             "have: their list takes more than " + dataSize(ClientLimits::MAXIMUM_MEMBER_LIST) + ".");
    const Streamed streamed = stream(archive, 1 << 16);
    QCOMPARE(refusalOf(streamed.outcome.check), refusalOf(result));
}

// A few kilobytes of gzip that would unpack to megabytes are refused before anything is written.
void tst_ArchiveCheck::limitsTheUnpackedSize()
{
    const qint64 limit = 1 << 20;
    const QByteArray bomb = TarBuilder().file("top/zeros", QByteArray(4 << 20, '\0')).tarGz();
    QVERIFY(bomb.size() < 64 * 1024);

    const ArchiveCheck::Result refused = checkWhole(bomb, limit);
    QVERIFY2(refusalOf(refused).contains("more than 1.0 MB"), qPrintable(refusalOf(refused)));

    // The same archive passes with 8 MiB allowed, so the refusal above came from the limit and not
    // from the content.
    const ArchiveCheck::Result accepted = checkWhole(bomb, 8 * limit);
    QCOMPARE(refusalOf(accepted), QString());
    QVERIFY(accepted->unpackedSize >= 4 << 20);

    // Arriving piece by piece, it is refused at its first header, and what follows is not kept.
    ClientLimits::setForTesting(ClientLimits::MaximumUnpackedBytes, limit);
    // A failing QVERIFY returns from the function at once; the guard lifts the cap on that path
    // too, before other tests run.
    const auto resetCap = qScopeGuard([] { ClientLimits::setForTesting(ClientLimits::MaximumUnpackedBytes, 0); });
    const Streamed streamed = stream(bomb, 512);
    QVERIFY2(refusalOf(streamed.outcome.check).contains("more than 1.0 MB"),
             qPrintable(refusalOf(streamed.outcome.check)));
    QVERIFY2(streamed.written.size() < bomb.size() / 2, QByteArray::number(streamed.written.size()));
}

// A download that ends without its end (the client shut down, the reply failed) leaves no file
// and no writer behind, whether the writer waits for more or is still writing.
void tst_ArchiveCheck::streamEndsWithoutItsEnd()
{
    const QByteArray archive = TarBuilder().file("top/a.bin", QByteArray(3 << 20, 'a')).tarGz();
    // Covers a writer that got nothing, one stopped in the middle of the archive and one that got
    // everything but was not told that the archive is complete.
    for (const qsizetype handedOn : {qsizetype(0), archive.size() / 3, archive.size()}) {
        std::unique_ptr<ArchiveFile> file = ArchiveFile::create(QStringLiteral("stream"));
        QVERIFY(file);
        const QString path = file->fileName();
        QVERIFY(QFileInfo::exists(path));
        for (qsizetype at = 0; at < handedOn; at += 4096)
            QVERIFY(file->write(archive.mid(at, std::min<qsizetype>(4096, handedOn - at))));
        // size() counts what was handed on, whether or not the writer has put it on disk yet.
        QCOMPARE(file->size(), handedOn);
        file.reset();
        QVERIFY(!QFileInfo::exists(path));
    }
}

void tst_ArchiveCheck::admitsBySize_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("byFreeSpace");
    QTest::addColumn<qint64>("unpackedSize");
    QTest::addColumn<QString>("refusal"); // empty: admitted

    const qint64 mib = 1 << 20;
    QTest::newRow("within the maximum") << 8 * mib << false << 8 * mib << QString();
    // Together with the row above this pins the border: exactly the limit is admitted, a single
    // byte more is not.
    QTest::newRow("one byte beyond the maximum") << 8 * mib << false << 8 * mib + 1
                                                 << "The archive unpacks to more than 8.0 MB, the most an example may take.";
    QTest::newRow("within the free space") << 20 * mib << true << 20 * mib << QString();
    QTest::newRow("beyond the free space") << 20 * mib << true << 30 * mib
                                           << "The archive needs more than 30.0 MB, but /data has only 21.0 MB free, of which 1.0 MB is kept free.";
}

// One rule decides whether an archive fits, and says which limit it hit.
void tst_ArchiveCheck::admitsBySize()
{
    QFETCH(qint64, limit);
    QFETCH(bool, byFreeSpace);
    QFETCH(qint64, unpackedSize);
    QFETCH(QString, refusal);

    ArchiveCheck::SizeLimit sizeLimit = ArchiveCheck::fixedSizeLimit(limit);
    if (byFreeSpace) {
        sizeLimit.byFreeSpace = true;
        sizeLimit.marginBytes = 1 << 20;
        // Keeps the relation of a real limit, bytes = free - margin: 20 MiB may be used, 1 MiB is
        // kept, so the message speaks of 21.0 MB free.
        sizeLimit.freeBytes = limit + sizeLimit.marginBytes;
        sizeLimit.folder = QStringLiteral("/data");
    }
    const auto admitted = sizeLimit.admit(unpackedSize);
    QCOMPARE(bool(admitted), refusal.isEmpty());
    if (!admitted)
        QCOMPARE(admitted.error(), refusal);
}

void tst_ArchiveCheck::limitFollowsFreeSpace()
{
    ClientLimits::setForTesting(ClientLimits::MaximumUnpackedBytes, 4096);
    // The limit is computed while the cap holds and keeps its value afterwards, so the cap can be
    // lifted at once. With so small a cap the free space does not decide.
    const ArchiveCheck::SizeLimit capped = ArchiveCheck::sizeLimit(m_dir->path());
    ClientLimits::setForTesting(ClientLimits::MaximumUnpackedBytes, 0);
    QCOMPARE(capped.bytes, qint64(4096));
    QVERIFY(!capped.byFreeSpace);
    const ArchiveCheck::Result tooLarge = checkWhole(
        TarBuilder().file("top/a.bin", QByteArray(8192, 'a')).tarGz(), capped);
    QCOMPARE(refusalOf(tooLarge), QStringLiteral("The archive unpacks to more than %1, the most an "
                                            "example may take.").arg(dataSize(4096)));

    // A nearly full small disk: its margin is a few per cent of it, not the large disks' one.
    const QString folder = m_dir->filePath(QStringLiteral("small"));
    const SmallFileSystem disk(folder, qint64(200) << 20);
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("No file system can be mounted here: ") + disk.error()));
    // Takes 150 of the 200 MiB, so that less than 50 MiB is left and the free space becomes the
    // limit.
    QVERIFY(writeFile(folder + QStringLiteral("/taken.bin"), QByteArray(150 << 20, 'x')));
    const QStorageInfo storage(folder);
    const ArchiveCheck::SizeLimit limit = ArchiveCheck::sizeLimit(folder);
    QVERIFY(limit.byFreeSpace);
    // Dividing before multiplying has to match the rounding of the code under test, as the values
    // are compared exactly.
    QCOMPARE(limit.marginBytes, storage.bytesTotal() / 100 * ClientLimits::FREE_SPACE_MARGIN_PERCENT);
    QCOMPARE(limit.freeBytes, storage.bytesAvailable());
    QCOMPARE(limit.bytes, limit.freeBytes - limit.marginBytes);

    const ArchiveCheck::Result small = checkWhole(
        TarBuilder().file("top/CMakeLists.txt", QByteArray(1000, 'a')).tarGz(), limit);
    QCOMPARE(refusalOf(small), QString());

    // 60 MiB of zeros are a small download but more than the disk has left, so it is the unpacked
    // size that counts.
    const ArchiveCheck::Result large = checkWhole(
        TarBuilder().file("top/zeros.bin", QByteArray(60 << 20, '\0')).tarGz(), limit);
    QVERIFY(refusalOf(large).contains(dataSize(limit.freeBytes)));
    QVERIFY(refusalOf(large).contains(dataSize(limit.marginBytes)));
    QVERIFY2(refusalOf(large).contains(QDir::toNativeSeparators(folder)), qPrintable(refusalOf(large)));
    QVERIFY2(refusalOf(large).startsWith(QStringLiteral("The archive needs more than ")),
             qPrintable(refusalOf(large)));
}

void tst_ArchiveCheck::marginScalesWithTheDisk_data()
{
    QTest::addColumn<qint64>("fileSystem");
    QTest::addColumn<qint64>("margin");

    const qint64 mib = qint64(1) << 20;
    QTest::newRow("200 MiB") << 200 * mib << 200 * mib / 100 * 2;
    QTest::newRow("1 GiB") << 1024 * mib << 1024 * mib / 100 * 2;
    // 2 % of 12800 MiB is exactly 256 MiB, the point where share and cap meet. For 200 MiB the
    // share is 4 MiB; for 1 TiB it would be about 20 GiB, so the cap applies.
    QTest::newRow("12.8 GiB, at the cap") << 12800 * mib << 256 * mib;
    QTest::newRow("1 TiB") << (qint64(1) << 40) << 256 * mib;
    QTest::newRow("unknown") << qint64(0) << qint64(0);
}

// What is kept free: 2 % of the file system, so that small examples install on small or nearly
// full disks, and never more than 256 MiB.
void tst_ArchiveCheck::marginScalesWithTheDisk()
{
    QFETCH(qint64, fileSystem);
    QFETCH(qint64, margin);

    QCOMPARE(ArchiveCheck::freeSpaceMargin(fileSystem), margin);
}

// The check hashes every file as tar unpacks it: hard links have their target's content, a later
// member of the same name replaces an earlier one, and links and folders have no hash.
void tst_ArchiveCheck::hashesEveryFileAsUnpacked()
{
    QByteArray large(3 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 5);
    const TarBuilder archive = TarBuilder()
                                   .directory("top/")
                                   .file("top/main.cpp", "int main() {}\n")
                                   .file("top/empty.txt", "")
                                   .file("top/data/large.bin", large)
                                   .hardLink("top/data/same.bin", "top/data/large.bin")
                                   .symLink("top/link.txt", "main.cpp")
                                   .file("top/twice.txt", "first\n")
                                   .file("top/twice.txt", "second\n");

    const ArchiveCheck::Result result = checkWhole(archive.tarGz(), NO_LIMIT);
    QCOMPARE(refusalOf(result), QString());

    QTemporaryDir unpacked;
    QVERIFY(unpacked.isValid());
    QVERIFY(TestFiles::writeFile(unpacked.filePath("archive.tar.gz"), archive.tarGz()));
    // The system's tar is the reference: it unpacks the same bytes, and the hashes of the files it
    // leaves are the expected ones. A tar program has to be in the path.
    QCOMPARE(QProcess::execute("tar", {"-xzf", unpacked.filePath("archive.tar.gz"), "-C",
                                       unpacked.path()}),
             0);
    QHash<QString, quint64> expected;
    QDirIterator files(unpacked.filePath("top"), QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Cuts off the path of top and the slash after it, since the check names files relative to
        // the top-level folder, such as "data/large.bin".
        expected.insert(path.mid(unpacked.filePath("top").size() + 1), *ContentHash::ofFile(path));
    }
    // The five are main.cpp, empty.txt, twice.txt, data/large.bin and its hard link data/same.bin.
    // The symbolic link is filtered out, and twice.txt counts once.
    QCOMPARE(expected.size(), 5);
    QCOMPARE(result->hashes, expected);
    QCOMPARE(result->hashes.value("twice.txt"), *ContentHash::ofFile(unpacked.filePath("top/twice.txt")));
    // Rules out a hash that is the same for every content, which the comparisons above would not
    // notice.
    QVERIFY(result->hashes.value("empty.txt") != result->hashes.value("main.cpp"));

    // Checked in pieces as it arrives, the hashes are the same.
    const Streamed streamed = stream(archive.tarGz());
    QCOMPARE(streamed.outcome.check->hashes, expected);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_ArchiveCheck)

#include "tst_archivecheck.moc"
