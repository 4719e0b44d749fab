// Lists a group of large projects and downloads all their archives with ApiClient, and fetches
// the same archives with parallel curl, both from one example server process. With --list-only,
// lists the group (search, group listing and, for more than 100 projects, every page of
// 100), compared with one curl that gets the same addresses one after another.

#include <apiclient.h>
#include <archivefile.h>
#include <example.h>

#include <serverprocess.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Quorlet::Internal;

namespace {

const int TIMEOUT_MS = 10 * 60 * 1000;

void writeProjects(const QString &root, int count, qint64 bytes)
{
    for (int i = 0; i < count; ++i) {
        const QString dir = QString("%1/project%2").arg(root).arg(i, 3, 10, QChar('0'));
        QDir().mkpath(dir);
        QFile source(dir + "/main.cpp");
        source.open(QIODevice::WriteOnly);
        source.write("int main() { return 0; }\n");
        if (bytes <= 0)
            continue;
        // Random bytes do not compress, so the archive is as large as the data.
        QByteArray data(bytes, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        QFile blob(dir + "/data.bin");
        blob.open(QIODevice::WriteOnly);
        blob.write(data);
    }
}

struct ClientRun
{
    qint64 milliseconds = -1;
    Repository::Examples examples;
    qint64 archiveBytes = 0;
};

// Wall time from the client's construction until the last archive has arrived.
ClientRun runClient(const QUrl &groupUrl, int expected)
{
    ClientRun run;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    ApiClient client(groupUrl, nullptr);
    int downloaded = 0;
    QObject::connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);
    QObject::connect(&client, &ApiClient::fetched, &client, [&](const Repository::Examples &examples) {
        run.examples = examples;
        client.download(examples);
    });
    QObject::connect(&client, &ApiClient::downloaded, &client,
                     [&](const Repository::ExamplePtr &, const std::shared_ptr<ArchiveFile> &archive) {
        run.archiveBytes += archive->size();
        if (++downloaded == expected) {
            run.milliseconds = timer.elapsed();
            loop.quit();
        }
    });
    QTimer::singleShot(TIMEOUT_MS, &loop, &QEventLoop::quit);
    loop.exec();
    // The workers finish only after their last reply handlers have run on this thread.
    while (!QThreadPool::globalInstance()->waitForDone(0))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return run;
}

struct ListRun
{
    qint64 milliseconds = -1;
    qint64 groupId = 0;
    int examples = -1;
};

// Wall time from the client's construction until its listing has arrived.
ListRun runList(const QUrl &groupUrl)
{
    ListRun run;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    ApiClient client(groupUrl, nullptr);
    QObject::connect(&client, &ApiClient::ready, &client, &ApiClient::fetch);
    QObject::connect(&client, &ApiClient::fetched, &client, [&](const Repository::Examples &examples) {
        run.milliseconds = timer.elapsed();
        run.examples = int(examples.size());
        loop.quit();
    });
    QTimer::singleShot(TIMEOUT_MS, &loop, &QEventLoop::quit);
    loop.exec();
    run.groupId = client.groupId();
    return run;
}

// One curl getting the addresses one after another, on one connection where it can.
qint64 runCurlSequence(const QStringList &urls)
{
    QStringList arguments{"--silent", "--fail"};
    for (const QString &url : urls)
        arguments << "--output" << "/dev/null" << url;
    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    curl.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    curl.start("curl", arguments);
    const bool finished = curl.waitForFinished(TIMEOUT_MS);
    const qint64 elapsed = timer.elapsed();
    return finished && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0 ? elapsed : -1;
}

qint64 median(QList<qint64> values);

// The times of both sides, one pair a measured run, each printed as it comes.
struct Runs
{
    void add(qint64 clientMs, qint64 curlMs)
    {
        client << clientMs;
        curl << curlMs;
        std::printf("run %lld: client %lld ms, curl %lld ms\n", static_cast<long long>(client.size()),
                    static_cast<long long>(clientMs), static_cast<long long>(curlMs));
    }

