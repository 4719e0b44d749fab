/*
 * Builds an Id from text by storing its UTF-8 bytes.
 */
#include "id.h"

namespace Utils {

Id Id::fromString(const QString &name)
{
    Id id;
    id.m_name = name.toUtf8();
    return id;
}

} // namespace Utils
