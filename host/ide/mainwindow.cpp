#include "mainwindow.h"

#include "examplesmodel.h"
#include "logview.h"
#include "messagespane.h"
#include "optionsdialog.h"
#include "welcomescreen.h"

#include <coreplugin/icore.h>
#include <coreplugin/icorehooks.h>
#include <coreplugin/progressmanager/progressview.h>
#include <extensionsystem/pluginmanager.h>
#include <extensionsystem/pluginspec.h>

#include <utils/infobar.h>

#include <QApplication>
#include <QBoxLayout>
#include <QMenuBar>
#include <QStatusBar>

namespace Ide::Internal {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_welcomeScreen(new WelcomeScreen)
    , m_logView(new LogView(this))
    , m_messagesPane(new MessagesPane(this))
    , m_progressArea(new Core::Internal::ProgressView)
{
    setObjectName(QLatin1String("MainWindow"));
    setWindowTitle(tr("Quorlet IDE"));

    auto central = new QWidget;
    central->setObjectName(QLatin1String("CentralArea"));
    auto centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(m_welcomeScreen, 1);
    auto infoBarDisplay = new Utils::InfoBarDisplay(this);
    infoBarDisplay->setTarget(centralLayout, 0);
    infoBarDisplay->setInfoBar(Core::ICore::infoBar());
    setCentralWidget(central);

    addDockWidget(Qt::BottomDockWidgetArea, m_messagesPane);
    addDockWidget(Qt::BottomDockWidgetArea, m_logView);
    tabifyDockWidget(m_messagesPane, m_logView);
    m_messagesPane->raise();
    resizeDocks({m_messagesPane}, {120}, Qt::Vertical);
    statusBar()->addPermanentWidget(m_progressArea);
    createMenus();

    Core::Internal::setOptionsDialogOpener([this](Utils::Id page, QWidget *) {
        showOptionsDialog(page);
        return true;
    });

    connect(m_welcomeScreen->model(), &ExamplesModel::reloaded, this, &MainWindow::updateStatus);
    connect(ExtensionSystem::PluginManager::instance(),
            &ExtensionSystem::PluginManager::pluginsChanged, this, &MainWindow::updateStatus);
    updateStatus();
}

MainWindow::~MainWindow()
{
    Core::Internal::setOptionsDialogOpener({});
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
    viewMenu->addAction(m_messagesPane->toggleViewAction());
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
