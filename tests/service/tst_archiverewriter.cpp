/*
 * Builds small tar archives in memory, lets ArchiveRewriter rename their top-level folder from
 * OLD_TOP to SHORT_TOP, and judges the result with the real tar program instead of the rewriter's
 * own reading. Table functions supply the archives and the expected outcome, and the function of
 * the same name runs once per row in a fresh temporary folder. One pair covers the length limit of
 * folder names, one the renamed members and links, and one the start of the error text when
 * reading or writing fails.
 */
#include "tarbuilder.h"

#include <archiverewriter.h>

#include <testfiles.h>
#include <testsupport.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Quorlet::Internal;
using namespace TestFiles;

// Lets addColumn() and QFETCH carry a whole TarBuilder in a QVariant, so a row describes its
// archive by its members and the test makes the gzip bytes itself.
Q_DECLARE_METATYPE(TarBuilder)

namespace {

// As a server names a project's folder; short enough for the plain tar header that the crafted
// archives use, as the rewriter takes any name.
const QByteArray OLD_TOP = "demo-main-" + QByteArray(40, 'a');
const QByteArray SHORT_TOP = "short";

} // namespace

class tst_ArchiveRewriter : public QObject
{
    Q_OBJECT

private slots:
    void fits_data();
    void fits();
    void renamesEveryMember_data();
    void renamesEveryMember();
    void failuresSayWhat_data();
    void failuresSayWhat();
};

void tst_ArchiveRewriter::fits_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("fits");

    QTest::newRow("short") << "demo-main-" + QString(40, 'a') << true;
    // The limit lies between this row and the next: 255 bytes are accepted and 256 are refused.
    QTest::newRow("255 bytes") << QString(255, 'x') << true;
    QTest::newRow("256 bytes") << QString(256, 'x') << false;
    // Bytes count, not characters: 128 two-byte characters are 256 bytes.
    QTest::newRow("256 bytes in 128 characters") << QString(128, QChar(0xe9)) << false;
}

void tst_ArchiveRewriter::fits()
{
    QFETCH(QString, folder);
    QFETCH(bool, fits);
    QCOMPARE(ArchiveRewriter::fits(folder), fits);
}

void tst_ArchiveRewriter::renamesEveryMember_data()
{
    QTest::addColumn<TarBuilder>("archive");
    // The listing keeps the order of the members in the archive and ends folders with a slash. The
    // tree is read from disk, sorted and without those slashes, which is why the same names appear
    // in two forms.
    QTest::addColumn<QStringList>("listing"); // tar's listing of the rewritten archive
    QTest::addColumn<QStringList>("tree");    // what it unpacks to

    const QByteArray top = OLD_TOP;
    QTest::newRow("folders and files")
        << TarBuilder().directory(top + '/').file(top + "/CMakeLists.txt", "project(a)\n")
               .directory(top + "/src/").file(top + "/src/main.cpp", "int main() {}\n")
        << QStringList{"short/", "short/CMakeLists.txt", "short/src/", "short/src/main.cpp"}
        << QStringList{"short", "short/CMakeLists.txt", "short/src", "short/src/main.cpp"};
    QTest::newRow("names starting with ./")
        << TarBuilder().directory("./" + top + '/').file("./" + top + "/main.cpp", "int main() {}\n")
        << QStringList{"short/", "short/main.cpp"}
        << QStringList{"short", "short/main.cpp"};
    // Renaming also tidies the path: "././", the old folder and "/./util.cpp" come out as
    // "short/util.cpp", so comparing only the first bytes of a name with the old folder would not
    // be enough.
    QTest::newRow("doubled slashes and dots inside")
        << TarBuilder().directory(top + '/').file(top + "//main.cpp", "int main() {}\n")
               .file("././" + top + "/./util.cpp", "void util() {}\n")
        << QStringList{"short/", "short/main.cpp", "short/util.cpp"}
        << QStringList{"short", "short/main.cpp", "short/util.cpp"};
    // A hard link's target is the name of another member, so it has to be renamed too, or tar
    // would look for a file in the old folder when unpacking. The second link spells its target
    // with "./" and must still arrive at the same file.
    QTest::newRow("a hard link and its target")
        << TarBuilder().directory(top + '/').file(top + "/main.cpp", "int main() {}\n")
               .hardLink(top + "/same.cpp", top + "/main.cpp")
               .hardLink(top + "/again.cpp", "./" + top + "/main.cpp")
        << QStringList{"short/", "short/main.cpp", "short/same.cpp", "short/again.cpp"}
        << QStringList{"short", "short/again.cpp", "short/main.cpp", "short/same.cpp"};
    // A symbolic link's target is relative to the link and stays as it is.
    QTest::newRow("a symbolic link")
        << TarBuilder().directory(top + '/').file(top + "/main.cpp", "int main() {}\n")
               .symLink(top + "/link.cpp", "main.cpp")
        << QStringList{"short/", "short/main.cpp", "short/link.cpp"}
        << QStringList{"short", "short/link.cpp", "short/main.cpp"};
}

