/*
 * Provides the one shared Signals object, created on first use.
 */
#include "helpmanager.h"

namespace Core::HelpManager {

Signals *Signals::instance()
{
    static Signals theInstance;
    return &theInstance;
}

} // namespace Core::HelpManager
