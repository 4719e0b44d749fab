#include "messagespane.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace Ide::Internal {

MessagesPane::MessagesPane(QWidget *parent)
    : QDockWidget(tr("General Messages"), parent)
    , m_text(new QPlainTextEdit)
{
    setObjectName(QLatin1String("GeneralMessages"));
    m_text->setObjectName(QLatin1String("GeneralMessagesText"));
    m_text->setReadOnly(true);
    m_text->setMaximumBlockCount(10000);
    setWidget(m_text);

    auto messages = Core::Internal::GeneralMessages::instance();
    for (const QString &message : messages->messages())
        m_text->appendPlainText(message);
    connect(messages, &Core::Internal::GeneralMessages::written, this, &MessagesPane::append);
}

bool MessagesPane::event(QEvent *event)
{
    // Looking at the pane ends the flashing.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::FocusIn
        || event->type() == QEvent::MouseButtonPress)
        setFlashing(false);
    return QDockWidget::event(event);
}

void MessagesPane::append(const QString &message, Core::Internal::GeneralMessages::Flag flag)
{
    QScrollBar *bar = m_text->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    m_text->appendPlainText(message);
    if (atEnd)
        bar->setValue(bar->maximum());

    switch (flag) {
    case Core::Internal::GeneralMessages::Flag::Silent:
        break;
    case Core::Internal::GeneralMessages::Flag::Flash:
        setFlashing(true);
        break;
    case Core::Internal::GeneralMessages::Flag::Disrupt:
        setFlashing(false);
        show();
        raise();
        break;
    }
}

void MessagesPane::setFlashing(bool flashing)
{
    if (m_flashing == flashing)
        return;
    m_flashing = flashing;
    setWindowTitle(flashing ? tr("General Messages (new)") : tr("General Messages"));
}

} // namespace Ide::Internal
