/*
 * Decodes a Key's bytes as UTF-8 for string-based settings calls.
 */
#include "storekey.h"

namespace Utils {

QString stringFromKey(const Key &key)
{
    return QString::fromUtf8(key.toByteArray());
}

} // namespace Utils
