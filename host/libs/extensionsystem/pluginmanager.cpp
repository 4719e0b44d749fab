#include "pluginmanager.h"

#include <utils/qtcsettings.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <memory>

namespace ExtensionSystem {

namespace {

struct Stores
{
    std::unique_ptr<Utils::QtcSettings> user;
    std::unique_ptr<Utils::QtcSettings> global;
};

Stores &stores()
{
    static Stores theStores;
    return theStores;
}

QString applicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("quorlet-ide") : name;
}

QString iniPath(const QString &directory, const QString &application)
{
    return directory + QLatin1String("/QtProject/") + application + QLatin1String(".ini");
}

} // namespace

PluginManager::PluginManager() = default;

PluginManager *PluginManager::instance()
{
    static PluginManager theInstance;
    return &theInstance;
}

Utils::QtcSettings *PluginManager::settings()
{
    Stores &s = stores();
    if (!s.user) {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        s.user = std::make_unique<Utils::QtcSettings>(iniPath(config, applicationName()));
    }
    return s.user.get();
}

Utils::QtcSettings *PluginManager::globalSettings()
{
    Stores &s = stores();
    if (!s.global) {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        s.global = std::make_unique<Utils::QtcSettings>(
            iniPath(config, applicationName() + QLatin1String("-global")));
    }
    return s.global.get();
}

void PluginManager::setSettings(Utils::QtcSettings *settings)
{
    stores().user.reset(settings);
}

void PluginManager::setGlobalSettings(Utils::QtcSettings *settings)
{
    stores().global.reset(settings);
}

void PluginManager::setSettingsPath(const QString &directory, const QString &application)
{
    setSettings(new Utils::QtcSettings(iniPath(directory, application)));
}

} // namespace ExtensionSystem
