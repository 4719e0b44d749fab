#include "plugin.h"

#include "downloadservice.h"
#include "logging.h"
#include "optionspage.h"
#include "optionswidget.h"
#include "settings.h"

#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>
#include <pellix/sdk.h>
#include <utils/qtcsettings.h>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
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
                    [] { return new OptionsWidget; },
                    this);

    pServiceManager.reset(new DownloadService);
}

Plugin::Plugin() = default;

Plugin::~Plugin()
{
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

DownloadService *Plugin::downloadService()
{
    return pServiceManager.data();
}

void Plugin::initMenu(QListWidget *list, std::function<QUrl(const QString &)> toUrl)
{
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        list, &QListWidget::customContextMenuRequested, list,
        [list, toUrl](const QPoint &position) {
            if (!list->itemAt(position))
                return;
            QMenu menu;
            QAction *open = menu.addAction(
                QCoreApplication::translate("Quorlet::Internal::Plugin", "Open location..."));
            if (menu.exec(list->mapToGlobal(position)) != open)
                return;
            const QList<QListWidgetItem *> selected = list->selectedItems();
            for (const QListWidgetItem *item : selected) {
                const QString text = item->data(Qt::UserRole).toString();
                if (!QDesktopServices::openUrl(toUrl(text)))
                    qCDebug(Log::main) << "Unable to open location:" << text;
            }
        },
        Qt::DirectConnection);
}

} // namespace Quorlet::Internal
