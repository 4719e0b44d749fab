/*
 * Defines the plug-in's logging categories, which print only warnings and worse unless logging
 * rules enable more.
 */
#include "logging.h"

namespace Quorlet::Log {

Q_LOGGING_CATEGORY(main, "kiv.quorlet.plugin", QtWarningMsg)
Q_LOGGING_CATEGORY(api, "kiv.quorlet.plugin.api", QtWarningMsg)
Q_LOGGING_CATEGORY(arch, "kiv.quorlet.plugin.archive", QtWarningMsg)
Q_LOGGING_CATEGORY(service, "kiv.quorlet.plugin.service", QtWarningMsg)

} // namespace Quorlet::Log
