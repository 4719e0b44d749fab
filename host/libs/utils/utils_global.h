/*
 * Exports marked symbols when UTILS_LIBRARY is defined, and otherwise imports them.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(UTILS_LIBRARY)
#  define UTILS_EXPORT Q_DECL_EXPORT
#else
#  define UTILS_EXPORT Q_DECL_IMPORT
#endif
