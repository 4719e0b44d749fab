/*
 * Runs the API client against a local server that serves project folders, and checks what its
 * downloads deliver, report, request and leave on disk. Most tests put projects and faults in
 * place, build a client, call download() and wait on recorders and signal spies before they
 * compare request counts, status texts and temporary files. Faults are set before the download
 * they are meant for, since a request that has already been answered cannot meet them. Timing
 * limits are shortened through ClientLimits before the client starts, so that stalls, retries and
 * given-up downloads happen within a test's wait. Waiting for the client to become idle comes
 * before the final counts, which could otherwise still change.
 */
#include "clientsuite.h"

#include <archivefile.h>
#include <clientlimits.h>
#include <example.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace ClientTest;
using namespace Quorlet::Internal;

namespace {

// Makes data that gzip cannot shrink, so that an archive of it stays about as large on the wire as
// the file itself. It fills whole 32-bit words: the size has to be a multiple of 4, as 128 * 1024
// is with its 32768 words, because a remainder would stay uninitialized.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Lets the system's tar unpack the listing, so that the archive is judged by a program other than
// the client. The result is empty when tar does not start, does not finish in time or rejects the
// data, which makes the callers' comparisons with expected entries fail.
QStringList tarListing(const QByteArray &archive)
{
    QProcess tar;
    tar.start("tar", {"-tzf", "-"});
    if (!tar.waitForStarted(TIMEOUT_MS))
        return {};
    tar.write(archive);
    // Tar reads the archive from its standard input; without this end of input it could wait for
    // more data until the time-out.
    tar.closeWriteChannel();
    if (!tar.waitForFinished(TIMEOUT_MS) || tar.exitCode() != 0)
        return {};
    return QString::fromUtf8(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// The API client downloads archives and avatars: in places and turns, against hanging, slow or
// failing requests, with retries, and stops them on cancel, deletion and shutdown.
class tst_ClientDownloads : public ClientSuite
{
    Q_OBJECT

private slots:
    // QTest calls these two around every run of a test function, once per data row. The functions
    // ending in _data run before init(), so they cannot use the served folder or the server; what
    // needs a port or a project id is filled in by the test itself.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void downloadsArchiveAndImage();
    void failedRequestsOfADownload_data();
    void failedRequestsOfADownload();
    void cancelledWhileItsAvatarArrivesIsNotDelivered();
    void archiveTravelsWithTheSignal();
    void archiveGoesWithItsLastHolder();
    void archiveFileGoesOnEveryPath_data();
    void archiveFileGoesOnEveryPath();
    void avatarOtherThanWebAddressIsNotRequested_data();
    void avatarOtherThanWebAddressIsNotRequested();
    void parallelDownloadsArriveOnceEach();
    void emptyDownloadListDoesNothing();
    void hangingDownloadsDoNotHoldOthersBack();
    void hangingArchivesGiveTheirPlaceAway_data();
    void hangingArchivesGiveTheirPlaceAway();
    void archivesBelowTheRateFloorAreRetriedThenGivenUp();
    void avatarsAreDecodedForTheirUse_data();
    void avatarsAreDecodedForTheirUse();
    void longProjectPathDownloads_data();
    void longProjectPathDownloads();
    void listDownloadReceivesABoundedNumberOfArchivesAtOnce();
    void deletingClientEndsDownloadsQuietly();
    void shutdownAbortsEverything();
    void retries_data();
    void retries();
    void retryWaitsForRetryAfter();
    void retryWaitsNoLongerThanTheCap_data();
    void retryWaitsNoLongerThanTheCap();
};

void tst_ClientDownloads::downloadsArchiveAndImage()
{
    addProject(m_served->path(), "hello", {64, 64});
    startServer();
    ListedClient client(m_server->groupUrl());
    QVERIFY(client.waitForListing());
    const auto examples = client.examples();
    QCOMPARE(examples.size(), 1);

    client->download(examples);

    // The delivery is awaited first and idleness after it, so that the status list compared below
    // is complete.
    QVERIFY(client.downloads.waitForCount(1));
    QVERIFY(waitForIdle(*client));
    QCOMPARE(client.downloads.examples(), examples);
    const Repository::ExamplePtr example = examples.first();
    const QString top = m_server->archiveTopFolder("hello");
    // The comparison includes the order: the top folder with its slash, then the files by name. A
    // missing, additional or reordered entry fails it.
    QCOMPARE(tarListing(client.downloads.archiveBytes(example)),
             (QStringList{top + '/', top + "/avatar.png", top + "/main.cpp"}));
    // The avatar served is 64 x 64: a small image is scaled up to 128 x 128, not just a large one
    // down.
    QCOMPARE(example->image().size(), QSize(128, 128));
    QCOMPARE(m_server->lastRequestTarget(ARCHIVE_PATTERN),
             "/api/v4/projects/" + QString::number(m_server->projectId("hello")) + "/repository/archive.tar.gz");
    QCOMPARE(client.status.statuses(), (QStringList{"Searching examples", "", "API client is ready",
                                                    "Fetch examples", "", "Downloading example: hello", ""}));
    QVERIFY(apiLog().contains("Status: \"Downloading example: hello\""));
}

// An archive is delivered once its avatar came: cancelled meanwhile, it is not delivered.
void tst_ClientDownloads::cancelledWhileItsAvatarArrivesIsNotDelivered()
{
    addProject(m_served->path(), "hello", {64, 64});
    startServer();
    // The avatar comes in pieces of 16 bytes, 100 ms apart. A PNG needs more than 50 bytes for its
    // signature and mandatory chunks alone, so at least three pauses lie between the first piece
    // and the last, which leaves time to cancel.
    ExampleServer::Fault trickle{"/avatar", ExampleServer::Fault::Trickle};
    trickle.chunkBytes = 16;
    trickle.delayMs = 100;
    trickle.times = 1;
    m_server->addFault(trickle);
    ListedClient client(m_server->groupUrl());
    QVERIFY(client.waitForListing());
    const auto examples = client.examples();
    QCOMPARE(examples.size(), 1);

    client->download(examples);
    // The avatar is asked for once the archive has arrived. Its first bytes therefore prove that
    // the archive is complete and that the missing avatar alone holds back the delivery when
    // cancel() is called.
    QVERIFY(QTest::qWaitFor([&] { return m_server->bytesSent("/avatar") > 0; }, TIMEOUT_MS));
    client->cancel({"hello"});
    QVERIFY(waitForIdle(*client));

    QCOMPARE(client.downloads.examples().size(), 0);
    // One request shows that the archive had been fetched, so the missing delivery comes from the
    // cancellation, and that cancelling does not start the download anew.
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 1);
}

void tst_ClientDownloads::failedRequestsOfADownload_data()
{
    QTest::addColumn<QString>("faultPath");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("transferTimeoutMs"); // 0: the default
    QTest::addColumn<bool>("delivered");
    // Reported from the download on; ARCHIVE and AVATAR: their addresses, SERVER: host:port.
    QTest::addColumn<QStringList>("statuses");

    // The fault kinds travel through the table as int and are cast back to the enum in the test.
    const int status = int(ExampleServer::Fault::Status);
    const int hang = int(ExampleServer::Fault::Hang);
    const QString downloading = "Downloading example: hello";
    const QString noAnswer = "Network error: No answer from SERVER for 0.3 s";
    const QString imageFailed = "Unable to download image: AVATAR";
    // An archive that fails is not delivered, and its avatar not asked for.
    QTest::newRow("archive 404")
        << QString(ARCHIVE_PATTERN) << status << 404 << 0 << false
        << QStringList{downloading, "Network error: Error transferring ARCHIVE - server replied: Not Found"};
    // The row sets a transfer time-out of 300 ms, which the client reports as 0.3 s.
    QTest::newRow("archive without answer") << QString(ARCHIVE_PATTERN) << hang << 0 << 300 << false
                                            << QStringList{downloading, noAnswer};
    // An avatar that fails still lets the example be delivered, without an image.
    QTest::newRow("avatar 404")
        << QString(AVATAR_PATTERN) << status << 404 << 0 << true
        << QStringList{downloading, "Network error: Error transferring AVATAR - server replied: Not Found",
                       imageFailed};
    QTest::newRow("avatar without answer") << QString(AVATAR_PATTERN) << hang << 0 << 300 << true
                                           << QStringList{downloading, noAnswer, imageFailed};
}

void tst_ClientDownloads::failedRequestsOfADownload()
{
    QFETCH(QString, faultPath);
    QFETCH(int, kind);
    QFETCH(int, httpStatus);
    QFETCH(int, transferTimeoutMs);
    QFETCH(bool, delivered);
    QFETCH(QStringList, statuses);

    ClientLimits::setForTesting(ClientLimits::TransferTimeoutMs, transferTimeoutMs);
    addProject(m_served->path(), "hello", {64, 64});
    startServer();
    // The pattern matches archive or avatar requests and nothing of the listing, so the client
    // still gets its examples although the fault is in place before it is built.
    m_server->addFault({faultPath, ExampleServer::Fault::Kind(kind), httpStatus});
    ListedClient client(m_server->groupUrl());
    QVERIFY(client.waitForListing());
    QCOMPARE(client.examples().size(), 1);
    const Repository::ExamplePtr example = client.examples().first();
    const QString avatar = example->object().value("avatar_url").toString();
    QVERIFY(avatar.startsWith("http://"));
    // Remembers how many reports the listing made, so that mid() below leaves those from the
    // download on.
    const qsizetype listingStatuses = client.status.statuses().size();

    client->download(Repository::Examples{example});

    QVERIFY(client.status.waitForPrefix("Network error: "));
    if (delivered)
        QVERIFY(client.downloads.waitForCount(1));
    QVERIFY(waitForIdle(*client));
    QCOMPARE(client.downloads.examples().size(), delivered ? 1 : 0);
    if (delivered) {
        QVERIFY(!client.downloads.archiveBytes(example).isEmpty());
        QVERIFY(example->image().isNull());
    }
    const QString archive = m_server->baseUrl().toString() + "/api/v4/projects/"
                            + QString::number(m_server->projectId("hello")) + "/repository/archive.tar.gz";
    // The placeholders are replaced here because the addresses hold the server's port and the
    // project id, which are not known while the table is built.
    statuses.replaceInStrings("ARCHIVE", archive);
    statuses.replaceInStrings("AVATAR", avatar);
    statuses.replaceInStrings("SERVER", m_server->baseUrl().authority());
    QCOMPARE(client.status.statuses().mid(listingStatuses), statuses);
    // A failed avatar is asked for once and not retried. After a failed archive the count is 0:
    // the avatar's turn never came.
    QCOMPARE(m_server->requestCount(AVATAR_PATTERN), delivered ? 1 : 0);
}

// The body is written to a file in the temporary folder as it arrives; the file travels with the
// signal and goes with its last holder.
void tst_ClientDownloads::archiveTravelsWithTheSignal()
{
    addProject(m_served->path(), "hello");
    writeFile(m_served->path() + "/hello/big.bin", QByteArray(3 * 1024 * 1024, 'x'));
    startServer();
    ApiClient client(m_server->groupUrl(), nullptr);
    QSignalSpy ready(&client, &ApiClient::ready);
    QVERIFY(ready.wait(TIMEOUT_MS));
    // An example made by hand, with an empty avatar address, so that the archive is the only thing
    // to download.
    const Repository::ExamplePtr example = record(*m_server, "hello", "");
    QVERIFY(temporaryArchives().isEmpty());

    // Held by pointer so that the recorder, with its share of the archive, can be destroyed while
    // the client lives on.
    auto downloads = std::make_unique<DownloadRecorder>(&client);
    client.download(Repository::Examples{example});
    QVERIFY(downloads->waitForCount(1));
    QVERIFY(waitForIdle(client));

    std::shared_ptr<ArchiveFile> archive = downloads->archiveOf(example);
    QVERIFY(archive);
    const QString path = archive->fileName();
    const QFileInfo info(path);
    QCOMPARE(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    // The file is named after the project's path, not its title: an example from record() has its
    // title in capitals, yet the name starts with "hello". The six characters after the dash vary,
    // so that two downloads of one project can have separate files.
    QVERIFY2(QRegularExpression("^hello-[A-Za-z0-9]{6}\\.tar\\.gz$").match(info.fileName()).hasMatch(),
             qPrintable(info.fileName()));
    QCOMPARE(temporaryArchives(), QStringList{info.fileName()});
    const QString top = m_server->archiveTopFolder("hello");
    QCOMPARE(tarListing(downloads->archiveBytes(example)),
             (QStringList{top + '/', top + "/big.bin", top + "/main.cpp"}));

    // Two shares of the archive exist here, the recorder's and the local one. Dropping the first
    // must leave the file in place and dropping the second must remove it; a share kept by the
    // client would show as a file that stays.
    downloads.reset();
    QVERIFY(QFileInfo::exists(path)); // still held here
    archive.reset();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(temporaryArchives().isEmpty());
}

// A delivery that nobody takes on leaves no file behind.
void tst_ClientDownloads::archiveGoesWithItsLastHolder()
{
    const std::unique_ptr<ApiClient> client = readyClientOfHello();
    QVERIFY(client);
    QStringList atDelivery;
    // The slot takes the archive by reference and stores names, not the pointer. A copy of the
    // pointer kept here would hold the file beyond the signal and defeat the test.
    connect(client.get(), &ApiClient::downloaded, this,
            [&atDelivery](const Repository::ExamplePtr &, const std::shared_ptr<ArchiveFile> &archive) {
                atDelivery = temporaryArchives();
                atDelivery << QFileInfo(archive->fileName()).fileName();
            });

    client->download(Repository::Examples{record(*m_server, "hello", "")});

    QVERIFY(QTest::qWaitFor([&] { return !atDelivery.isEmpty(); }, TIMEOUT_MS));
    QVERIFY(waitForIdle(*client));
    // Two equal entries mean that exactly one archive file existed during the signal and that it
    // was the delivered one: the first comes from the folder, the second from the archive itself.
    // With a leftover file there would be three.
    QCOMPARE(atDelivery.size(), 2);
    QCOMPARE(atDelivery.at(0), atDelivery.at(1));
    QCOMPARE(temporaryArchives(), QStringList());
}

void tst_ClientDownloads::archiveFileGoesOnEveryPath_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    // How many requests the fault meets: -1 for every one, 1 for the first alone, after which the
    // server answers normally.
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("shutDown");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("404") << int(ExampleServer::Fault::Status) << 404 << -1 << false << false;
    QTest::newRow("dropped") << int(ExampleServer::Fault::Drop) << 0 << -1 << false << false;
    // The two rows with 503 differ in the count alone. With 1 the second attempt delivers, and the
    // file of the failed attempt must not stay beside the new one; with -1 the attempts run out
    // and no file may stay.
    QTest::newRow("503, then the archive") << int(ExampleServer::Fault::Status) << 503 << 1 << false << true;
    QTest::newRow("503 until given up") << int(ExampleServer::Fault::Status) << 503 << -1 << false << false;
    QTest::newRow("shut down while the body is due") << int(ExampleServer::Fault::Hang) << 0 << -1 << true
                                                     << false;
}

// Whatever ends a download, no archive file is left but the one of a delivered record.
void tst_ClientDownloads::archiveFileGoesOnEveryPath()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(int, times);
    QFETCH(bool, shutDown);
    QFETCH(bool, delivered);

    // A 503 without a Retry-After header is retried after this delay; 20 ms keeps the rows with
    // retries short.
    ClientLimits::setForTesting(ClientLimits::RetryDelayMs, 20);
    ExampleServer::Fault fault{ARCHIVE_PATTERN, ExampleServer::Fault::Kind(kind), status};
    fault.times = times;
    const std::unique_ptr<ApiClient> client = readyClientOfHello(fault);
    QVERIFY(client);
    DownloadRecorder downloads(client.get());
    const Repository::ExamplePtr example = record(*m_server, "hello", "");

    client->download(Repository::Examples{example});
    if (shutDown) {
        // The file exists before the body arrives. Shutting down earlier could pass without there
        // having been a file to remove.
        QVERIFY(QTest::qWaitFor([] { return !temporaryArchives().isEmpty(); }, TIMEOUT_MS));
        client->shutdown();
    }

    QVERIFY(waitForIdle(*client));
    QCOMPARE(downloads.examples().size(), delivered ? 1 : 0);
    // For an example that was not delivered archiveOf() gives a null pointer, which the next lines
    // turn into an empty list of expected files.
    QCOMPARE(bool(downloads.archiveOf(example)), delivered);
    const std::shared_ptr<ArchiveFile> archive = downloads.archiveOf(example);
    const QStringList expected = archive ? QStringList{QFileInfo(archive->fileName()).fileName()} : QStringList();
    QCOMPARE(temporaryArchives(), expected);
}

void tst_ClientDownloads::avatarOtherThanWebAddressIsNotRequested_data()
{
    // A JSON value rather than a string, so that the rows can tell an empty address, a null and a
    // missing key apart.
    QTest::addColumn<QJsonValue>("avatar");
    QTest::addColumn<QString>("status"); // the last one

    // A readable image file, so that fetching it would have shown.
    const QString imageFile = QDir::tempPath() + "/quorlet-avatar.png";
    // It goes to the system's temporary folder because the served folder is not set up yet when
    // the table is built.
    writeFile(imageFile, pngBytes({16, 16}));

    const QStringList avatars{QUrl::fromLocalFile(imageFile).toString(),
                              "data:image/png;base64," + QString::fromLatin1(pngBytes({16, 16}).toBase64()),
                              "qrc:/avatar.png", ":/avatar.png", "ftp://127.0.0.1/avatar.png", "http:avatar.png"};
    // Runs parallel to the list of addresses and is read by the same index, so a new address needs
    // a tag at the same position.
    const QStringList tags{"file", "data", "qrc", "resource path", "ftp", "http without host"};
    for (qsizetype i = 0; i < avatars.size(); ++i) {
        QTest::newRow(qPrintable(tags.at(i))) << QJsonValue(avatars.at(i))
                                              << "Unable to download image: " + avatars.at(i);
    }
    // A project without an avatar is no failure.
    QTest::newRow("empty") << QJsonValue("") << QString();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
}

void tst_ClientDownloads::avatarOtherThanWebAddressIsNotRequested()
{
    QFETCH(QJsonValue, avatar);
    QFETCH(QString, status);

    const std::unique_ptr<ApiClient> client = readyClientOfHello();
    QVERIFY(client);
    StatusRecorder statuses(client.get());
    DownloadRecorder downloads(client.get());
    const Repository::ExamplePtr example = record(*m_server, "hello", avatar);
    // An undefined value must leave the key out of the object altogether; otherwise the row
    // "missing" would test the same as "null".
    QCOMPARE(example->object().contains("avatar_url"), !avatar.isUndefined());

    client->download(Repository::Examples{example});

    QVERIFY(downloads.waitForCount(1));
    QVERIFY(waitForIdle(*client));
    QCOMPARE(downloads.examples(), Repository::Examples{example});
    QVERIFY(!downloads.archiveBytes(example).isEmpty());
    QVERIFY(example->image().isNull());
    // The recorder starts after the client is ready, so the list begins with the download. The
    // second entry is the refusal of the address or, for a project without an avatar, the empty
    // text.
    QCOMPARE(statuses.statuses(), (QStringList{"Downloading example: HELLO", status}));
    QCOMPARE(apiLog().filter("Requesting:").size(), 2); // the search and the archive
}

void tst_ClientDownloads::parallelDownloadsArriveOnceEach()
{
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        // The two digits make the order of the names the order of creation, so the sorted names
        // can be compared with this list. Without padding "example10" would sort before
        // "example2".
        paths << QString("example%1").arg(i, 2, 10, QChar('0'));
        addProject(m_served->path(), paths.last(), {48, 48});
    }
    startServer();
    ListedClient client(m_server->groupUrl());
    QVERIFY(client.waitForListing());
    const auto examples = client.examples();
    QCOMPARE(examples.size(), 40);

