#include "unarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWaitCondition>

#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace Utils {

namespace {

const char SOURCE_PLACEHOLDER[] = "%{src}";
const char TAR_PROGRAM[] = "tar";
const char GZIP_MAGIC[] = "\x1f\x8b";

// One member of the archive, as "tar -tv" would list it.
struct Member
{
    char type = 0; // first character of the listed mode: '-', 'd', 'l', 'h', ...
    QByteArray name;
    QByteArray linkTarget;
};

const int BLOCK_SIZE = 512;

// The tar stream inside a gzip file, read block by block.
class GzipTarStream
{
public:
    explicit GzipTarStream(const QString &fileName)
        : m_file(fileName)
    {
        m_open = m_file.open(QIODevice::ReadOnly) && inflateInit2(&m_stream, 15 + 16) == Z_OK;
    }

    ~GzipTarStream()
    {
        if (m_open)
            inflateEnd(&m_stream);
    }

    bool isOpen() const { return m_open; }

    // Fills block with the next BLOCK_SIZE bytes; false at the end of the data or on an error.
    bool read(char *block)
    {
        qsizetype filled = 0;
        while (filled < BLOCK_SIZE) {
            if (m_outPos == m_output.size() && !inflateMore()) {
                m_partial = filled > 0;
                return false;
            }
            const qsizetype count = std::min<qsizetype>(BLOCK_SIZE - filled, m_output.size() - m_outPos);
            memcpy(block + filled, m_output.constData() + m_outPos, size_t(count));
            filled += count;
            m_outPos += count;
        }
        return true;
    }

    bool skip(qint64 bytes)
    {
        char block[BLOCK_SIZE];
        for (; bytes > 0; bytes -= BLOCK_SIZE) {
            if (!read(block))
                return false;
        }
        return true;
    }

    // The data ended at a block boundary, without a decompression error.
    bool atCleanEnd() const { return !m_failed && !m_partial; }

private:
    bool inflateMore()
    {
        m_output.resize(64 * 1024);
        m_outPos = 0;
        while (!m_failed) {
            if (m_stream.avail_in == 0) {
                if (m_finished)
                    break;
                const qint64 count = m_file.read(m_input, sizeof(m_input));
                if (count <= 0) {
                    // The last gzip member must be complete.
                    m_failed = !m_finished || count < 0;
                    break;
                }
                m_stream.next_in = reinterpret_cast<Bytef *>(m_input);
                m_stream.avail_in = uInt(count);
                if (m_finished) {
                    // Another gzip member follows, or garbage that gzip itself would fail on.
                    if (count < 2 || uchar(m_input[0]) != 0x1f || uchar(m_input[1]) != 0x8b) {
                        m_failed = true;
                        break;
                    }
                    m_finished = false;
                    inflateReset(&m_stream);
                }
            }
            m_stream.next_out = reinterpret_cast<Bytef *>(m_output.data());
            m_stream.avail_out = uInt(m_output.size());
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            const qsizetype produced = m_output.size() - qsizetype(m_stream.avail_out);
            if (status == Z_STREAM_END) {
                m_finished = true;
                if (m_stream.avail_in > 0) {
                    if (m_stream.avail_in < 2 || m_stream.next_in[0] != 0x1f || m_stream.next_in[1] != 0x8b)
                        m_failed = true;
                    else {
                        m_finished = false;
                        inflateReset(&m_stream);
                    }
                }
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                m_failed = true;
            }
            if (produced > 0) {
                m_output.resize(produced);
                return true;
            }
        }
        m_output.clear();
        return false;
    }

