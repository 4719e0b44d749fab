#include "logcapture.h"

#include <coreplugin/icore.h>
#include <extensionsystem/iplugin.h>
#include <extensionsystem/pluginmanager.h>
#include <extensionsystem/pluginspec.h>
#include <utils/qtcsettings.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

// Loads the plug-in module the way a host does: metadata first, then the instance.
class tst_PluginLoad : public QObject
{
    Q_OBJECT

private slots:
    void metadata();
    void instanceIsShared();
    void initialize_data();
    void initialize();
};

void tst_PluginLoad::metadata()
{
    QPluginLoader loader(QUORLET_PLUGIN_FILE);
    const QJsonObject meta = loader.metaData();
    QVERIFY2(!meta.isEmpty(), qPrintable(loader.errorString()));
    QVERIFY(!loader.isLoaded());
    QCOMPARE(meta.value("IID").toString(), QString("org.qt-project.Qt.QtCreatorPlugin"));

    const QJsonObject data = meta.value("MetaData").toObject();
    QCOMPARE(data.value("Name").toString(), QString("Quorlet"));
    QCOMPARE(data.value("Id").toString(), QString("quorlet"));
    QCOMPARE(data.value("Version").toString(), QString("16.0.0"));
    QCOMPARE(data.value("CompatVersion").toString(), QString("16.0.0"));
    for (const char *field : {"Description", "Vendor", "VendorId", "Copyright", "Url"})
        QVERIFY2(!data.value(field).toString().isEmpty(), field);

    QStringList dependencies;
    for (const QJsonValue &value : data.value("Dependencies").toArray()) {
        const QJsonObject dependency = value.toObject();
        QCOMPARE(dependency.value("Version").toString(), QString("16.0.0"));
        // An entry without a type is a required one, as the SDK writes a linked plug-in's.
        QVERIFY(!dependency.contains("Type") || dependency.value("Type") == QString("required"));
        dependencies << dependency.value("Id").toString();
    }
    QCOMPARE(dependencies, (QStringList{"core", "help", "zivedare"}));

    // And as the host's plug-in manager reads them.
    using ExtensionSystem::PluginDependency;
    const auto spec = ExtensionSystem::PluginSpec::fromLibrary(QUORLET_PLUGIN_FILE);
    QVERIFY2(!spec->hasError(), qPrintable(spec->errorString()));
    const QList<PluginDependency> expected{{"core", "16.0.0", PluginDependency::Required},
                                           {"help", "16.0.0", PluginDependency::Required},
                                           {"zivedare", "16.0.0", PluginDependency::Required}};
    QCOMPARE(spec->dependencies(), expected);
}

void tst_PluginLoad::instanceIsShared()
{
    QPluginLoader loader(QUORLET_PLUGIN_FILE);
    QObject *first = loader.instance();
    QVERIFY2(first, qPrintable(loader.errorString()));
    QVERIFY(qobject_cast<ExtensionSystem::IPlugin *>(first));
    QCOMPARE(loader.instance(), first);
    QPluginLoader other(QUORLET_PLUGIN_FILE);
    QCOMPARE(other.instance(), first);
    QPointer<QObject> guard(first);
    loader.unload();
    other.unload();
    QVERIFY(!guard);
    QVERIFY(!other.isLoaded());
}

void tst_PluginLoad::initialize_data()
{
    QTest::addColumn<QVariant>("language");
    QTest::addColumn<bool>("withCatalogue");
    QTest::addColumn<QString>("examplesText");

    QTest::newRow("no language, no catalogue") << QVariant() << false << "Examples";
    QTest::newRow("language without catalogue") << QVariant("de") << false << "Examples";
    QTest::newRow("language with catalogue") << QVariant("de_DE") << true << "Beispiele (Test)";
    QTest::newRow("other language with catalogue") << QVariant("fr") << true << "Examples";
}

void tst_PluginLoad::initialize()
{
    QFETCH(QVariant, language);
    QFETCH(bool, withCatalogue);
    QFETCH(QString, examplesText);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString resources = withCatalogue ? QString(TEST_RESOURCE_DIR) : dir.path();
    Core::ICore::setResourcePath(Utils::FilePath::fromString(resources));

    auto settings = new Utils::QtcSettings(dir.filePath("QtProject/ide.ini"));
    if (language.isValid())
        settings->setValue("General/OverrideLanguage", language);
    ExtensionSystem::PluginManager::setSettings(settings);

    LogCapture log;
    QPluginLoader loader(QUORLET_PLUGIN_FILE);
    auto plugin = qobject_cast<ExtensionSystem::IPlugin *>(loader.instance());
    QVERIFY2(plugin, qPrintable(loader.errorString()));

    QString error = "untouched";
    QVERIFY(plugin->initialize({}, &error));
    QCOMPARE(error, QString("untouched"));
    plugin->extensionsInitialized();

    const QString failed = QString("Failed to load translator: \"%1\" Quorlet")
                               .arg(resources + "/translations");
    const bool loaded = withCatalogue && examplesText != "Examples";
    QVERIFY2(log.count(failed, "kiv.quorlet.plugin") == (loaded ? 0 : 1),
             qPrintable(log.texts("kiv.quorlet.plugin").join('\n')));
    QCOMPARE(QCoreApplication::translate("Quorlet::Internal::QuorletPlugin", "Examples"), examplesText);

    QVERIFY(loader.unload());
    QCOMPARE(QCoreApplication::translate("Quorlet::Internal::QuorletPlugin", "Examples"),
             QString("Examples"));
}

QTEST_MAIN(tst_PluginLoad)

#include "tst_pluginload.moc"