    client->download(examples);

    QVERIFY(client.downloads.waitForCount(40));
    QVERIFY(waitForIdle(*client));
    QStringList names = client.downloads.names();
    names.sort();
    QCOMPARE(names, paths);
    for (const Repository::ExamplePtr &example : examples) {
        QVERIFY(tarListing(client.downloads.archiveBytes(example))
                    .contains(m_server->archiveTopFolder(example->name()) + "/main.cpp"));
        QCOMPARE(example->image().size(), QSize(128, 128));
    }
    // Exactly one request per project: a download that was repeated and then delivered once would
    // pass the checks on names but not this one.
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 40);
    QCOMPARE(m_server->requestCount(AVATAR_PATTERN), 40);
}

void tst_ClientDownloads::emptyDownloadListDoesNothing()
{
    CannedServer server;
    ListedClient client(QUrl(server.baseUrl().toString() + "/examples"), ListedClient::FindGroupOnly);

    client->download(Repository::Examples());

    // Waiting for 0 ms asks whether the pool is idle at this moment. It fails if the empty list
    // had put a task on a thread that is still running.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(0));
    QCOMPARE(client.status.statuses(), QStringList());
}

// Thousands of examples must not hold as many connections and archive files open at once.
void tst_ClientDownloads::listDownloadReceivesABoundedNumberOfArchivesAtOnce()
{
    const int parallel = QThreadPool::globalInstance()->maxThreadCount();
    // Five more than the bound, which is the pool's thread count. With 8 threads there are 13
    // examples: 8 are being received and 5 wait for a place.
    const Repository::Examples examples = hangingExamples(parallel + 5);
    ListedClient client(m_server->groupUrl(), ListedClient::FindGroupOnly);

    client->download(examples);

    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount(ARCHIVE_PATTERN) == parallel; }, TIMEOUT_MS));
    // Reaching the bound does not show that it holds; a request beyond it gets 50 ms to appear
    // before the count is taken again.
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), parallel);
    // A download that waits for its place has no file yet, but it counts as in flight: with 8
    // threads that makes 8 files and 13 downloads.
    QCOMPARE(temporaryArchives().size(), parallel);
    QCOMPARE(client->downloadsInFlight(), parallel + 5);

    client->shutdown();
    QCOMPARE(client->downloadsInFlight(), 0);
    // Objects released with deleteLater() go when control returns to the event loop. The test does
    // not return there, so it delivers these deletions itself before it looks for files.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(temporaryArchives().isEmpty());
    // The places freed by the shutdown must not go to the five downloads that were waiting.
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), parallel);
}

