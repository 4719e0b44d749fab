#include "qtcsettings.h"

namespace Utils {

QtcSettings::QtcSettings(const QString &fileName, QObject *parent)
    : QSettings(fileName, QSettings::IniFormat, parent)
{}

void QtcSettings::beginGroup(const Key &prefix)
{
    QSettings::beginGroup(stringFromKey(prefix));
}

QVariant QtcSettings::value(const Key &key) const
{
    // An absent key yields an invalid QVariant.
    return QSettings::value(stringFromKey(key));
}

QVariant QtcSettings::value(const Key &key, const QVariant &defaultValue) const
{
    return QSettings::value(stringFromKey(key), defaultValue);
}

void QtcSettings::setValue(const Key &key, const QVariant &value)
{
    QSettings::setValue(stringFromKey(key), value);
}

bool QtcSettings::contains(const Key &key) const
{
    return QSettings::contains(stringFromKey(key));
}

void QtcSettings::withGroup(const Key &prefix, const std::function<void(QtcSettings *)> &function)
{
    beginGroup(prefix);
    function(this);
    endGroup();
}

void QtcSettings::remove(const Key &key)
{
    QSettings::remove(stringFromKey(key));
}

KeyList QtcSettings::childKeys() const
{
    KeyList keys;
    for (const QString &key : QSettings::childKeys())
        keys << keyFromString(key);
    return keys;
}

} // namespace Utils
