/*
 * Takes over Qt's message handler, passes each message to the handler found at installation, then
 * stores a formatted copy and announces it by signal. Messages may come from several threads at
 * once, so the stored lines are read and changed only under the mutex.
 */
#include "messagelog.h"

#include <QDateTime>

#include <cstdio>

namespace Ide::Internal {

namespace {

const int MAX_LINES = 5000;
QtMessageHandler previousHandler = nullptr;

const char *typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "debug";
}

} // namespace

MessageLog *MessageLog::instance()
{
    static MessageLog *theInstance = new MessageLog; // outlives every late message at exit
    return theInstance;
}

void MessageLog::install()
{
    instance();
    QtMessageHandler previous = qInstallMessageHandler(&MessageLog::handleMessage);
    // A second install() gets this same handler back; storing it would make handleMessage() call
    // itself without end.
    if (previous != &MessageLog::handleMessage)
        previousHandler = previous;
}

QStringList MessageLog::lines() const
{
    QMutexLocker locker(&m_lock);
    return m_lines;
}

QString MessageLog::formatLine(QtMsgType type, const QString &category, const QString &message)
{
    return QStringLiteral("%1 [%2] %3: %4")
        .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
             QLatin1String(typeName(type)), category, message);
}

void MessageLog::handleMessage(QtMsgType type,
                               const QMessageLogContext &context,
                               const QString &message)
{
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        std::fflush(stderr);
    }

    // Qt may pass a null category, which cannot be converted.
    const QString category = context.category ? QString::fromLatin1(context.category)
                                              : QStringLiteral("default");
    const QString line = formatLine(type, category, message);
    MessageLog *log = instance();
    {
        QMutexLocker locker(&log->m_lock);
        log->m_lines << line;
        // One line is added per call, so dropping one keeps the limit.
        if (log->m_lines.size() > MAX_LINES)
            log->m_lines.removeFirst();
    }
    // Emitted after the lock is released: a directly connected slot may call lines(), which takes
    // the same non-recursive mutex.
    emit log->messageAdded(line);
}

} // namespace Ide::Internal