void tst_ClientDownloads::hangingDownloadsDoNotHoldOthersBack()
{
    // Each hanging avatar holds its turn for a stall time.
    ClientLimits::setForTesting(ClientLimits::AvatarStallMs, 50);
    // More hanging downloads than the machine has threads, listed before the good ones.
    const int hanging = std::max(40, QThreadPool::globalInstance()->maxThreadCount() + 2);
    QStringList good{"good0", "good1", "good2"};
    for (int i = 0; i < hanging; ++i)
        addProject(m_served->path(), QString("hang%1").arg(i), {16, 16});
    for (const QString &path : good)
        addProject(m_served->path(), path, {16, 16});
    startServer();
    Repository::Examples examples;
    for (int i = 0; i < hanging; ++i) {
        const QString path = QString("hang%1").arg(i);
        // The slash after the id ends the match: without it the fault for project 1 would also hit
        // projects 10 to 19, and the good ones might hang as well.
        m_server->addFault({QString("^/uploads/.*/%1/").arg(m_server->projectId(path)),
                            ExampleServer::Fault::Hang});
        examples << record(*m_server, path,
                           m_server->baseUrl().toString() + QString("/uploads/-/system/project/avatar/%1/avatar.png")
                                                                .arg(m_server->projectId(path)));
    }
    for (const QString &path : good) {
        examples << record(*m_server, path,
                           m_server->baseUrl().toString() + QString("/uploads/-/system/project/avatar/%1/avatar.png")
                                                                .arg(m_server->projectId(path)));
    }
    ListedClient client(m_server->groupUrl(), ListedClient::FindGroupOnly);

    // Avatars are requested two at a time, and a hanging one gives its turn away after 50 ms. With
    // 40 of them ahead the good ones wait for 20 rounds, about one second.
    client->download(examples);

    QVERIFY(client.downloads.waitForCount(3));
    QStringList names = client.downloads.names();
    names.sort();
    QCOMPARE(names, good);
    // Giving up the turn does not end a download: the hanging ones have their archives and still
    // wait for their avatars. The request count below shows that each archive was fetched once.
    QCOMPARE(client->downloadsInFlight(), hanging);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), hanging + 3);
    // Qt scales an image on the global pool and waits for it on this thread: nothing holds it.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QCOMPARE(image.scaled(128, 128, Qt::KeepAspectRatio, Qt::FastTransformation).size(), QSize(128, 128));
}

