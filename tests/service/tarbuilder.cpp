/*
 * Builds tar streams in memory, entry by entry, and compresses them with gzip. The entry methods
 * append a 512-byte header to m_tar, then the padded contents where there are some, and return the
 * builder so that calls chain in archive order. The end marker goes only into the copy that tar()
 * returns, so a builder can still grow after it was read.
 */
#include "tarbuilder.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr int BLOCK = 512;

// The value must fit in width - 1 octal digits: 0644 in a field of 8 becomes 0000644 and a NUL.
void octal(char *field, int width, qint64 value)
{
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    std::memcpy(field, digits.constData(), size_t(width - 1));
    field[width - 1] = '\0';
}

} // namespace

TarBuilder &TarBuilder::file(const QByteArray &name, const QByteArray &contents, int mode)
{
    header(name, File, mode, contents.size());
    data(contents);
    return *this;
}

TarBuilder &TarBuilder::directory(const QByteArray &name, int mode)
{
    header(name, Directory, mode, 0);
    return *this;
}

TarBuilder &TarBuilder::symLink(const QByteArray &name, const QByteArray &target)
{
    header(name, SymLink, 0777, 0, target);
    return *this;
}

TarBuilder &TarBuilder::hardLink(const QByteArray &name, const QByteArray &target)
{
    header(name, HardLink, 0644, 0, target);
    return *this;
}

TarBuilder &TarBuilder::special(const QByteArray &name, Type type)
{
    header(name, type, 0644, 0);
    return *this;
}

TarBuilder &TarBuilder::longName(const QByteArray &name, const QByteArray &contents)
{
    // The record applies to the entry right after it, so it must come first; its path replaces the
    // name cut to 100 bytes.
    paxHeader('x', "path", name);
    return file(name.left(100), contents);
}

TarBuilder &TarBuilder::globalHeader(const QByteArray &comment)
{
    paxHeader('g', "comment", comment);
    return *this;
}

void TarBuilder::paxHeader(char type, const QByteArray &key, const QByteArray &value)
{
    const QByteArray payload = ' ' + key + '=' + value + '\n';
    // The length that starts a record counts its own digits too. A payload of 98 bytes tries 99,
    // then 100, and settles at 101.
    qsizetype length = payload.size() + 1;
    while (QByteArray::number(length).size() + payload.size() != length)
        length = QByteArray::number(length).size() + payload.size();
    const QByteArray record = QByteArray::number(length) + payload;
    header(type == 'g' ? "pax_global_header" : "PaxHeader", type, 0644, record.size());
    data(record);
}

QByteArray TarBuilder::tar() const
{
    QByteArray result = m_tar;
    result.append(2 * BLOCK, '\0');
    return result;
}

QByteArray TarBuilder::tarGz() const
{
    return gzip(tar());
}

QByteArray TarBuilder::gzip(const QByteArray &input)
{
    z_stream stream{};
    // Adding 16 to the window bits selects a gzip wrapper instead of a zlib one.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets a single deflate() call finish the stream.
    QByteArray output(qsizetype(deflateBound(&stream, uLong(input.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = uInt(output.size());
    deflate(&stream, Z_FINISH);
    output.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return output;
}

void TarBuilder::header(const QByteArray &name, char type, int mode, qint64 size,
                        const QByteArray &linkName)
{
    char block[BLOCK];
    std::memset(block, 0, sizeof block);
    std::memcpy(block, name.constData(), size_t(qMin<qsizetype>(name.size(), 100)));
    octal(block + 100, 8, mode);
    octal(block + 108, 8, 1000);
    octal(block + 116, 8, 1000);
    octal(block + 124, 12, size);
    octal(block + 136, 12, DEFAULT_MTIME);
    block[156] = type;
    std::memcpy(block + 157, linkName.constData(), size_t(qMin<qsizetype>(linkName.size(), 100)));
    std::memcpy(block + 257, "ustar", 6);
    std::memcpy(block + 263, "00", 2);
    std::memcpy(block + 265, "user", 4);
    std::memcpy(block + 297, "user", 4);
    // The checksum is summed with its own field read as spaces, so the other fields must be set
    // before this.
    std::memset(block + 148, ' ', 8);
    unsigned checksum = 0;
    for (unsigned char byte : block)
        checksum += byte;
    octal(block + 148, 7, checksum);
    block[155] = ' ';
    m_tar.append(block, BLOCK);
}

void TarBuilder::data(const QByteArray &bytes)
{
    m_tar.append(bytes);
    // 300000 bytes leave a rest of 480 and get 32 zeros; a whole number of blocks gets none.
    if (const qsizetype rest = bytes.size() % BLOCK)
        m_tar.append(BLOCK - rest, '\0');
}
