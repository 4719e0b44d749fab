/*
 * Holds a folder walk and the reads that follow it against what QDirIterator and QFile give for
 * the same tree on disk. A data row names a fixture; the test builds a base tree, adds what the
 * fixture calls for, walks it with ExampleTree and compares files and folders as ordered lists.
 * The Reader then takes files by their index in files(), so the order of that list is also the key
 * for reading. Names that do not decode are made with POSIX calls on raw bytes. The listing hook
 * is static state: it is set before a walk and cleared right after it.
 */
#include <exampletree.h>

#include <testfiles.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quorlet::Internal;
using namespace TestFiles;

namespace {

// What the searches of a registration are defined by: recursive QDirIterator walks.
QStringList iteratorWalk(const QString &folder, QDir::Filters filters)
{
    // The paths stay in the order in which they came, unsorted, so a comparison with this list
    // checks the order of a walk too. Without FollowSymlinks the iterator does not descend into
    // linked folders.
    QStringList paths;
    QDirIterator it(folder, filters, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

bool link(const QString &target, const QString &path)
{
    // The target is stored as given and need not exist: a relative one counts from the link's own
    // folder, which the fixture "links" uses for its link to a link.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

// Enough entries per folder that the file system's order is not the order of creation.
bool writeSources(const QString &folder, int count)
{
    // Every third file, from file0 on, is a .qml and the others are .cpp. A count of 5 gives
    // file0.qml, file1.cpp, file2.cpp, file3.qml and file4.cpp; the last is looked up by name
    // later.
    for (int i = 0; i < count; ++i) {
        if (!writeFile(QString("%1/file%2.%3").arg(folder).arg(i).arg(i % 3 ? "cpp" : "qml"), "x"))
            return false;
    }
    return true;
}

// What QFile makes of a path: its bytes, or nothing when it cannot be opened.
std::optional<QByteArray> readWithQFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QByteArray> readWithTree(ExampleTree::Reader &reader, qsizetype index)
{
    // The buffer starts with old bytes, so a reader that passed them on as contents would fail the
    // comparison.
    QByteArray buffer("left from before");
    QByteArray contents;
    bool piecesFit = true;
    const bool opened = reader.read(index, buffer, [&](QByteArrayView piece) {
        // An empty file has to come without a piece, not with an empty one. One bad piece is
        // remembered to the end, whatever follows it.
        piecesFit = piecesFit && !piece.isEmpty() && piece.size() <= ExampleTree::Reader::PIECE_SIZE;
        contents.append(piece);
        // False lets the read go on: the files of several pieces are compared whole.
        return false;
    });
    if (!opened)
        return std::nullopt;
    // The text takes the place of the contents, so the comparison with QFile fails and shows the
    // cause in its output.
    if (!piecesFit)
        return QByteArray("a piece that is empty or too large");
    return contents;
}

} // namespace

class tst_ExampleTree : public QObject
{
    Q_OBJECT

private slots:
    void usesThePathTheBuildChose();
    // Qt Test runs the slot ending in _data first, then the slot without the suffix once for each
    // row.
    void walksLikeDirIterator_data();
    void walksLikeDirIterator();
    void listsNothingForMissingFolder();
};

// The CI runs every suite once more in a build that forces the portable path on Linux.
void tst_ExampleTree::usesThePathTheBuildChose()
{
    qInfo("walking with %s", ExampleTree::usesLinuxCalls() ? "the Linux calls" : "Qt");
    // Both paths should give the same lists, so no other check here would notice a build that took
    // the wrong one.
    QCOMPARE(ExampleTree::usesLinuxCalls(), EXPECT_LINUX_FILE_CALLS);
}

void tst_ExampleTree::walksLikeDirIterator_data()
{
    // The value, not the row's title, picks the branch in the test. A value without a branch, such
    // as "nested", tests the base tree alone, so a misspelt one would pass without its special
    // entries.
    QTest::addColumn<QString>("fixture");

    QTest::newRow("nested folders") << "nested";
    QTest::newRow("hidden entries") << "hidden";
    QTest::newRow("links") << "links";
    QTest::newRow("special files") << "special";
    QTest::newRow("unreadable folder") << "unreadable";
    QTest::newRow("folder reached through a link") << "linked root";
    QTest::newRow("unusual names") << "names";
    QTest::newRow("names that are not UTF-8") << "undecodable";
    QTest::newRow("unreadable file") << "unreadable file";
    QTest::newRow("large files and block sizes") << "large";
    QTest::newRow("empty files") << "empty";
    QTest::newRow("folder that disappears during the walk") << "vanishing";
}

void tst_ExampleTree::walksLikeDirIterator()
{
    QFETCH(QString, fixture);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The example is a subfolder, so that link targets and a link to the root can lie beside it,
    // outside what is walked.
    const QString root = dir.filePath("example");
    QVERIFY(writeFile(root + "/CMakeLists.txt", "project(a)\n"));
    QVERIFY(writeSources(root, 12));
    QVERIFY(writeSources(root + "/src", 20));
    QVERIFY(writeSources(root + "/src/deeper/still", 5));
    QVERIFY(writeFile(root + "/icons/128x128/app.png", "png"));
    QVERIFY(writeFile(root + "/assets/Icons/128x128/logo.png", "png"));
    // A folder without files has to appear among the folders although no file path leads to it.
    QVERIFY(QDir().mkpath(root + "/empty"));
    QString walked = root;
    // QDir cannot remove names that do not decode: they go by their bytes.
    const auto removeUndecodable = qScopeGuard([&root] {
        // Runs when the test function is left, also by a failed check, and before the temporary
        // folder is destroyed, as that was declared earlier. The file goes before its folder
        // because rmdir takes empty folders only. In the other fixtures these paths do not exist
        // and the calls fail without effect.
        const QByteArray native = QFile::encodeName(root);
        ::unlink((native + "/bad-\xff-folder/inside.cpp").constData());
        ::rmdir((native + "/bad-\xff-folder").constData());
        ::unlink((native + "/plain/bad-\xfe.cpp").constData());
    });

    if (fixture == "hidden") {
        QVERIFY(writeFile(root + "/.hidden.cpp", "int main() {}"));
        QVERIFY(writeFile(root + "/.git/config", "x"));
        QVERIFY(writeFile(root + "/src/.cache/icons/128x128/app.png", "png"));
    } else if (fixture == "links") {
        QVERIFY(writeSources(dir.filePath("outside"), 4));
        QVERIFY(link(root + "/src/file1.cpp", root + "/file-link.cpp"));
        QVERIFY(link("file-link.cpp", root + "/link-to-link.cpp"));
        QVERIFY(link(dir.filePath("outside"), root + "/folder-link"));
        QVERIFY(link(root + "/icons", root + "/src/icons"));
        QVERIFY(link(root + "/missing.cpp", root + "/dangling.cpp"));
        // The link leads back to the root: a walk that followed linked folders would meet the same
        // files again under ever longer paths.
        QVERIFY(link(root, root + "/src/loop"));
    } else if (fixture == "special") {
        // Opening a pipe for reading waits for a writer, so a walk that listed it as a file would
        // block the reads further down.
        QVERIFY(::mkfifo(QFile::encodeName(root + "/pipe.cpp").constData(), 0600) == 0);
    } else if (fixture == "unreadable") {
        if (::geteuid() == 0)
            QSKIP("Permissions do not keep the superuser out");
        QVERIFY(writeSources(root + "/locked", 3));
        // Without the rights to read and enter, the folder itself is still seen from its parent,
        // but its three files are not. The rights come back at the end of the test.
        QVERIFY(QFile::setPermissions(root + "/locked", QFileDevice::WriteOwner));
    } else if (fixture == "linked root") {
        walked = dir.filePath("through-link");
        QVERIFY(link(root, walked));
    } else if (fixture == "names") {
        QVERIFY(writeFile(root + "/with space.cpp", "x"));
        QVERIFY(writeFile(root + "/ünïcode/datei.cpp", "x"));
        // These characters are wildcards in name filters; here they must be taken as plain
        // characters.
        QVERIFY(writeFile(root + "/wild*card?[x].cpp", "x"));
    } else if (fixture == "undecodable") {
        // Names that do not decode are not listed, nor what lies below them.
        const QByteArray native = QFile::encodeName(root);
        QVERIFY(QDir().mkpath(root + "/plain"));
        // The byte 0xff occurs nowhere in valid UTF-8, so the name cannot become a QString and
        // come back as the same bytes.
        QVERIFY(::mkdir((native + "/bad-\xff-folder").constData(), 0755) == 0);
        for (const QByteArray &name : {QByteArray("/bad-\xff-folder/inside.cpp"),
                                       QByteArray("/plain/bad-\xfe.cpp"),
                                       QByteArray("/plain/good-\xc3\xa4.cpp")}) {
            const int descriptor = ::open((native + name).constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(descriptor >= 0);
            QVERIFY(::write(descriptor, "int main() {}", 13) == 13);
            ::close(descriptor);
        }
    } else if (fixture == "unreadable file") {
        if (::geteuid() == 0)
            QSKIP("Permissions do not keep the superuser out");
        QVERIFY(writeFile(root + "/src/secret.cpp", "int main() {}"));
        // The file stays listed, as that takes rights on its folder only. Opening it fails, and
        // both readers have to return nothing.
        QVERIFY(QFile::setPermissions(root + "/src/secret.cpp", QFileDevice::WriteOwner));
    } else if (fixture == "large") {
        QVERIFY(writeFile(root + "/src/large.cpp", QByteArray(300 * 1024, 'x') + " main("));
        // Several pieces, the last of them short and one exactly full.
        QVERIFY(writeFile(root + "/src/pieces.bin",
                          QByteArray(2 * ExampleTree::Reader::PIECE_SIZE + 5, 'p')));
        QVERIFY(writeFile(root + "/src/one-piece.bin", QByteArray(ExampleTree::Reader::PIECE_SIZE, 'q')));
        // Lengths at 4096 and 65536 and one byte beside them, where a mistaken block count would
        // lose or repeat bytes.
        for (const int size : {0, 4095, 4096, 65536, 65537, 131072})
            QVERIFY(writeFile(QString("%1/sizes/%2.cpp").arg(root).arg(size), QByteArray(size, 'y')));
    } else if (fixture == "empty") {
        QVERIFY(writeFile(root + "/empty.cpp", QByteArray()));
        QVERIFY(writeFile(root + "/src/deeper/empty.qml", QByteArray()));
        QVERIFY(writeFile(root + "/one.cpp", "x"));
        QVERIFY(link(root + "/empty.cpp", root + "/empty-link.cpp"));
        // A file that reports no size but has bytes, as files of /proc do.
        if (QFileInfo("/proc/version").isFile())
            QVERIFY(link("/proc/version", root + "/sizeless.txt"));
    } else if (fixture == "vanishing") {
        QVERIFY(writeSources(root + "/doomed", 6));
        QVERIFY(writeSources(root + "/doomed/inner", 3));
    }

    // The folder "doomed" is removed as soon as the walk lists it, before or while it walks
    // into it. What was listed below it may be anything that was there; everything else must
    // be listed as if the folder had never been there.
    const QString doomed = walked + "/doomed";
    // Taken before the walk, since the hook may delete some of these files while it runs.
    const QStringList filesBefore = iteratorWalk(walked, QDir::Files);
    // The slash keeps a sibling whose name merely begins with "doomed" from counting as below it.
    const auto isBelowDoomed = [&doomed](const QString &path) {
        return path == doomed || path.startsWith(doomed + '/');
    };
    if (fixture == "vanishing") {
        ExampleTree::setFolderListedHook([&doomed](const QString &folder) {
            if (folder == doomed)
                QDir(folder).removeRecursively();
        });
    }
    // The constructor does the whole walk, so the hook, which holds a reference to a local string,
    // is needed for this line alone.
    const ExampleTree tree(walked);
    ExampleTree::setFolderListedHook({});

    QCOMPARE(tree.folder(), walked);
    if (fixture == "vanishing") {
        QVERIFY(!QFileInfo::exists(doomed));
        // The hook runs once the folder is listed, so its path stays in the result although it no
        // longer exists.
        QVERIFY(tree.folders().contains(doomed));
        QStringList files = tree.files();
        QStringList folders = tree.folders();
        for (const QString &file : std::as_const(files)) {
            if (isBelowDoomed(file))
                QVERIFY2(filesBefore.contains(file), qPrintable(file));
        }
        files.removeIf(isBelowDoomed);
        folders.removeIf(isBelowDoomed);
        QCOMPARE(files, iteratorWalk(walked, QDir::Files));
        QCOMPARE(folders, iteratorWalk(walked, QDir::Dirs | QDir::NoDotAndDotDot));
        // Between the walk and the reads, another folder goes.
        QVERIFY(QDir(walked + "/src/deeper").removeRecursively());
    } else {
        QCOMPARE(tree.files(), filesBefore);
        QCOMPARE(tree.folders(), iteratorWalk(walked, QDir::Dirs | QDir::NoDotAndDotDot));
    }
    // This holds for "vanishing" too, where src/deeper has just been deleted: the tree keeps the
    // lists of its walk and does not look at the disk again.
    QVERIFY(tree.files().contains(walked + "/src/deeper/still/file4.cpp"));
    QVERIFY(tree.folders().contains(walked + "/assets/Icons"));

    // Reading goes by the folders: in the walk's order, and backwards, so that a folder is left
    // and entered again.
    const QStringList &files = tree.files();
    // With an empty list the two loops below would compare nothing and pass.
    QVERIFY(!files.isEmpty());
    {
        ExampleTree::Reader reader(tree);
        for (qsizetype i = 0; i < files.size(); ++i)
            QCOMPARE(readWithTree(reader, i), readWithQFile(files.at(i)));
        for (qsizetype i = files.size() - 1; i >= 0; --i)
            QCOMPARE(readWithTree(reader, i), readWithQFile(files.at(i)));
    }
    if (fixture == "undecodable") {
        QVERIFY(files.filter("inside.cpp").isEmpty());
        QVERIFY(files.filter("bad-").isEmpty());
        ExampleTree::Reader reader(tree);
        const qsizetype good = files.indexOf(walked + QString::fromUtf8("/plain/good-\xc3\xa4.cpp"));
        QCOMPARE(readWithTree(reader, good), std::optional<QByteArray>("int main() {}"));
    }
    if (fixture == "empty") {
        ExampleTree::Reader reader(tree);
        for (const char *name : {"/empty.cpp", "/src/deeper/empty.qml", "/empty-link.cpp"}) {
            const qsizetype index = files.indexOf(walked + name);
            QVERIFY2(index >= 0, name);
            // An empty file that opened gives an empty array, which differs from the nullopt of a
            // file that could not be opened.
            QCOMPARE(readWithTree(reader, index), std::optional<QByteArray>(QByteArray()));
        }
        const qsizetype sizeless = files.indexOf(walked + "/sizeless.txt");
        // An index of -1 means that the link was not made. A failed open becomes an empty array
        // here and so fails as well.
        if (sizeless >= 0)
            QVERIFY(!readWithTree(reader, sizeless).value_or(QByteArray()).isEmpty());
    }
    if (fixture == "vanishing") {
        ExampleTree::Reader reader(tree);
        const qsizetype gone = files.indexOf(walked + "/src/deeper/still/file4.cpp");
        QVERIFY(gone >= 0);
        QCOMPARE(readWithTree(reader, gone), std::nullopt);
        // A read that failed must leave the reader able to enter another folder and read on.
        QCOMPARE(readWithTree(reader, files.indexOf(walked + "/CMakeLists.txt")),
                 std::optional<QByteArray>("project(a)\n"));
    }
    // The temporary folder can delete the locked files only once their folder can be read and
    // entered again. In other fixtures the path does not exist and the call changes nothing.
    QFile::setPermissions(root + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ExeOwner);
}

void tst_ExampleTree::listsNothingForMissingFolder()
{
    QTemporaryDir dir;
    const ExampleTree missing(dir.filePath("missing"));
    QVERIFY(missing.files().isEmpty());
    QVERIFY(missing.folders().isEmpty());

    QVERIFY(writeFile(dir.filePath("file"), "x"));
    // A path that names a file instead of a folder counts as an empty tree as well.
    const ExampleTree file(dir.filePath("file"));
    QVERIFY(file.files().isEmpty());
    QVERIFY(file.folders().isEmpty());
}

QTEST_GUILESS_MAIN(tst_ExampleTree)

#include "tst_exampletree.moc"
