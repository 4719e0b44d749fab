#include "unarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWaitCondition>

#include <unistd.h>

#include <atomic>

namespace Utils {

namespace {

const char SOURCE_PLACEHOLDER[] = "%{src}";
const char TAR_PROGRAM[] = "tar";
const char GZIP_MAGIC[] = "\x1f\x8b";

// Extracting runs on this pool: starting a process blocks the starting thread until
// the child runs, which would otherwise cost the caller's thread a millisecond per archive.
Q_GLOBAL_STATIC(QThreadPool, workPool)

// How often a running extraction looks whether its unarchiver is gone.
const int CANCEL_POLL_MS = 20;
// The scheduling priority that tar runs with, as the nice command gives by default.
const int UNPACK_NICENESS = 10;

bool hasGzipMagic(const FilePath &file)
{
    QFile archive(file.toFSPathString());
    if (!archive.open(QIODevice::ReadOnly))
        return false;
    return archive.read(2) == QByteArray(GZIP_MAGIC, 2);
}

bool isTarGzName(const FilePath &file)
{
    const QString name = file.fileName();
    return name.endsWith(QLatin1String(".tar.gz"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".tgz"), Qt::CaseInsensitive);
}

// Where tar is. Every archive asks, and a search of PATH looks into each of its folders, so the
// answer is kept for as long as PATH stays the same and the program is still there.
QString findTar()
{
    static QMutex mutex;
    static QByteArray searchedPath;
    static QString found;
    const QByteArray path = qgetenv("PATH");
    QMutexLocker locker(&mutex);
    if (!found.isEmpty() && path == searchedPath
        && ::access(QFile::encodeName(found).constData(), X_OK) == 0) {
        return found;
    }
    searchedPath = path;
    found = QStandardPaths::findExecutable(QLatin1String(TAR_PROGRAM));
    return found;
}

} // namespace

Unarchiver::SourceAndCommand::SourceAndCommand(const FilePath &sourceFile, const QString &program,
                                               const QStringList &argumentsTemplate)
    : m_sourceFile(sourceFile)
    , m_program(program)
    , m_argumentsTemplate(argumentsTemplate)
{}

// Shared by an unarchiver and the pool task that works for it. The task reports to the unarchiver
// only through queued calls, and only while the unarchiver waits for it or is not being destroyed.
struct Unarchiver::Job
{
    enum class State { Queued, Running, Ended, Abandoned };

