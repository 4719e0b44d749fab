// Installing and updating examples with the download service, against one example server.
//
//   bench_service install [--examples N] [--files F] [--megabytes M] [--avatar-megabytes A]
//                         [--download-then-unpack] [--stall-stacks MS] [--runs R]
//     N examples of F files each (and, with M, a file of M MiB that does not compress; with A, an
//     avatar of A MiB), from listing to the last manifest, compared with curl | tar -xzf of the
//     same archives, run in parallel; with --download-then-unpack also with curl -o, tar -xzf and
//     rm of each archive, the service's own steps. The stand-in Welcome screen's model follows the
//     notifications, as in the IDE; the longest stall of the main thread's event loop is measured,
//     and with --stall-stacks the main thread's stack is sampled in stalls of MS ms or more.
//     --without-welcome leaves the model out.
//   bench_service update [--examples N] [--files F] [--stall-stacks MS] [--stalling-branches]
//                        [--runs R]
//     N examples of F files installed by the service; then their projects' last activity moves
//     on, their files do not, and an update check runs (checkNow() to its summary), compared with
//     find -newer over the installed trees. Counts the archives, branches and avatars requested.
//     With --stalling-branches, the same checks follow with a branch endpoint that takes the
//     requests and never answers, compared with the checks before.
//   bench_service options [--examples N] [--runs R]
//     Opening the options page with N installed examples: construction until its list is filled.
//   bench_service register [--files F] [--runs R]
//     One example of F files: the registration after unpacking (unpacking done to updated()),
//     compared with one grep -r over the unpacked folder.
//
// The data location is fixed when the process starts, so the program runs itself again with its
// own data, configuration and temporary folders. The update benchmark runs the example server in
// this process, to count the requests it answered; the others run it as a process of its own.

#include <archivefile.h>
#include <downloadservice.h>
#include <example.h>
#include <exampleinstaller.h>
#include <exampletree.h>
#include <installtracker.h>
#include <repository.h>

#include <examplesmodel.h>
#include <installedexamplesscan.h>
#include <optionswidget.h>
#include <plugin.h>

#include <coreplugin/helpmanager.h>
#include <coreplugin/progressmanager/progressview.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/qtcsettings.h>
#include <utils/unarchiver.h>

#include <exampleserver/server.h>
#include <serverprocess.h>
#include <stallstacks.h>

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

using namespace Quorlet::Internal;

namespace {

const int TIMEOUT_MS = 10 * 60 * 1000;
const QString REPOSITORY = QStringLiteral("Bench");
const char SANDBOX_VARIABLE[] = "QUORLET_BENCH_SANDBOX";

bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Source-like text of about `size` bytes that compresses like real code.
QByteArray sourceText(int seed, int size)
{
    static const QList<QByteArray> words{"int", "return", "const", "auto", "value", "widget", "QString",
                                         "if", "for", "model", "index", "void", "update", "count", "{",
                                         "}", "(", ");", "=", "+", "name", "item", "list", "size"};
    QByteArray text = "// file " + QByteArray::number(seed) + "\n";
    quint32 state = quint32(seed) * 2654435761u + 1;
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += words.at(int((state >> 16) % words.size()));
        text += (state & 7) == 0 ? "\n" : " ";
    }
    return text;
}

QByteArray png128()
{
    // A valid 1x1 PNG is enough for the icon search; sizes differ by padding chunks.
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPgPAAEDAQAIicLsAAAAAElFTkSuQmCC");
}

// A valid PNG larger than png128(), which the icon search then prefers and the Welcome screen
// decodes.
QByteArray largerPng()
{
    static const QByteArray bytes = [] {
        QImage image(16, 16, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(x * 16, y * 16, (x * y) % 256, 255));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }();
    return bytes;
}

// A PNG of noise, exactly `bytes` long: as large an image as fits, then a private chunk that
// decoders skip.
QByteArray noisePng(qint64 bytes, int seed)
{
    const int side = int(std::sqrt(double(bytes) / 4.0 * 0.97));
    QImage image(side, side, QImage::Format_ARGB32);
    QRandomGenerator generator{quint32(seed)};
    for (int y = 0; y < side; ++y)
        generator.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), side);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const int chunkFrame = 12; // length, type and check sum
    const qint64 padding = bytes - png.size() - chunkFrame;
    if (padding < 0)
        return {};
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(padding), chunk.data());
    chunk += "paDd" + QByteArray(int(padding), '\0');
    const uLong sum = crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4),
                            uInt(chunk.size() - 4));
    QByteArray sumBytes(4, '\0');
    qToBigEndian(quint32(sum), sumBytes.data());
    chunk += sumBytes;
    const int iend = int(png.size()) - chunkFrame;
    return png.left(iend) + chunk + png.mid(iend);
}

// The project's avatar, as large as given. The server leaves .git folders out of the archive,
// so the avatar is served beside the sources, as GitLab serves its uploads, not within them.
void writeAvatar(const QString &dir, qint64 bytes, int seed)
{
    writeFile(dir + "/.git/avatar.png", noisePng(bytes, seed));
    writeFile(dir + "/.gitlab-project.json", "{\"avatar\": \".git/avatar.png\"}\n");
}

// The avatars of the install benchmark, drawn by another run of this program: drawing them frees
// blocks of megabytes, after which glibc serves blocks up to that size from its heaps and keeps
// more of what is freed there. The measured process starts as the IDE's would, without that.
bool writeAvatars(const QString &root, int examples, int megabytes)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QCoreApplication::applicationFilePath(),
                 {"write-avatars", root, QString::number(examples), QString::number(megabytes)});
    if (writer.waitForFinished(TIMEOUT_MS) && writer.exitCode() == 0)
        return true;
    std::fprintf(stderr, "bench_service: the avatars were not written\n");
    return false;
}