    QFile m_file;
    z_stream m_stream = {};
    char m_input[64 * 1024];
    QByteArray m_output;
    qsizetype m_outPos = 0;
    bool m_open = false;
    bool m_finished = false;
    bool m_failed = false;
    bool m_partial = false;
};

QByteArray field(const char *block, int offset, int length)
{
    return QByteArray(block + offset, int(qstrnlen(block + offset, uint(length))));
}

// Octal, or base-256 when the first byte has its high bit set; nullopt when malformed.
std::optional<qint64> number(const char *block, int offset, int length)
{
    const uchar *bytes = reinterpret_cast<const uchar *>(block + offset);
    if (bytes[0] & 0x80) {
        if (bytes[0] != 0x80)
            return {}; // negative or too large
        qint64 value = 0;
        for (int i = 1; i < length; ++i) {
            if (value > (std::numeric_limits<qint64>::max() >> 8))
                return {};
            value = (value << 8) | bytes[i];
        }
        return value;
    }
    int i = 0;
    while (i < length && bytes[i] == ' ')
        ++i;
    qint64 value = 0;
    bool digits = false;
    for (; i < length && bytes[i] >= '0' && bytes[i] <= '7'; ++i) {
        if (value > (std::numeric_limits<qint64>::max() >> 3))
            return {};
        value = value * 8 + (bytes[i] - '0');
        digits = true;
    }
    for (; i < length; ++i) {
        if (bytes[i] != ' ' && bytes[i] != '\0')
            return {};
    }
    return digits ? std::make_optional(value) : std::nullopt;
}

bool checksumMatches(const char *block)
{
    const std::optional<qint64> stored = number(block, 148, 8);
    if (!stored)
        return false;
    qint64 unsignedSum = 0;
    qint64 signedSum = 0;
    for (int i = 0; i < BLOCK_SIZE; ++i) {
        const bool inField = i >= 148 && i < 156;
        unsignedSum += inField ? ' ' : uchar(block[i]);
        signedSum += inField ? ' ' : qint64(static_cast<signed char>(block[i]));
    }
    return *stored == unsignedSum || *stored == signedSum;
}

bool isZeroBlock(const char *block)
{
    return std::all_of(block, block + BLOCK_SIZE, [](char c) { return c == '\0'; });
}

// The records "length key=value\n" of a pax header.
std::optional<QList<std::pair<QByteArray, QByteArray>>> paxRecords(const QByteArray &data)
{
    QList<std::pair<QByteArray, QByteArray>> records;
    qsizetype pos = 0;
    while (pos < data.size()) {
        if (data.at(pos) == '\0')
            break;
        const qsizetype space = data.indexOf(' ', pos);
        if (space < 0)
            return {};
        bool ok = false;
        const qint64 length = data.mid(pos, space - pos).toLongLong(&ok);
        if (!ok || length <= space - pos + 1 || pos + length > data.size()
            || data.at(pos + length - 1) != '\n')
            return {};
        const QByteArray record = data.mid(space + 1, pos + length - 1 - (space + 1));
        const qsizetype equals = record.indexOf('=');
        if (equals <= 0)
            return {};
        records.append({record.left(equals), record.mid(equals + 1)});
        pos += length;
    }
    return records;
}

std::optional<QByteArray> readData(GzipTarStream &stream, qint64 size)
{
    const qint64 MAX_HEADER_DATA = 1024 * 1024;
    if (size > MAX_HEADER_DATA)
        return {};
    QByteArray data(qsizetype((size + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE), Qt::Uninitialized);
    for (qsizetype pos = 0; pos < data.size(); pos += BLOCK_SIZE) {
        if (!stream.read(data.data() + pos))
            return {};
    }
    data.truncate(qsizetype(size));
    return data;
}

// The members of a gzip-compressed tar file, read from its headers the way tar lists them;
// nullopt when the archive cannot be read or holds headers whose meaning tar might see
// differently.
std::optional<QList<Member>> readMembers(const QString &fileName)
{
    GzipTarStream stream(fileName);
    if (!stream.isOpen())
        return {};
    QList<Member> members;
    std::optional<QByteArray> longName;
    std::optional<QByteArray> longLink;
    std::optional<qint64> paxSize;
    char block[BLOCK_SIZE];
    while (true) {
        if (!stream.read(block)) {
            if (!stream.atCleanEnd() || longName || longLink || paxSize)
                return {};
            break;
        }
        if (isZeroBlock(block))
            break;
        if (!checksumMatches(block))
            return {};
        std::optional<qint64> size = number(block, 124, 12);
        if (!size)
            return {};
        const char type = block[156];

        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            const std::optional<QByteArray> data = readData(stream, *size);
            if (!data)
                return {};
            if (type == 'L' || type == 'K') {
                std::optional<QByteArray> &target = type == 'L' ? longName : longLink;
                if (target)
                    return {}; // which of two long names tar would take is its own business
                target = field(data->constData(), 0, int(data->size()));
                continue;
            }
            const auto records = paxRecords(*data);
            if (!records)
                return {};
            for (const auto &[key, value] : *records) {
                // Global names, sparse files and the like are never written by source archives.
                if (type == 'g' && (key == "path" || key == "linkpath" || key == "size"))
                    return {};
                if (key.startsWith("GNU.sparse"))
                    return {};
                if (type != 'x')
                    continue;
                if (key == "path" || key == "linkpath") {
                    std::optional<QByteArray> &target = key == "path" ? longName : longLink;
                    if (target)
                        return {};
                    target = value;
                } else if (key == "size") {
                    bool ok = false;
                    paxSize = value.toLongLong(&ok);
                    if (!ok || *paxSize < 0)
                        return {};
                }
            }
            continue;
        }

        Member member;
        member.name = field(block, 0, 100);
        if (memcmp(block + 257, "ustar\0", 6) == 0) {
            const QByteArray prefix = field(block, 345, 155);
            if (!prefix.isEmpty())
                member.name = prefix + '/' + member.name;
        }
        if (longName)
            member.name = *longName;
        member.linkTarget = longLink ? *longLink : field(block, 157, 100);
        if (paxSize)
            size = paxSize;
        longName.reset();
        longLink.reset();
        paxSize.reset();

        switch (type) {
        case '0':
        case '\0':
        case '7':
            member.type = member.name.endsWith('/') ? 'd' : '-';
            break;
        case '1': member.type = 'h'; break;
        case '2': member.type = 'l'; break;
        case '3': member.type = 'c'; break;
        case '4': member.type = 'b'; break;
        case '5': member.type = 'd'; break;
        case '6': member.type = 'p'; break;
        default: member.type = '?'; break;
        }
        if (member.type != '-' && member.type != 'd' && member.type != 'l' && member.type != 'h') {
            members << member; // refused by the member check
            return members;
        }
        // Whether tar skips the data of these members is its own business: they carry none.
        if (member.type != '-' && *size != 0)
            return {};
        if (member.name.isEmpty())
            return {};
        members << member;
        if (!stream.skip(*size))
            return {};
    }
    return members;
}

// The components of a relative path without empty and "." parts; nullopt for an absolute path
// or one with a ".." component.
std::optional<QByteArrayList> containedComponents(const QByteArray &path)
{
    if (path.startsWith('/'))
        return {};
    QByteArrayList components;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return {};
        components << part;
    }
    return components;
}