void tst_ArchiveRewriter::renamesEveryMember()
{
    QFETCH(TarBuilder, archive);
    QFETCH(QStringList, listing);
    QFETCH(QStringList, tree);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("source.tar.gz");
    const QString destination = dir.filePath("renamed.tar.gz");
    QVERIFY(writeFile(source, archive.tarGz()));

    const auto rewritten = ArchiveRewriter::renameTopLevelFolder(
        source, QString::fromLatin1(OLD_TOP), destination, QString::fromLatin1(SHORT_TOP));
    // error() may be read only when there is no value, and the message can be evaluated even when
    // the check passes, hence the condition inside it.
    QVERIFY2(rewritten, qPrintable(rewritten ? QString() : rewritten.error()));

    // The real tar, as the host's unpacker runs it.
    QByteArray output;
    QCOMPARE(ServerTest::runProcess("tar", {"tzf", destination}, &output), 0);
    QCOMPARE(QString::fromLocal8Bit(output).split('\n', Qt::SkipEmptyParts), listing);
    QVERIFY(QDir(dir.path()).mkdir("unpacked"));
    const int unpacked = ServerTest::runProcess("tar", {"xzf", destination, "-C", dir.filePath("unpacked")},
                                                &output);
    QVERIFY2(unpacked == 0, output.constData());
    QCOMPARE(treeOf(dir.filePath("unpacked")), tree);
    // The first row has its main.cpp in src and ends here; the other rows have the file that the
    // links are compared with.
    if (!tree.contains("short/main.cpp"))
        return;
    // A link unpacks to its target's bytes.
    const QByteArray main = readFile(dir.filePath("unpacked/short/main.cpp"));
    QCOMPARE(main, QByteArray("int main() {}\n"));
    for (const QString &name : {"same.cpp", "again.cpp", "link.cpp"}) {
        const QString path = dir.filePath("unpacked/short/" + name);
        if (tree.contains("short/" + name))
            QCOMPARE(readFile(path), main);
    }
}

void tst_ArchiveRewriter::failuresSayWhat_data()
{
    QTest::addColumn<QByteArray>("source");      // what the source file holds
    QTest::addColumn<QString>("destination");    // below the temporary folder
    QTest::addColumn<QString>("error");          // how the error starts

    const QByteArray good = TarBuilder().directory(OLD_TOP + '/').file(OLD_TOP + "/a", "a").tarGz();
    QTest::newRow("not an archive") << QByteArray("<html>not found</html>") << "renamed.tar.gz"
                                    << "Cannot read the archive";
    // Half of a good gzip stream starts like an archive, so this failure shows up only while
    // reading, unlike the HTML text of the row before.
    QTest::newRow("archive cut short") << good.left(good.size() / 2) << "renamed.tar.gz"
                                       << "Cannot read the archive";
    // The source is good here, so the error has to come from the destination: nothing creates the
    // folder "missing" first.
    QTest::newRow("destination folder missing") << good << "missing/renamed.tar.gz"
                                                << "Cannot write ";
}

void tst_ArchiveRewriter::failuresSayWhat()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, destination);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("source.tar.gz"), source));

    const auto rewritten = ArchiveRewriter::renameTopLevelFolder(
        dir.filePath("source.tar.gz"), QString::fromLatin1(OLD_TOP), dir.filePath(destination),
        QString::fromLatin1(SHORT_TOP));
    QVERIFY(!rewritten);
    // Only the start is compared, which leaves the rest of the message, such as a path in the
    // temporary folder, free to differ between runs.
    QVERIFY2(rewritten.error().startsWith(error), qPrintable(rewritten.error()));
}

QTEST_GUILESS_MAIN(tst_ArchiveRewriter)

#include "tst_archiverewriter.moc"
