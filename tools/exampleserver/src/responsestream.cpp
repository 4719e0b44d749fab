/*
 * Feeds one answer to a device in portions the caller chooses. writeTo() drains the current piece,
 * which starts out as the head, and nextPiece() replaces it as soon as it is used up, taking body
 * bytes from nextPayload() and wrapping them when the framing is chunked. Progress lives in the
 * object, so a short write simply resumes at the next call.
 */
#include "responsestream.h"

#include <QIODevice>

namespace ExampleServer::Internal {

namespace {

// Made bodies go out in pieces of this size, each one chunk when chunked.
constexpr qsizetype PIECE_SIZE = 64 * 1024;

const QByteArray CRLF = "\r\n";
const QByteArray LAST_CHUNK = "0\r\n\r\n";

} // namespace

ResponseStream::ResponseStream(const QByteArray &head, const QByteArray &body, Framing framing)
    : ResponseStream(head, body, {}, body.size(), framing)
{}

ResponseStream ResponseStream::generated(const QByteArray &head, const QByteArray &first,
                                         const QByteArray &repeated, qint64 bodySize, Framing framing)
{
    return ResponseStream(head, first, repeated, bodySize, framing);
}

ResponseStream::ResponseStream(const QByteArray &head, const QByteArray &first, const QByteArray &repeated,
                               qint64 bodySize, Framing framing)
    : m_first(first)
    , m_repeatedSize(repeated.size())
    , m_bodySize(bodySize)
    , m_framing(framing)
    , m_piece{head, 0, head.size()}
{
    if (!repeated.isEmpty()) {
        // Two extra copies let a full piece start at any offset within the repeated part. A
        // 10-byte part gives 6555 copies, 65550 bytes, so even from offset 9 there are 65541 left.
        const qsizetype copies = PIECE_SIZE / repeated.size() + 2;
        m_repeatedBlock = repeated.repeated(copies);
    }
    // An empty head must be skipped here, since writeTo() would write zero bytes and take that for
    // a lost connection.
    if (m_piece.begin == m_piece.end)
        m_atEnd = !nextPiece();
}

qint64 ResponseStream::writeTo(QIODevice &device, qint64 maxBytes)
{
    qint64 bodyBytes = 0;
    while (maxBytes > 0 && !m_atEnd) {
        const qint64 size = std::min<qint64>(maxBytes, m_piece.end - m_piece.begin);
        const qint64 written = device.write(m_piece.bytes.constData() + m_piece.begin, size);
        if (written <= 0) {
            m_atEnd = true; // the connection is gone
            break;
        }
        m_piece.begin += written;
        maxBytes -= written;
        // Counted before nextPiece() sets m_inBody, or the last bytes of the head would count as
        // body. With chunked framing the count includes the size lines and the terminator.
        if (m_inBody)
            bodyBytes += written;
        if (m_piece.begin == m_piece.end)
            m_atEnd = !nextPiece();
    }
    return bodyBytes;
}

// Moves on to the next piece that holds bytes; false at the end.
bool ResponseStream::nextPiece()
{
    if (m_lastChunkSent)
        return false;
    m_inBody = true;
    const Piece payload = nextPayload();
    const qsizetype size = payload.end - payload.begin;
    if (m_framing != Framing::Chunked) {
        m_piece = payload;
        return size > 0;
    }
    QByteArray chunk;
    // An empty payload marks the end of the body. The terminating chunk is still a piece to send,
    // so the end is reported one call later, through m_lastChunkSent.
    if (size == 0) {
        chunk = LAST_CHUNK;
        m_lastChunkSent = true;
    } else {
        chunk = QByteArray::number(size, 16) + CRLF;
        chunk.append(payload.bytes.constData() + payload.begin, size);
        chunk.append(CRLF);
    }
    m_piece = {chunk, 0, chunk.size()};
    return true;
}

// The next bytes of the body: part of the first part, or of the repeated block; empty at the end.
ResponseStream::Piece ResponseStream::nextPayload()
{
    const bool chunked = m_framing == Framing::Chunked;
    qint64 wanted = m_bodySize < 0 ? PIECE_SIZE : m_bodySize - m_payloadDone;
    // Under the other framings the first part goes out as one piece that shares its bytes, so it
    // needs no limit.
    if (chunked || m_payloadDone >= m_first.size())
        wanted = std::min<qint64>(wanted, PIECE_SIZE);
    if (wanted <= 0)
        return {};
    Piece piece;
    if (m_payloadDone < m_first.size()) {
        piece = {m_first, qsizetype(m_payloadDone), qsizetype(std::min<qint64>(m_first.size(), m_payloadDone + wanted))};
    } else if (m_repeatedSize > 0) {
        // Continues the pattern where the last piece stopped. After a 100-byte first part and
        // 65536 repeated bytes, a 10-byte part resumes at offset 6.
        const qsizetype phase = qsizetype((m_payloadDone - m_first.size()) % m_repeatedSize);
        piece = {m_repeatedBlock, phase, qsizetype(std::min<qint64>(m_repeatedBlock.size(), phase + wanted))};
    }
    m_payloadDone += piece.end - piece.begin;
    return piece;
}

} // namespace ExampleServer::Internal
