#pragma once

#include "extensionsystem_global.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Utils { class QtcSettings; }

namespace ExtensionSystem {

class PluginSpec;

// Holds the settings stores of the running host. The host program (or a test)
// decides where they live; a store that was never set is created on first use
// in the standard per-user configuration folder.
//
// Finds the plug-in libraries in the plug-in paths, reads their metadata, checks their
// dependencies and loads them in dependency order. The program itself provides the
// plug-ins "core", "help" and "zivedare" (built in, version 16.0.0).
class EXTENSIONSYSTEM_EXPORT PluginManager : public QObject
{
    Q_OBJECT

public:
    static PluginManager *instance();

    static Utils::QtcSettings *settings();
    static Utils::QtcSettings *globalSettings();

    // Takes ownership; replaces (and deletes) a store set before.
    static void setSettings(Utils::QtcSettings *settings);

    // Creates the user store as the INI file <directory>/QtProject/<application>.ini.
    static void setSettingsPath(const QString &directory, const QString &application);

    static void setPluginPaths(const QStringList &paths);
    // The arguments handed to every plug-in's initialize().
    static void setArguments(const QStringList &arguments);

    // Reads every plug-in of the plug-in paths and loads those without errors:
    // initialize() in dependency order, then extensionsInitialized() in reverse order,
    // then delayedInitialize() one by one from the event loop (initializationDone() follows).
    static void loadPlugins();
    // aboutToShutdown() in reverse load order (waiting for asynchronous shutdowns), then the
    // plug-in objects are destroyed in reverse load order. Their libraries are never unloaded.
    // Afterwards the plug-in paths can be read again with loadPlugins(), which makes new
    // plug-in objects.
    static void shutdown();

    // Built-in plug-ins first, then the libraries found, sorted by file path.
    static QList<PluginSpec *> plugins();
    static PluginSpec *specById(const QString &id);
    // The plug-ins found in the paths, in the order in which they are loaded.
    static QList<PluginSpec *> loadQueue();
    static bool hasError();
    static QStringList allErrors();

signals:
    void pluginsChanged();
    void initializationDone();

private:
    PluginManager();
};

} // namespace ExtensionSystem