void tst_ClientDownloads::hangingArchivesGiveTheirPlaceAway_data()
{
    QTest::addColumn<int>("kind");

    QTest::newRow("headers, then nothing") << int(ExampleServer::Fault::Hang);
    // A byte every 100 ms: every byte would have restarted a timer that waits for silence.
    QTest::newRow("trickling") << int(ExampleServer::Fault::Trickle);
}

void tst_ClientDownloads::hangingArchivesGiveTheirPlaceAway()
{
    QFETCH(int, kind);

    ClientLimits::setForTesting(ClientLimits::ArchiveStallMs, 200);
    // More hanging archives than may be received at once, listed before the good one.
    const int hanging = std::max(15, QThreadPool::globalInstance()->maxThreadCount() + 2);
    for (int i = 0; i < hanging; ++i)
        addProject(m_served->path(), QString("hang%1").arg(i));
    addProject(m_served->path(), "good");
    startServer();
    Repository::Examples examples;
    for (int i = 0; i < hanging; ++i) {
        const QString path = QString("hang%1").arg(i);
        m_server->addFault(trickle(path, ExampleServer::Fault::Kind(kind), 1, 100));
        examples << record(*m_server, path, "");
    }
    examples << record(*m_server, "good", "");
    ListedClient client(m_server->groupUrl(), ListedClient::FindGroupOnly);

    client->download(examples);

    QVERIFY(client.downloads.waitForCount(1));
    QCOMPARE(client.downloads.names(), QStringList{"good"});
    // Long before their transfer time-out and their rate window, the others still wait.
    QCOMPARE(client->downloadsInFlight(), hanging);
    // Each archive was asked for once: one that lost its place keeps its request instead of
    // starting again.
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), hanging + 1);
}

