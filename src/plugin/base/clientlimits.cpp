#include "clientlimits.h"

#include <array>
#include <atomic>

namespace Quorlet::Internal {

namespace {

// Read on worker threads too (the archive check, the downloads' threads).
std::array<std::atomic<qint64>, ClientLimits::SettingCount> testValues{};

qint64 defaultOf(ClientLimits::Setting setting)
{
    switch (setting) {
    case ClientLimits::TransferTimeoutMs:
        return ClientLimits::TRANSFER_TIMEOUT_MS;
    case ClientLimits::ReplyDeadlineMs:
        return 0;
    case ClientLimits::RetryDelayMs:
        return ClientLimits::RETRY_DELAY_MS;
    case ClientLimits::MaxRetryDelayMs:
        return ClientLimits::MAX_RETRY_DELAY_MS;
    case ClientLimits::ArchiveStallMs:
        return ClientLimits::ARCHIVE_STALL_MS;
    case ClientLimits::ArchiveRateWindowMs:
        return ClientLimits::ARCHIVE_RATE_WINDOW_MS;
    case ClientLimits::AvatarStallMs:
        return ClientLimits::AVATAR_STALL_MS;
    case ClientLimits::GroupLookupMs:
        return ClientLimits::GROUP_LOOKUP_MS;
    case ClientLimits::MaximumUnpackedBytes:
        return ClientLimits::MAXIMUM_UNPACKED_BYTES;
    case ClientLimits::SettingCount:
        break;
    }
    return 0;
}

} // namespace

qint64 ClientLimits::value(Setting setting)
{
    const qint64 testing = testValues[setting];
    return testing > 0 ? testing : defaultOf(setting);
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
