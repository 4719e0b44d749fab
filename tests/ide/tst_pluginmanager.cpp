#include "../common/logcapture.h"

#include <extensionsystem/iplugin.h>
#include <extensionsystem/pluginmanager.h>
#include <extensionsystem/pluginspec.h>

#include <QLibrary>
#include <QSignalSpy>
#include <QtTest>

using namespace ExtensionSystem;

Q_DECLARE_METATYPE(ExtensionSystem::PluginSpec::State)

namespace {

QString caseFolder(const QString &name)
{
    return QStringLiteral(IDE_TEST_PLUGIN_DIR "/") + name;
}

QStringList takeEvents()
{
    const QStringList events = QCoreApplication::instance()->property("pluginEvents").toStringList();
    QCoreApplication::instance()->setProperty("pluginEvents", QStringList());
    return events;
}

PluginSpec *specNamed(const QString &fileBaseName)
{
    for (PluginSpec *spec : PluginManager::plugins()) {
        if (QFileInfo(spec->filePath()).completeBaseName() == QLatin1String("lib") + fileBaseName)
            return spec;
    }
    return nullptr;
}

} // namespace

class tst_PluginManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void builtInPlugins();
    void versionRules_data();
    void versionRules();
    void loadsInDependencyOrder();
    void refusesPlugin_data();
    void refusesPlugin();
    void canLoadAgainAfterShutdown();
};

void tst_PluginManager::init()
{
    takeEvents();
    PluginManager::setArguments({});
}

void tst_PluginManager::cleanup()
{
    PluginManager::shutdown();
    PluginManager::setPluginPaths({});
}

void tst_PluginManager::builtInPlugins()
{
    PluginManager::loadPlugins();
    for (const char *id : {"core", "help", "zivedare"}) {
        PluginSpec *spec = PluginManager::specById(QLatin1String(id));
        QVERIFY2(spec, id);
        QVERIFY(spec->isBuiltIn());
        QCOMPARE(spec->version(), QStringLiteral("16.0.0"));
        QCOMPARE(spec->state(), PluginSpec::Running);
        QVERIFY(spec->provides(QLatin1String(id), QStringLiteral("16.0.0")));
        QVERIFY(!spec->provides(QLatin1String(id), QStringLiteral("16.0.1")));
        QVERIFY(!spec->provides(QLatin1String(id), QStringLiteral("15.0.0")));
    }
    QVERIFY(!PluginManager::hasError());
}

void tst_PluginManager::versionRules_data()
{
    QTest::addColumn<QString>("version1");
    QTest::addColumn<QString>("version2");
    QTest::addColumn<int>("order");

    QTest::newRow("equal") << "16.0.0"
                           << "16.0.0" << 0;
    QTest::newRow("missing parts are zero") << "16"
                                            << "16.0.0" << 0;
    QTest::newRow("numeric, not textual") << "1.10.0"
                                          << "1.9.0" << 1;
    QTest::newRow("patch") << "1.2.3"
                           << "1.2.4" << -1;
    QTest::newRow("build number") << "1.0.0_2"
                                  << "1.0.0_1" << 1;
}

void tst_PluginManager::versionRules()
{
    QFETCH(QString, version1);
    QFETCH(QString, version2);
    QFETCH(int, order);
    QVERIFY(PluginSpec::isValidVersion(version1));
    QVERIFY(PluginSpec::isValidVersion(version2));
    const int result = PluginSpec::versionCompare(version1, version2);
    QCOMPARE(result < 0 ? -1 : result > 0 ? 1 : 0, order);
    QCOMPARE(PluginSpec::versionCompare(version2, version1) < 0   ? -1
             : PluginSpec::versionCompare(version2, version1) > 0 ? 1
                                                                  : 0,
             -order);
}

