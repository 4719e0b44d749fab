#pragma once

#include "extensionsystem_global.h"
#include "iplugin.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace ExtensionSystem {

namespace Internal {
class PluginManagerPrivate;
class PluginSpecPrivate;
} // namespace Internal

struct EXTENSIONSYSTEM_EXPORT PluginDependency
{
    enum Type { Required, Optional, Test };

    QString id;
    QString version;
    Type type = Required;

    QString toString() const;

    friend bool operator==(const PluginDependency &a, const PluginDependency &b)
    {
        return a.id == b.id && a.version == b.version && a.type == b.type;
    }
};

// What the plug-in manager knows about one plug-in: the metadata read from its library
// (without loading it), the plug-ins it depends on, and how far loading it got.
class EXTENSIONSYSTEM_EXPORT PluginSpec
{
    Q_DISABLE_COPY_MOVE(PluginSpec)

public:
    enum State { Invalid, Read, Resolved, Loaded, Initialized, Running, Stopped, Deleted };

    ~PluginSpec();

    // Reads the metadata of the plug-in library at filePath. Never null: a library that
    // is no valid plug-in gives a spec in state Invalid with hasError() set.
    static std::unique_ptr<PluginSpec> fromLibrary(const QString &filePath);

    // A plug-in that the program itself provides: no library, already running.
    static std::unique_ptr<PluginSpec> builtIn(const QString &id,
                                               const QString &name,
                                               const QString &version);

    QString id() const;
    QString name() const;
    QString version() const;
    QString compatVersion() const;
    QString vendorId() const;
    QString vendor() const;
    QString copyright() const;
    QString license() const;
    QString description() const;
    QString url() const;
    QList<PluginDependency> dependencies() const;
    QJsonObject metaData() const;

    QString filePath() const;
    bool isBuiltIn() const;

    State state() const;
    bool hasError() const;
    QString errorString() const;

    // The plug-in object once the library is loaded, until it is destroyed.
    IPlugin *plugin() const;

    // The plug-ins that satisfy the dependencies, once resolved (missing optional ones left out).
    QList<PluginSpec *> dependencySpecs() const;

    // True when this plug-in satisfies a dependency on id at version:
    // compatVersion() <= version <= this->version().
    bool provides(const QString &id, const QString &version) const;

    static bool isValidVersion(const QString &version);
    // Negative, 0 or positive as version1 is lower than, equal to or higher than version2.
    static int versionCompare(const QString &version1, const QString &version2);

private:
    PluginSpec();

    friend class Internal::PluginManagerPrivate;

    bool resolveDependencies(const QList<PluginSpec *> &specs);
    bool loadLibrary();
    bool initializePlugin(const QStringList &arguments);
    bool initializeExtensions();
    bool delayedInitialize();
    IPlugin::ShutdownFlag stop();
    void kill();
    void setError(const QString &message);

    std::unique_ptr<Internal::PluginSpecPrivate> d;
};

} // namespace ExtensionSystem
