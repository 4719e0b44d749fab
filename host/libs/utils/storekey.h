#pragma once

#include "utils_global.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>

namespace Utils {

// Key of a settings value.
class UTILS_EXPORT Key
{
public:
    Key() = default;
    Key(const QByteArray &key) : m_data(key) {}
    // The array size counts the terminating zero, so N - 1 drops it: "ab" has N = 3 and stores two
    // bytes.
    template<int N>
    Key(const char (&key)[N]) : m_data(key, N - 1) {}
    Key(const char *key, qsizetype length) : m_data(key, length) {}

    const QByteArray &toByteArray() const { return m_data; }
    bool isEmpty() const { return m_data.isEmpty(); }

    friend bool operator==(const Key &a, const Key &b) { return a.m_data == b.m_data; }
    friend bool operator!=(const Key &a, const Key &b) { return a.m_data != b.m_data; }
    friend bool operator<(const Key &a, const Key &b) { return a.m_data < b.m_data; }
    friend size_t qHash(const Key &key, size_t seed = 0) { return qHash(key.m_data, seed); }

private:
    QByteArray m_data;
};

using KeyList = QList<Key>;

UTILS_EXPORT QString stringFromKey(const Key &key);
UTILS_EXPORT Key keyFromString(const QString &string);

} // namespace Utils
