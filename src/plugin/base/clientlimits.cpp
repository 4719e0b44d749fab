#include "clientlimits.h"

#include <array>
#include <atomic>

namespace Quorlet::Internal {

namespace {

constexpr std::array<qint64, ClientLimits::SettingCount> DEFAULTS{
    30000,             // TransferTimeoutMs
    0,                 // ReplyDeadlineMs
    2000,              // RetryDelayMs
    60000,             // MaxRetryDelayMs
    3000,              // ArchiveStallMs
    30000,             // ArchiveRateWindowMs
    500,               // AvatarStallMs
    8 * ClientLimits::GIB, // MaximumUnpackedBytes
};

// Read on worker threads too (the archive check, the downloads' threads).
std::array<std::atomic<qint64>, ClientLimits::SettingCount> testValues{};

} // namespace

qint64 ClientLimits::value(Setting setting)
{
    const qint64 testing = testValues[setting];
    return testing > 0 ? testing : DEFAULTS[setting];
}

void ClientLimits::setForTesting(Setting setting, qint64 value)
{
    testValues[setting] = value;
}

void ClientLimits::restoreAllForTesting()
{
    for (std::atomic<qint64> &value : testValues)
        value = 0;
}

} // namespace Quorlet::Internal