void tst_PluginManager::loadsInDependencyOrder()
{
    PluginManager::setPluginPaths({caseFolder(QStringLiteral("valid"))});
    PluginManager::setArguments({QStringLiteral("-flag"), QStringLiteral("value")});
    QSignalSpy done(PluginManager::instance(), &PluginManager::initializationDone);

    PluginManager::loadPlugins();

    PluginSpec *alpha = PluginManager::specById(QStringLiteral("alpha"));
    PluginSpec *beta = PluginManager::specById(QStringLiteral("beta"));
    QVERIFY(alpha && beta);
    QVERIFY2(!alpha->hasError(), qPrintable(alpha->errorString()));
    QVERIFY2(!beta->hasError(), qPrintable(beta->errorString()));
    QCOMPARE(alpha->name(), QStringLiteral("Alpha"));
    QCOMPARE(alpha->version(), QStringLiteral("1.2.0"));
    QCOMPARE(alpha->compatVersion(), QStringLiteral("1.0.0"));
    QCOMPARE(alpha->vendor(), QStringLiteral("Test"));
    QCOMPARE(alpha->description(), QStringLiteral("A test plug-in\non two lines"));
    QCOMPARE(alpha->dependencies().size(), 3);
    QCOMPARE(alpha->dependencies().at(1).type, PluginDependency::Optional);
    QCOMPARE(alpha->dependencies().at(2).type, PluginDependency::Test);
    QCOMPARE(beta->compatVersion(), beta->version());
    QCOMPARE(alpha->state(), PluginSpec::Running);
    QCOMPARE(beta->state(), PluginSpec::Running);
    QVERIFY(alpha->plugin());
    QVERIFY(beta->dependencySpecs().contains(alpha));
    QCOMPARE(PluginManager::loadQueue(), (QList<PluginSpec *>{alpha, beta}));

    QCOMPARE(takeEvents(),
             (QStringList{"alpha:initialize:-flag value", "beta:initialize:-flag value",
                          "beta:extensionsInitialized", "alpha:extensionsInitialized"}));
    QVERIFY(done.wait(10000));
    QCOMPARE(takeEvents(), (QStringList{"beta:delayedInitialize", "alpha:delayedInitialize"}));

    const QString alphaFile = alpha->filePath();
    QVERIFY(QLibrary(alphaFile).isLoaded());
    PluginManager::shutdown();
    QCOMPARE(takeEvents(), (QStringList{"beta:aboutToShutdown", "alpha:aboutToShutdown",
                                        "beta:destroyed", "alpha:destroyed"}));
    // As the framework does: the objects go, the libraries stay loaded.
    QVERIFY(QLibrary(alphaFile).isLoaded());
    QVERIFY(!PluginManager::specById(QStringLiteral("alpha")));
}

void tst_PluginManager::refusesPlugin_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<PluginSpec::State>("state");

    QTest::newRow("missing dependency")
        << "missing-dependency"
        << "gamma"
        << "Could not resolve dependency \"nosuchplugin(1.0.0)\": no such plug-in" << QStringList()
        << PluginSpec::Read;
    QTest::newRow("dependency below compatibility version")
        << "below-compat"
        << "belowcompat"
        << "Could not resolve dependency \"alpha(0.9.0)\": \"alpha\" has version 1.2.0, "
           "compatible down to 1.0.0"
        << QStringList{"alpha:initialize:", "alpha:extensionsInitialized"} << PluginSpec::Read;
    QTest::newRow("dependency above version")
        << "above-version"
        << "aboveversion"
        << "Could not resolve dependency \"alpha(1.3.0)\": \"alpha\" has version 1.2.0, "
           "compatible down to 1.0.0"
        << QStringList{"alpha:initialize:", "alpha:extensionsInitialized"} << PluginSpec::Read;
    QTest::newRow("built-in plug-in too old")
        << "builtin-too-old"
        << "newcore"
        << "Could not resolve dependency \"core(17.0.0)\": \"core\" has version 16.0.0, "
           "compatible down to 16.0.0"
        << QStringList() << PluginSpec::Read;
    QTest::newRow("compatibility version with wrong format")
        << "compat-format"
        << "compatformat"
        << "\"CompatVersion\" has no valid format (\"1.x\")" << QStringList()
        << PluginSpec::Invalid;
    QTest::newRow("compatibility version above version")
        << "compat-higher"
        << "compathigher"
        << "\"CompatVersion\" 2.0.0 is higher than \"Version\" 1.0.0" << QStringList()
        << PluginSpec::Invalid;
    QTest::newRow("version with wrong format")
        << "bad-version"
        << "badversion"
        << "\"Version\" has no valid format (\"one\")" << QStringList() << PluginSpec::Invalid;
    QTest::newRow("bad JSON") << "bad-json"
                              << "badjson"
                              << "No plug-in metadata found" << QStringList()
                              << PluginSpec::Invalid;
    QTest::newRow("missing Id") << "no-id"
                                << "noid"
                                << "\"Id\" is missing or not a valid identifier" << QStringList()
                                << PluginSpec::Invalid;
    QTest::newRow("wrong IID") << "wrong-iid"
                               << "wrongiid"
                               << "Plug-in interface identifier is \"org.example.NotAnIdePlugin\", "
                                  "expected \"org.qt-project.Qt.QtCreatorPlugin\""
                               << QStringList() << PluginSpec::Invalid;
    QTest::newRow("unknown dependency type")
        << "bad-type"
        << "badtype"
        << "Dependency \"core\": type must be \"required\", \"optional\" or \"test\""
        << QStringList() << PluginSpec::Invalid;
    QTest::newRow("dependency that is refused itself")
        << "broken-dependency"
        << "brokendependency"
        << "Cannot load plug-in because dependency failed to load: Gamma(1.0.0)" << QStringList()
        << PluginSpec::Resolved;
    QTest::newRow("initialize returns false")
        << "failing-initialize"
        << "failing"
        << "Plug-in initialization failed: refused on purpose" << QStringList{"failing:initialize:"}
        << PluginSpec::Loaded;
    QTest::newRow("dependency whose initialize failed")
        << "failing-initialize"
        << "afterfailing"
        << "Cannot load plug-in because dependency failed to load: Failing(1.0.0)"
        << QStringList{"failing:initialize:"} << PluginSpec::Loaded;
    QTest::newRow("duplicate Id") << "duplicate-id"
                                  << "duplicate"
                                  << "A plug-in with the Id \"alpha\" is already provided by"
                                  << QStringList{"alpha:initialize:", "alpha:extensionsInitialized"}
                                  << PluginSpec::Read;
    QTest::newRow("circular dependency")
        << "cycle"
        << "cyclea"
        << "Circular dependency detected" << QStringList() << PluginSpec::Resolved;
}