QString displayed(const QByteArray &path)
{
    return QString::fromLocal8Bit(path);
}

// Why the archive must not be unpacked, or an empty string. Every name and link must stay inside
// the destination: names and link targets are relative and never climb, and a link may only lead
// into the archive's own entries, so nothing can be written through a link to somewhere else.
QString checkMembers(const QList<Member> &members)
{
    QSet<QByteArray> names;
    QSet<QByteArray> topLevelNames;
    for (const Member &member : members) {
        const std::optional<QByteArrayList> components = containedComponents(member.name);
        if (!components)
            return Unarchiver::tr("The member \"%1\" leaves the destination folder.")
                .arg(displayed(member.name));
        if (components->isEmpty())
            continue;
        names.insert(components->join('/'));
        topLevelNames.insert(components->constFirst());
    }

    for (const Member &member : members) {
        const QString name = displayed(member.name);
        switch (member.type) {
        case '-':
        case 'd':
            break;
        case 'h': {
            const std::optional<QByteArrayList> target = containedComponents(member.linkTarget);
            if (!target || !names.contains(target->join('/')))
                return Unarchiver::tr("The hard link \"%1\" points outside the archive.").arg(name);
            break;
        }
        case 'l': {
            std::optional<QByteArrayList> target = containedComponents(member.linkTarget);
            if (member.linkTarget.isEmpty() || !target)
                return Unarchiver::tr("The symbolic link \"%1\" points outside the archive.")
                    .arg(name);
            QByteArrayList resolved = *containedComponents(member.name);
            resolved.removeLast();
            resolved += *target;
            if (resolved.isEmpty() || !topLevelNames.contains(resolved.constFirst()))
                return Unarchiver::tr("The symbolic link \"%1\" points outside the archive.")
                    .arg(name);
            break;
        }
        default:
            return Unarchiver::tr("The member \"%1\" is not a regular file, folder or link.").arg(name);
        }
    }
    return {};
}

// Folders that the archive may have created without permission for their owner to change them
// would keep the unpacked tree from being removed again.
void makeDirectoriesWritable(const QString &destination, const QByteArrayList &directories)
{
    const QFileDevice::Permissions ownerAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner;
    for (const QByteArray &directory : directories) {
        const QString path = destination + QLatin1Char('/') + QFile::decodeName(directory);
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isDir())
            continue;
        const QFileDevice::Permissions permissions = QFile::permissions(path);
        if ((permissions & ownerAll) != ownerAll)
            QFile::setPermissions(path, permissions | ownerAll);
    }
}

// Checking and extracting run on this pool: starting a process blocks the starting thread until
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
    // Owner, permissions and times come from the local user, not from the archive: a freshly
    // unpacked tree is always the newest one.
    const QStringList arguments{QStringLiteral("--no-same-owner"),
                                QStringLiteral("--no-same-permissions"),
                                QStringLiteral("--delay-directory-restore"),
                                QStringLiteral("--touch"),
                                QStringLiteral("-xvzf"),
                                QLatin1String(SOURCE_PLACEHOLDER)};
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

// On the pool: reads the archive's headers, then extracts it with tar unless it is refused.
void Unarchiver::work(Job &job, Unarchiver *target, const FilePath &archive, const QString &program,
                      const QStringList &arguments, const QString &destination)
{
    const auto report = [target](auto function) {
        QMetaObject::invokeMethod(target, function, Qt::QueuedConnection);
    };
    const auto fail = [&report, target](const QString &message) {
        report([target, message] { target->finish(Tasking::DoneResult::Error, message); });
    };

    const std::optional<QList<Member>> members = readMembers(archive.toFSPathString());
    if (!members) {
        fail(tr("Cannot read the archive %1").arg(archive.toUserOutput()));
        return;
    }
    const QString problem = checkMembers(*members);
    if (!problem.isEmpty()) {
        fail(tr("Refusing to unpack %1: %2").arg(archive.toUserOutput(), problem));
        return;
    }
    QByteArrayList directories;
    for (const Member &member : *members) {
        if (member.type == 'd')
            directories << member.name;
    }
    if (job.cancelled)
        return;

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
    if (succeeded && !job.cancelled)
        makeDirectoriesWritable(destination, directories);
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
