/*
 * Builds a tar archive in one memory buffer. Every entry is a 512-byte header followed by its
 * data, zero-filled to a whole block. A path longer than the name field first gets an extra pax
 * entry holding the full path. The caller adds entries in the order they should appear and takes
 * the buffer with finish().
 */
#include "tarwriter.h"

#include <QCryptographicHash>

#include <cstring>

namespace ExampleServer::Internal {

namespace {

constexpr int BLOCK_SIZE = 512;
constexpr int RECORD_SIZE = 20 * BLOCK_SIZE;
constexpr int NAME_SIZE = 100;

// Writes zero-padded octal digits, so 0644 in a field of width 8 becomes "0000644" and a NUL. The
// value must fit in width - 1 digits.
void writeOctal(char *field, int width, qint64 value)
{
    // width includes the terminating NUL
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    std::memcpy(field, digits.constData(), size_t(width - 1));
    field[width - 1] = '\0';
}

// A pax record: "<length> <key>=<value>\n", where length counts the whole record including itself.
QByteArray paxRecord(const QByteArray &key, const QByteArray &value)
{
    const qsizetype payload = key.size() + value.size() + 3; // " ", "=", "\n"
    // The length counts its own digits, so it is raised until it agrees with itself. A payload of
    // 98 tries 99, then 100, and settles at 101, as the third digit adds one more byte.
    qsizetype length = payload + 1;
    while (QByteArray::number(length).size() + payload != length)
        length = QByteArray::number(length).size() + payload;
    return QByteArray::number(length) + ' ' + key + '=' + value + '\n';
}

} // namespace

TarWriter::TarWriter(qint64 mtime)
    : m_mtime(mtime)
{}

void TarWriter::reserve(qint64 bytes)
{
    m_tar.reserve(bytes);
}

void TarWriter::addGlobalComment(const QByteArray &comment)
{
    const QByteArray record = paxRecord("comment", comment);
    addHeader("pax_global_header", 'g', 0666, record.size());
    addData(record);
}

void TarWriter::addDirectory(const QByteArray &path)
{
    // A path of exactly 100 bytes fits, as the name field needs no terminating NUL. For longer
    // ones the pax entry must come directly before the header it applies to, whose own name is cut
    // off.
    if (path.size() > NAME_SIZE)
        addExtendedPath(path);
    addHeader(path.left(NAME_SIZE), '5', 0755, 0);
}

void TarWriter::addFile(const QByteArray &path, bool executable, const QByteArray &contents)
{
    if (path.size() > NAME_SIZE)
        addExtendedPath(path);
    addHeader(path.left(NAME_SIZE), '0', executable ? 0755 : 0644, contents.size());
    addData(contents);
}

QByteArray TarWriter::finish()
{
    // Two zero blocks end the archive, then zeros fill the last 10240-byte record. With 3072 bytes
    // of entries this makes 4096, and 6144 more follow.
    m_tar.append(2 * BLOCK_SIZE, '\0');
    const qsizetype rest = m_tar.size() % RECORD_SIZE;
    if (rest != 0)
        m_tar.append(RECORD_SIZE - rest, '\0');
    return std::exchange(m_tar, {});
}

void TarWriter::addExtendedPath(const QByteArray &path)
{
    const QByteArray record = paxRecord("path", path);
    // The hash gives a name of 50 bytes whatever the length of the path, so it fits the header.
    const QByteArray name = QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex() + ".paxheader";
    addHeader(name, 'x', 0666, record.size());
    addData(record);
}

void TarWriter::addHeader(const QByteArray &name, char typeFlag, int mode, qint64 size)
{
    char header[BLOCK_SIZE];
    std::memset(header, 0, sizeof header);
    std::memcpy(header, name.constData(), size_t(std::min<qsizetype>(name.size(), NAME_SIZE)));
    writeOctal(header + 100, 8, mode);
    writeOctal(header + 108, 8, 0);
    writeOctal(header + 116, 8, 0);
    writeOctal(header + 124, 12, size);
    writeOctal(header + 136, 12, m_mtime);
    header[156] = typeFlag;
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    std::memcpy(header + 265, "root", 4);
    std::memcpy(header + 297, "root", 4);
    writeOctal(header + 329, 8, 0);
    writeOctal(header + 337, 8, 0);

    // The checksum is taken with its own field as spaces and covers the whole header, so every
    // other field must be set before this. The sum is at most 130560, which fits the six octal
    // digits written.
    std::memset(header + 148, ' ', 8);
    unsigned checksum = 0;
    for (unsigned char byte : header)
        checksum += byte;
    writeOctal(header + 148, 7, checksum);
    header[155] = ' ';
    m_tar.append(header, BLOCK_SIZE);
}

void TarWriter::addData(const QByteArray &data)
{
    m_tar.append(data);
    // For 700 bytes of data, 324 zeros follow. The header keeps the unpadded size.
    const qsizetype rest = data.size() % BLOCK_SIZE;
    if (rest != 0)
        m_tar.append(BLOCK_SIZE - rest, '\0');
}

} // namespace ExampleServer::Internal