int writeAvatarsHere(const QStringList &arguments)
{
    const QString root = arguments.value(0);
    const int examples = arguments.value(1).toInt();
    const qint64 bytes = arguments.value(2).toLongLong() * 1024 * 1024;
    for (int i = 0; i < examples; ++i)
        writeAvatar(QString("%1/example%2").arg(root).arg(i, 4, 10, QChar('0')), bytes, i);
    return 0;
}

// An example of `files` files: sources in folders, QML files without a window, one main
// function, an icon folder.
void writeProject(const QString &dir, int files, int seed, qint64 blobBytes = 0)
{
    if (blobBytes > 0) {
        // Random bytes do not compress: the archive is as large as the file. Written piece by
        // piece, so that the peak memory measured is the service's, not that of making the file.
        QDir().mkpath(dir + "/assets");
        QFile blob(dir + "/assets/data.bin");
        blob.open(QIODevice::WriteOnly);
        QRandomGenerator generator(quint32(seed + 1));
        QByteArray piece(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < blobBytes; written += piece.size()) {
            piece.resize(qsizetype(std::min<qint64>(piece.size(), blobBytes - written)));
            generator.fillRange(reinterpret_cast<quint32 *>(piece.data()), piece.size() / 4);
            blob.write(piece);
        }
    }
    writeFile(dir + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(bench)\n");
    writeFile(dir + "/icons/128x128/app.png", png128());
    writeFile(dir + "/icons/128x128/app-large.png", largerPng());
    const int perFolder = 100;
    for (int i = 0; i < files - 4; ++i) {
        const QString folder = QString("%1/src/module%2").arg(dir).arg(i / perFolder, 3, 10, QChar('0'));
        const bool qml = i % 10 == 9;
        const QString name = QString("%1/file%2.%3").arg(folder).arg(i, 5, 10, QChar('0')).arg(qml ? "qml" : "cpp");
        writeFile(name, sourceText(seed * 100000 + i, 1000 + (i * 37) % 3000));
    }
    writeFile(dir + "/src/zz/main.cpp", "int main(int argc, char *argv[])\n{\n    return 0;\n}\n");
}

void provisionSettings(const QUrl &groupUrl, int updatesCheckTimeoutDays)
{
    static int counter = 0;
    const QString fileName = QString("%1/bench-%2.ini").arg(QDir::tempPath()).arg(++counter);
    QFile::remove(fileName);
    auto store = new Utils::QtcSettings(fileName);
    store->beginGroup("Quorlet");
    store->setValue("Repositories", QStringList(REPOSITORY + '|' + groupUrl.toString() + '|'));
    store->setValue("UpdatesCheckTimeoutDays", updatesCheckTimeoutDays);
    store->endGroup();
    const QString folder = Settings::location().arg(REPOSITORY);
    store->setValue("Help/InstalledExamples", QStringList(QStringList{REPOSITORY, folder, folder}.join('|')));
    store->sync();
    ExtensionSystem::PluginManager::setSettings(store);
}

QString repositoryDir()
{
    return Settings::location().arg(REPOSITORY);
}

int manifestCount()
{
    int count = 0;
    for (const QString &dir : QDir(repositoryDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        count += QFileInfo::exists(repositoryDir() + '/' + dir + "/examples-manifest.xml") ? 1 : 0;
    return count;
}

// Sleeps in the event loop between events, as the IDE's main thread does. (The overload of
// processEvents() with a time limit never waits: it would keep this thread spinning and competing
// with the unpacking processes for the processors.) A timer wakes the loop for the time limit.
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wakeUp;
    wakeUp.start(100);
    while (!condition()) {
        if (timer.elapsed() > TIMEOUT_MS)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void printMemory()
{
    rusage self = {};
    rusage children = {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("peak memory (ru_maxrss): this process %.1f MiB, largest child process %.1f MiB\n",
                self.ru_maxrss / 1024.0, children.ru_maxrss / 1024.0);
}

struct InstallRun
{
    qint64 milliseconds = -1;
    qint64 afterListing = -1; // from the listing's arrival
    qint64 longestStall = -1; // of the main thread's event loop
    int welcomeReloads = -1;
    int icons = 0; // examples whose avatar became their icon
    QStringList archiveUrls;
};

// The longest time the main thread's event loop did not turn, sampled by a fine timer.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last - INTERVAL_MS);
            m_last = now;
        });
        m_clock.start();
        m_timer.start(INTERVAL_MS);
    }

    qint64 longest() const { return m_longest; }

private:
    static const int INTERVAL_MS = 5;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Counts the examples whose manifest exists, looking only at those not seen before.
class ManifestCounter
{
public:
    int update()
    {
        const QDir dir(repositoryDir());
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!m_seen.contains(name) && QFileInfo::exists(dir.filePath(name + "/examples-manifest.xml")))
                m_seen.insert(name);
        }
        return int(m_seen.size());
    }

private:
    QSet<QString> m_seen;
};

struct InstallOptions
{
    int examples = 50;
    int files = 200;
    int megabytes = 0;       // a file of this many MiB in each example
    int avatarMegabytes = 0; // each example's avatar; 0: none
    int runs = 3;
    bool withWelcome = true;
    bool withIdeSurfaces = true; // the progress area, General Messages and the info bar
    bool downloadThenUnpack = false; // the second baseline
    int stallStacksMs = 0;   // sample the main thread's stack in stalls this long; 0: never
};

