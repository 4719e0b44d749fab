/*
 * Checks the tar.gz archives the server makes of a project, and that the archive, the branch
 * lookup and commitId() all name the same commit. init() builds a fresh hello project before each
 * test, and the tests then read it, or edit it while a server runs. Archives pass from download()
 * through tarOf() to readTar() or archiveCommit(). These helpers report failure by an empty result
 * and not by a failed check, so callers must make sure that they got something.
 */
#include "testsupport.h"

#include <exampleserver/server.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ServerTest;

class tst_ServerArchive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void unpacksWithTar();
    void headerFields();
    void entriesInGitOrder();
    void commitIdFollowsContents();
    void branchCommitIsTheArchives();
    void addresses_data();
    void addresses();
    void parallelDownloadsAgree();

private:
    QByteArray download(const ExampleServer::Server &server, const QString &project);
    QByteArray tarOf(const ExampleServer::Server &server, const QString &project);
    // The commit id the archive carries in its pax comment and its top-level folder name, when they agree.
    QByteArray archiveCommit(const ExampleServer::Server &server, const QString &project);
    QJsonObject branchCommit(const ExampleServer::Server &server, const QString &project);
    QString lastActivity(const ExampleServer::Server &server, const QString &project);

    // Replaced by init() before each test and each table row, which deletes the previous folder.
    // The servers are locals of the tests and are gone by then.
    std::unique_ptr<QTemporaryDir> m_root;
};

