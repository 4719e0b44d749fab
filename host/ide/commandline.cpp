#include "commandline.h"

#include <QCoreApplication>

#include <optional>

namespace Ide::Internal {

namespace {

// A free function, since CommandLine is not a QObject with a tr() of its own. The text comes back
// unchanged when there is no translation for it.
QString tr(const char *text)
{
    return QCoreApplication::translate("Ide::Internal::CommandLine", text);
}

const QStringList &valueOptions()
{
    static const QStringList options{"settingspath",       "pluginpath",   "logging",
                                     "wait-examples",      "timeout",      "screenshot",
                                     "screenshot-options", "dump-options", "dump-notifications",
                                     "language"};
    return options;
}

// "-name", "--name" and "--name=value" are all accepted.
QString optionName(const QString &argument, std::optional<QString> *inlineValue)
{
    // A lone "-" gets an empty name, which matches no option, so parse() passes it on to the
    // plug-ins.
    if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2)
        return {};
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    // "--timeout=5" gives the name "timeout" and the value "5". The value must be copied out
    // before the name is cut.
    if (equals > 0) {
        *inlineValue = name.mid(equals + 1);
        name.truncate(equals);
    }
    return name;
}

Utils::expected_str<int> toNumber(const QString &option, const QString &value, int minimum)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    // "--timeout 0" ends here with 'The value of -timeout must be a whole number of at least 1,
    // not "0".' The user's text is filled in last, so that a "%1" typed in it is not taken for a
    // place marker.
    if (!ok || number < minimum)
        return Utils::make_unexpected(
            tr("The value of -%1 must be a whole number of at least %2, not \"%3\".")
                .arg(option)
                .arg(minimum)
                .arg(value));
    return number;
}

} // namespace

bool CommandLine::isHeadless() const
{
    // waitExamples starts at -1, so even "--wait-examples 0" counts as given.
    return listExamples || waitExamples >= 0 || !screenshot.isEmpty()
           || !optionsScreenshot.isEmpty() || !optionsDump.isEmpty();
}

Utils::expected_str<CommandLine> CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        std::optional<QString> inlineValue;
        const QString name = optionName(argument, &inlineValue);

        if (name == QLatin1String("help") || name == QLatin1String("h")) {
            result.helpRequested = true;
            continue;
        }
        if (name == QLatin1String("list-examples")) {
            result.listExamples = true;
            continue;
        }
        if (!valueOptions().contains(name)) {
            result.pluginArguments << argument;
            continue;
        }
        QString value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= arguments.size())
                return Utils::make_unexpected(tr("The option -%1 needs a value.").arg(name));
            value = arguments.at(++i);
        }

        if (name == QLatin1String("settingspath")) {
            result.settingsPath = value;
        } else if (name == QLatin1String("pluginpath")) {
            result.pluginPaths << value;
        } else if (name == QLatin1String("logging")) {
            result.loggingRules = value;
        } else if (name == QLatin1String("wait-examples")) {
            const Utils::expected_str<int> number = toNumber(name, value, 0);
            if (!number)
                return Utils::make_unexpected(number.error());
            result.waitExamples = number.value();
        } else if (name == QLatin1String("timeout")) {
            const Utils::expected_str<int> number = toNumber(name, value, 1);
            if (!number)
                return Utils::make_unexpected(number.error());
            result.timeoutSeconds = number.value();
        } else if (name == QLatin1String("screenshot")) {
            result.screenshot = value;
        } else if (name == QLatin1String("screenshot-options")) {
            result.optionsScreenshot = value;
        } else if (name == QLatin1String("dump-options")) {
            result.optionsDump = value;
        } else if (name == QLatin1String("dump-notifications")) {
            result.notificationsDump = value;
        } else if (name == QLatin1String("language")) {
            result.language = value;
        }
    }
    return result;
}

QString CommandLine::usage()
{
    return tr(
        "Usage: quorlet-ide [options] [plug-in arguments]\n"
        "\n"
        "  -settingspath DIR        user settings in DIR/QtProject/quorlet-ide.ini\n"
        "  -pluginpath DIR          also load the plug-ins found in DIR\n"
        "  -logging RULES           logging rules, e.g. \"kiv.quorlet.plugin*.debug=true\"\n"
        "  -language LANG           user interface language, e.g. de; kept in the settings\n"
        "                           (General/OverrideLanguage) for later starts\n"
        "  -platform NAME           Qt platform plug-in, e.g. offscreen\n"
        "  -help, --help, -h        print this text and exit\n"
        "\n"
        "Without a window (for scripts):\n"
        "  --list-examples          print the Welcome screen's examples, one per line:\n"
        "                           set, name, projectPath, imageUrl, fileToOpen, tags\n"
        "                           separated by tabs\n"
        "  --wait-examples N        run until at least N examples are listed\n"
        "  --timeout SECONDS        give up waiting after SECONDS (default 120; exit code 1)\n"
        "  --screenshot FILE        save the Welcome screen as PNG\n"
        "  --screenshot-options FILE  save the examples options page as PNG\n"
        "  --dump-options FILE      write the examples options page as text, one line per\n"
        "                           visible element (\"-\": standard output)\n"
        "  --dump-notifications FILE  while the IDE runs, append a line to FILE for each\n"
        "                           change of the progress area and the info bar:\n"
        "                           task/task-removed, title, percentage; info/info-removed,\n"
        "                           text, buttons separated by \"|\" (\"-\": standard output)\n");
}

} // namespace Ide::Internal