// From the service's construction (listing starts) until every example has its manifest.
InstallRun runService(const QUrl &groupUrl, const InstallOptions &options)
{
    const int examples = options.examples;
    InstallRun run;
    QDir(repositoryDir()).removeRecursively();
    provisionSettings(groupUrl, 1);
    // The notifications of a burst come at most every 100 ms, and always after the last.
    ManifestCounter counter;
    int registered = 0;
    const QMetaObject::Connection counting = QObject::connect(
        Core::HelpManager::Signals::instance(), &Core::HelpManager::Signals::documentationChanged,
        [&registered, &counter] { registered = counter.update(); });
    Ide::Internal::ExamplesModel welcome;
    if (options.withWelcome)
        welcome.followHelpManager();
    // Where the progress manager shows its task, as the main window's status bar does.
    Core::Internal::ProgressView progressArea;
    progressArea.resize(600, 30);
    int reloads = 0;
    QObject::connect(&welcome, &Ide::Internal::ExamplesModel::reloaded, [&reloads] { ++reloads; });

    std::unique_ptr<StallStacks> stacks;
    if (options.stallStacksMs > 0)
        stacks = std::make_unique<StallStacks>(options.stallStacksMs);
    QElapsedTimer timer;
    timer.start();
    const StallMeter stalls;
    auto service = std::make_unique<DownloadService>();
    // As in the IDE: the progress area, General Messages and the info bar follow the installs.
    if (options.withIdeSurfaces)
        Plugin::attachIdeSurfaces(service.get());
    qint64 listed = -1;
    QObject::connect(service.get(), &DownloadService::updated, [&listed, &timer] {
        if (listed < 0)
            listed = timer.elapsed();
    });
    const bool finished = waitFor([&registered, examples] { return registered >= examples; });
    const qint64 elapsed = timer.elapsed();
    QObject::disconnect(counting);
    if (stacks)
        stacks->print();
    if (!finished || manifestCount() != examples)
        return run;

    run.milliseconds = elapsed;
    run.afterListing = elapsed - listed;
    run.longestStall = stalls.longest();
    if (options.withWelcome)
        waitFor([&welcome, examples] { return welcome.rowCount() == examples; });
    run.welcomeReloads = reloads;
    for (const Repository::ExamplePtr &example : service->examples(REPOSITORY)) {
        run.icons += QFileInfo::exists(repositoryDir() + '/' + example->name() + "/example-icon.png");
        run.archiveUrls << QString("%1://%2:%3/api/v4/projects/%4/repository/archive.tar.gz")
                               .arg(groupUrl.scheme(), groupUrl.host())
                               .arg(groupUrl.port())
                               .arg(qint64(example->object().value("id").toDouble()));
    }
    waitFor([&service] {
        return QThreadPool::globalInstance()->activeThreadCount() == 0
               && service->findChildren<Utils::Unarchiver *>().isEmpty();
    });
    return run;
}

// The command for every archive, as many at a time as the service's thread pool runs; $0 is the
// destination, $1 the archive's address.
qint64 runInParallel(const QString &command, const QStringList &urls, const QString &destination,
                     int parallel)
{
    QDir(destination).removeRecursively();
    QDir().mkpath(destination);
    QProcess xargs;
    xargs.setProgram("xargs");
    xargs.setArguments({"-P", QString::number(parallel), "-n", "1", "sh", "-c", command, destination});
    xargs.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    xargs.start();
    xargs.write(urls.join('\n').toUtf8() + '\n');
    xargs.closeWriteChannel();
    if (!xargs.waitForFinished(TIMEOUT_MS) || xargs.exitCode() != 0)
        return -1;
    const qint64 elapsed = timer.elapsed();
    const int unpacked = QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    return unpacked == urls.size() ? elapsed : -1;
}

// curl | tar -xzf: each archive is unpacked as it arrives and never written as a whole.
qint64 runCurlTar(const QStringList &urls, const QString &destination, int parallel)
{
    return runInParallel("curl --silent --fail \"$1\" | tar -xzf - -C \"$0\"", urls, destination,
                         parallel);
}

// The service's own steps: each archive is downloaded to a file in the temporary folder, then
// unpacked, then removed.
qint64 runDownloadThenUnpack(const QStringList &urls, const QString &destination, int parallel)
{
    return runInParallel("file=$(mktemp --tmpdir archive-XXXXXX.tar.gz) && curl --silent --fail"
                         " -o \"$file\" \"$1\" && tar -xzf \"$file\" -C \"$0\" && rm -f \"$file\"",
                         urls, destination, parallel);
}

