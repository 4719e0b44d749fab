#pragma once

#include <QCoreApplication>

namespace Quorlet::Internal {

// The status texts of the client's parts share the client's translation context.
struct ClientTr
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::ApiClient)
};

} // namespace Quorlet::Internal
