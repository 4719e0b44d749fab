#pragma once

#include <QDockWidget>

QT_BEGIN_NAMESPACE
class QPlainTextEdit;
QT_END_NAMESPACE

namespace Ide::Internal {

// A dock that shows the messages collected by MessageLog, newest at the bottom.
class LogView : public QDockWidget
{
    Q_OBJECT

public:
    explicit LogView(QWidget *parent = nullptr);

    QPlainTextEdit *textEdit() const { return m_text; }

private:
    void appendLine(const QString &line);

    QPlainTextEdit *m_text = nullptr;
};

} // namespace Ide::Internal
