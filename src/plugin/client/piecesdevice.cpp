/*
 * Serves a list of byte arrays as one forward-only stream: the constructor adds up their sizes,
 * and each read copies across piece boundaries and lowers the count of bytes left.
 */
#include "piecesdevice.h"

#include <algorithm>
#include <cstring>

namespace Quorlet::Internal {

PiecesDevice::PiecesDevice(QList<QByteArray> pieces)
    : m_pieces(std::move(pieces))
{
    for (const QByteArray &piece : std::as_const(m_pieces))
        m_left += piece.size();
    open(QIODevice::ReadOnly);
}

qint64 PiecesDevice::bytesAvailable() const
{
    // QIODevice may have buffered bytes that readData() has already taken off m_left; the base
    // class counts those.
    return m_left + QIODevice::bytesAvailable();
}

// A piece read to its end is let go at once.
qint64 PiecesDevice::readData(char *data, qint64 maxSize)
{
    qint64 read = 0;
    while (read < maxSize && !m_pieces.isEmpty()) {
        const QByteArray &piece = m_pieces.constFirst();
        const qint64 step = std::min<qint64>(maxSize - read, piece.size() - m_offset);
        std::memcpy(data + read, piece.constData() + m_offset, size_t(step));
        read += step;
        m_offset += step;
        if (m_offset == piece.size()) {
            m_pieces.removeFirst();
            m_offset = 0;
        }
    }
    m_left -= read;
    return read;
}

} // namespace Quorlet::Internal
