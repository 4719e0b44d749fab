#pragma once

#include <coreplugin/generalmessages.h>

#include <QDockWidget>

QT_BEGIN_NAMESPACE
class QPlainTextEdit;
QT_END_NAMESPACE

namespace Ide::Internal {

// The General Messages pane: what the plug-ins posted through Core::MessageManager. A flashing
// message marks the pane's title until the user looks; a disrupting one brings it to the front.
class MessagesPane : public QDockWidget
{
    Q_OBJECT

public:
    explicit MessagesPane(QWidget *parent = nullptr);

    QPlainTextEdit *textEdit() const { return m_text; }
    bool isFlashing() const { return m_flashing; }

protected:
    bool event(QEvent *event) override;

private:
    void append(const QString &message, Core::Internal::GeneralMessages::Flag flag);
    void setFlashing(bool flashing);

    QPlainTextEdit *m_text = nullptr;
    bool m_flashing = false;
};

} // namespace Ide::Internal
