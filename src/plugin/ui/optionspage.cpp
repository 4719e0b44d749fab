/*
 * Sets up one page of the IDE's options dialog in the plug-in's category, with a widget that the
 * given function builds.
 */
#include "optionspage.h"

#include "optionswidget.h"
#include "quorletconstants.h"

namespace Quorlet::Internal {

OptionsPage::OptionsPage(const QString &displayName,
                         Utils::Id id,
                         std::function<OptionsWidget *()> creator,
                         QObject *parent)
    : QObject(parent)
    , Core::IOptionsPage(true)
{
    setId(id);
    setDisplayName(displayName);
    setCategory(Constants::OPTIONS_CATEGORY);
    // Calling an empty std::function throws, so none is wrapped.
    if (creator)
        setWidgetCreator([creator]() -> Core::IOptionsPageWidget * { return creator(); });
}

} // namespace Quorlet::Internal
