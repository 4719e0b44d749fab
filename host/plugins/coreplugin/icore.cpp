#include "icore.h"

#include "icorehooks.h"

#include <extensionsystem/pluginmanager.h>
#include <utils/infobar.h>
#include <utils/qtcsettings.h>

#include <QCoreApplication>
#include <QDir>

namespace Core {

namespace {

Utils::FilePath &customResourcePath()
{
    static Utils::FilePath path;
    return path;
}

Utils::FilePath defaultResourcePath()
{
    // With the program in "/opt/app/bin" this gives "/opt/app/share"; cleanPath() folds the "..".
    return Utils::FilePath::fromString(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1String("/../share")));
}

Internal::OptionsDialogOpener &optionsDialogOpener()
{
    static Internal::OptionsDialogOpener opener;
    return opener;
}

} // namespace

void Internal::setOptionsDialogOpener(const OptionsDialogOpener &opener)
{
    optionsDialogOpener() = opener;
}

ICore::ICore() = default;

ICore *ICore::instance()
{
    static ICore theInstance;
    return &theInstance;
}

Utils::QtcSettings *ICore::settings(QSettings::Scope scope)
{
    if (scope == QSettings::UserScope)
        return ExtensionSystem::PluginManager::settings();
    // Any scope other than UserScope ends here.
    return ExtensionSystem::PluginManager::globalSettings();
}

Utils::FilePath ICore::resourcePath(const QString &rel)
{
    // Setting an empty path therefore brings the default back.
    const Utils::FilePath base = customResourcePath().isEmpty() ? defaultResourcePath()
                                                                : customResourcePath();
    return base.pathAppended(rel);
}

void ICore::setResourcePath(const Utils::FilePath &path)
{
    customResourcePath() = path;
}

Utils::InfoBar *ICore::infoBar()
{
    static Utils::InfoBar *theInfoBar = new Utils::InfoBar; // outlives the main window
    return theInfoBar;
}

bool ICore::showOptionsDialog(const Utils::Id page, QWidget *parent)
{
    const Internal::OptionsDialogOpener &opener = optionsDialogOpener();
    return opener ? opener(page, parent) : false;
}

} // namespace Core
