#include "commandline.h"
#include "headlessrunner.h"
#include "mainwindow.h"
#include "messagelog.h"
#include "notificationdump.h"
#include "qttranslation.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/infobar.h>
#include <utils/qtcsettings.h>

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Ide::Internal;

namespace {

const char APPLICATION_NAME[] = "quorlet-ide";

QString rulesText(QString rules)
{
    return rules.replace(QLatin1Char(';'), QLatin1Char('\n'));
}

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int refuseArguments(const QString &error)
{
    std::fprintf(stderr, "%s\n\n%s", qPrintable(error), qPrintable(CommandLine::usage()));
    return 2;
}

QStringList pluginPaths(const CommandLine &options)
{
    QStringList paths{
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1String("/../lib/plugins"))};
    for (const QString &path : options.pluginPaths)
        paths << QDir(path).absolutePath();
    return paths;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QLatin1String(APPLICATION_NAME));
    QCoreApplication::setOrganizationName(QLatin1String("QtProject"));
    QCoreApplication::setApplicationVersion(QLatin1String("16.0.0"));

    // The usage and mistakes in the options are told before QApplication, which needs a display.
    const Utils::expected_str<CommandLine> early = CommandLine::parse(argumentList(argc, argv));
    if (!early)
        return refuseArguments(early.error());
    if (early->helpRequested) {
        std::fprintf(stdout, "%s", qPrintable(CommandLine::usage()));
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QLatin1String("Fusion")));
    MessageLog::install();

    // Read again without the options that QApplication took (-platform NAME, ...), which are
    // no plug-in arguments.
    const Utils::expected_str<CommandLine> parsed = CommandLine::parse(
        QCoreApplication::arguments());
    if (!parsed)
        return refuseArguments(parsed.error());
    const CommandLine &options = parsed.value();

    if (!options.loggingRules.isEmpty())
        QLoggingCategory::setFilterRules(rulesText(options.loggingRules));
    if (!options.settingsPath.isEmpty())
        ExtensionSystem::PluginManager::setSettingsPath(QDir(options.settingsPath).absolutePath(),
                                                        QLatin1String(APPLICATION_NAME));
    if (!options.language.isEmpty()) {
        // As the host's settings dialog does: the plug-ins read it when they start.
        Utils::QtcSettings *settings = Core::ICore::settings();
        settings->setValue("General/OverrideLanguage", options.language);
        settings->sync();
    }
    // Entries the user asked never to see again stay away in later starts.
    Utils::InfoBar::initialize(Core::ICore::settings());
    QtTranslation::install(QtTranslation::chosenLocale());
    ExtensionSystem::PluginManager::setPluginPaths(pluginPaths(options));
    ExtensionSystem::PluginManager::setArguments(options.pluginArguments);

    int exitCode = 0;
    {
        MainWindow window;
        std::unique_ptr<NotificationDump> dump;
        if (!options.notificationsDump.isEmpty()) {
            dump = std::make_unique<NotificationDump>(&window, options.notificationsDump);
            if (!dump->isOpen()) {
                std::fprintf(stderr, "quorlet-ide: cannot write %s\n",
                             qPrintable(options.notificationsDump));
                return 1;
            }
        }
        ExtensionSystem::PluginManager::loadPlugins();
        // The built-in help plug-in has registered its documentation: the Welcome screen
        // reads the example sets from here on.
        emit Core::HelpManager::Signals::instance()->setupFinished();

        // Headless runs end through the event loop like the window does, so that everything
        // connected to aboutToQuit runs before the plug-ins are shut down.
        HeadlessRunner runner(&window, options);
        if (options.isHeadless())
            QTimer::singleShot(0, &runner, [&runner] { QCoreApplication::exit(runner.run()); });
        else
            window.show();
        exitCode = app.exec();
        window.hide();
        ExtensionSystem::PluginManager::shutdown();
    }
    return exitCode;
}
