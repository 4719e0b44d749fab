#include "storekey.h"

namespace Utils {

QString stringFromKey(const Key &key)
{
    return QString::fromUtf8(key.toByteArray());
}

Key keyFromString(const QString &string)
{
    return Key(string.toUtf8());
}

} // namespace Utils
