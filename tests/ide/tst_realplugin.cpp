#include <examplesmodel.h>
#include <optionsdialog.h>

#include <coreplugin/dialogs/ioptionspage.h>
#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>
#include <extensionsystem/pluginspec.h>
#include <pellix/sdk.h>
#include <utils/qtcsettings.h>

#include <QLibrary>
#include <QtTest>

using namespace ExtensionSystem;
using namespace Ide::Internal;

namespace {

const char PAGE_ID[] = "Kiv.Quorlet.Plugin.Settings.Page";

Core::IOptionsPage *findPage()
{
    const QList<Core::IOptionsPage *> pages = Core::IOptionsPage::allOptionsPages();
    const auto found = std::find_if(pages.cbegin(), pages.cend(), [](Core::IOptionsPage *page) {
        return page->id() == Utils::Id(PAGE_ID);
    });
    return found == pages.cend() ? nullptr : *found;
}

} // namespace

// Loads the real plug-in module with the plug-in manager, as quorlet-ide does.
class tst_RealPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsAndStarts();
    void startsAgainInTheLoadedLibrary();
    void cleanupTestCase();
};

void tst_RealPlugin::initTestCase()
{
    const QString sandbox = qEnvironmentVariable("QUORLET_TEST_SANDBOX");
    QVERIFY(!sandbox.isEmpty());
    const QString settingsDir = sandbox + "/settings";
    QDir(settingsDir).removeRecursively();
    PluginManager::setSettingsPath(settingsDir, "quorlet-ide");
    // A repository on a port where nothing listens: its folder is registered all the same.
    Utils::QtcSettings *settings = Core::ICore::settings();
    settings->setValue("Quorlet/Repositories", QStringList{"demo|http://127.0.0.1:9/kiv/demo|"});
    settings->setValue("Help/InstalledExamples",
                       QStringList{"demo|placeholder|placeholder", "other|/elsewhere|/elsewhere"});
    settings->sync();
}

void tst_RealPlugin::loadsAndStarts()
{
    ExamplesModel model;
    model.followHelpManager();
    PluginManager::setPluginPaths({QStringLiteral(QUORLET_PLUGIN_DIR)});
    PluginManager::loadPlugins();

    PluginSpec *spec = PluginManager::specById("quorlet");
    QVERIFY(spec);
    QVERIFY2(!spec->hasError(), qPrintable(spec->errorString()));
    QCOMPARE(spec->name(), QStringLiteral("Quorlet"));
    QCOMPARE(spec->version(), QStringLiteral("16.0.0"));
    QCOMPARE(spec->compatVersion(), QStringLiteral("16.0.0"));
    QCOMPARE(spec->state(), PluginSpec::Running); // initialize and extensionsInitialized ran
    QVERIFY(spec->plugin());
    QStringList dependencies;
    for (PluginSpec *dependency : spec->dependencySpecs()) {
        QVERIFY(dependency->isBuiltIn());
        dependencies << dependency->id();
    }
    QCOMPARE(dependencies, (QStringList{"core", "help", "zivedare"}));
    QVERIFY(!PluginManager::hasError());

    // initialize() registered the repository's folder with the Welcome screen and the page.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + "/" + Pellix::Sdk::releaseInfo().dataFolderName + "/demo";
    QCOMPARE(Core::ICore::settings()->value("Help/InstalledExamples").toStringList(),
             (QStringList{"demo|" + folder + "|" + folder, "other|/elsewhere|/elsewhere"}));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(model.sets().size(), 1);
    QCOMPARE(model.sets().first().displayName, QStringLiteral("demo"));
    QCOMPARE(model.sets().first().manifestPath, folder);

    Core::IOptionsPage *page = findPage();
    QVERIFY(page);
    QCOMPARE(page->category(), Utils::Id("H.Help"));
    {
        OptionsDialog dialog;
        QVERIFY(dialog.selectPage(PAGE_ID));
        QVERIFY(qobject_cast<Core::IOptionsPageWidget *>(dialog.currentPageWidget()));
        dialog.reject();
    }

    const QString library = spec->filePath();
    QVERIFY(QLibrary(library).isLoaded());
    PluginManager::shutdown();
    QVERIFY(!findPage()); // went with the plug-in object
    QVERIFY(QLibrary(library).isLoaded()); // as the framework, the host never unloads
}

// The library stayed loaded with its static objects: a new plug-in object starts as the first did.
void tst_RealPlugin::startsAgainInTheLoadedLibrary()
{
    PluginManager::setPluginPaths({QStringLiteral(QUORLET_PLUGIN_DIR)});
    PluginManager::loadPlugins();
    PluginSpec *spec = PluginManager::specById("quorlet");
    QVERIFY(spec);
    QVERIFY2(!spec->hasError(), qPrintable(spec->errorString()));
    QCOMPARE(spec->state(), PluginSpec::Running);
    QVERIFY(findPage());
    {
        OptionsDialog dialog;
        QVERIFY(dialog.selectPage(PAGE_ID));
        QVERIFY(qobject_cast<Core::IOptionsPageWidget *>(dialog.currentPageWidget()));
        dialog.reject();
    }
    PluginManager::shutdown();
    QVERIFY(!findPage());
}

void tst_RealPlugin::cleanupTestCase()
{
    PluginManager::shutdown();
}

QTEST_MAIN(tst_RealPlugin)

#include "tst_realplugin.moc"
