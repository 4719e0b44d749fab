#pragma once

#include <utils/id.h>

#include <QMainWindow>

namespace Ide::Internal {

class LogView;
class WelcomeScreen;

// The stand-in IDE's main window: the Welcome screen, the options dialog (Tools > Options...)
// and the log dock.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    WelcomeScreen *welcomeScreen() const { return m_welcomeScreen; }
    LogView *logView() const { return m_logView; }

    void showOptionsDialog(Utils::Id page = {});

private:
    void createMenus();
    void updateStatus();

    WelcomeScreen *m_welcomeScreen = nullptr;
    LogView *m_logView = nullptr;
};

} // namespace Ide::Internal
