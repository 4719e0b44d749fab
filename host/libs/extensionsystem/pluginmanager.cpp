#include "pluginmanager.h"

#include "pluginspec.h"

#include <utils/qtcsettings.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QLibrary>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(pluginLog, "qtc.extensionsystem", QtWarningMsg)

namespace ExtensionSystem {

namespace Internal {

// Loading state of the one plug-in manager. The functions are those of PluginManager;
// they live here because PluginSpec lets only this class drive its loading steps.
class PluginManagerPrivate
{
public:
    static PluginManagerPrivate &instance()
    {
        static PluginManagerPrivate theInstance;
        return theInstance;
    }

    void readPlugins();
    void resolveDependencies();
    QList<PluginSpec *> computeLoadQueue();
    void loadPlugin(PluginSpec *spec, PluginSpec::State destination);
    void startDelayedInitialize();
    void nextDelayedInitialize();
    void stopAll();
    void deleteAll();
    void reportErrors() const;
    void clear();

    QList<PluginSpec *> specs() const;

    QStringList pluginPaths;
    QStringList arguments;
    std::vector<std::unique_ptr<PluginSpec>> ownedSpecs;
    QList<PluginSpec *> queue;
    QList<PluginSpec *> delayedQueue;
    QTimer *delayedTimer = nullptr;
    bool loaded = false;

private:
    bool addToQueue(PluginSpec *spec, QList<PluginSpec *> &result, QList<PluginSpec *> &path);
};

QList<PluginSpec *> PluginManagerPrivate::specs() const
{
    QList<PluginSpec *> result;
    for (const std::unique_ptr<PluginSpec> &spec : ownedSpecs)
        result << spec.get();
    return result;
}

void PluginManagerPrivate::readPlugins()
{
    const QString builtInVersion = QStringLiteral("16.0.0");
    ownedSpecs.push_back(PluginSpec::builtIn(QStringLiteral("core"), QStringLiteral("Core"),
                                             builtInVersion));
    ownedSpecs.push_back(PluginSpec::builtIn(QStringLiteral("help"), QStringLiteral("Help"),
                                             builtInVersion));
    ownedSpecs.push_back(PluginSpec::builtIn(QStringLiteral("zivedare"),
                                             QStringLiteral("Zivedare"), builtInVersion));

    QStringList files;
    for (const QString &path : std::as_const(pluginPaths)) {
        QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (QLibrary::isLibrary(file))
                files << QFileInfo(file).absoluteFilePath();
        }
    }
    files.sort();
    files.removeDuplicates();

    for (const QString &file : std::as_const(files)) {
        std::unique_ptr<PluginSpec> spec = PluginSpec::fromLibrary(file);
        if (!spec->hasError()) {
            const QList<PluginSpec *> known = specs();
            const auto same = std::find_if(known.cbegin(), known.cend(), [&](PluginSpec *other) {
                return !other->hasError() && other->id() == spec->id();
            });
            if (same != known.cend()) {
                const QString provider = (*same)->isBuiltIn()
                                             ? PluginManager::tr("the program itself")
                                             : (*same)->filePath();
                spec->setError(PluginManager::tr("A plug-in with the Id \"%1\" is already provided "
                                                 "by %2")
                                   .arg(spec->id(), provider));
            }
        }
        ownedSpecs.push_back(std::move(spec));
    }
}

void PluginManagerPrivate::resolveDependencies()
{
    // Plug-ins that fail later still satisfy dependencies here, so that their dependents
    // report the failed dependency when they are loaded.
    QList<PluginSpec *> candidates;
    for (PluginSpec *spec : specs()) {
        if (spec->state() != PluginSpec::Invalid)
            candidates << spec;
    }
    for (PluginSpec *spec : std::as_const(candidates)) {
        if (!spec->isBuiltIn())
            spec->resolveDependencies(candidates);
    }
}

bool PluginManagerPrivate::addToQueue(PluginSpec *spec,
                                      QList<PluginSpec *> &result,
                                      QList<PluginSpec *> &path)
{
    if (result.contains(spec))
        return true;
    if (const qsizetype index = path.indexOf(spec); index >= 0) {
        QStringList cycle;
        for (qsizetype i = index; i < path.size(); ++i)
            cycle << path.at(i)->name();
        cycle << spec->name();
        const QString message = PluginManager::tr("Circular dependency detected: %1")
                                    .arg(cycle.join(QLatin1String(" -> ")));
        for (qsizetype i = index; i < path.size(); ++i)
            path.at(i)->setError(message);
        return false;
    }
    path << spec;
    bool ok = true;
    for (PluginSpec *dependency : spec->dependencySpecs()) {
        if (!dependency->isBuiltIn() && !addToQueue(dependency, result, path))
            ok = false;
    }
    path.removeLast();
    result << spec;
    return ok;
}

QList<PluginSpec *> PluginManagerPrivate::computeLoadQueue()
{
    QList<PluginSpec *> result;
    for (PluginSpec *spec : specs()) {
        if (spec->isBuiltIn())
            continue;
        QList<PluginSpec *> path;
        addToQueue(spec, result, path);
    }
    return result;
}

void PluginManagerPrivate::loadPlugin(PluginSpec *spec, PluginSpec::State destination)
{
    if (spec->hasError() || spec->isBuiltIn())
        return;
    // Every dependency must have reached the same step first; for the steps that run in
    // reverse order (extensionsInitialized, destruction) dependents come first.
    if (destination != PluginSpec::Running && destination != PluginSpec::Deleted) {
        for (PluginSpec *dependency : spec->dependencySpecs()) {
            if (dependency->isBuiltIn())
                continue;
            if (dependency->hasError() || dependency->state() != destination) {
                spec->setError(PluginManager::tr("Cannot load plug-in because dependency failed "
                                                 "to load: %1(%2)")
                                   .arg(dependency->name(), dependency->version()));
                return;
            }
        }
    }
    switch (destination) {
    case PluginSpec::Loaded:
        spec->loadLibrary();
        break;
    case PluginSpec::Initialized:
        spec->initializePlugin(arguments);
        break;
    case PluginSpec::Running:
        if (spec->initializeExtensions())
            delayedQueue << spec;
        break;
    default:
        break;
    }
}

void PluginManagerPrivate::startDelayedInitialize()
{
    if (!delayedTimer) {
        delayedTimer = new QTimer(PluginManager::instance());
        delayedTimer->setSingleShot(true);
        QObject::connect(delayedTimer, &QTimer::timeout, PluginManager::instance(),
                         [this] { nextDelayedInitialize(); });
    }
    delayedTimer->start(0);
}

void PluginManagerPrivate::nextDelayedInitialize()
{
    if (delayedQueue.isEmpty()) {
        emit PluginManager::instance()->initializationDone();
        return;
    }
    PluginSpec *spec = delayedQueue.takeFirst();
    const bool tookLonger = spec->delayedInitialize();
    delayedTimer->start(tookLonger ? 20 : 0);
}

void PluginManagerPrivate::stopAll()
{
    if (delayedTimer)
        delayedTimer->stop();
    delayedQueue.clear();

    QSet<PluginSpec *> asynchronous;
    QEventLoop loop;
    for (auto it = queue.crbegin(); it != queue.crend(); ++it) {
        PluginSpec *spec = *it;
        if (!spec->plugin())
            continue;
        if (spec->stop() != IPlugin::AsynchronousShutdown)
            continue;
        asynchronous.insert(spec);
        QObject::connect(spec->plugin(), &IPlugin::asynchronousShutdownFinished, &loop,
                         [&asynchronous, &loop, spec] {
                             asynchronous.remove(spec);
                             if (asynchronous.isEmpty())
                                 loop.quit();
                         });
    }
    if (!asynchronous.isEmpty())
        loop.exec();
}

// The libraries stay loaded until the process ends: code of theirs may still run after their
// plug-in objects are gone (static objects, objects handed to the host, queued calls).
void PluginManagerPrivate::deleteAll()
{
    for (auto it = queue.crbegin(); it != queue.crend(); ++it)
        (*it)->kill();
}

void PluginManagerPrivate::reportErrors() const
{
    for (const std::unique_ptr<PluginSpec> &spec : ownedSpecs) {
        if (!spec->hasError())
            continue;
        const QString name = spec->name().isEmpty() ? QFileInfo(spec->filePath()).fileName()
                                                    : spec->name();
        qCWarning(pluginLog).noquote()
            << PluginManager::tr("Plug-in \"%1\" (%2) was not loaded: %3")
                   .arg(name, spec->filePath(), spec->errorString());
    }
}

void PluginManagerPrivate::clear()
{
    queue.clear();
    delayedQueue.clear();
    ownedSpecs.clear();
    loaded = false;
}

} // namespace Internal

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

