#pragma once

#include <extensionsystem/iplugin.h>

namespace Consumer::Internal {

class ConsumerPlugin : public ExtensionSystem::IPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QtCreatorPlugin" FILE "Consumer.json")
};

} // namespace Consumer::Internal