// Archives that stay below the rate floor are aborted and tried again at the end of the line, then
// given up; one that is slow but above the floor arrives in one attempt.
void tst_ClientDownloads::archivesBelowTheRateFloorAreRetriedThenGivenUp()
{
    ClientLimits::setForTesting(ClientLimits::ArchiveStallMs, 200);
    ClientLimits::setForTesting(ClientLimits::ArchiveRateWindowMs, 1000);
    // At least three more than there are places, so that the good archives, listed last, depend on
    // the slow ones giving way.
    const int trickling = std::max(15, QThreadPool::globalInstance()->maxThreadCount() + 3);
    QStringList slow;
    for (int i = 0; i < trickling; ++i) {
        slow << QString("trickle%1").arg(i, 2, 10, QChar('0'));
        addProject(m_served->path(), slow.constLast());
    }
    const QStringList good{"good0", "good1", "good2", "steady"};
    for (const QString &path : good)
        addProject(m_served->path(), path);
    const int steadySize = 128 * 1024;
    // Random content keeps the archive near 128 KiB. In pieces of 8 KiB every 200 ms it takes 16
    // pieces, about 3.2 s, and so spans three rate windows of one second. Compressible content
    // would arrive too soon to be measured.
    QVERIFY(writeFile(m_served->filePath("steady/data.bin"), randomBytes(steadySize)));
    startServer();
    Repository::Examples examples;
    // One byte every 100 ms makes about 10 bytes in a window of one second, far below the floor of
    // 4 KiB/s.
    for (const QString &path : std::as_const(slow)) {
        m_server->addFault(trickle(path, ExampleServer::Fault::Trickle, 1, 100));
        examples << record(*m_server, path, "");
    }
    // 40 KiB/s, ten times the floor, for several rate windows.
    m_server->addFault(trickle("steady", ExampleServer::Fault::Trickle, 8192, 200));
    for (const QString &path : good)
        examples << record(*m_server, path, "");
    ListedClient client(m_server->groupUrl(), ListedClient::FindGroupOnly);
    QSignalSpy failed(&*client, &ApiClient::downloadFailed);

    client->download(examples);

    QVERIFY(client.downloads.waitForCount(good.size()));
    // The good archives may arrive while slow ones are still on a later attempt; their failures
    // are complete once the client is idle.
    QVERIFY(waitForIdle(*client));
    QStringList names = client.downloads.names();
    names.sort();
    QCOMPARE(names, good);
    // One signal per example and not per attempt: an aborted attempt that will be repeated does
    // not count as a failure.
    QCOMPARE(failed.count(), trickling);
    for (const QString &path : std::as_const(slow)) {
        const QString archive = QString("^/api/v4/projects/%1/repository/archive").arg(m_server->projectId(path));
        QVERIFY2(m_server->requestCount(archive) > 1, qPrintable(path));
        // The status texts name the title, which record() makes by putting the path in capitals.
        const QString title = path.toUpper();
        const QString givenUp = "The archive of example " + title
                                + " arrived at less than 4 KiB/s: its download is given up";
        QCOMPARE(client.status.statuses().count(givenUp), 1);
        QVERIFY(client.status.statuses().contains("The archive of example " + title
                                           + " arrives at less than 4 KiB/s: it is downloaded again later"));
    }
    const QString steady = QString("^/api/v4/projects/%1/repository/archive").arg(m_server->projectId("steady"));
    QCOMPARE(m_server->requestCount(steady), 1);
    // The slow archives add a few bytes per attempt, so the total stays close to the one steady
    // archive; the megabyte on top leaves room for the other answers.
    QVERIFY(client->bytesReceived() < steadySize + 1024 * 1024);
}

