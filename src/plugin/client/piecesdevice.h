#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

namespace Quorlet::Internal {

// Reads byte arrays one after another as one sequential device, so that a reply of megabytes can
// be handed on in the pieces it came in: one contiguous copy of it would be a large allocation,
// which glibc then serves from its heaps instead of mapping it, and keeps.
class PiecesDevice : public QIODevice
{
public:
    explicit PiecesDevice(QList<QByteArray> pieces);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QList<QByteArray> m_pieces;
    qsizetype m_offset = 0; // into the first piece
    qint64 m_left = 0;
};

} // namespace Quorlet::Internal
