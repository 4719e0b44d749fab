#pragma once

#include "utils_global.h"

#include "expected.h"
#include "filepath.h"

#include <solutions/tasking/tasktree.h>

#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QProcess;
QT_END_NAMESPACE

namespace Utils {

// Unpacks an archive into a folder with an external command, asynchronously.
//
// Only gzip-compressed tar archives are recognised. The archive is extracted as it is: checking
// what it holds is the caller's business. The command runs as a process of the unarchiver's own
// thread, in the destination folder, with its output and errors merged; output and the result are
// reported in that thread. Destroying the unarchiver stops the command. Not thread-safe: the table
// of unpacking tools is filled on first use, so sourceAndCommand() too belongs to one thread.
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
    QStringList expandedArguments() const;
    void fail(const QString &message);
    void onReadyRead();
    void onFinished();

    std::optional<SourceAndCommand> m_sourceAndCommand;
    FilePath m_destDir;
    QStringDecoder m_decoder{QStringDecoder::System};
    std::unique_ptr<QProcess> m_process;
    bool m_started = false;
};

} // namespace Utils
