/*
 * Looks up decoded query parameters by exact, case-sensitive name; the first of repeated names
 * wins.
 */
#include "httprequest.h"

namespace ExampleServer::Internal {

QString HttpRequest::queryValue(const QString &key, const QString &defaultValue) const
{
    for (const auto &[name, value] : query) {
        if (name == key)
            return value;
    }
    return defaultValue;
}

} // namespace ExampleServer::Internal
