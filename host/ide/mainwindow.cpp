#include "mainwindow.h"

#include "examplesmodel.h"
#include "logview.h"
#include "optionsdialog.h"
#include "welcomescreen.h"

#include <extensionsystem/pluginmanager.h>
#include <extensionsystem/pluginspec.h>

#include <QApplication>
#include <QMenuBar>
#include <QStatusBar>

namespace Ide::Internal {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_welcomeScreen(new WelcomeScreen)
    , m_logView(new LogView(this))
{
    setObjectName(QLatin1String("MainWindow"));
    setWindowTitle(tr("Quorlet IDE"));
    setCentralWidget(m_welcomeScreen);
    addDockWidget(Qt::BottomDockWidgetArea, m_logView);
    resizeDocks({m_logView}, {120}, Qt::Vertical);
    createMenus();

    connect(m_welcomeScreen->model(), &ExamplesModel::reloaded, this, &MainWindow::updateStatus);
    connect(ExtensionSystem::PluginManager::instance(),
            &ExtensionSystem::PluginManager::pluginsChanged, this, &MainWindow::updateStatus);
    updateStatus();
}

void MainWindow::showOptionsDialog(Utils::Id page)
{
    OptionsDialog dialog(this);
    if (page.isValid())
        dialog.selectPage(page);
    dialog.exec();
}

void MainWindow::createMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    QAction *quit = fileMenu->addAction(tr("E&xit"), qApp, &QApplication::quit);
    quit->setShortcut(QKeySequence::Quit);

    QMenu *toolsMenu = menuBar()->addMenu(tr("&Tools"));
    QAction *options = toolsMenu->addAction(tr("&Options..."), this,
                                            [this] { showOptionsDialog(); });
    options->setObjectName(QLatin1String("OptionsAction"));
    options->setMenuRole(QAction::PreferencesRole);

    QMenu *viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(m_logView->toggleViewAction());
}

void MainWindow::updateStatus()
{
    int loaded = 0;
    int failed = 0;
    for (const ExtensionSystem::PluginSpec *spec : ExtensionSystem::PluginManager::plugins()) {
        if (spec->isBuiltIn())
            continue;
        if (spec->hasError())
            ++failed;
        else if (spec->state() == ExtensionSystem::PluginSpec::Running)
            ++loaded;
    }
    QString text = tr("Plug-ins running: %1").arg(loaded);
    if (failed > 0)
        text += QLatin1String("   ") + tr("Plug-ins not loaded: %1 (see the log)").arg(failed);
    text += QLatin1String("   ") + tr("Examples: %1").arg(m_welcomeScreen->model()->rowCount());
    statusBar()->showMessage(text);
}

} // namespace Ide::Internal