int benchInstall(const InstallOptions &options)
{
    const int examples = options.examples;
    QTemporaryDir root(QDir::tempPath() + "/server-XXXXXX");
    for (int i = 0; i < examples; ++i) {
        const QString dir = QString("%1/example%2").arg(root.path()).arg(i, 4, 10, QChar('0'));
        writeProject(dir, options.files, i, qint64(options.megabytes) * 1024 * 1024);
    }
    if (options.avatarMegabytes > 0 && !writeAvatars(root.path(), examples, options.avatarMegabytes))
        return 1;
    ServerProcess server(TIMEOUT_MS);
    if (!server.start(root.path())) {
        std::fprintf(stderr, "bench_service: example server did not start\n");
        return 1;
    }
    const int threads = QThreadPool::globalInstance()->maxThreadCount();

    // The first run fills the server's archive cache, which both sides then use.
    const InstallRun warmUp = runService(server.groupUrl(), options);
    if (warmUp.milliseconds < 0 || warmUp.archiveUrls.size() != examples) {
        std::fprintf(stderr, "bench_service: warm-up did not install %d examples\n", examples);
        return 1;
    }
    const QString baseline = QDir::tempPath() + "/curl-tar";
    QList<qint64> serviceTimes;
    QList<qint64> afterListingTimes;
    QList<qint64> baselineTimes;
    QList<qint64> downloadThenUnpackTimes;
    QList<qint64> stallTimes;
    for (int i = 0; i < options.runs; ++i) {
        // The service follows curl | tar as before; the second baseline follows the service, as
        // curl | tar follows the service's previous run: both start while its writes go to disk.
        const qint64 curlTar = runCurlTar(warmUp.archiveUrls, baseline, threads);
        const InstallRun run = runService(server.groupUrl(), options);
        const qint64 downloadThenUnpack = options.downloadThenUnpack
                                              ? runDownloadThenUnpack(warmUp.archiveUrls, baseline, threads)
                                              : 0;
        if (curlTar < 0 || run.milliseconds < 0 || downloadThenUnpack < 0) {
            std::fprintf(stderr, "bench_service: run %d failed (curl|tar %lld ms, service %lld ms,"
                                 " curl -o && tar %lld ms)\n",
                         i + 1, static_cast<long long>(curlTar), static_cast<long long>(run.milliseconds),
                         static_cast<long long>(downloadThenUnpack));
            return 1;
        }
        serviceTimes << run.milliseconds;
        afterListingTimes << run.afterListing;
        baselineTimes << curlTar;
        downloadThenUnpackTimes << downloadThenUnpack;
        stallTimes << run.longestStall;
        std::printf("run %d: service %lld ms (%lld ms after the listing arrived), curl | tar -xzf %lld ms,",
                    i + 1, static_cast<long long>(run.milliseconds),
                    static_cast<long long>(run.afterListing), static_cast<long long>(curlTar));
        if (options.downloadThenUnpack)
            std::printf(" curl -o && tar -xzf %lld ms,", static_cast<long long>(downloadThenUnpack));
        std::printf(" longest event-loop stall %lld ms, Welcome screen reloads %d",
                    static_cast<long long>(run.longestStall), run.welcomeReloads);
        if (options.avatarMegabytes > 0)
            std::printf(", avatars saved as icons %d", run.icons);
        std::printf("\n");
        std::fflush(stdout);
    }
    QDir(baseline).removeRecursively();

    const qint64 service = median(serviceTimes);
    const qint64 curlTar = median(baselineTimes);
    QString extras;
    if (options.megabytes > 0)
        extras += QString(" and %1 MiB").arg(options.megabytes);
    if (options.avatarMegabytes > 0)
        extras += QString(", avatars of %1 MiB").arg(options.avatarMegabytes);
    std::printf("examples: %d of %d files%s, parallel: %d\n", examples, options.files,
                qPrintable(extras), threads);
    std::printf("service (list, download, unpack, register all): median %lld ms\n",
                static_cast<long long>(service));
    std::printf("curl | tar -xzf in parallel (archives only): median %lld ms\n",
                static_cast<long long>(curlTar));
    const qint64 afterListing = median(afterListingTimes);
    std::printf("service from the listing's arrival to the last manifest: median %lld ms\n",
                static_cast<long long>(afterListing));
    std::printf("ratio service/baseline: %.2f; without the listing: %.2f\n",
                double(service) / double(curlTar), double(afterListing) / double(curlTar));
    if (options.downloadThenUnpack) {
        const qint64 downloadThenUnpack = median(downloadThenUnpackTimes);
        std::printf("curl -o file && tar -xzf file && rm file in parallel: median %lld ms\n",
                    static_cast<long long>(downloadThenUnpack));
        std::printf("ratio service/(curl -o && tar -xzf): %.2f; without the listing: %.2f\n",
                    double(service) / double(downloadThenUnpack),
                    double(afterListing) / double(downloadThenUnpack));
    }
    std::printf("longest event-loop stall of the main thread: median %lld ms, worst %lld ms\n",
                static_cast<long long>(median(stallTimes)),
                static_cast<long long>(*std::max_element(stallTimes.cbegin(), stallTimes.cend())));
    printMemory();
    return 0;
}

// The project's description with the time of its last activity: the server lists it, and it is
// not part of the archive, whose commit stays as it was.
void writeActivity(const QString &dir, const QDateTime &lastActivity)
{
    writeFile(dir + "/.gitlab-project.json",
              "{\"last_activity_at\": \"" + lastActivity.toUTC().toString(Qt::ISODateWithMs).toUtf8()
                  + "\"}\n");
}

// Waits until no install of the service is under way.
void waitForIdle(const DownloadService &service)
{
    waitFor([&service] {
        return service.tracker()->progress(REPOSITORY).active == 0
               && QThreadPool::globalInstance()->activeThreadCount() == 0
               && service.findChildren<Utils::Unarchiver *>().isEmpty();
    });
}

qint64 runFind(const QString &folder, const QString &reference)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start("find", {folder, "-newer", reference});
    if (!find.waitForFinished(TIMEOUT_MS) || find.exitCode() != 0)
        return -1;
    return timer.elapsed();
}

struct UpdateRun
{
    qint64 milliseconds = -1; // checkNow() to the check's summary
    qint64 listing = -1;      // checkNow() to the listing's arrival
    qint64 longestStall = -1;
    int archiveRequests = 0;
    int branchRequests = 0;
    int avatarRequests = 0;
    InstallTracker::CheckSummary summary;
};

// One update check of the installed examples, whose projects all moved on upstream without a
// change to their files.
UpdateRun runUpdateCheck(DownloadService &service, ExampleServer::Server &server, int stallStacksMs)
{
    UpdateRun run;
    std::unique_ptr<StallStacks> stacks;
    if (stallStacksMs > 0)
        stacks = std::make_unique<StallStacks>(stallStacksMs);
    server.clearRequests();
    bool finished = false;
    const QMetaObject::Connection summary = QObject::connect(
        service.tracker(), &InstallTracker::checkFinished,
        [&finished](const QString &repository) { finished = finished || repository == REPOSITORY; });
    QElapsedTimer timer;
    qint64 listed = -1;
    const QMetaObject::Connection listing = QObject::connect(&service, &DownloadService::updated,
                                                             [&listed, &timer] {
        if (listed < 0)
            listed = timer.elapsed();
    });
    const StallMeter stalls;
    timer.start();
    service.checkNow(REPOSITORY);
    const bool ended = waitFor([&finished] { return finished; });
    const qint64 elapsed = timer.elapsed();
    QObject::disconnect(summary);
    QObject::disconnect(listing);
    if (stacks)
        stacks->print();
    if (!ended)
        return run;
    run.milliseconds = elapsed;
    run.listing = listed;
    run.longestStall = stalls.longest();
    run.summary = service.tracker()->checkSummary(REPOSITORY);
    run.archiveRequests = server.requestCount("/repository/archive");
    run.branchRequests = server.requestCount("/repository/branches/");
    run.avatarRequests = server.requestCount("^/uploads/");
    waitForIdle(service);
    return run;
}

