/*
 * Wraps a byte string as an identifier that can be compared, ordered and hashed. Text goes in and
 * comes out as UTF-8, and an empty name means an invalid Id.
 */
#pragma once

#include "utils_global.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

namespace Utils {

// Identifier of options pages, categories and other registered items.
class UTILS_EXPORT Id
{
public:
    Id() = default;
    // Implicit, so a string literal can be passed where an Id is expected; a null pointer gives an
    // invalid Id.
    Id(const char *name) : m_name(name) {}

    static Id fromString(const QString &name);

    QByteArray name() const { return m_name; }
    QString toString() const { return QString::fromUtf8(m_name); }
    bool isValid() const { return !m_name.isEmpty(); }

    friend bool operator==(const Id &a, const Id &b) { return a.m_name == b.m_name; }
    friend bool operator!=(const Id &a, const Id &b) { return a.m_name != b.m_name; }
    friend bool operator<(const Id &a, const Id &b) { return a.m_name < b.m_name; }
    friend size_t qHash(const Id &id, size_t seed = 0) { return qHash(id.m_name, seed); }

private:
    QByteArray m_name;
};

} // namespace Utils
