/*
 * Gives plug-ins a default start in which the full initialize() calls the parameterless one and
 * reports success.
 */
#include "iplugin.h"

namespace ExtensionSystem {

IPlugin::IPlugin() = default;

IPlugin::~IPlugin() = default;

bool IPlugin::initialize(const QStringList &arguments, QString *errorString)
{
    Q_UNUSED(arguments)
    Q_UNUSED(errorString)
    initialize();
    return true;
}

} // namespace ExtensionSystem
