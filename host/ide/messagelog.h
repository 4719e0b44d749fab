#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>

namespace Ide::Internal {

// Collects the messages of all enabled logging categories of the process (its message
// handler) while still passing every message on to the previous handler (stderr).
class MessageLog : public QObject
{
    Q_OBJECT

public:
    static MessageLog *instance();

    // Installs the message handler; messages are collected from then on.
    static void install();

    // The lines collected so far, oldest first (at most a few thousand are kept).
    QStringList lines() const;

    static QString formatLine(QtMsgType type, const QString &category, const QString &message);

signals:
    // Emitted in the thread that wrote the message; connect with a queued connection
    // (the default across threads) to show it.
    void messageAdded(const QString &line);

private:
    MessageLog() = default;
    static void handleMessage(QtMsgType type,
                              const QMessageLogContext &context,
                              const QString &message);

    mutable QMutex m_lock;
    QStringList m_lines;
};

} // namespace Ide::Internal