// The projects of the group, whose activity lies a month back.
QStringList writeProjects(const QString &root, int examples, int files)
{
    QStringList projects;
    const QDateTime installedActivity = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < examples; ++i) {
        projects << QString("%1/example%2").arg(root).arg(i, 4, 10, QChar('0'));
        writeProject(projects.constLast(), files, i);
        writeActivity(projects.constLast(), installedActivity);
    }
    return projects;
}

// Starts the server for settings that check daily, with nothing installed yet.
bool serveToAFreshDataLocation(ExampleServer::Server &server)
{
    if (!server.start()) {
        std::fprintf(stderr, "bench_service: example server did not start\n");
        return false;
    }
    QDir(repositoryDir()).removeRecursively();
    provisionSettings(server.groupUrl(), 1);
    return true;
}

// The service's first check installs every example.
bool installedByTheFirstCheck(DownloadService &service, int examples)
{
    if (!waitFor([&service] { return service.tracker()->checkSummary(REPOSITORY).isValid(); })
        || manifestCount() != examples) {
        std::fprintf(stderr, "bench_service: %d examples were not installed\n", examples);
        return false;
    }
    waitForIdle(service);
    return true;
}

// Examples installed by the service, then an update check after their projects' activity moved
// on upstream, nothing else changed: against find -newer over the same trees, which is what a
// check by file times does.
int benchUpdate(int examples, int files, int runs, int stallStacksMs, bool stallingBranches)
{
    QTemporaryDir root(QDir::tempPath() + "/server-XXXXXX");
    const QStringList projects = writeProjects(root.path(), examples, files);
    ExampleServer::Server server(root.path(), QStringLiteral("examples"));
    if (!serveToAFreshDataLocation(server))
        return 1;
    DownloadService service;
    if (!installedByTheFirstCheck(service, examples))
        return 1;
    // What a check by file times compares with: the time of the last check, after the install.
    const QString reference = QDir::tempPath() + "/last-check";
    writeFile(reference, {});
    runFind(repositoryDir(), reference); // the inodes are in the cache for both sides

    QList<qint64> checkTimes;
    QList<qint64> listingTimes;
    QList<qint64> findTimes;
    QList<qint64> stallTimes;
    QList<qint64> stalledCheckTimes; // with the branch endpoint stalling
    int archiveRequests = 0;
    const int measured = stallingBranches ? 2 * runs : runs;
    for (int i = 0; i < measured; ++i) {
        const bool stalling = i >= runs;
        if (i == runs) {
            server.addFault({QStringLiteral("/repository/branches/"), ExampleServer::Fault::Hang});
            std::printf("the branch endpoint now takes the requests and never answers:\n");
        }
        const qint64 find = runFind(repositoryDir(), reference);
        const QDateTime moved = QDateTime::currentDateTimeUtc().addSecs(-1);
        for (const QString &project : std::as_const(projects))
            writeActivity(project, moved);
        const UpdateRun run = runUpdateCheck(service, server, stallStacksMs);
        if (find < 0 || run.milliseconds < 0 || manifestCount() != examples) {
            std::fprintf(stderr, "bench_service: run %d failed (find %lld ms, check %lld ms)\n", i + 1,
                         static_cast<long long>(find), static_cast<long long>(run.milliseconds));
            return 1;
        }
        (stalling ? stalledCheckTimes : checkTimes) << run.milliseconds;
        listingTimes << run.listing;
        findTimes << find;
        stallTimes << run.longestStall;
        archiveRequests = std::max(archiveRequests, run.archiveRequests);
        const InstallTracker::CheckSummary &summary = run.summary;
        std::printf("run %d: check %lld ms (listing %lld ms), find -newer %lld ms, longest event-loop"
                    " stall %lld ms; requests: %d archives, %d branches, %d avatars; summary: %d"
                    " updated, %d new, %d changed here, %d up to date, %d failed\n",
                    i + 1, static_cast<long long>(run.milliseconds),
                    static_cast<long long>(run.listing), static_cast<long long>(find),
                    static_cast<long long>(run.longestStall), run.archiveRequests,
                    run.branchRequests, run.avatarRequests, summary.updated, summary.added,
                    summary.changedHere, summary.upToDate, summary.failed);
        std::fflush(stdout);
    }
    const qint64 check = median(checkTimes);
    const qint64 find = std::max<qint64>(median(findTimes), 1);
    std::printf("examples: %d of %d files, installed; their projects moved on, their files did not\n",
                examples, files);
    std::printf("update check (checkNow() to its summary): median %lld ms; listing: median %lld ms\n",
                static_cast<long long>(check), static_cast<long long>(median(listingTimes)));
    std::printf("find -newer over the installed trees: median %lld ms\n", static_cast<long long>(find));
    std::printf("ratio check/find: %.2f (target <= 1.5)\n", double(check) / double(find));
    if (stallingBranches) {
        std::printf("update check with a stalling branch endpoint: median %lld ms, against %lld ms"
                    " with a sound one\n",
                    static_cast<long long>(median(stalledCheckTimes)),
                    static_cast<long long>(check));
    }
    std::printf("archives downloaded in a check: %d (at most, over the runs)\n", archiveRequests);
    std::printf("longest event-loop stall of the main thread: median %lld ms, worst %lld ms\n",
                static_cast<long long>(median(stallTimes)),
                static_cast<long long>(*std::max_element(stallTimes.cbegin(), stallTimes.cend())));
    printMemory();
    return 0;
}

