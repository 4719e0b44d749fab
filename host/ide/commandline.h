#pragma once

#include <utils/expected.h>

#include <QString>
#include <QStringList>

namespace Ide::Internal {

// The options of quorlet-ide (the Qt options such as -platform are taken by QApplication first).
class CommandLine
{
public:
    QString settingsPath;        // -settingspath DIR
    QStringList pluginPaths;     // -pluginpath DIR (repeatable)
    QString loggingRules;        // -logging RULES, rules separated by ";" or new lines
    bool listExamples = false;   // --list-examples
    int waitExamples = -1;       // --wait-examples N
    int timeoutSeconds = 120;    // --timeout SECONDS
    QString screenshot;          // --screenshot FILE
    QString optionsScreenshot;   // --screenshot-options FILE
    QString optionsDump;         // --dump-options FILE ("-": standard output)
    QString notificationsDump;   // --dump-notifications FILE ("-": standard output)
    QString language;            // -language LANG, stored as General/OverrideLanguage
    QStringList pluginArguments; // everything else, handed to the plug-ins
    bool helpRequested = false;

    bool isHeadless() const;

    static Utils::expected_str<CommandLine> parse(const QStringList &arguments);
    static QString usage();
};

} // namespace Ide::Internal
