#pragma once

#include <QLocale>

namespace Ide::Internal {

// Qt's own texts (standard buttons, dialogs) in the language that the IDE runs in, from Qt's
// translation folder, as the real host loads them.
class QtTranslation
{
public:
    // False when Qt has no catalogue for the locale; English stays then.
    static bool install(const QLocale &locale);
    // The override language of the IDE's settings, else the system's.
    static QLocale chosenLocale();
};

} // namespace Ide::Internal
