#pragma once

#include <QCoreApplication>

namespace Quorlet::Internal {

// The texts that reach the user in the download service's statuses keep its translation
// context, whichever unit of the install makes them.
class ServiceText
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::DownloadService)
};

} // namespace Quorlet::Internal
