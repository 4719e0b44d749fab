#include "storekey.h"

namespace Utils {

Key keyFromString(const QString &string)
{
    return Key(string.toUtf8());
}

QString stringFromKey(const Key &key)
{
    return QString::fromUtf8(key.toByteArray());
}

} // namespace Utils
