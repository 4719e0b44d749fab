#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

// The example-server program serving one folder as the group "examples", for as long as
// the object lives.
class ServerProcess
{
public:
    explicit ServerProcess(int timeoutMs) : m_timeoutMs(timeoutMs) {}

    bool start(const QString &root)
    {
        m_process.setProgram(EXAMPLE_SERVER_PROGRAM);
        m_process.setArguments({"--root", root, "--group", "examples"});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(m_timeoutMs))
            return false;
        static const QRegularExpression serving("^Serving (\\S+)");
        while (m_process.waitForReadyRead(m_timeoutMs) || m_process.canReadLine()) {
            while (m_process.canReadLine()) {
                const QRegularExpressionMatch match
                    = serving.match(QString::fromUtf8(m_process.readLine()));
                if (match.hasMatch()) {
                    m_groupUrl = QUrl(match.captured(1));
                    return true;
                }
            }
        }
        return false;
    }

    ~ServerProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(m_timeoutMs))
            m_process.kill();
    }

    QUrl groupUrl() const { return m_groupUrl; }

private:
    const int m_timeoutMs;
    QProcess m_process;
    QUrl m_groupUrl;
};