void tst_ClientDownloads::avatarsAreDecodedForTheirUse_data()
{
    QTest::addColumn<QByteArray>("avatar");
    QTest::addColumn<QSize>("size"); // of the image; invalid: refused
    QTest::addColumn<QString>("status"); // the last one; empty: none

    // PNGs of 100 KiB or less, whose pixels would take 120 MiB at full size.
    QTest::newRow("5600 x 5600") << solidPngBytes({5600, 5600}) << QSize(128, 128) << QString();
    // Both images stay below the limit of 40 million pixels, the larger with 5600 * 5600 = 31.36
    // million, so they are decoded and not refused. The longer side becomes 128 and the ratio is
    // kept: 2 to 1 gives 128 x 64.
    QTest::newRow("5600 x 2800") << solidPngBytes({5600, 2800}) << QSize(128, 64) << QString();
    // Its header declares what its data does not hold: refused unread.
    QTest::newRow("header of 20000 x 20000")
        << solidPngBytes({20000, 20000}, 1) << QSize()
        << "The avatar of example big is not used: its image of 20000 × 20000 pixels has more than "
           "40 million";
}

// An avatar is decoded at most at the size the Welcome screen shows, and one whose header declares
// too many pixels is refused before decoding; the example comes without it.
void tst_ClientDownloads::avatarsAreDecodedForTheirUse()
{
    QFETCH(QByteArray, avatar);
    QFETCH(QSize, size);
    QFETCH(QString, status);

    // Far below what the full images need: decoding one at its size would fail.
    QImageReader::setAllocationLimit(4);
    // The project gets a small avatar of its own first, which the next line overwrites before the
    // server starts.
    addProject(m_served->path(), "big", {16, 16});
    QVERIFY(writeFile(m_served->filePath("big/avatar.png"), avatar));
    startServer();
    ListedClient client(m_server->groupUrl());
    QVERIFY(client.waitForListing());
    const Repository::Examples examples = client.examples();
    QCOMPARE(examples.size(), 1);

    client->download(examples);

    QVERIFY(client.downloads.waitForCount(1));
    QVERIFY(waitForIdle(*client));
    const QImage image = client.downloads.examples().first()->image();
    // A null image reports the size 0 x 0, while the table marks a refusal with an invalid QSize,
    // which is -1 x -1; the null case is therefore mapped by hand.
    QCOMPARE(image.isNull() ? QSize() : image.size(), size);
    QCOMPARE(client.status.statuses().filter("avatar"), status.isEmpty() ? QStringList() : QStringList{status});
}

