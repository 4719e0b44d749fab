#pragma once

#include "core_global.h"

#include <utils/filepath.h>

#include <QObject>
#include <QSettings>

namespace Utils { class QtcSettings; }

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

private:
    ICore();
};

} // namespace Core
