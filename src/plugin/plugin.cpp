#include "plugin.h"

#include "downloadservice.h"
#include "ideannouncer.h"
#include "locationmenu.h"
#include "logging.h"
#include "messagereporter.h"
#include "optionspage.h"
#include "optionswidget.h"
#include "progressreporter.h"
#include "settings.h"

#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>
#include <pellix/sdk.h>
#include <utils/qtcsettings.h>

#include <QCoreApplication>
#include <QLocale>
#include <QSslSocket>
#include <QTranslator>

namespace Quorlet::Internal {

QScopedPointer<DownloadService> pServiceManager;

class QuorletPluginPrivate : public QObject
{
public:
    QuorletPluginPrivate();
};

QuorletPluginPrivate::QuorletPluginPrivate()
{
    Settings::updateInstalledExamplesValue(Core::ICore::settings(QSettings::UserScope));

    const QString displayName
        = Pellix::Sdk::osVariant(static_cast<Pellix::TextStyle>(0)) + QLatin1Char(' ')
          + QCoreApplication::translate("Quorlet::Internal::QuorletPlugin", "Examples");
    new OptionsPage(displayName,
                    Constants::OPTIONS_PAGE_ID,
                    [] {
                        auto widget = new OptionsWidget(pServiceManager.data());
                        IdeAnnouncer::showRequestedRepository(widget);
                        return widget;
                    },
                    this);

    pServiceManager.reset(new DownloadService);
    Plugin::attachIdeSurfaces(pServiceManager.data());
}

Plugin::Plugin() = default;

Plugin::~Plugin()
{
    // Also where the host never called aboutToShutdown().
    pServiceManager.reset();
    delete d;
    d = nullptr;
}

bool Plugin::initialize(const QStringList &arguments, QString *errorString)
{
    Q_UNUSED(arguments)
    Q_UNUSED(errorString)

    if (QSslSocket::sslLibraryBuildVersionNumber() != QSslSocket::sslLibraryVersionNumber()) {
        qCDebug(Log::main) << "SSL versions mismatch!\nCompiled version:\t"
            << QSslSocket::sslLibraryBuildVersionString() << "\nSystem version:\t"
            << QSslSocket::sslLibraryVersionString();
    }

    const QVariant language = ExtensionSystem::PluginManager::settings()->value(
        "General/OverrideLanguage");
    const QLocale locale = language.isValid() ? QLocale(language.toString()) : QLocale();

    const QString directory = Core::ICore::resourcePath("translations").toFSPathString();
    auto translator = new QTranslator(this);
    if (translator->load(locale, QLatin1String("Quorlet"), QLatin1String("_"), directory))
        QCoreApplication::installTranslator(translator);
    else
        qCDebug(Log::main) << "Failed to load translator:" << directory << "Quorlet";

    d = new QuorletPluginPrivate;
    return true;
}

void Plugin::extensionsInitialized() {}

// The service is stopped and goes while the application still runs: downloads are aborted and
// the disk work under way is finished first.
ExtensionSystem::IPlugin::ShutdownFlag Plugin::aboutToShutdown()
{
    if (pServiceManager)
        pServiceManager->shutdown();
    pServiceManager.reset();
    return SynchronousShutdown;
}

void Plugin::attachIdeSurfaces(DownloadService *service)
{
    new ProgressReporter(service->tracker(),
                         [service](const QString &name) { service->cancelInstalls(name); },
                         service);
    new MessageReporter(service);
    new IdeAnnouncer(service);
}

DownloadService *Plugin::downloadService()
{
    return pServiceManager.data();
}

void Plugin::initMenu(QListWidget *list, std::function<QUrl(const QString &)> toUrl,
                      Location kind)
{
    LocationMenu::install(list, std::move(toUrl), kind);
}

} // namespace Quorlet::Internal
