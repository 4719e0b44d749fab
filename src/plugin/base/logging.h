/*
 * Declares the logging categories that callers hand to qCDebug and its siblings.
 */
#pragma once

#include <QLoggingCategory>

namespace Quorlet::Log {

const QLoggingCategory &main();
const QLoggingCategory &api();
const QLoggingCategory &arch();
const QLoggingCategory &service();

} // namespace Quorlet::Log
