#pragma once

#include <utils/id.h>

#include <QMainWindow>

namespace Ide::Internal {

class LogView;
class MessagesPane;
class WelcomeScreen;

// The stand-in IDE's main window: the info bar above the Welcome screen, the options dialog
// (Tools > Options...), the progress area in the status bar, the General Messages pane and the
// log dock.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    WelcomeScreen *welcomeScreen() const { return m_welcomeScreen; }
    LogView *logView() const { return m_logView; }
    MessagesPane *messagesPane() const { return m_messagesPane; }
    QWidget *progressArea() const { return m_progressArea; }
    // The info bar with the Welcome screen below it.
    QWidget *centralArea() const { return centralWidget(); }

    void showOptionsDialog(Utils::Id page = {});

private:
    void createMenus();
    void updateStatus();

    WelcomeScreen *m_welcomeScreen = nullptr;
    LogView *m_logView = nullptr;
    MessagesPane *m_messagesPane = nullptr;
    QWidget *m_progressArea = nullptr;
};

} // namespace Ide::Internal
