#include "contenthash.h"

#include "clientlimits.h"

#include <QFile>

#include <xxhash.h>

namespace Quorlet::Internal {

namespace {

const int HEX_DIGITS = 16;

} // namespace

void ContentHash::StateDeleter::operator()(XXH3_state_s *state) const
{
    XXH3_freeState(state);
}

ContentHash::ContentHash()
    : m_state(XXH3_createState())
{
    XXH3_64bits_reset(m_state.get());
}

ContentHash::~ContentHash() = default;
ContentHash::ContentHash(ContentHash &&) noexcept = default;
ContentHash &ContentHash::operator=(ContentHash &&) noexcept = default;

void ContentHash::add(const void *data, qsizetype size)
{
    if (size > 0)
        XXH3_64bits_update(m_state.get(), data, size_t(size));
}

quint64 ContentHash::result() const
{
    return XXH3_64bits_digest(m_state.get());
}

std::optional<quint64> ContentHash::ofFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    ContentHash hash;
    QByteArray piece(ClientLimits::HASH_READ_PIECE, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), ClientLimits::HASH_READ_PIECE);
        if (read < 0)
            return {};
        if (read == 0)
            break;
        hash.add(piece.constData(), read);
    }
    return hash.result();
}

QString ContentHash::toText(quint64 hash)
{
    return QStringLiteral("%1").arg(hash, HEX_DIGITS, 16, QLatin1Char('0'));
}

std::optional<quint64> ContentHash::fromText(const QString &text)
{
    if (text.size() != HEX_DIGITS)
        return {};
    bool ok = false;
    const quint64 hash = text.toULongLong(&ok, 16);
    return ok ? std::make_optional(hash) : std::nullopt;
}

} // namespace Quorlet::Internal