namespace {

// arg() fills both %1 marks, which makes the path 24 + 40 + 1 + 30 + 40 + 4 = 139 characters long.
// That is more than the 100 bytes of a tar name field, so the archive has to store it in another
// way.
const QString LONG_NAME = QStringLiteral("folder-with-a-long-name-%1/file-with-an-even-longer-name-%1.txt")
                              .arg(QString(40, 'x'));
// Must stay equal to last_activity_at in the description file that init() writes, since the
// archive's entries take their time from it.
const QDateTime ACTIVITY(QDate(2024, 3, 1), QTime(12, 30, 45, 123), Qt::UTC);

// Lists files only, hidden ones included, so an empty folder does not show and needs a check of
// its own.
QStringList filesBelow(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(dir).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

void tst_ServerArchive::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    const QString root = m_root->path();
    writeFile(root, "hello/main.cpp", "int main() { return 0; }\n");
    writeFile(root, "hello/run.sh", "#!/bin/sh\necho hello\n", true);
    writeFile(root, "hello/src/a/deep.txt", "deep\n");
    writeFile(root, "hello/" + LONG_NAME, "long\n");
    // A hidden file that belongs in the archive, in contrast to the description file beside it,
    // which must be left out.
    writeFile(root, "hello/.gitignore", "build/\n");
    writeFile(root, "hello/.gitlab-project.json",
              R"({"name": "Hello World", "last_activity_at": "2024-03-01T12:30:45.123Z"})");
    // Git does not track empty folders, so the archive must not contain this one.
    QDir().mkpath(root + "/hello/empty-folder");
}

QByteArray tst_ServerArchive::download(const ExampleServer::Server &server, const QString &project)
{
    const Reply reply = get(QUrl(QString("%1/api/v4/projects/%2/repository/archive.tar.gz")
                                     .arg(server.baseUrl().toString())
                                     .arg(server.projectId(project))));
    return reply.status == 200 ? reply.body : QByteArray();
}

QByteArray tst_ServerArchive::tarOf(const ExampleServer::Server &server, const QString &project)
{
    bool ok = false;
    const QByteArray tar = gunzip(download(server, project), &ok);
    return ok ? tar : QByteArray();
}

QByteArray tst_ServerArchive::archiveCommit(const ExampleServer::Server &server, const QString &project)
{
    bool ok = false;
    const QList<TarEntry> entries = readTar(tarOf(server, project), &ok);
    // The size is checked first because the code below reads the second entry, the top-level
    // folder.
    if (!ok || entries.size() < 2 || !entries.first().data.startsWith("52 comment="))
        return {};
    // The record is "52 comment=" (11 characters), the id (40) and a newline, together the 52 that
    // a pax record states as its own length. The folder name must repeat the id. It is expected to
    // contain "main", so this helper suits only projects with that default branch.
    const QByteArray commit = entries.first().data.mid(11, 40);
    return entries.at(1).name == project.toUtf8() + "-main-" + commit + '/' ? commit : QByteArray();
}

// An error answer has no commit member, so a failed lookup gives an empty object.
QJsonObject tst_ServerArchive::branchCommit(const ExampleServer::Server &server, const QString &project)
{
    const Reply reply = get(QUrl(QString("%1/api/v4/projects/%2/repository/branches/main")
                                     .arg(server.baseUrl().toString())
                                     .arg(server.projectId(project))));
    return reply.json().object().value("commit").toObject();
}

QString tst_ServerArchive::lastActivity(const ExampleServer::Server &server, const QString &project)
{
    const Reply reply = get(QUrl(QString("%1/api/v4/projects/%2").arg(server.baseUrl().toString())
                                     .arg(server.projectId(project))));
    return reply.json().object().value("last_activity_at").toString();
}

void tst_ServerArchive::unpacksWithTar()
{
    ExampleServer::Server server(m_root->path(), "examples");
    QVERIFY(server.start());
    const Reply reply = get(QUrl(QString("%1/api/v4/projects/%2/repository/archive.tar.gz")
                                     .arg(server.baseUrl().toString())
                                     .arg(server.projectId("hello"))));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/octet-stream"));
    QCOMPARE(reply.header("Content-Length"), QByteArray::number(reply.body.size()));
    const QString topFolder = server.archiveTopFolder("hello");
    QVERIFY2(QRegularExpression("^hello-main-[0-9a-f]{40}$").match(topFolder).hasMatch(), qPrintable(topFolder));
    QCOMPARE(topFolder, "hello-main-" + server.commitId("hello"));
    QCOMPARE(reply.header("Content-Disposition"), "attachment; filename=\"" + topFolder.toUtf8() + ".tar.gz\"");

    QTemporaryDir target;
    const QString archive = target.filePath("archive.tar.gz");
    writeFile(target.path(), "archive.tar.gz", reply.body);
    QDir().mkpath(target.filePath("out"));
    QByteArray output;
    // The system's tar serves as a reader independent of readTar(). It can warn and still exit
    // with 0, so its output must be empty too.
    QCOMPARE(runProcess("tar", {"-xzf", archive, "-C", target.filePath("out")}, &output), 0);
    QCOMPARE(output, QByteArray());

    // A single entry also shows that the global header was not unpacked as a file of its own.
    QCOMPARE(QDir(target.filePath("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{topFolder});
    const QString unpacked = target.filePath("out/" + topFolder);
    // The description file is absent from this list because it informs the server and is not part
    // of the project's contents.
    QCOMPARE(filesBelow(unpacked),
             (QStringList{".gitignore", LONG_NAME, "main.cpp", "run.sh", "src/a/deep.txt"}));
    QVERIFY(!QFileInfo::exists(unpacked + "/empty-folder"));
    QFile deep(unpacked + "/src/a/deep.txt");
    QVERIFY(deep.open(QIODevice::ReadOnly));
    QCOMPARE(deep.readAll(), QByteArray("deep\n"));
    QVERIFY(QFileInfo(unpacked + "/run.sh").isExecutable());
    QVERIFY(!QFileInfo(unpacked + "/main.cpp").isExecutable());
    // Tar headers hold whole seconds, so 12:30:45.123 comes back as 12:30:45.000.
    QCOMPARE(QFileInfo(unpacked + "/main.cpp").lastModified().toUTC(), ACTIVITY.addMSecs(-123));
}

void tst_ServerArchive::headerFields()
{
    ExampleServer::Server server(m_root->path(), "examples");
    QVERIFY(server.start());
    const QByteArray tar = tarOf(server, "hello");
    QVERIFY(!tar.isEmpty());
    // Tar archives are padded to full records of 20 blocks of 512 bytes, which is 10240.
    QCOMPARE(tar.size() % 10240, 0);
    bool ok = false;
    const QList<TarEntry> entries = readTar(tar, &ok);
    QVERIFY(ok);
    QVERIFY(entries.size() > 2);

    // Type g is a pax global header. Git's own archives carry the commit id in its comment in the
    // same way.
    const TarEntry global = entries.first();
    QCOMPARE(global.type, 'g');
    QCOMPARE(global.rawName, QByteArray("pax_global_header"));
    QCOMPARE(global.data, "52 comment=" + server.commitId("hello").toLatin1() + '\n');

    const QByteArray top = server.archiveTopFolder("hello").toUtf8() + '/';
    QCOMPARE(entries.at(1).name, top);
    // Skips the global header. Owner and time are the same for all other entries, so the archive
    // does not depend on the user or the file times of the machine that serves it.
    for (const TarEntry &entry : entries.mid(1)) {
        QVERIFY2(entry.name.startsWith(top), entry.name);
        QCOMPARE(entry.uid, 0);
        QCOMPARE(entry.gid, 0);
        QCOMPARE(entry.uname, QByteArray("root"));
        QCOMPARE(entry.gname, QByteArray("root"));
        QCOMPARE(entry.mtime, ACTIVITY.toSecsSinceEpoch());
        if (entry.type == '5') {
            QVERIFY2(entry.name.endsWith('/'), entry.name);
            QCOMPARE(entry.mode, 0755);
        } else {
            QCOMPARE(entry.type, '0');
            // As in Git, a file has one of two modes, executable or not; its other permission bits
            // are not carried over.
            QCOMPARE(entry.mode, entry.name.endsWith("run.sh") ? 0755 : 0644);
        }
        QVERIFY2(!entry.name.contains(".gitlab-project.json"), entry.name);
    }
    const auto longEntry = std::find_if(entries.cbegin(), entries.cend(), [](const TarEntry &entry) {
        return entry.name.endsWith(LONG_NAME.toUtf8());
    });
    QVERIFY(longEntry != entries.cend());
    QCOMPARE(longEntry->data, QByteArray("long\n"));
    // The name field itself keeps within 100 bytes, although the name read back above ends in the
    // full 139 characters.
    QVERIFY(longEntry->rawName.size() <= 100);
}

void tst_ServerArchive::entriesInGitOrder()
{
    const QString root = m_root->path();
    for (const char *name : {"order/a0", "order/a-b", "order/a/x", "order/a/B", "order/Z", "order/a.txt"})
        writeFile(root, name, "x\n");
    ExampleServer::Server server(root, "examples");
    QVERIFY(server.start());
    bool ok = false;
    const QList<TarEntry> entries = readTar(tarOf(server, "order"), &ok);
    QVERIFY(ok);
    QStringList names;
    const QByteArray top = server.archiveTopFolder("order").toUtf8() + '/';
    for (const TarEntry &entry : entries.mid(1))
        names.append(QString::fromUtf8(entry.name.mid(top.size())));
    // Names sort by byte, and a folder sorts as if its name ended in a slash. The bytes after the
    // a are - (2D), . (2E), / (2F) and 0 (30), hence a-b, a.txt, a/, a0. Capitals come before
    // small letters, so Z leads and B precedes x. The empty first name is the top folder with its
    // own prefix cut off.
    QCOMPARE(names, (QStringList{"", "Z", "a-b", "a.txt", "a/", "a/B", "a/x", "a0"}));
}

void tst_ServerArchive::commitIdFollowsContents()
{
    const QString root = m_root->path();
    ExampleServer::Server server(root, "examples");
    QVERIFY(server.start());
    const QString first = server.commitId("hello");
    QVERIFY(QRegularExpression("^[0-9a-f]{40}$").match(first).hasMatch());
    QCOMPARE(server.commitId("hello"), first);
    {
        // This server is never started: the id needs only the files, and a second object must
        // arrive at the same one.
        ExampleServer::Server other(root, "examples");
        QCOMPARE(other.commitId("hello"), first);
    }

    writeFile(root, "hello/main.cpp", "int main() { return 1; }\n");
    const QString edited = server.commitId("hello");
    QVERIFY(edited != first);
    bool ok = false;
    const QList<TarEntry> entries = readTar(tarOf(server, "hello"), &ok);
    QVERIFY(ok);
    QCOMPARE(entries.first().data, "52 comment=" + edited.toLatin1() + '\n');
    QCOMPARE(entries.at(1).name, "hello-main-" + edited.toLatin1() + '/');

    // Adds only the owner's execute bit. The contents stay the same, yet the id must change,
    // because the mode is part of what is archived.
    QVERIFY(QFile::setPermissions(root + "/hello/main.cpp", QFile::permissions(root + "/hello/main.cpp")
                                                                  | QFileDevice::ExeOwner));
    const QString executable = server.commitId("hello");
    QVERIFY(executable != edited);

    // Changes the name and drops the activity time. The description file is not archived, so the
    // id stays.
    writeFile(root, "hello/.gitlab-project.json", R"({"name": "Renamed"})");
    QCOMPARE(server.commitId("hello"), executable);

    writeFile(root, "hello/new.txt", "new\n");
    QVERIFY(server.commitId("hello") != executable);
}

// The branch's commit is the archive's, moves with the files and stays when only the activity moves.
void tst_ServerArchive::branchCommitIsTheArchives()
{
    const QString root = m_root->path();
    ExampleServer::Server server(root, "examples");
    QVERIFY(server.start());
    const QByteArray first = archiveCommit(server, "hello");
    // archiveCommit() returns an empty array on failure; without this check, later comparisons
    // could match one failure with another.
    QCOMPARE(first.size(), 40);
    QCOMPARE(branchCommit(server, "hello").value("id").toString().toLatin1(), first);
    QCOMPARE(server.commitId("hello").toLatin1(), first);

    // Only the activity time moves. The first check after it confirms that the running server has
    // read the new file, so the unchanged id is not just an old answer.
    writeFile(root, "hello/.gitlab-project.json",
              R"({"name": "Hello World", "last_activity_at": "2024-05-06T07:08:09.010Z"})");
    QCOMPARE(lastActivity(server, "hello"), QString("2024-05-06T07:08:09.010Z"));
    QCOMPARE(archiveCommit(server, "hello"), first);
    const QJsonObject moved = branchCommit(server, "hello");
    QCOMPARE(moved.value("id").toString().toLatin1(), first);
    QVERIFY(moved.value("committed_date").toString() <= QString("2024-05-06T07:08:09.010Z"));

    writeFile(root, "hello/src/a/deep.txt", "deeper\n");
    const QByteArray edited = archiveCommit(server, "hello");
    QCOMPARE(edited.size(), 40);
    QVERIFY(edited != first);
    QCOMPARE(branchCommit(server, "hello").value("id").toString().toLatin1(), edited);

    // Restoring the text must bring back the first id, so the id depends on the present contents
    // and not on the number or time of the edits.
    writeFile(root, "hello/src/a/deep.txt", "deep\n");
    QCOMPARE(branchCommit(server, "hello").value("id").toString().toLatin1(), first);
    QCOMPARE(archiveCommit(server, "hello"), first);
}

void tst_ServerArchive::addresses_data()
{
    QTest::addColumn<QString>("suffix"); // after /api/v4/projects/
    QTest::addColumn<int>("status");

    QTest::newRow("id") << "ID/repository/archive.tar.gz" << 200;
    QTest::newRow("id with sha") << "ID/repository/archive.tar.gz?sha=main" << 200;
    QTest::newRow("encoded path") << "examples%2Fhello/repository/archive.tar.gz" << 200;
    // Without an extension the answer is the same tar.gz, as the comparison with download()
    // requires.
    QTest::newRow("default format") << "ID/repository/archive" << 200;
    QTest::newRow("zip") << "ID/repository/archive.zip" << 404;
}

void tst_ServerArchive::addresses()
{
    QFETCH(QString, suffix);
    QFETCH(int, status);
    ExampleServer::Server server(m_root->path(), "examples");
    QVERIFY(server.start());
    suffix.replace("ID", QString::number(server.projectId("hello")));
    const Reply reply = get(QUrl(server.baseUrl().toString() + "/api/v4/projects/" + suffix));
    QCOMPARE(reply.status, status);
    // Compares the compressed bytes, so packing the same project twice must give identical output,
    // gzip header included.
    if (status == 200)
        QCOMPARE(reply.body, download(server, "hello"));
    else
        QCOMPARE(reply.json().object().value("message").toString(), QString("404 Not found"));
}

void tst_ServerArchive::parallelDownloadsAgree()
{
    const QString root = m_root->path();
    QByteArray big;
    // The largest value, 39999 * 7919 = 316752081, still fits an int. The varied digits give each
    // file a little under 400 kB.
    for (int i = 0; i < 40000; ++i)
        big += QByteArray::number(i * 7919) + '\n';
    // The files differ only in their last character, so an answer mixed up between projects still
    // shows.
    for (int i = 0; i < 8; ++i)
        writeFile(root, QString("big%1/data.txt").arg(i), big + QByteArray::number(i));
    ExampleServer::Server server(root, "examples");
    QVERIFY(server.start());

    // Declared before the replies so that it is destroyed after them. A reply is a child of its
    // manager, which would otherwise delete it first and leave the unique_ptr to delete it again.
    QNetworkAccessManager manager;
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    // Starts 4 * 8 = 32 requests without waiting for any. Each round goes through the projects in
    // order, so the reply at index 13 belongs to 13 % 8 = 5, or big5.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 8; ++i) {
            const QUrl url(QString("%1/api/v4/projects/%2/repository/archive.tar.gz")
                               .arg(server.baseUrl().toString())
                               .arg(server.projectId(QString("big%1").arg(i))));
            replies.emplace_back(manager.get(QNetworkRequest(url)));
        }
    }
    for (const auto &reply : replies)
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 120000);

    for (size_t index = 0; index < replies.size(); ++index) {
        QNetworkReply &reply = *replies[index];
        QCOMPARE(reply.error(), QNetworkReply::NoError);
        const QByteArray body = reply.readAll();
        // download() fetches the same archive again, one at a time, as the reference for the
        // parallel answer.
        QCOMPARE(body, download(server, QString("big%1").arg(index % 8)));
        bool ok = false;
        const QList<TarEntry> entries = readTar(gunzip(body, &ok), &ok);
        QVERIFY(ok);
        // data.txt is the project's only file, so it comes last, after the global header and the
        // top folder.
        QCOMPARE(entries.last().data, big + QByteArray::number(int(index % 8)));
    }
}

QTEST_GUILESS_MAIN(tst_ServerArchive)

#include "tst_serverarchive.moc"