    QMutex mutex;
    QWaitCondition ended;
    State state = State::Queued;
    std::atomic_bool cancelled = false;
};

Unarchiver::Unarchiver(QObject *parent)
    : QObject(parent)
{}

Unarchiver::~Unarchiver()
{
    if (!m_job)
        return;
    m_job->cancelled = true;
    QMutexLocker locker(&m_job->mutex);
    if (m_job->state == Job::State::Queued) {
        m_job->state = Job::State::Abandoned;
        return;
    }
    while (m_job->state == Job::State::Running)
        m_job->ended.wait(&m_job->mutex);
}

expected_str<Unarchiver::SourceAndCommand> Unarchiver::sourceAndCommand(const FilePath &sourceFile)
{
    if (!isTarGzName(sourceFile))
        return make_unexpected(tr("Unsupported archive type: %1").arg(sourceFile.toUserOutput()));
    if (!sourceFile.isReadableFile())
        return make_unexpected(tr("Cannot read the archive %1").arg(sourceFile.toUserOutput()));
    if (!hasGzipMagic(sourceFile))
        return make_unexpected(
            tr("The file %1 is not a gzip-compressed archive").arg(sourceFile.toUserOutput()));
    const QString tar = findTar();
    if (tar.isEmpty())
        return make_unexpected(tr("Could not find the unarchiving program \"%1\" in PATH")
                                   .arg(QLatin1String(TAR_PROGRAM)));
    // As the host runs it: owners, permissions and times are the archive's where tar keeps them.
    const QStringList arguments{QStringLiteral("xvzf"), QLatin1String(SOURCE_PLACEHOLDER)};
    return SourceAndCommand(sourceFile.absoluteFilePath(), tar, arguments);
}

void Unarchiver::setSourceAndCommand(const SourceAndCommand &data)
{
    m_sourceAndCommand = data;
}

void Unarchiver::setDestDir(const FilePath &destDir)
{
    m_destDir = destDir;
}

void Unarchiver::start()
{
    if (m_stage != Stage::Idle)
        return;
    if (!m_sourceAndCommand) {
        finishLater(Tasking::DoneResult::Error, tr("No archive to unpack."));
        return;
    }
    if (m_destDir.isEmpty()) {
        finishLater(Tasking::DoneResult::Error, tr("No destination folder to unpack into."));
        return;
    }
    if (!QDir().mkpath(m_destDir.toFSPathString())) {
        finishLater(Tasking::DoneResult::Error,
                    tr("Cannot create the folder %1").arg(m_destDir.toUserOutput()));
        return;
    }
    m_stage = Stage::Working;
    m_job = std::make_shared<Job>();
    // Everything from here on is reported from the event loop, never from within start().
    workPool()->start([job = m_job, target = this, archive = m_sourceAndCommand->m_sourceFile,
                       program = m_sourceAndCommand->m_program,
                       arguments = expandedArguments(m_sourceAndCommand->m_argumentsTemplate),
                       destination = m_destDir.toFSPathString()] {
        {
            QMutexLocker locker(&job->mutex);
            if (job->state == Job::State::Abandoned)
                return;
            job->state = Job::State::Running;
        }
        work(*job, target, archive, program, arguments, destination);
        QMutexLocker locker(&job->mutex);
        job->state = Job::State::Ended;
        job->ended.wakeAll();
    });
}

// On the pool: extracts the archive with tar.
void Unarchiver::work(Job &job, Unarchiver *target, const FilePath &archive, const QString &program,
                      const QStringList &arguments, const QString &destination)
{
    const auto report = [target](auto function) {
        QMetaObject::invokeMethod(target, function, Qt::QueuedConnection);
    };
    const auto fail = [&report, target](const QString &message) {
        report([target, message] { target->finish(Tasking::DoneResult::Error, message); });
    };

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(destination);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Unpacking is background work: the IDE's main thread, which handles the user interface and
    // what unpacking produces, keeps the processors first.
    process.setChildProcessModifier([] { (void) ::nice(UNPACK_NICENESS); });
    process.start();
    if (!process.waitForStarted(-1)) {
        fail(tr("Cannot start %1: %2").arg(program, process.errorString()));
        return;
    }
    const auto forwardOutput = [&report, &process, target] {
        const QByteArray output = process.readAllStandardOutput();
        if (!output.isEmpty())
            report([target, output] { target->forwardOutput(output); });
    };
    while (process.state() != QProcess::NotRunning) {
        if (job.cancelled) {
            process.kill();
            process.waitForFinished(-1);
            return;
        }
        if (process.waitForReadyRead(CANCEL_POLL_MS))
            forwardOutput();
    }
    forwardOutput();
    const bool succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    report([target, succeeded] {
        target->finish(succeeded ? Tasking::DoneResult::Success : Tasking::DoneResult::Error);
    });
}

QStringList Unarchiver::expandedArguments(const QStringList &arguments) const
{
    QStringList result;
    for (const QString &argument : arguments) {
        result << (argument == QLatin1String(SOURCE_PLACEHOLDER)
                       ? m_sourceAndCommand->m_sourceFile.toFSPathString()
                       : argument);
    }
    return result;
}

void Unarchiver::forwardOutput(const QByteArray &output)
{
    const QString text = m_decoder.decode(output);
    if (!text.isEmpty())
        emit outputReceived(text);
}

void Unarchiver::finish(Tasking::DoneResult result, const QString &message)
{
    if (m_stage == Stage::Finished)
        return;
    m_stage = Stage::Finished;
    if (!message.isEmpty())
        emit outputReceived(message);
    emit done(result);
}

void Unarchiver::finishLater(Tasking::DoneResult result, const QString &message)
{
    m_stage = Stage::Finished;
    QMetaObject::invokeMethod(
        this,
        [this, result, message] {
            emit outputReceived(message);
            emit done(result);
        },
        Qt::QueuedConnection);
}

} // namespace Utils
