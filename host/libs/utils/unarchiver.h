#pragma once

#include "utils_global.h"

#include "expected.h"
#include "filepath.h"

#include <solutions/tasking/tasktree.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <memory>
#include <optional>

namespace Utils {

// Unpacks an archive into a folder with an external command, asynchronously.
//
// Only gzip-compressed tar archives are recognised. The archive is extracted as it is: checking
// what it holds is the caller's business. The command runs on a worker thread; output and the
// result are reported in the unarchiver's own thread. Destroying the unarchiver stops the command.
class UTILS_EXPORT Unarchiver : public QObject
{
    Q_OBJECT

public:
    class UTILS_EXPORT SourceAndCommand
    {
    public:
        FilePath sourceFile() const { return m_sourceFile; }

    private:
        friend class Unarchiver;
        SourceAndCommand(const FilePath &sourceFile, const QString &program,
                         const QStringList &argumentsTemplate);

        FilePath m_sourceFile;
        QString m_program;
        QStringList m_argumentsTemplate; // "%{src}" stands for the archive
    };

    explicit Unarchiver(QObject *parent = nullptr);
    ~Unarchiver() override;

    static expected_str<SourceAndCommand> sourceAndCommand(const FilePath &sourceFile);

    void setSourceAndCommand(const SourceAndCommand &data);
    void setDestDir(const FilePath &destDir);

    void start();

signals:
    void outputReceived(const QString &output);
    void done(Tasking::DoneResult result);

private:
    enum class Stage { Idle, Working, Finished };
    struct Job;

    static void work(Job &job, Unarchiver *target, const FilePath &archive, const QString &program,
                     const QStringList &arguments, const QString &destination);
    QStringList expandedArguments(const QStringList &arguments) const;
    void forwardOutput(const QByteArray &output);
    void finish(Tasking::DoneResult result, const QString &message = {});
    void finishLater(Tasking::DoneResult result, const QString &message);

    std::optional<SourceAndCommand> m_sourceAndCommand;
    FilePath m_destDir;
    QStringDecoder m_decoder{QStringDecoder::System};
    std::shared_ptr<Job> m_job;
    Stage m_stage = Stage::Idle;
};

} // namespace Utils
