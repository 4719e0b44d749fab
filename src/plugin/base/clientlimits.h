#pragma once

#include <QtGlobal>

namespace Quorlet::Internal {

// Every limit and tuning number of the repository client and of the archive check, and the one
// way tests change them: what tests may shorten or lower is a Setting, read through value(), with
// its default among the constants.
class ClientLimits
{
public:
    static constexpr qint64 KIB = 1024;
    static constexpr qint64 MIB = 1024 * KIB;
    static constexpr qint64 GIB = 1024 * MIB;

    // What tests may change; each has its default below.
    enum Setting {
        TransferTimeoutMs,
        // Every reply's deadline but an archive's, when a test sets one; by default 0, and each
        // kind has its own.
        ReplyDeadlineMs,
        RetryDelayMs,
        MaxRetryDelayMs,
        ArchiveStallMs,
        ArchiveRateWindowMs,
        AvatarStallMs,
        GroupLookupMs,
        MaximumUnpackedBytes,
        SettingCount
    };

    // The setting as a test left it, else its default.
    static qint64 value(Setting setting);
    static int ms(Setting setting) { return int(value(setting)); }
    // 0 restores the default.
    static void setForTesting(Setting setting, qint64 value);
    static void restoreAllForTesting();

    // A request that receives nothing for this long is abandoned.
    static constexpr int TRANSFER_TIMEOUT_MS = 30000;
    // The wait before the next attempt of a request answered with 429 or 503 without
    // Retry-After, doubling with every attempt, and the most any retry waits, whatever the
    // server asks for.
    static constexpr int RETRY_DELAY_MS = 2000;
    static constexpr int MAX_RETRY_DELAY_MS = 60000;
    // An archive keeps its place in the download queue only while it arrives at the rate floor
    // or faster, measured over every stall time; one that stays below it over the whole rate
    // window is aborted and tried again later.
    static constexpr int ARCHIVE_STALL_MS = 3000;
    static constexpr int ARCHIVE_RATE_WINDOW_MS = 30000;
    // An avatar that receives nothing for this long gives its turn away.
    static constexpr int AVATAR_STALL_MS = 500;
    // The whole lookup of a group that the user types in (GroupLookup): long enough for one
    // request's transfer time-out and a retry the server asks for.
    static constexpr int GROUP_LOOKUP_MS = 45000;
    // What an archive may unpack to at most, whatever the free space.
    static constexpr qint64 MAXIMUM_UNPACKED_BYTES = 8 * GIB;

    // Requests (RequestSender)
    static constexpr int MAX_ATTEMPTS = 3; // of a request answered with 429 or 503
    // How much more than its limit the network library may hold of a reply. It hands a reply on
    // in pieces of up to 64 KiB and may stop short of its read buffer's end by one of them: with
    // less room, a reply could stall just below its limit instead of being refused.
    static constexpr qint64 READ_HEADROOM = MIB;

    // How long a reply may take to come whole, however it trickles (ReplyLimit). A branch's is
    // short: the archive tells the commit too, so an update falls back to it soon rather than wait
    // for a server that stalls. An archive has none; its rate is watched instead.
    static constexpr int LISTING_DEADLINE_MS = 120000; // the group search and the listing
    static constexpr int AVATAR_DEADLINE_MS = 60000;
    static constexpr int BRANCH_DEADLINE_MS = 5000;

    // The largest reply of each kind that the client reads (ReplyLimit).
    static constexpr qint64 JSON_REPLY_BYTES = 32 * MIB; // the search, the listing, each page
    static constexpr qint64 AVATAR_REPLY_BYTES = 4 * MIB; // GitLab refuses avatars above 200 KiB
    static constexpr qint64 BRANCH_REPLY_BYTES = MIB;     // a branch with its last commit

