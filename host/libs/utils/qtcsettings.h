#pragma once

#include "utils_global.h"

#include "storekey.h"

#include <QSettings>

namespace Utils {

// The settings store of the host: an INI file on disk, addressed with Keys.
class UTILS_EXPORT QtcSettings : public QSettings
{
public:
    explicit QtcSettings(const QString &fileName, QObject *parent = nullptr);

    void beginGroup(const Key &prefix);

    QVariant value(const Key &key) const;
    QVariant value(const Key &key, const QVariant &defaultValue) const;
    void setValue(const Key &key, const QVariant &value);
    bool contains(const Key &key) const;
};

} // namespace Utils
