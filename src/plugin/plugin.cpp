#include "plugin.h"

#include "downloadservice.h"
#include "logging.h"
#include "optionspage.h"
#include "optionswidget.h"
#include "settings.h"

#include <coreplugin/icore.h>
#include <coreplugin/messagebox.h>
#include <extensionsystem/pluginmanager.h>
#include <pellix/sdk.h>
#include <utils/qtcsettings.h>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QSslSocket>
#include <QTranslator>

namespace Quorlet::Internal {

QScopedPointer<DownloadService> pServiceManager;

namespace {

QString menuText(const char *text)
{
    return QCoreApplication::translate("Quorlet::Internal::Plugin", text);
}

// Why the row's address is not opened, or an empty text when it may be. The addresses come
// from the server or from the disk: only what the list is meant to open goes to the desktop.
QString refusal(const QString &text, const QUrl &url, Plugin::Location kind)
{
    if (kind == Plugin::Location::Folder) {
        if (text.isEmpty()) {
            return menuText(QT_TRANSLATE_NOOP("Quorlet::Internal::Plugin",
                                              "This example is not installed yet."));
        }
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir()) {
            return menuText(QT_TRANSLATE_NOOP("Quorlet::Internal::Plugin",
                                              "The folder %1 does not exist."))
                .arg(QDir::toNativeSeparators(text));
        }
        return {};
    }
    const QString scheme = url.scheme().toLower();
    const bool web = url.isValid() && !url.host().isEmpty()
                     && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (web)
        return {};
    return menuText(QT_TRANSLATE_NOOP("Quorlet::Internal::Plugin",
                                      "Only web addresses (http, https) are opened, not \"%1\"."))
        .arg(text);
}

} // namespace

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

// The service lives on after the plug-in object, but nothing of it may run or wait any more.
ExtensionSystem::IPlugin::ShutdownFlag Plugin::aboutToShutdown()
{
    if (pServiceManager)
        pServiceManager->shutdown();
    return SynchronousShutdown;
}

DownloadService *Plugin::downloadService()
{
    return pServiceManager.data();
}

void Plugin::initMenu(QListWidget *list, std::function<QUrl(const QString &)> toUrl,
                      Location kind)
{
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        list, &QListWidget::customContextMenuRequested, list,
        [list, toUrl, kind](const QPoint &position) {
            if (!list->itemAt(position))
                return;
            QMenu menu;
            QAction *open = menu.addAction(
                QCoreApplication::translate("Quorlet::Internal::Plugin", "Open location..."));
            if (menu.exec(list->mapToGlobal(position)) != open)
                return;
            QStringList problems;
            const QList<QListWidgetItem *> selected = list->selectedItems();
            for (const QListWidgetItem *item : selected) {
                const QString text = item->data(Qt::UserRole).toString();
                const QUrl url = toUrl(text);
                if (const QString why = refusal(text, url, kind); !why.isEmpty()) {
                    qCDebug(Log::main) << "Refusing to open location:" << text;
                    problems << why;
                } else if (!QDesktopServices::openUrl(url)) {
                    qCDebug(Log::main) << "Unable to open location:" << text;
                    problems << menuText(QT_TRANSLATE_NOOP("Quorlet::Internal::Plugin",
                                                           "No application could open %1."))
                                    .arg(text);
                }
            }
            if (!problems.isEmpty()) {
                Core::AsynchronousMessageBox::warning(
                    menuText(QT_TRANSLATE_NOOP("Quorlet::Internal::Plugin", "Cannot Open Location")),
                    problems.join(QLatin1Char('\n')));
            }
        },
        Qt::DirectConnection);
}

} // namespace Quorlet::Internal
