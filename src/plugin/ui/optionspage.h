/*
 * Declares an options page that is also a QObject, so that a parent can own it, and whose widget
 * comes from a passed-in function.
 */
#pragma once

#include "quorletconstants.h"

#include <coreplugin/dialogs/ioptionspage.h>
#include <utils/id.h>

#include <QObject>

#include <functional>

namespace Quorlet::Internal {

class OptionsWidget;

class OptionsPage : public QObject, public Core::IOptionsPage
{
    Q_OBJECT

public:
    OptionsPage(const QString &displayName,
                Utils::Id id,
                std::function<OptionsWidget *()> creator,
                QObject *parent);
};

} // namespace Quorlet::Internal