void tst_ClientDownloads::longProjectPathDownloads_data()
{
    QTest::addColumn<QString>("path");
    // The cut counts bytes in UTF-8, not characters: both rows keep 100 bytes, which is 100
    // characters of one byte or 50 of two.
    QTest::addColumn<int>("prefix"); // the characters of the path kept in the archive's name

    QTest::newRow("250 characters") << QString(250, 'a') << 100;
    QTest::newRow("240 bytes in 120 characters") << QString(120, QChar(0xe4)) << 50;
}

void tst_ClientDownloads::longProjectPathDownloads()
{
    QFETCH(QString, path);
    QFETCH(int, prefix);

    addProject(m_served->path(), path);
    startServer();
    ListedClient client(m_server->groupUrl(), ListedClient::FindGroupOnly);
    QVERIFY(client.waitForReady());
    const Repository::ExamplePtr example = record(*m_server, path, "");

    client->download(Repository::Examples{example});

    QVERIFY2(client.downloads.waitForCount(1), qPrintable(client.status.statuses().join('\n')));
    const QString name = QFileInfo(client.downloads.archiveOf(example)->fileName()).fileName();
    // The dash directly after the prefix makes the check exact: one character more or less of the
    // path would not match.
    QVERIFY2(QRegularExpression('^' + path.left(prefix) + "-[A-Za-z0-9]{6}\\.tar\\.gz$").match(name).hasMatch(),
             qPrintable(name));
    QVERIFY(tarListing(client.downloads.archiveBytes(example))
                .contains(m_server->archiveTopFolder(path) + "/main.cpp"));
}

void tst_ClientDownloads::deletingClientEndsDownloadsQuietly()
{
    const Repository::Examples examples = hangingExamples(3);
    auto client = std::make_unique<ApiClient>(m_server->groupUrl(), nullptr);
    DownloadRecorder downloads(client.get());
    QSignalSpy failed(client.get(), &ApiClient::downloadFailed);
    client->download(examples);
    // Both waits are needed: the requests must have reached the server and the files must exist,
    // so that the deletion really interrupts three downloads with something to remove.
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount(ARCHIVE_PATTERN) == 3; }, TIMEOUT_MS));
    QVERIFY(QTest::qWaitFor([] { return temporaryArchives().size() == 3; }, TIMEOUT_MS));

    client.reset();

    // Deferred deletions and queued events run now, so that a late delivery or failure would reach
    // the recorder and the spy, which both outlive the client.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(downloads.examples().size(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(temporaryArchives(), QStringList());
}

void tst_ClientDownloads::shutdownAbortsEverything()
{
    const Repository::Examples examples = hangingExamples(3);
    // The group search hangs too, so the shutdown also has a request to end that belongs to no
    // download. The archives are requested all the same: download() does not wait for the search.
    m_server->addFault({"^/api/v4/groups$", ExampleServer::Fault::Hang});
    ListedClient client(m_server->groupUrl(), ListedClient::FindGroupOnly);
    client->download(examples);
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount(ARCHIVE_PATTERN) == 3; }, TIMEOUT_MS));
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount("^/api/v4/groups$") == 1; }, TIMEOUT_MS));
    QVERIFY(client->isBusy());
    const QStringList before = client.status.statuses();

    client->shutdown();

    // Checked without returning to the event loop: the downloads are gone when shutdown() returns,
    // not some time later.
    QCOMPARE(client->downloadsInFlight(), 0);
    QVERIFY(!client->isBusy());
    // Nothing runs any more: no report, no delivery, no new request.
    client->download(examples);
    client->fetch();
    QTest::qWait(200);
    QCOMPARE(client.downloads.examples().size(), 0);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 3);
    // Looks at the reports made since the shutdown alone. Other texts may still come, but neither
    // an aborted request nor the refused download may be reported.
    const QStringList after = client.status.statuses().mid(before.size());
    for (const QString &text : after)
        QVERIFY2(!text.startsWith("Network error") && !text.startsWith("Downloading"), qPrintable(text));
}

