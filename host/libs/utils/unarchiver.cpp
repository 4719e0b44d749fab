#include "unarchiver.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

namespace Utils {

namespace {

const char SOURCE_PLACEHOLDER[] = "%{src}";
const char GZIP_MAGIC[] = "\x1f\x8b";

// An unpacking command and the archive names it takes.
struct Tool
{
    QString program;
    QStringList argumentsTemplate;
    QStringList extensions;
};

// Filled on first use, without a lock.
const QList<Tool> &tools()
{
    static QList<Tool> table;
    if (table.isEmpty()) {
        // As the host runs it: owners, permissions and times are the archive's where tar keeps them.
        table << Tool{QStringLiteral("tar"),
                      {QStringLiteral("xvzf"), QLatin1String(SOURCE_PLACEHOLDER)},
                      {QStringLiteral(".tar.gz"), QStringLiteral(".tgz")}};
    }
    return table;
}

const Tool *toolFor(const FilePath &file)
{
    const QString name = file.fileName();
    for (const Tool &tool : tools()) {
        for (const QString &extension : tool.extensions) {
            if (name.endsWith(extension, Qt::CaseInsensitive))
                return &tool;
        }
    }
    return nullptr;
}

bool hasGzipMagic(const FilePath &file)
{
    QFile archive(file.toFSPathString());
    if (!archive.open(QIODevice::ReadOnly))
        return false;
    return archive.read(2) == QByteArray(GZIP_MAGIC, 2);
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
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->kill();
    m_process->waitForFinished(-1);
}

expected_str<Unarchiver::SourceAndCommand> Unarchiver::sourceAndCommand(const FilePath &sourceFile)
{
    const Tool *tool = toolFor(sourceFile);
    if (!tool)
        return make_unexpected(tr("Unsupported archive type: %1").arg(sourceFile.toUserOutput()));
    if (!sourceFile.isReadableFile())
        return make_unexpected(tr("Cannot read the archive %1").arg(sourceFile.toUserOutput()));
    if (!hasGzipMagic(sourceFile))
        return make_unexpected(
            tr("The file %1 is not a gzip-compressed archive").arg(sourceFile.toUserOutput()));
    const QString program = QStandardPaths::findExecutable(tool->program);
    if (program.isEmpty())
        return make_unexpected(tr("Could not find the unarchiving program \"%1\" in PATH")
                                   .arg(tool->program));
    return SourceAndCommand(sourceFile.absoluteFilePath(), program, tool->argumentsTemplate);
}

void Unarchiver::setSourceAndCommand(const SourceAndCommand &data)
{
    m_sourceAndCommand = data;
}

void Unarchiver::setDestDir(const FilePath &destDir)
{
    m_destDir = destDir;
}

// What cannot even start is reported from within start().
void Unarchiver::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_sourceAndCommand) {
        fail(tr("No source file set."));
        return;
    }
    if (m_destDir.isEmpty()) {
        fail(tr("No destination directory set."));
        return;
    }
    if (!QDir().mkpath(m_destDir.toFSPathString())) {
        fail(tr("Cannot create the folder %1").arg(m_destDir.toUserOutput()));
        return;
    }

    const QStringList arguments = expandedArguments();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_sourceAndCommand->m_program);
    m_process->setArguments(arguments);
    m_process->setWorkingDirectory(m_destDir.toFSPathString());
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &Unarchiver::onReadyRead);
    connect(m_process.get(), &QProcess::finished, this, &Unarchiver::onFinished);
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash ends with finished() as well.
        if (error == QProcess::FailedToStart) {
            fail(tr("Cannot start %1: %2")
                     .arg(m_sourceAndCommand->m_program, m_process->errorString()));
        }
    });

    const QString command = (QStringList{m_sourceAndCommand->m_program} + arguments)
                                .join(QLatin1Char(' '));
    emit outputReceived(
        tr("Running %1\nin \"%2\".\n\n").arg(command, m_destDir.toUserOutput()));
    m_process->start();
}

QStringList Unarchiver::expandedArguments() const
{
    QStringList result;
    for (const QString &argument : m_sourceAndCommand->m_argumentsTemplate) {
        result << (argument == QLatin1String(SOURCE_PLACEHOLDER)
                       ? m_sourceAndCommand->m_sourceFile.toFSPathString()
                       : argument);
    }
    return result;
}

void Unarchiver::fail(const QString &message)
{
    emit outputReceived(message);
    emit done(Tasking::DoneResult::Error);
}

void Unarchiver::onReadyRead()
{
    const QString text = m_decoder.decode(m_process->readAllStandardOutput());
    if (!text.isEmpty())
        emit outputReceived(text);
}

void Unarchiver::onFinished()
{
    onReadyRead();
    const bool succeeded = m_process->exitStatus() == QProcess::NormalExit
                           && m_process->exitCode() == 0;
    if (!succeeded) {
        fail(tr("Command failed."));
        return;
    }
    emit done(Tasking::DoneResult::Success);
}

} // namespace Utils
