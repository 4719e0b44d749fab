#include "id.h"

namespace Utils {

Id Id::fromString(const QString &name)
{
    return fromName(name.toUtf8());
}

Id Id::fromName(const QByteArray &name)
{
    Id id;
    id.m_name = name;
    return id;
}

} // namespace Utils
