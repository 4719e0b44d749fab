/*
 * Supplies the SDK's release details and operating-system names as fixed strings.
 */
#include "pellix/sdk.h"

namespace Pellix::Sdk {

ReleaseInfo releaseInfo()
{
    return {QStringLiteral("Kiv SDK"),
            QStringLiteral("5.0"),
            QStringLiteral("kiv-sdk-5.0"),
            QStringLiteral("5.0.0-20261201")};
}

QString osVariant(TextStyle style)
{
    switch (style) {
    case VariantName:
        return QStringLiteral("Kiv OS");
    case ProductName:
        return QStringLiteral("Kiv OS SDK");
    case ShortName:
        return QStringLiteral("kivos");
    }
    // Reached only when the style is none of the three enumerators; the result is a null string.
    return {};
}

} // namespace Pellix::Sdk
