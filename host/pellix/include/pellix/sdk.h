#pragma once

#include <QtCore/qglobal.h>
#include <QString>

#if defined(PELLIX_LIBRARY)
#  define PELLIX_EXPORT Q_DECL_EXPORT
#else
#  define PELLIX_EXPORT Q_DECL_IMPORT
#endif

namespace Pellix {

enum TextStyle {
    VariantName = 0, // the operating-system variant, e.g. "Kiv OS"
    ProductName = 1, // the full product name of the SDK
    ShortName = 2    // a short tag for file names and identifiers
};

namespace Sdk {

struct PELLIX_EXPORT ReleaseInfo
{
    QString productName;
    QString version;
    QString dataFolderName; // per-release data folder below the user's data directory
    QString buildId;
};

PELLIX_EXPORT ReleaseInfo releaseInfo();
PELLIX_EXPORT QString osVariant(TextStyle style);

} // namespace Sdk
} // namespace Pellix
