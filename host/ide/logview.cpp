/*
 * Shows the log messages in a read-only dock, first those already collected and then new ones as
 * they arrive.
 */
#include "logview.h"

#include "messagelog.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace Ide::Internal {

LogView::LogView(QWidget *parent)
    : QDockWidget(tr("Log"), parent)
    , m_text(new QPlainTextEdit)
{
    setObjectName(QLatin1String("LogView"));
    m_text->setReadOnly(true);
    // Limits memory use: beyond 5000 blocks the oldest lines are dropped.
    m_text->setMaximumBlockCount(5000);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlaceholderText(tr("Messages of the enabled logging categories appear here. "
                                  "Enable more with -logging \"kiv.quorlet.plugin*.debug=true\"."));
    setWidget(m_text);

    MessageLog *log = MessageLog::instance();
    for (const QString &line : log->lines())
        m_text->appendPlainText(line);
    // Queued, so appendLine() runs later in the view's thread, even when another thread emits the
    // signal.
    connect(log, &MessageLog::messageAdded, this, &LogView::appendLine, Qt::QueuedConnection);
}

void LogView::appendLine(const QString &line)
{
    QScrollBar *bar = m_text->verticalScrollBar();
    // Must be read before appending, which moves the maximum. A user who has scrolled up keeps the
    // position.
    const bool atEnd = bar->value() == bar->maximum();
    m_text->appendPlainText(line);
    if (atEnd)
        bar->setValue(bar->maximum());
}

} // namespace Ide::Internal