void PluginManager::setSettingsPath(const QString &directory, const QString &application)
{
    setSettings(new Utils::QtcSettings(iniPath(directory, application)));
}

void PluginManager::setPluginPaths(const QStringList &paths)
{
    Internal::PluginManagerPrivate::instance().pluginPaths = paths;
}

void PluginManager::setArguments(const QStringList &arguments)
{
    Internal::PluginManagerPrivate::instance().arguments = arguments;
}

void PluginManager::loadPlugins()
{
    Internal::PluginManagerPrivate &d = Internal::PluginManagerPrivate::instance();
    if (d.loaded) {
        qCWarning(pluginLog) << "Plug-ins are loaded already; shut down first";
        return;
    }
    d.loaded = true;
    d.readPlugins();
    d.resolveDependencies();
    d.queue = d.computeLoadQueue();
    emit instance()->pluginsChanged();

    for (PluginSpec *spec : std::as_const(d.queue))
        d.loadPlugin(spec, PluginSpec::Loaded);
    for (PluginSpec *spec : std::as_const(d.queue))
        d.loadPlugin(spec, PluginSpec::Initialized);
    for (auto it = d.queue.crbegin(); it != d.queue.crend(); ++it)
        d.loadPlugin(*it, PluginSpec::Running);

    d.reportErrors();
    emit instance()->pluginsChanged();
    d.startDelayedInitialize();
}

void PluginManager::shutdown()
{
    Internal::PluginManagerPrivate &d = Internal::PluginManagerPrivate::instance();
    if (!d.loaded)
        return;
    d.stopAll();
    d.deleteAll();
    d.clear();
    emit instance()->pluginsChanged();
}

QList<PluginSpec *> PluginManager::plugins()
{
    return Internal::PluginManagerPrivate::instance().specs();
}

PluginSpec *PluginManager::specById(const QString &id)
{
    const QList<PluginSpec *> all = plugins();
    const auto found = std::find_if(all.cbegin(), all.cend(), [&](PluginSpec *spec) {
        return spec->id() == id;
    });
    return found == all.cend() ? nullptr : *found;
}

QList<PluginSpec *> PluginManager::loadQueue()
{
    return Internal::PluginManagerPrivate::instance().queue;
}

bool PluginManager::hasError()
{
    const QList<PluginSpec *> all = plugins();
    return std::any_of(all.cbegin(), all.cend(), [](PluginSpec *spec) { return spec->hasError(); });
}

QStringList PluginManager::allErrors()
{
    QStringList errors;
    for (PluginSpec *spec : plugins()) {
        if (spec->hasError())
            errors << spec->filePath() + QLatin1String(": ") + spec->errorString();
    }
    return errors;
}

} // namespace ExtensionSystem