// Moves every project on upstream: one source file changes, so the archive names a new commit.
void changeUpstream(const QStringList &projects, int round)
{
    const QDateTime moved = QDateTime::currentDateTimeUtc().addSecs(-1);
    for (const QString &project : projects) {
        writeFile(project + "/src/zz/main.cpp",
                  "int main(int argc, char *argv[])\n{\n    return " + QByteArray::number(round)
                      + ";\n}\n");
        writeActivity(project, moved);
    }
}

// What a user does with a copy: edits a source that upstream leaves alone, adds notes and builds
// in build/.
void changeHere(const QString &folder, int buildFiles, int round)
{
    writeFile(folder + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(mine"
                                              + QByteArray::number(round) + ")\n");
    writeFile(folder + "/notes.txt", "my notes\n");
    for (int i = 0; i < buildFiles; ++i)
        writeFile(QString("%1/build/obj/file%2.o").arg(folder).arg(i), QByteArray(4096, char('a' + i % 26)));
}

// Updates of installed examples whose projects moved on upstream: the copies as installed (the
// unmerged update, which replaces them), against the same copies changed by the user (the merged
// update, which carries each user's changes into the new copy, file by file).
int benchMerge(int examples, int files, int runs)
{
    const int buildFiles = 20;
    QTemporaryDir root(QDir::tempPath() + "/server-XXXXXX");
    const QStringList projects = writeProjects(root.path(), examples, files);
    ExampleServer::Server server(root.path(), QStringLiteral("examples"));
    if (!serveToAFreshDataLocation(server))
        return 1;
    DownloadService service;
    if (!installedByTheFirstCheck(service, examples))
        return 1;
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";

    QList<qint64> unmergedTimes;
    QList<qint64> mergedTimes;
    int round = 0;
    for (int i = 0; i < runs; ++i) {
        changeUpstream(projects, ++round);
        const UpdateRun unmerged = runUpdateCheck(service, server, 0);
        QStringList folders = QDir(repositoryDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &folder : std::as_const(folders))
            changeHere(repositoryDir() + '/' + folder, buildFiles, round);
        changeUpstream(projects, ++round);
        const UpdateRun merged = runUpdateCheck(service, server, 0);
        const bool carried = QFileInfo::exists(repositoryDir() + '/' + folders.value(0) + "/notes.txt");
        if (unmerged.milliseconds < 0 || merged.milliseconds < 0
            || unmerged.summary.updated != examples || merged.summary.updated != examples || !carried) {
            std::fprintf(stderr, "bench_service: run %d failed (unmerged %lld ms, %d updated; merged"
                                 " %lld ms, %d updated)\n",
                         i + 1, static_cast<long long>(unmerged.milliseconds),
                         unmerged.summary.updated, static_cast<long long>(merged.milliseconds),
                         merged.summary.updated);
            return 1;
        }
        unmergedTimes << unmerged.milliseconds;
        mergedTimes << merged.milliseconds;
        std::printf("run %d: unmerged update %lld ms, merged update %lld ms\n", i + 1,
                    static_cast<long long>(unmerged.milliseconds),
                    static_cast<long long>(merged.milliseconds));
        std::fflush(stdout);
        // The next unmerged update starts from copies as installed.
        for (const QString &folder : std::as_const(folders)) {
            QDir(repositoryDir() + '/' + folder + "/build").removeRecursively();
            QFile::remove(repositoryDir() + '/' + folder + "/notes.txt");
        }
        QDir(trash).removeRecursively();
        changeUpstream(projects, ++round);
        runUpdateCheck(service, server, 0);
        QDir(trash).removeRecursively();
    }
    const qint64 unmerged = std::max<qint64>(median(unmergedTimes), 1);
    const qint64 merged = median(mergedTimes);
    std::printf("examples: %d of %d files; changed here: an edit, a new file and %d build files each\n",
                examples, files, buildFiles);
    std::printf("unmerged update (checkNow() to its summary): median %lld ms\n",
                static_cast<long long>(unmerged));
    std::printf("merged update of the changed copies: median %lld ms\n", static_cast<long long>(merged));
    std::printf("ratio merged/unmerged: %.2f\n", double(merged) / double(unmerged));
    printMemory();
    return 0;
}

// Opening the options page: the widget's construction until it has been shown, and until its
// scan of the installed manifests has filled the list.
int benchOptions(int examples, int runs)
{
    QDir(repositoryDir()).removeRecursively();
    QByteArray manifest;
    for (int i = 0; i < examples; ++i) {
        const QString dir = QString("%1/example%2").arg(repositoryDir()).arg(i, 4, 10, QChar('0'));
        writeFile(dir + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(bench)\n");
        writeFile(dir + "/main.cpp", "int main(int argc, char *argv[]) { return 0; }\n");
        writeFile(dir + "/src/widget.cpp", sourceText(i, 2000));
        writeFile(dir + "/examples-manifest.xml", "<instructionals module=\"Bench\"/>\n");
    }
    provisionSettings(QUrl("http://127.0.0.1:1/examples"), 0);

    QList<qint64> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto widget = std::make_unique<OptionsWidget>(nullptr);
        widget->show();
        QCoreApplication::processEvents();
        const qint64 shown = timer.elapsed();
        // The scan runs on the disk threads; the list fills when it has ended.
        const auto scan = widget->findChild<InstalledExamplesScan *>();
        while (scan && scan->isRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        times << timer.elapsed();
        std::printf("run %d: options page shown %lld ms\n", i + 1, static_cast<long long>(shown));
        const auto list = widget->findChild<QListWidget *>(QStringLiteral("examplesListWidget"));
        if (!list || list->count() != examples) {
            std::fprintf(stderr, "bench_service: the page lists %d examples, not %d\n",
                         list ? list->count() : -1, examples);
            return 1;
        }
        std::printf("run %d: options page filled %lld ms\n", i + 1, static_cast<long long>(times.constLast()));
    }
    std::printf("installed examples: %d\n", examples);
    std::printf("options page filled: median %lld ms (target 200 ms)\n", static_cast<long long>(median(times)));
    printMemory();
    return 0;
}

struct RegisterRun
{
    qint64 total = -1;        // downloaded() to updated()
    qint64 registration = -1; // unpacker's last output to updated()
};

// Calls back with every unpacker that the owner (the service's installer) takes on, as it takes
// it on.
class UnpackerWatch : public QObject
{
public:
    UnpackerWatch(QObject &owner, std::function<void(Utils::Unarchiver *)> added)
        : m_owner(owner)
        , m_added(std::move(added))
    {
        m_owner.installEventFilter(this);
    }
    ~UnpackerWatch() override { m_owner.removeEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto unarchiver = qobject_cast<Utils::Unarchiver *>(
                    static_cast<QChildEvent *>(event)->child()))
                m_added(unarchiver);
        }
        return false;
    }

private:
    QObject &m_owner;
    std::function<void(Utils::Unarchiver *)> m_added;
};

