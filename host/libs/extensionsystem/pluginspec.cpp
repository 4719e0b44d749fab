#include "pluginspec.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QPluginLoader>
#include <QRegularExpression>

namespace ExtensionSystem {

namespace {

const char PLUGIN_IID[] = "org.qt-project.Qt.QtCreatorPlugin";

QString tr(const char *text)
{
    return QCoreApplication::translate("ExtensionSystem::PluginSpec", text);
}

const QRegularExpression &versionPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]+)(?:[.]([0-9]+))?(?:[.]([0-9]+))?(?:_([0-9]+))?$"));
    return pattern;
}

const QRegularExpression &idPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return pattern;
}

// A text field may be a string or, for longer texts, an array of lines.
bool readText(const QJsonObject &object, const QString &key, QString *result, QString *error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (value.isString()) {
        *result = value.toString();
        return true;
    }
    if (value.isArray()) {
        QStringList lines;
        for (const QJsonValue &line : value.toArray()) {
            if (!line.isString()) {
                *error = tr("Value for key \"%1\" is not a string and not an array of strings")
                             .arg(key);
                return false;
            }
            lines << line.toString();
        }
        *result = lines.join(QLatin1Char('\n'));
        return true;
    }
    *error = tr("Value for key \"%1\" is not a string and not an array of strings").arg(key);
    return false;
}

bool readDependencyType(const QJsonObject &object, PluginDependency::Type *type, QString *error)
{
    const QJsonValue value = object.value(QLatin1String("Type"));
    if (value.isUndefined()) {
        *type = PluginDependency::Required;
        return true;
    }
    const QString text = value.toString();
    if (text == QLatin1String("required")) {
        *type = PluginDependency::Required;
    } else if (text == QLatin1String("optional")) {
        *type = PluginDependency::Optional;
    } else if (text == QLatin1String("test")) {
        *type = PluginDependency::Test;
    } else {
        *error = tr("Dependency \"%1\": type must be \"required\", \"optional\" or \"test\"")
                     .arg(object.value(QLatin1String("Id")).toString());
        return false;
    }
    return true;
}

} // namespace

namespace Internal {

class PluginSpecPrivate
{
public:
    QString id;
    QString name;
    QString version;
    QString compatVersion;
    QString vendorId;
    QString vendor;
    QString copyright;
    QString license;
    QString description;
    QString url;
    QList<PluginDependency> dependencies;
    QJsonObject metaData;

    QString filePath;
    bool builtIn = false;

    PluginSpec::State state = PluginSpec::Invalid;
    QStringList errors;

    std::unique_ptr<QPluginLoader> loader;
    IPlugin *plugin = nullptr;
    QList<PluginSpec *> dependencySpecs;

