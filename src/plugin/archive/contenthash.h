#pragma once

#include <utils/expected.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct XXH3_state_s;

namespace Quorlet::Internal {

// The XXH3 hash (64 bits, xxHash) of a file's content, fed piece by piece as the content is read
// anyway. Fast, and made to tell contents apart, not to resist forgery: an install record
// compares what the plug-in installed with what the user's copy holds.
class ContentHash
{
public:
    ContentHash();
    ~ContentHash();
    ContentHash(ContentHash &&) noexcept;
    ContentHash &operator=(ContentHash &&) noexcept;

    void add(const void *data, qsizetype size);
    quint64 result() const;

    // The hash of the whole file, read in pieces; nullopt when it cannot be read.
    static std::optional<quint64> ofFile(const QString &path);

    static QString toText(quint64 hash);
    static std::optional<quint64> fromText(const QString &text);

private:
    struct StateDeleter
    {
        void operator()(XXH3_state_s *state) const;
    };
    std::unique_ptr<XXH3_state_s, StateDeleter> m_state;
};

} // namespace Quorlet::Internal
