#pragma once

#include "core_global.h"

#include <QString>
#include <QStringList>

// Posts messages to the General Messages pane.
namespace Core::MessageManager {

// Without further ado: the way to post that interrupts nobody.
CORE_EXPORT void writeSilently(const QString &message);
// Flashes the pane's button: something happened that may want the user's attention.
CORE_EXPORT void writeFlashing(const QString &message);
// Brings the pane to the front: only in direct answer to what the user did.
CORE_EXPORT void writeDisrupting(const QString &message);

CORE_EXPORT void writeSilently(const QStringList &messages);
CORE_EXPORT void writeFlashing(const QStringList &messages);
CORE_EXPORT void writeDisrupting(const QStringList &messages);

} // namespace Core::MessageManager