    // The group listing (GroupListing). GitLab's group listing holds at most LISTING_CAP
    // projects; a full one is listed page by page. A page may hold more projects than asked for,
    // and each may be large: a listing holds at most as many projects as its pages are meant
    // to, and its pages take at most MAX_LISTING_BYTES in all.
    static constexpr int LISTING_CAP = 100;
    static constexpr int PER_PAGE = 100;
    static constexpr int MAX_PAGES = 100;
    static constexpr int MAX_PROJECTS = MAX_PAGES * PER_PAGE;
    static constexpr qint64 MAX_LISTING_BYTES = 64 * MIB;
    // Of a reply that is not JSON, the debug log shows at most this much.
    static constexpr qint64 LOGGED_REPLY_BYTES = KIB;

    // Archive downloads (DownloadQueue, ArchiveDownload).
    static constexpr int PROGRESS_INTERVAL_MS = 100;
    // What the network library may hold of an archive before it is written to its file.
    static constexpr qint64 ARCHIVE_READ_BUFFER = MIB;
    // The largest piece handed to the archive file at once.
    static constexpr qint64 ARCHIVE_PIECE = 256 * KIB;
    static constexpr qint64 RATE_FLOOR = 4 * KIB; // bytes a second
    static constexpr int MAX_SLOW_ATTEMPTS = 3;  // below the floor, then the archive fails
    // What waits to be written of an archive before its receiver stops reading (ArchiveFile).
    static constexpr qint64 ARCHIVE_QUEUE_BYTES = MIB;

    // Avatars (AvatarQueue, Example). Avatars that hold a turn at once: each may take its reply
    // limit, and several times that in the network library's copies and the memory it keeps,
    // while it arrives.
    static constexpr int AVATAR_TURNS = 2;
    // Avatars decoded at once; each at most at the size the Welcome screen shows.
    static constexpr int AVATAR_DECODING_THREADS = 2;
    static constexpr int AVATAR_IMAGE_SIZE = 128;
    // After an avatar this large, the memory freed on the network library's threads is given
    // back.
    static constexpr qint64 AVATAR_RELEASE_AFTER_BYTES = MIB;
    // An avatar is kept in pieces of this size, below the size that glibc maps instead of taking
    // it from its heaps (a contiguous copy of megabytes raised that size, after which freed
    // blocks of up to it stayed in the heaps of the network library's threads).
    static constexpr qint64 AVATAR_PIECE_BYTES = 64 * KIB;
    // Decoding reads every pixel, however small the result: a few KiB of PNG can declare
    // billions. Where the format cannot be read scaled down (PNGs of grey or indexed pixels), the
    // full image is decoded first, a byte or more per pixel.
    static constexpr qint64 AVATAR_MAX_PIXELS = 40 * 1000 * 1000;

    // Commit lookups (CommitLookup): small requests; a few at a time keep a large group from
    // opening a connection per example. Fewer than the six connections the network library
    // opens to a server, so that a request's deadline runs while it is on the wire, not while it
    // queues behind others.
    static constexpr int PARALLEL_COMMIT_LOOKUPS = 4;

    // The archive check (ArchiveCheck). An archive is refused when its members would take more
    // than the maximum unpacked size, or more than the free space of the folder it is unpacked into
    // less a margin: FREE_SPACE_MARGIN_PERCENT of the file system, at most
    // MAXIMUM_FREE_SPACE_MARGIN, so that small examples install on small disks too.
    static constexpr qint64 MAXIMUM_FREE_SPACE_MARGIN = 256 * MIB;
    static constexpr int FREE_SPACE_MARGIN_PERCENT = 2;
    // The check keeps every member's name and link target until it decides: an archive whose
    // list of members would take more than this (about 500,000 members with names of usual
    // length) is refused, whatever it unpacks to.
    static constexpr qint64 MAXIMUM_MEMBER_LIST = 64 * MIB;
    // The holes of a sparse member are hashed as zeros in pieces of this size.
    static constexpr qint64 HOLE_PIECE = 64 * KIB;
    // Files are hashed in pieces of this size, never read whole (ContentHash).
    static constexpr qint64 HASH_READ_PIECE = 256 * KIB;
    // The archive rewriter reads its source in blocks of this size (ArchiveRewriter).
    static constexpr qint64 REWRITE_READ_BLOCK = 64 * KIB;
};

} // namespace Quorlet::Internal
