#pragma once

#include "core_global.h"

#include <utils/id.h>

#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace Core::Internal {

// What the host's main window does for ICore::showOptionsDialog().
using OptionsDialogOpener = std::function<bool(Utils::Id page, QWidget *parent)>;
CORE_EXPORT void setOptionsDialogOpener(const OptionsDialogOpener &opener);

} // namespace Core::Internal
