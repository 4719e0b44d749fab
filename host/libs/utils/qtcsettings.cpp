/*
 * Lets an INI-format QSettings be addressed with Keys by turning each Key into a QString and
 * calling the base class. These functions hide the base versions rather than override them, so
 * calls through a QSettings pointer still take strings.
 */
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

} // namespace Utils
