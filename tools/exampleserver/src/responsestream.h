#pragma once

#include <exampleserver/server.h>

#include <QByteArray>

class QIODevice;

namespace ExampleServer::Internal {

// The bytes of one answer as they go out: its head, then its body. The body is either given whole or made
// on demand, a first part followed by a part repeated again and again, so that huge and endless bodies
// take no memory. Chunked framing wraps each piece of the body as it goes.
class ResponseStream
{
public:
    using Framing = Fault::Framing;

    ResponseStream(const QByteArray &head, const QByteArray &body, Framing framing = Framing::Length);
    // bodySize < 0: without end.
    static ResponseStream generated(const QByteArray &head, const QByteArray &first, const QByteArray &repeated,
                                    qint64 bodySize, Framing framing);

    bool atEnd() const { return m_atEnd; }
    // Writes up to maxBytes of what comes next; returns how many of the bytes written belong to the body.
    qint64 writeTo(QIODevice &device, qint64 maxBytes);

private:
    struct Piece
    {
        QByteArray bytes;
        qsizetype begin = 0;
        qsizetype end = 0;
    };

    ResponseStream(const QByteArray &head, const QByteArray &first, const QByteArray &repeated, qint64 bodySize,
                   Framing framing);
    bool nextPiece();
    Piece nextPayload();

    QByteArray m_first;
    QByteArray m_repeatedBlock; // the repeated part, over and over, a little longer than a chunk
    qsizetype m_repeatedSize = 0;
    qint64 m_bodySize = 0;
    Framing m_framing;
    qint64 m_payloadDone = 0;
    bool m_inBody = false;
    bool m_lastChunkSent = false;
    bool m_atEnd = false;
    Piece m_piece;
};

} // namespace ExampleServer::Internal