    QList<qint64> client;
    QList<qint64> curl;
};

double peakMemoryMiB()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

int benchList(int projects, int runs)
{
    QTemporaryDir root;
    writeProjects(root.path(), projects, 0);
    ServerProcess server(TIMEOUT_MS);
    if (!server.start(root.path())) {
        std::fprintf(stderr, "bench_client: example server did not start\n");
        return 1;
    }
    const ListRun warmUp = runList(server.groupUrl());
    if (warmUp.examples != projects) {
        std::fprintf(stderr, "bench_client: the listing held %d projects, not %d\n", warmUp.examples, projects);
        return 1;
    }
    const QString api = server.groupUrl().toString(QUrl::RemovePath) + "/api/v4";
    QStringList urls{api + "/groups?search=%22examples%22", api + QString("/groups/%1").arg(warmUp.groupId)};
    if (projects >= 100) {
        for (int page = 1; page <= (projects + 99) / 100; ++page)
            urls << api + QString("/groups/%1/projects?per_page=100&page=%2").arg(warmUp.groupId).arg(page);
    }

    Runs measured;
    for (int i = 0; i < runs; ++i) {
        const qint64 curl = runCurlSequence(urls);
        const ListRun client = runList(server.groupUrl());
        if (curl < 0 || client.milliseconds < 0 || client.examples != projects) {
            std::fprintf(stderr, "bench_client: run %d failed\n", i + 1);
            return 1;
        }
        measured.add(client.milliseconds, curl);
    }
    const qint64 clientMedian = median(measured.client);
    const qint64 curlMedian = median(measured.curl);
    std::printf("projects: %d, requests: %lld\n", projects, static_cast<long long>(urls.size()));
    std::printf("client (search, listing, pages): median %lld ms\n", static_cast<long long>(clientMedian));
    std::printf("curl of the same addresses in sequence: median %lld ms\n", static_cast<long long>(curlMedian));
    std::printf("ratio client/curl: %.2f\n", double(clientMedian) / double(std::max<qint64>(curlMedian, 1)));
    std::printf("peak memory (ru_maxrss): %.1f MiB\n", peakMemoryMiB());
    return 0;
}

qint64 runCurl(const QStringList &urls, int parallel)
{
    QTemporaryDir dir;
    QFile config(dir.filePath("urls.txt"));
    config.open(QIODevice::WriteOnly);
    for (const QString &url : urls)
        config.write("url = \"" + url.toUtf8() + "\"\noutput = \"/dev/null\"\n");
    config.close();

    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    curl.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    curl.start("curl", {"--silent", "--fail", "--parallel", "--parallel-max", QString::number(parallel),
                        "--config", config.fileName()});
    const bool finished = curl.waitForFinished(TIMEOUT_MS);
    const qint64 elapsed = timer.elapsed();
    return finished && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0 ? elapsed : -1;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption projectsOption("projects", "Number of projects.", "N", "100");
    const QCommandLineOption megabytesOption("megabytes", "Data per project in MiB.", "M", "1");
    const QCommandLineOption runsOption("runs", "Measured runs of each side.", "R", "5");
    const QCommandLineOption listOption("list-only", "Only list the group.");
    parser.addOptions({projectsOption, megabytesOption, runsOption, listOption});
    parser.process(app);
    const int projects = parser.value(projectsOption).toInt();
    const qint64 bytes = parser.value(megabytesOption).toLongLong() * 1024 * 1024;
    const int runs = std::max(1, parser.value(runsOption).toInt());
    if (parser.isSet(listOption))
        return benchList(projects, runs);
    const int threads = QThreadPool::globalInstance()->maxThreadCount();

    QTemporaryDir root;
    writeProjects(root.path(), projects, bytes);
    ServerProcess server(TIMEOUT_MS);
    if (!server.start(root.path())) {
        std::fprintf(stderr, "bench_client: example server did not start\n");
        return 1;
    }

    // The first run builds the server's archives, which both sides then get from its cache.
    ClientRun warmUp = runClient(server.groupUrl(), projects);
    if (warmUp.milliseconds < 0 || warmUp.examples.size() != projects) {
        std::fprintf(stderr, "bench_client: warm-up run did not deliver %d examples\n", projects);
        return 1;
    }
    QStringList urls;
    const qint64 archiveBytes = warmUp.archiveBytes;
    for (const Repository::ExamplePtr &example : std::as_const(warmUp.examples)) {
        urls << QString("%1://%2:%3/api/v4/projects/%4/repository/archive.tar.gz")
                    .arg(server.groupUrl().scheme(), server.groupUrl().host())
                    .arg(server.groupUrl().port())
                    .arg(qint64(example->object().value("id").toDouble()));
    }
    warmUp = {};

    Runs measured;
    for (int i = 0; i < runs; ++i) {
        const qint64 curl = runCurl(urls, threads);
        const ClientRun client = runClient(server.groupUrl(), projects);
        if (curl < 0 || client.milliseconds < 0) {
            std::fprintf(stderr, "bench_client: run %d failed (curl %lld ms, client %lld ms)\n", i + 1,
                         static_cast<long long>(curl), static_cast<long long>(client.milliseconds));
            return 1;
        }
        measured.add(client.milliseconds, curl);
    }

    const qint64 clientMedian = median(measured.client);
    const qint64 curlMedian = median(measured.curl);
    std::printf("projects: %d, archive data: %.1f MiB, parallel: %d (global pool threads)\n", projects,
                archiveBytes / 1048576.0, threads);
    std::printf("client (list + download all): median %lld ms\n", static_cast<long long>(clientMedian));
    std::printf("curl --parallel (archives only): median %lld ms\n", static_cast<long long>(curlMedian));
    std::printf("ratio client/curl: %.2f (target <= 1.50)\n", double(clientMedian) / double(curlMedian));
    std::printf("peak memory (ru_maxrss): %.1f MiB\n", peakMemoryMiB());
    return 0;
}
