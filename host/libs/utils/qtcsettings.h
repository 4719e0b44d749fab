#pragma once

#include "utils_global.h"

#include "storekey.h"

#include <QSettings>

#include <functional>

namespace Utils {

// The settings store of the host: an INI file on disk, addressed with Keys. Of QSettings it
// offers only what is named here.
class UTILS_EXPORT QtcSettings : private QSettings
{
public:
    explicit QtcSettings(const QString &fileName, QObject *parent = nullptr);

    using QSettings::allKeys;
    using QSettings::beginReadArray;
    using QSettings::beginWriteArray;
    using QSettings::childGroups;
    using QSettings::clear;
    using QSettings::endArray;
    using QSettings::endGroup;
    using QSettings::fileName;
    using QSettings::group;
    using QSettings::isWritable;
    using QSettings::setArrayIndex;
    using QSettings::setParent;
    using QSettings::status;
    using QSettings::sync;

    void beginGroup(const Key &prefix);
    // Begins the group prefix, calls function and ends the group.
    void withGroup(const Key &prefix, const std::function<void(QtcSettings *)> &function);

    QVariant value(const Key &key) const;
    QVariant value(const Key &key, const QVariant &defaultValue) const;
    void setValue(const Key &key, const QVariant &value);
    void remove(const Key &key);
    bool contains(const Key &key) const;
    KeyList childKeys() const;
};

} // namespace Utils
