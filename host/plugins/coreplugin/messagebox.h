#pragma once

#include "core_global.h"

#include <QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace Core::AsynchronousMessageBox {

// Message boxes that are window-modal but do not block the caller: they are shown and
// return at once, and delete themselves when closed.
CORE_EXPORT QWidget *warning(const QString &title, const QString &description);
CORE_EXPORT QWidget *information(const QString &title, const QString &description);

} // namespace Core::AsynchronousMessageBox
