/*
 * Compresses a byte array into one gzip member in a single deflate call. An empty result means
 * failure, since even empty input yields a header and trailer.
 */
#include "gzip.h"

#include <zlib.h>

namespace ExampleServer::Internal {

QByteArray Gzip::compress(const QByteArray &data)
{
    z_stream stream = {};
    // 15 is zlib's largest window, 32 KiB; adding 16 selects the gzip wrapper.
    constexpr int gzipWindowBits = 15 + 16;
    // Archives are built while clients wait for them: speed matters more than size.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst-case size, so one Z_FINISH call can complete.
    QByteArray result(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(result.data());
    stream.avail_out = uInt(result.size());
    const int status = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return {};
    result.truncate(qsizetype(stream.total_out));
    return result;
}

} // namespace ExampleServer::Internal
