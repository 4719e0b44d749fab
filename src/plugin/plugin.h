#pragma once

#include "locationmenu.h"

#include <extensionsystem/iplugin.h>

#include <QScopedPointer>
#include <QUrl>

#include <functional>

QT_BEGIN_NAMESPACE
class QListWidget;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class DownloadService;
class QuorletPluginPrivate;

// Owner of the one download service. The plug-in empties it when the host shuts it down: the
// host never unloads the library, so its static objects go only after the application object.
extern QScopedPointer<DownloadService> pServiceManager;

class Plugin : public ExtensionSystem::IPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QtCreatorPlugin" FILE "Quorlet.json")

public:
    Plugin();
    ~Plugin() override;

    bool initialize(const QStringList &arguments, QString *errorString) override;
    void extensionsInitialized() override;
    ShutdownFlag aboutToShutdown() override;

    using Location = LocationMenu::Target;

    static DownloadService *downloadService();
    // The service's installs in the host's progress area, what it did in General Messages and
    // what wants a decision in the info bar; they go with the service.
    static void attachIdeSurfaces(DownloadService *service);
    static void initMenu(QListWidget *list, std::function<QUrl(const QString &)> toUrl,
                         Location kind);

private:
    QuorletPluginPrivate *d = nullptr;
};

} // namespace Quorlet::Internal
