#pragma once

#include "core_global.h"

#include <utils/filepath.h>
#include <utils/id.h>

#include <QObject>
#include <QSettings>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace Utils {
class InfoBar;
class QtcSettings;
} // namespace Utils

namespace Core {

class CORE_EXPORT ICore : public QObject
{
    Q_OBJECT

public:
    static ICore *instance();

    static Utils::QtcSettings *settings(QSettings::Scope scope = QSettings::UserScope);

    // The host's shared resources ("translations", ...). By default the folder
    // "share" beside the program's "bin" folder; the host program or a test may set another.
    static Utils::FilePath resourcePath(const QString &rel = {});
    static void setResourcePath(const Utils::FilePath &path);

    // The info bar of the main window, shown above its central widget.
    static Utils::InfoBar *infoBar();
    // Opens the options dialog at the page; false when the host has no dialog to show.
    static bool showOptionsDialog(const Utils::Id page, QWidget *parent = nullptr);

private:
    ICore();
};

} // namespace Core