void tst_PluginManager::refusesPlugin()
{
    QFETCH(QString, folder);
    QFETCH(QString, library);
    QFETCH(QString, error);
    QFETCH(QStringList, events);
    QFETCH(PluginSpec::State, state);

    PluginManager::setPluginPaths({caseFolder(folder)});
    LogCapture log(QStringLiteral("qtc.extensionsystem.warning=true"));
    PluginManager::loadPlugins();

    PluginSpec *spec = specNamed(library);
    QVERIFY2(spec, qPrintable(library));
    QVERIFY(spec->hasError());
    QVERIFY2(spec->errorString().contains(error), qPrintable(spec->errorString()));
    QCOMPARE(spec->state(), state);
    // A library is loaded only once its dependencies are resolved; initialize() then failed
    // (for it or a dependency), which keeps the object until shutdown.
    QCOMPARE(spec->plugin() != nullptr, state == PluginSpec::Loaded);
    QVERIFY(PluginManager::hasError());
    QVERIFY(PluginManager::allErrors().join('\n').contains(error));

    // Only the plug-ins without errors were started; the refused one never was.
    QCOMPARE(takeEvents(), events);

    const QList<LogCapture::Entry> entries = log.entries();
    const bool warned = std::any_of(
        entries.cbegin(), entries.cend(), [&](const LogCapture::Entry &entry) {
            return entry.type == QtWarningMsg
                   && entry.text.contains(QLatin1String("was not loaded"))
                   && entry.text.contains(spec->filePath()) && entry.text.contains(error);
        });
    QVERIFY2(warned, qPrintable(log.texts().join('\n')));
}

void tst_PluginManager::canLoadAgainAfterShutdown()
{
    PluginManager::setPluginPaths({caseFolder(QStringLiteral("valid"))});
    PluginManager::loadPlugins();
    QCOMPARE(PluginManager::specById(QStringLiteral("beta"))->state(), PluginSpec::Running);
    PluginManager::shutdown();
    takeEvents();

    PluginManager::loadPlugins();
    QCOMPARE(PluginManager::specById(QStringLiteral("beta"))->state(), PluginSpec::Running);
    QCOMPARE(takeEvents().mid(0, 2), (QStringList{"alpha:initialize:", "beta:initialize:"}));
}

QTEST_GUILESS_MAIN(tst_PluginManager)

#include "tst_pluginmanager.moc"
