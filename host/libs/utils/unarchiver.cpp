#include "unarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace Utils {

namespace {

const char SOURCE_PLACEHOLDER[] = "%{src}";
const char TAR_PROGRAM[] = "tar";
const char GZIP_MAGIC[] = "\x1f\x8b";

// One member of a tar listing ("tar -tv --quoting-style=c --numeric-owner").
struct Member
{
    char type = 0; // first character of the mode: '-', 'd', 'l', 'h', ...
    QByteArray name;
    QByteArray linkTarget;
};

// Reads the C string literal that starts at line[pos] and moves pos behind it.
std::optional<QByteArray> readQuoted(const QByteArray &line, qsizetype &pos)
{
    if (pos >= line.size() || line.at(pos) != '"')
        return {};
    QByteArray result;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line.at(pos);
        if (c == '"') {
            ++pos;
            return result;
        }
        if (c != '\\') {
            result += c;
            continue;
        }
        if (++pos >= line.size())
            return {};
        const char escaped = line.at(pos);
        if (escaped >= '0' && escaped <= '7') {
            int value = 0;
            int digits = 0;
            while (digits < 3 && pos < line.size() && line.at(pos) >= '0' && line.at(pos) <= '7') {
                value = value * 8 + (line.at(pos) - '0');
                ++pos;
                ++digits;
            }
            --pos;
            result += char(value);
            continue;
        }
        switch (escaped) {
        case 'a': result += '\a'; break;
        case 'b': result += '\b'; break;
        case 'f': result += '\f'; break;
        case 'n': result += '\n'; break;
        case 'r': result += '\r'; break;
        case 't': result += '\t'; break;
        case 'v': result += '\v'; break;
        default: result += escaped; break;
        }
    }
    return {};
}

std::optional<Member> parseListingLine(const QByteArray &line)
{
    Member member;
    member.type = line.at(0);
    // Mode, numeric owner, size and date never contain a quote: the name starts at the first one.
    qsizetype pos = line.indexOf('"');
    if (pos < 0)
        return {};
    const std::optional<QByteArray> name = readQuoted(line, pos);
    if (!name)
        return {};
    member.name = *name;

    const QByteArray rest = line.mid(pos);
    QByteArray linkSeparator;
    if (member.type == 'l')
        linkSeparator = " -> ";
    else if (member.type == 'h')
        linkSeparator = " link to ";
    if (linkSeparator.isEmpty())
        return rest.isEmpty() ? std::make_optional(member) : std::nullopt;

    if (!rest.startsWith(linkSeparator))
        return {};
    qsizetype targetPos = pos + linkSeparator.size();
    const std::optional<QByteArray> target = readQuoted(line, targetPos);
    if (!target || targetPos != line.size())
        return {};
    member.linkTarget = *target;
    return member;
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

} // namespace

Unarchiver::SourceAndCommand::SourceAndCommand(const FilePath &sourceFile, const QString &program,
                                               const QStringList &argumentsTemplate)
    : m_sourceFile(sourceFile)
    , m_program(program)
    , m_argumentsTemplate(argumentsTemplate)
{}

Unarchiver::Unarchiver(QObject *parent)
    : QObject(parent)
{}

Unarchiver::~Unarchiver()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished();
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
    const QString tar = QStandardPaths::findExecutable(QLatin1String(TAR_PROGRAM));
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
    m_stage = Stage::Listing;
    // Everything from here on is reported from the event loop, never from within start().
    QMetaObject::invokeMethod(this, &Unarchiver::startListing, Qt::QueuedConnection);
}

void Unarchiver::startListing()
{
    m_listing.clear();
    m_process = createProcess({QStringLiteral("--numeric-owner"),
                               QStringLiteral("--quoting-style=c"),
                               QStringLiteral("-tvzf"),
                               QLatin1String(SOURCE_PLACEHOLDER)});
    // Listed names are decoded from C escapes, independent of the user's locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    m_process->setProcessEnvironment(environment);
    QProcess *process = m_process.get();
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        m_listing += process->readAllStandardOutput();
    });
    connect(process, &QProcess::readyReadStandardError, this, [this, process] {
        forwardOutput(process, true);
    });
    connect(process, &QProcess::finished, this, &Unarchiver::onListingFinished);
    m_process->start();
}

void Unarchiver::onListingFinished()
{
    m_listing += m_process->readAllStandardOutput();
    forwardOutput(m_process.get(), true);
    if (!processSucceeded()) {
        finish(Tasking::DoneResult::Error,
               tr("Cannot read the archive %1").arg(m_sourceAndCommand->m_sourceFile.toUserOutput()));
        return;
    }

    QList<Member> members;
    for (const QByteArray &line : m_listing.split('\n')) {
        if (line.isEmpty())
            continue;
        const std::optional<Member> member = parseListingLine(line);
        if (!member) {
            finish(Tasking::DoneResult::Error,
                   tr("Unexpected archive listing: %1").arg(QString::fromLocal8Bit(line)));
            return;
        }
        members << *member;
    }
    const QString problem = checkMembers(members);
    if (!problem.isEmpty()) {
        finish(Tasking::DoneResult::Error,
               tr("Refusing to unpack %1: %2")
                   .arg(m_sourceAndCommand->m_sourceFile.toUserOutput(), problem));
        return;
    }
    m_listing.clear();
    m_directories.clear();
    for (const Member &member : std::as_const(members)) {
        if (member.type == 'd')
            m_directories << member.name;
    }
    startExtraction();
}

void Unarchiver::startExtraction()
{
    m_stage = Stage::Extracting;
    m_process = createProcess(m_sourceAndCommand->m_argumentsTemplate);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QProcess *process = m_process.get();
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        forwardOutput(process, false);
    });
    connect(process, &QProcess::finished, this, [this, process] {
        forwardOutput(process, false);
        if (!processSucceeded()) {
            finish(Tasking::DoneResult::Error);
            return;
        }
        makeDirectoriesWritable(m_destDir.toFSPathString(), m_directories);
        finish(Tasking::DoneResult::Success);
    });
    m_process->start();
}

std::unique_ptr<QProcess> Unarchiver::createProcess(const QStringList &arguments)
{
    if (m_process) {
        m_process->disconnect(this);
        m_process.release()->deleteLater();
    }
    m_decoder = QStringDecoder(QStringDecoder::System);
    auto process = std::make_unique<QProcess>();
    process->setProgram(m_sourceAndCommand->m_program);
    process->setArguments(expandedArguments(arguments));
    process->setWorkingDirectory(m_destDir.toFSPathString());
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        finish(Tasking::DoneResult::Error,
               tr("Cannot start %1: %2").arg(m_sourceAndCommand->m_program, m_process->errorString()));
    });
    return process;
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

void Unarchiver::forwardOutput(QProcess *process, bool standardError)
{
    const QByteArray bytes = standardError ? process->readAllStandardError()
                                           : process->readAllStandardOutput();
    if (bytes.isEmpty())
        return;
    const QString text = m_decoder.decode(bytes);
    if (!text.isEmpty())
        emit outputReceived(text);
}

bool Unarchiver::processSucceeded() const
{
    return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

void Unarchiver::finish(Tasking::DoneResult result, const QString &message)
{
    if (m_stage == Stage::Finished)
        return;
    m_stage = Stage::Finished;
    if (m_process) {
        // The process may be the sender of the signal being handled.
        m_process->disconnect(this);
        m_process.release()->deleteLater();
    }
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