    bool readMetaData(const QJsonObject &pluginMetaData);
    bool readDependencies(const QJsonObject &object);
};

bool PluginSpecPrivate::readMetaData(const QJsonObject &pluginMetaData)
{
    if (pluginMetaData.isEmpty()) {
        errors << tr("No plug-in metadata found (not a Qt plug-in, or its JSON is not valid)");
        return false;
    }
    const QString iid = pluginMetaData.value(QLatin1String("IID")).toString();
    if (iid != QLatin1String(PLUGIN_IID)) {
        errors << tr("Plug-in interface identifier is \"%1\", expected \"%2\"")
                      .arg(iid, QLatin1String(PLUGIN_IID));
        return false;
    }
    const QJsonValue value = pluginMetaData.value(QLatin1String("MetaData"));
    if (!value.isObject()) {
        errors << tr("Plug-in metadata is missing or not a JSON object");
        return false;
    }
    metaData = value.toObject();

    const QJsonValue idValue = metaData.value(QLatin1String("Id"));
    id = idValue.toString();
    if (!idValue.isString() || !idPattern().match(id).hasMatch()) {
        errors << tr("Plug-in metadata: \"Id\" is missing or not a valid identifier");
        return false;
    }
    const QJsonValue nameValue = metaData.value(QLatin1String("Name"));
    name = nameValue.toString();
    if (!nameValue.isString() || name.trimmed().isEmpty()) {
        errors << tr("Plug-in metadata: \"Name\" is missing or empty");
        return false;
    }
    const QJsonValue versionValue = metaData.value(QLatin1String("Version"));
    version = versionValue.toString();
    if (!versionValue.isString() || !PluginSpec::isValidVersion(version)) {
        errors << tr("Plug-in metadata: \"Version\" has no valid format (\"%1\")").arg(version);
        return false;
    }
    const QJsonValue compatValue = metaData.value(QLatin1String("CompatVersion"));
    compatVersion = compatValue.isUndefined() ? version : compatValue.toString();
    if (!PluginSpec::isValidVersion(compatVersion)) {
        errors << tr("Plug-in metadata: \"CompatVersion\" has no valid format (\"%1\")")
                      .arg(compatVersion);
        return false;
    }
    if (PluginSpec::versionCompare(compatVersion, version) > 0) {
        errors << tr("Plug-in metadata: \"CompatVersion\" %1 is higher than \"Version\" %2")
                      .arg(compatVersion, version);
        return false;
    }

    QString error;
    const bool textsRead = readText(metaData, QLatin1String("VendorId"), &vendorId, &error)
                           && readText(metaData, QLatin1String("Vendor"), &vendor, &error)
                           && readText(metaData, QLatin1String("Copyright"), &copyright, &error)
                           && readText(metaData, QLatin1String("License"), &license, &error)
                           && readText(metaData, QLatin1String("Description"), &description, &error)
                           && readText(metaData, QLatin1String("Url"), &url, &error);
    if (!textsRead) {
        errors << tr("Plug-in metadata: %1").arg(error);
        return false;
    }
    return readDependencies(metaData);
}

bool PluginSpecPrivate::readDependencies(const QJsonObject &object)
{
    const QJsonValue value = object.value(QLatin1String("Dependencies"));
    if (value.isUndefined())
        return true;
    if (!value.isArray()) {
        errors << tr("Plug-in metadata: \"Dependencies\" is not an array");
        return false;
    }
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject()) {
            errors << tr("Plug-in metadata: a dependency is not a JSON object");
            return false;
        }
        const QJsonObject dependencyObject = entry.toObject();
        PluginDependency dependency;
        dependency.id = dependencyObject.value(QLatin1String("Id")).toString();
        if (!idPattern().match(dependency.id).hasMatch()) {
            errors << tr("Plug-in metadata: a dependency has no valid \"Id\"");
            return false;
        }
        dependency.version = dependencyObject.value(QLatin1String("Version")).toString();
        if (!PluginSpec::isValidVersion(dependency.version)) {
            errors << tr("Plug-in metadata: dependency \"%1\" has no valid version (\"%2\")")
                          .arg(dependency.id, dependency.version);
            return false;
        }
        QString error;
        if (!readDependencyType(dependencyObject, &dependency.type, &error)) {
            errors << tr("Plug-in metadata: %1").arg(error);
            return false;
        }
        dependencies << dependency;
    }
    return true;
}

} // namespace Internal

QString PluginDependency::toString() const
{
    return id + QLatin1Char('(') + version + QLatin1Char(')');
}

PluginSpec::PluginSpec()
    : d(std::make_unique<Internal::PluginSpecPrivate>())
{}

PluginSpec::~PluginSpec()
{
    kill();
}

std::unique_ptr<PluginSpec> PluginSpec::fromLibrary(const QString &filePath)
{
    std::unique_ptr<PluginSpec> spec(new PluginSpec);
    spec->d->filePath = QFileInfo(filePath).absoluteFilePath();
    spec->d->loader = std::make_unique<QPluginLoader>(spec->d->filePath);
    if (spec->d->readMetaData(spec->d->loader->metaData()))
        spec->d->state = Read;
    return spec;
}

std::unique_ptr<PluginSpec> PluginSpec::builtIn(const QString &id,
                                                const QString &name,
                                                const QString &version)
{
    std::unique_ptr<PluginSpec> spec(new PluginSpec);
    spec->d->id = id;
    spec->d->name = name;
    spec->d->version = version;
    spec->d->compatVersion = version;
    spec->d->builtIn = true;
    spec->d->state = Running;
    return spec;
}

QString PluginSpec::id() const
{
    return d->id;
}
QString PluginSpec::name() const
{
    return d->name;
}
QString PluginSpec::version() const
{
    return d->version;
}
QString PluginSpec::compatVersion() const
{
    return d->compatVersion;
}
QString PluginSpec::vendorId() const
{
    return d->vendorId;
}
QString PluginSpec::vendor() const
{
    return d->vendor;
}
QString PluginSpec::copyright() const
{
    return d->copyright;
}
QString PluginSpec::license() const
{
    return d->license;
}
QString PluginSpec::description() const
{
    return d->description;
}
QString PluginSpec::url() const
{
    return d->url;
}
QList<PluginDependency> PluginSpec::dependencies() const
{
    return d->dependencies;
}
QJsonObject PluginSpec::metaData() const
{
    return d->metaData;
}
QString PluginSpec::filePath() const
{
    return d->filePath;
}
bool PluginSpec::isBuiltIn() const
{
    return d->builtIn;
}
PluginSpec::State PluginSpec::state() const
{
    return d->state;
}
bool PluginSpec::hasError() const
{
    return !d->errors.isEmpty();
}
QString PluginSpec::errorString() const
{
    return d->errors.join(QLatin1Char('\n'));
}
IPlugin *PluginSpec::plugin() const
{
    return d->plugin;
}
QList<PluginSpec *> PluginSpec::dependencySpecs() const
{
    return d->dependencySpecs;
}