// The example's archive as the server hands it out.
QByteArray fetchArchive(const QUrl &groupUrl, const Example &example)
{
    const QUrl url(QString("%1://%2:%3/api/v4/projects/%4/repository/archive.tar.gz")
                       .arg(groupUrl.scheme(), groupUrl.host())
                       .arg(groupUrl.port())
                       .arg(qint64(example.object().value("id").toDouble())));
    QNetworkAccessManager manager;
    const std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    if (!waitFor([&reply] { return reply->isFinished(); }) || reply->error() != QNetworkReply::NoError)
        return {};
    return reply->readAll();
}

// The service takes the archive file on, so every run hands it the archive anew.
RegisterRun runRegistration(DownloadService &service, Repository &repository,
                            const Repository::ExamplePtr &example, const QByteArray &archive)
{
    RegisterRun run;
    std::shared_ptr<ArchiveFile> archiveFile = ArchiveFile::create(example->name());
    if (!archiveFile || !archiveFile->write(archive))
        return run;
    archiveFile->close();
    QDir(repositoryDir() + '/' + example->name()).removeRecursively();
    QElapsedTimer timer;
    timer.start();
    qint64 lastOutput = -1;
    qint64 updatedAt = -1;
    const QMetaObject::Connection updated = QObject::connect(&service, &DownloadService::updated,
                                                             [&] { updatedAt = timer.elapsed(); });
    // The service checks the archive on a worker thread before its installer starts the unpacker.
    auto installer = service.findChild<ExampleInstaller *>();
    if (!installer)
        return run;
    const UnpackerWatch watch(*installer, [&](Utils::Unarchiver *unarchiver) {
        QObject::connect(unarchiver, &Utils::Unarchiver::outputReceived,
                         [&] { lastOutput = timer.elapsed(); });
    });
    emit repository.downloaded(example, std::exchange(archiveFile, {}));
    const bool finished = waitFor([&updatedAt] { return updatedAt >= 0; });
    QObject::disconnect(updated);
    if (!finished || lastOutput < 0 || manifestCount() != 1)
        return run;
    run.total = updatedAt;
    run.registration = updatedAt - lastOutput;
    waitFor([&service] { return service.findChildren<Utils::Unarchiver *>().isEmpty(); });
    return run;
}

qint64 runGrep(const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    QProcess grep;
    grep.setStandardOutputFile(QProcess::nullDevice());
    grep.start("grep", {"-r", "-F", " main(", folder});
    if (!grep.waitForFinished(TIMEOUT_MS) || grep.exitCode() != 0)
        return -1;
    return timer.elapsed();
}