void tst_ClientDownloads::retries_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("faults");
    // All attempts together, of which there are at most three. Two faults leave the third attempt
    // to succeed; three faults use up every attempt and nothing is delivered.
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("429 twice, Retry-After in seconds") << 429 << QByteArray("0") << 2 << 3 << true;
    QTest::newRow("503 twice, Retry-After as a past date")
        << 503 << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << 2 << 3 << true;
    QTest::newRow("503 once, no Retry-After") << 503 << QByteArray() << 1 << 2 << true;
    QTest::newRow("429 three times gives up") << 429 << QByteArray("0") << 3 << 3 << false;
    QTest::newRow("503 always gives up") << 503 << QByteArray() << -1 << 3 << false;
    // The fault ends after one answer, so a second request would succeed and deliver; the single
    // request and the missing delivery show that there was none.
    QTest::newRow("500 is not retried") << 500 << QByteArray() << 1 << 1 << false;
}

void tst_ClientDownloads::retries()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, faults);
    QFETCH(int, requests);
    QFETCH(bool, delivered);

    ClientLimits::setForTesting(ClientLimits::RetryDelayMs, 20);
    ExampleServer::Fault fault{ARCHIVE_PATTERN, ExampleServer::Fault::Status, answer};
    fault.times = faults;
    fault.retryAfter = retryAfter;
    const std::unique_ptr<ApiClient> client = readyClientOfHello(fault);
    QVERIFY(client);
    StatusRecorder status(client.get());
    DownloadRecorder downloads(client.get());
    QSignalSpy waiting(client.get(), &ApiClient::downloadWaiting);
    const Repository::ExamplePtr example = record(*m_server, "hello", "");

    client->download(Repository::Examples{example});

    QVERIFY(waitForIdle(*client));
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), requests);
    QCOMPARE(downloads.examples().size(), delivered ? 1 : 0);
    QCOMPARE(downloads.archiveBytes(example).isEmpty(), !delivered);
    // Only the attempt that gives up is reported; every retry is announced.
    QCOMPARE(status.statuses().filter("Network error: ").size(), delivered ? 0 : 1);
    // The first attempt is not announced and each later one is: three requests give two signals.
    // Each carries the example and the HTTP status that caused the wait.
    QCOMPARE(waiting.count(), requests - 1);
    for (const QList<QVariant> &arguments : std::as_const(waiting)) {
        QCOMPARE(arguments.at(0).value<Repository::ExamplePtr>(), example);
        QCOMPARE(arguments.at(1).toInt(), answer);
    }
}

void tst_ClientDownloads::retryWaitsNoLongerThanTheCap_data()
{
    QTest::addColumn<QByteArray>("retryAfter");

    QTest::newRow("an hour") << QByteArray("3600");
    // The C locale gives the English day and month names that an HTTP date needs, whatever the
    // machine's language; the time is taken in UTC to agree with the literal GMT.
    QTest::newRow("a date a day ahead")
        << QLocale::c()
               .toString(QDateTime::currentDateTimeUtc().addDays(1), "ddd, dd MMM yyyy HH:mm:ss 'GMT'")
               .toLatin1();
}

void tst_ClientDownloads::retryWaitsNoLongerThanTheCap()
{
    QFETCH(QByteArray, retryAfter);

    // Both rows ask for far more than this: an hour is 3600000 ms and a day 86400000 ms. Either is
    // cut to 300 ms, the delay that the signal reports below.
    ClientLimits::setForTesting(ClientLimits::MaxRetryDelayMs, 300);
    ExampleServer::Fault fault{ARCHIVE_PATTERN, ExampleServer::Fault::Status, 429};
    fault.times = 1;
    fault.retryAfter = retryAfter;
    const std::unique_ptr<ApiClient> client = readyClientOfHello(fault);
    QVERIFY(client);
    DownloadRecorder downloads(client.get());
    QSignalSpy waiting(client.get(), &ApiClient::downloadWaiting);

    client->download(Repository::Examples{record(*m_server, "hello", "")});

    QVERIFY(downloads.waitForCount(1));
    QCOMPARE(waiting.count(), 1);
    QCOMPARE(waiting.at(0).at(1).toInt(), 429);
    QCOMPARE(waiting.at(0).at(2).toLongLong(), 300);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 2);
}

void tst_ClientDownloads::retryWaitsForRetryAfter()
{
    ExampleServer::Fault fault{ARCHIVE_PATTERN, ExampleServer::Fault::Status, 429};
    fault.times = 1;
    fault.retryAfter = "1";
    const std::unique_ptr<ApiClient> client = readyClientOfHello(fault);
    QVERIFY(client);
    DownloadRecorder downloads(client.get());

    client->download(Repository::Examples{record(*m_server, "hello", "")});
    QVERIFY(QTest::qWaitFor([&] { return m_server->requestCount(ARCHIVE_PATTERN) == 1; }, TIMEOUT_MS));
    // Half of the second that the server asked for: a retry that ignored the header and came
    // earlier would be counted here. The fault meets one request, so the second one delivers.
    QTest::qWait(500);
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 1);

    QVERIFY(downloads.waitForCount(1));
    QCOMPARE(m_server->requestCount(ARCHIVE_PATTERN), 2);
}

// Runs the tests with a QCoreApplication, so that they need no display; QImage works without one.
QTEST_GUILESS_MAIN(tst_ClientDownloads)

#include "tst_clientdownloads.moc"
