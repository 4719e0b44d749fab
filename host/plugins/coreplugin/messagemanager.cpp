#include "messagemanager.h"

#include "generalmessages.h"

#include <QCoreApplication>
#include <QThread>

namespace Core {

namespace Internal {

namespace {

const int MAX_MESSAGES = 10000;

} // namespace

GeneralMessages *GeneralMessages::instance()
{
    static GeneralMessages *theInstance = [] {
        auto messages = new GeneralMessages; // outlives every late message
        if (QCoreApplication::instance())
            messages->moveToThread(QCoreApplication::instance()->thread());
        return messages;
    }();
    return theInstance;
}

void GeneralMessages::write(const QString &message, Flag flag)
{
    // The pane lives on the main thread; messages of other threads are queued to it.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, message, flag] { write(message, flag); },
                                  Qt::QueuedConnection);
        return;
    }
    m_messages << message;
    if (m_messages.size() > MAX_MESSAGES)
        m_messages.removeFirst();
    emit written(message, flag);
}

} // namespace Internal

namespace {

void writeAll(const QStringList &messages, Internal::GeneralMessages::Flag flag)
{
    Internal::GeneralMessages::instance()->write(messages.join(QLatin1Char('\n')), flag);
}

} // namespace

void MessageManager::writeSilently(const QString &message)
{
    Internal::GeneralMessages::instance()->write(message, Internal::GeneralMessages::Flag::Silent);
}

void MessageManager::writeFlashing(const QString &message)
{
    Internal::GeneralMessages::instance()->write(message, Internal::GeneralMessages::Flag::Flash);
}

void MessageManager::writeDisrupting(const QString &message)
{
    Internal::GeneralMessages::instance()->write(message, Internal::GeneralMessages::Flag::Disrupt);
}

void MessageManager::writeSilently(const QStringList &messages)
{
    writeAll(messages, Internal::GeneralMessages::Flag::Silent);
}

void MessageManager::writeFlashing(const QStringList &messages)
{
    writeAll(messages, Internal::GeneralMessages::Flag::Flash);
}

void MessageManager::writeDisrupting(const QStringList &messages)
{
    writeAll(messages, Internal::GeneralMessages::Flag::Disrupt);
}

} // namespace Core