int benchRegister(int files, int runs)
{
    QTemporaryDir root(QDir::tempPath() + "/server-XXXXXX");
    writeProject(root.path() + "/large", files, 1);
    ServerProcess server(TIMEOUT_MS);
    if (!server.start(root.path())) {
        std::fprintf(stderr, "bench_service: example server did not start\n");
        return 1;
    }
    provisionSettings(server.groupUrl(), 0);
    DownloadService service;
    if (!waitFor([&service] {
            const auto repositories = service.findChildren<Repository *>();
            return repositories.size() == 1 && !repositories.constFirst()->examples().isEmpty();
        })) {
        std::fprintf(stderr, "bench_service: the repository did not list its examples\n");
        return 1;
    }
    Repository *repository = service.findChildren<Repository *>().constFirst();
    const Repository::ExamplePtr example = repository->examples().constFirst();

    // Download once through the service; the runs then unpack and register the same bytes.
    int registered = 0;
    QObject::connect(&service, &DownloadService::updated, [&registered] { ++registered; });
    service.save(REPOSITORY, {example->name()});
    if (!waitFor([&registered] { return registered > 0; })) {
        std::fprintf(stderr, "bench_service: the example was not installed\n");
        return 1;
    }
    const QByteArray archive = fetchArchive(server.groupUrl(), *example);
    if (archive.isEmpty()) {
        std::fprintf(stderr, "bench_service: the archive could not be fetched\n");
        return 1;
    }
    waitFor([&service] { return service.findChildren<Utils::Unarchiver *>().isEmpty(); });
    const QString folder = repositoryDir() + '/' + example->name();
    runGrep(folder); // the page cache holds the tree for both sides

    QList<qint64> totals;
    QList<qint64> registrations;
    QList<qint64> greps;
    for (int i = 0; i < runs; ++i) {
        const RegisterRun run = runRegistration(service, *repository, example, archive);
        const qint64 grep = runGrep(folder);
        if (run.registration < 0 || grep < 0) {
            std::fprintf(stderr, "bench_service: run %d failed\n", i + 1);
            return 1;
        }
        totals << run.total;
        registrations << run.registration;
        greps << grep;
        std::printf("run %d: unpack and register %lld ms, registration %lld ms, grep -r %lld ms\n", i + 1,
                    static_cast<long long>(run.total), static_cast<long long>(run.registration),
                    static_cast<long long>(grep));
    }
    const qint64 registration = median(registrations);
    const qint64 grep = median(greps);
    std::printf("example: %d files, archive %.1f MiB\n", files, archive.size() / 1048576.0);
    std::printf("unpack and register: median %lld ms\n", static_cast<long long>(median(totals)));
    std::printf("registration (unpacking done to updated()): median %lld ms\n",
                static_cast<long long>(registration));
    std::printf("grep -r over the example folder: median %lld ms\n", static_cast<long long>(grep));
    // Windows and macOS walk and read through Qt; only Linux has the faster path.
    const bool linuxCalls = ExampleTree::usesLinuxCalls();
    std::printf("files walked and read with: %s\n",
                linuxCalls ? "the Linux calls" : "Qt (the path of every platform)");
    std::printf("ratio registration/grep: %.2f (target <= %.2f)\n",
                double(registration) / double(std::max<qint64>(grep, 1)), linuxCalls ? 2.0 : 1.5);
    printMemory();
    return 0;
}

// Runs this program again with data, configuration and temporary folders of its own.
int runSandboxed(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir sandbox(QDir::tempPath() + "/bench_service-XXXXXX");
    for (const char *dir : {"data", "config", "tmp", "home"})
        QDir().mkpath(sandbox.filePath(dir));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(SANDBOX_VARIABLE, sandbox.path());
    environment.insert("XDG_DATA_HOME", sandbox.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", sandbox.filePath("config"));
    environment.insert("TMPDIR", sandbox.filePath("tmp"));
    environment.insert("HOME", sandbox.filePath("home"));
    QProcess self;
    self.setProcessEnvironment(environment);
    self.setProcessChannelMode(QProcess::ForwardedChannels);
    self.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    if (!self.waitForFinished(-1))
        return 1;
    return self.exitCode();
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet(SANDBOX_VARIABLE))
        return runSandboxed(argc, argv);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument("mode", "install, update, merge, register or options");
    const QCommandLineOption examplesOption("examples", "Examples to install.", "N", "50");
    const QCommandLineOption filesOption("files", "Files per example.", "F");
    const QCommandLineOption megabytesOption("megabytes", "A file of M MiB in each example.", "M", "0");
    const QCommandLineOption runsOption("runs", "Measured runs.", "R", "3");
    const QCommandLineOption withoutWelcomeOption("without-welcome",
                                                  "No Welcome screen model follows the notifications.");
    const QCommandLineOption withoutIdeSurfacesOption(
        "without-ide-surfaces", "No progress task, General Messages or info bar follow the installs.");
    const QCommandLineOption avatarOption("avatar-megabytes", "Avatars of M MiB.", "M", "0");
    const QCommandLineOption downloadThenUnpackOption(
        "download-then-unpack", "A second baseline: curl -o file && tar -xzf file && rm file.");
    const QCommandLineOption stallingBranchesOption(
        "stalling-branches", "Update: checks with a branch endpoint that never answers follow.");
    const QCommandLineOption stallStacksOption(
        "stall-stacks", "Sample the main thread's stack in stalls of MS ms or more.", "MS", "0");
    parser.addOptions({examplesOption, filesOption, megabytesOption, runsOption, withoutWelcomeOption,
                       withoutIdeSurfacesOption, avatarOption, downloadThenUnpackOption,
                       stallStacksOption, stallingBranchesOption});
    parser.process(app);
    const QString mode = parser.positionalArguments().value(0);
    if (mode == "write-avatars") // run by writeAvatars()
        return writeAvatarsHere(parser.positionalArguments().mid(1));
    const int runs = std::max(1, parser.value(runsOption).toInt());
    if (mode == "install") {
        InstallOptions options;
        options.examples = parser.value(examplesOption).toInt();
        options.files = parser.isSet(filesOption) ? parser.value(filesOption).toInt() : 200;
        options.megabytes = parser.value(megabytesOption).toInt();
        options.avatarMegabytes = parser.value(avatarOption).toInt();
        options.runs = runs;
        options.withWelcome = !parser.isSet(withoutWelcomeOption);
        options.withIdeSurfaces = !parser.isSet(withoutIdeSurfacesOption);
        options.downloadThenUnpack = parser.isSet(downloadThenUnpackOption);
        options.stallStacksMs = parser.value(stallStacksOption).toInt();
        return benchInstall(options);
    }
    if (mode == "update")
        return benchUpdate(parser.value(examplesOption).toInt(),
                           parser.isSet(filesOption) ? parser.value(filesOption).toInt() : 200, runs,
                           parser.value(stallStacksOption).toInt(),
                           parser.isSet(stallingBranchesOption));
    if (mode == "merge")
        return benchMerge(parser.value(examplesOption).toInt(),
                          parser.isSet(filesOption) ? parser.value(filesOption).toInt() : 200, runs);
    if (mode == "options")
        return benchOptions(parser.value(examplesOption).toInt(), runs);
    if (mode == "register")
        return benchRegister(parser.isSet(filesOption) ? parser.value(filesOption).toInt() : 20000, runs);
    parser.showHelp(1);
}