bool PluginSpec::provides(const QString &id, const QString &version) const
{
    if (id != d->id || !isValidVersion(version))
        return false;
    return versionCompare(d->compatVersion, version) <= 0
           && versionCompare(d->version, version) >= 0;
}

bool PluginSpec::isValidVersion(const QString &version)
{
    return versionPattern().match(version).hasMatch();
}

int PluginSpec::versionCompare(const QString &version1, const QString &version2)
{
    const QRegularExpressionMatch match1 = versionPattern().match(version1);
    const QRegularExpressionMatch match2 = versionPattern().match(version2);
    if (!match1.hasMatch())
        return match2.hasMatch() ? -1 : 0;
    if (!match2.hasMatch())
        return 1;
    for (int part = 1; part <= 4; ++part) {
        const int number1 = match1.captured(part).toInt();
        const int number2 = match2.captured(part).toInt();
        if (number1 != number2)
            return number1 < number2 ? -1 : 1;
    }
    return 0;
}

bool PluginSpec::resolveDependencies(const QList<PluginSpec *> &specs)
{
    if (hasError())
        return false;
    if (d->state == Resolved)
        d->state = Read;
    if (d->state != Read)
        return false;

    QList<PluginSpec *> resolved;
    for (const PluginDependency &dependency : std::as_const(d->dependencies)) {
        if (dependency.type == PluginDependency::Test)
            continue;
        QList<PluginSpec *> providers;
        for (PluginSpec *spec : specs) {
            if (spec != this && spec->provides(dependency.id, dependency.version))
                providers << spec;
        }
        if (!providers.isEmpty()) {
            const auto healthy = std::find_if(providers.cbegin(), providers.cend(),
                                              [](PluginSpec *spec) { return !spec->hasError(); });
            resolved << (healthy != providers.cend() ? *healthy : providers.first());
            continue;
        }
        if (dependency.type == PluginDependency::Optional)
            continue;
        const auto sameId = std::find_if(specs.cbegin(), specs.cend(), [&](PluginSpec *spec) {
            return spec != this && spec->id() == dependency.id;
        });
        if (sameId == specs.cend()) {
            setError(tr("Could not resolve dependency \"%1\": no such plug-in")
                         .arg(dependency.toString()));
        } else {
            setError(tr("Could not resolve dependency \"%1\": \"%2\" has version %3, "
                        "compatible down to %4")
                         .arg(dependency.toString(), dependency.id, (*sameId)->version(),
                              (*sameId)->compatVersion()));
        }
    }
    if (hasError())
        return false;
    d->dependencySpecs = resolved;
    d->state = Resolved;
    return true;
}

bool PluginSpec::loadLibrary()
{
    if (hasError() || d->state != Resolved || !d->loader)
        return false;
    if (!d->loader->load()) {
        setError(tr("Could not load the library: %1").arg(d->loader->errorString()));
        return false;
    }
    auto pluginObject = qobject_cast<IPlugin *>(d->loader->instance());
    if (!pluginObject) {
        setError(tr("Plug-in is not valid: its object does not derive from IPlugin"));
        delete d->loader->instance();
        d->loader->unload();
        return false;
    }
    d->plugin = pluginObject;
    d->state = Loaded;
    return true;
}

bool PluginSpec::initializePlugin(const QStringList &arguments)
{
    if (hasError() || d->state != Loaded || !d->plugin)
        return false;
    QString error;
    if (!d->plugin->initialize(arguments, &error)) {
        setError(tr("Plug-in initialization failed: %1").arg(error));
        return false;
    }
    d->state = Initialized;
    return true;
}

bool PluginSpec::initializeExtensions()
{
    if (hasError() || d->state != Initialized || !d->plugin)
        return false;
    d->plugin->extensionsInitialized();
    d->state = Running;
    return true;
}

bool PluginSpec::delayedInitialize()
{
    if (hasError() || d->state != Running || !d->plugin)
        return false;
    return d->plugin->delayedInitialize();
}

IPlugin::ShutdownFlag PluginSpec::stop()
{
    if (!d->plugin)
        return IPlugin::SynchronousShutdown;
    d->state = Stopped;
    return d->plugin->aboutToShutdown();
}

void PluginSpec::kill()
{
    if (!d->plugin)
        return;
    delete d->plugin;
    d->plugin = nullptr;
    d->state = Deleted;
}

void PluginSpec::setError(const QString &message)
{
    d->errors << message;
}

} // namespace ExtensionSystem
