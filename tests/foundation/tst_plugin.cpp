#include "logcapture.h"

#include <downloadservice.h>
#include <logging.h>
#include <plugin.h>

#include <coreplugin/dialogs/ioptionspage.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/qtcsettings.h>

#include <QPointer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace Quorlet;
using namespace Quorlet::Internal;

class tst_Plugin : public QObject
{
    Q_OBJECT

private slots:
    void categoriesAreQuietByDefault();
    void lifecycle_data();
    void lifecycle();
};

void tst_Plugin::categoriesAreQuietByDefault()
{
    for (const QLoggingCategory *category : {&Log::main(), &Log::api(), &Log::arch(), &Log::service()}) {
        QVERIFY2(!category->isDebugEnabled(), category->categoryName());
        QVERIFY2(!category->isInfoEnabled(), category->categoryName());
        QVERIFY2(category->isWarningEnabled(), category->categoryName());
        QVERIFY(QByteArray(category->categoryName()).startsWith("kiv.quorlet.plugin"));
    }
    QCOMPARE(QByteArray(Log::main().categoryName()), QByteArray("kiv.quorlet.plugin"));
    QCOMPARE(QByteArray(Log::api().categoryName()), QByteArray("kiv.quorlet.plugin.api"));
    QCOMPARE(QByteArray(Log::arch().categoryName()), QByteArray("kiv.quorlet.plugin.archive"));
    QCOMPARE(QByteArray(Log::service().categoryName()), QByteArray("kiv.quorlet.plugin.service"));
}

void tst_Plugin::lifecycle_data()
{
    QTest::addColumn<bool>("shutDownFirst");
    QTest::newRow("shut down, then deleted") << true;
    QTest::newRow("deleted without a shutdown") << false;
}

// The service goes when the host shuts the plug-in down, or at the latest with the plug-in
// object: never with the library's static objects, after the application.
void tst_Plugin::lifecycle()
{
    QFETCH(bool, shutDownFirst);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExtensionSystem::PluginManager::setSettings(new Utils::QtcSettings(dir.filePath("ide.ini")));

    LogCapture log;
    auto plugin = new Plugin;
    QVERIFY(!Plugin::downloadService());
    QVERIFY(plugin->initialize({}, nullptr));

    DownloadService *service = Plugin::downloadService();
    QVERIFY(service);
    QCOMPARE(Plugin::downloadService(), service);

    const bool sameTls = QSslSocket::sslLibraryBuildVersionNumber()
                         == QSslSocket::sslLibraryVersionNumber();
    bool mismatchLogged = false;
    for (const QString &text : log.texts("kiv.quorlet.plugin"))
        mismatchLogged |= text.startsWith("SSL versions mismatch!");
    QCOMPARE(mismatchLogged, !sameTls);

    const auto pages = Core::IOptionsPage::allOptionsPages();
    const auto page = std::find_if(pages.cbegin(), pages.cend(), [](Core::IOptionsPage *p) {
        return p->id() == Utils::Id("Kiv.Quorlet.Plugin.Settings.Page");
    });
    QVERIFY(page != pages.cend());
    QCOMPARE((*page)->category(), Utils::Id("H.Help"));
    QCOMPARE((*page)->displayName(), QString("Kiv OS Examples"));

    QPointer<DownloadService> guard(service);
    if (shutDownFirst) {
        QCOMPARE(plugin->aboutToShutdown(), ExtensionSystem::IPlugin::SynchronousShutdown);
        QVERIFY(!guard);
        QVERIFY(!Plugin::downloadService());
    }
    delete plugin;
    QVERIFY(!guard);
    QVERIFY(!Plugin::downloadService());
    const auto remaining = Core::IOptionsPage::allOptionsPages();
    QVERIFY(std::none_of(remaining.cbegin(), remaining.cend(), [](Core::IOptionsPage *p) {
        return p->id() == Utils::Id("Kiv.Quorlet.Plugin.Settings.Page");
    }));
}

QTEST_MAIN(tst_Plugin)

#include "tst_plugin.moc"
