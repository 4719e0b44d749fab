/*
 * Collects log messages through Qt's process-wide message handler for as long as an object lives,
 * and lets tests query them by text and category. The handler is a plain function, so it reaches
 * the object through a static pointer; hence only one capture may exist at a time. A mutex guards
 * the entries, as messages can come from other threads.
 */
#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

// Records every message written while it exists, with its category, and enables
// debug output of the plug-in's categories for that time.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString category;
        QString text;
    };

    explicit LogCapture(const QString &rules = QStringLiteral("kiv.quorlet.plugin*.debug=true\ndefault.debug=true"))
    {
        QLoggingCategory::setFilterRules(rules);
        // Set before the handler is installed, so that the first message already finds its
        // capture; the destructor goes the opposite way.
        self() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }

    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        self() = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }

    QList<Entry> entries() const
    {
        // The caller gets a copy, so texts() can walk through it without holding the lock.
        QMutexLocker locker(&m_lock);
        return m_entries;
    }

    QStringList texts(const QString &category = {}) const
    {
        QStringList result;
        for (const Entry &entry : entries()) {
            if (category.isEmpty() || entry.category == category)
                result << entry.text;
        }
        return result;
    }

    bool contains(const QString &text, const QString &category = {}) const
    {
        // Compares whole messages, not parts of them.
        return texts(category).contains(text);
    }

    int count(const QString &text, const QString &category = {}) const
    {
        return int(texts(category).count(text));
    }

    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_entries.clear();
    }

private:
    static LogCapture *&self()
    {
        static LogCapture *current = nullptr;
        return current;
    }

    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LogCapture *capture = self();
        if (!capture)
            return;
        QMutexLocker locker(&capture->m_lock);
        capture->m_entries.append({type, QString::fromLatin1(context.category), text});
    }

    mutable QMutex m_lock;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};
