/*
 * Helps server tests prepare files, make HTTP requests and unpack what comes back. get() runs a
 * whole request through Qt's network classes, while RawConnection reads HTTP/1.1 from a bare
 * socket. Its reading methods share m_buffer: bytes are appended as they arrive, and the parsers
 * cut off the front what they have consumed, so the rest is kept for the next read. A downloaded
 * archive can go through gunzip() and then readTar(). Most failures come back as a return value or
 * an ok flag that the caller has to check; the file helpers use Qt Test checks instead.
 */
#include "testsupport.h"

#include <testfiles.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <zlib.h>

namespace ServerTest {

namespace {
constexpr qint64 READ_BUFFER_SIZE = 1024 * 1024;
}

// A failing check marks the running test as failed but returns only from this function, so the
// caller carries on.
void writeFile(const QString &dir, const QString &relativePath, const QByteArray &contents, bool executable)
{
    const QString path = dir + '/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(contents), contents.size());
    file.close();
    // Set explicitly so that the mode does not depend on the process's umask: 0644, or 0755 when
    // executable.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                           | QFileDevice::ReadOther;
    if (executable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QVERIFY(file.setPermissions(permissions));
}

void setModified(const QString &file, const QDateTime &time)
{
    QVERIFY(TestFiles::setModified(file, time));
}

QByteArray onePixelPng()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
}

Reply get(const QUrl &url, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    Reply result;
    // The spy sees only signals sent after it was made, hence the isFinished() check first. On a
    // timeout the caller gets a default Reply with finished false; an HTTP error status still
    // counts as finished.
    if (!reply->isFinished() && !finished.wait(timeoutMs))
        return result;
    result.finished = true;
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        result.headers.insert(name.toLower(), value);
    return result;
}

RawConnection::RawConnection(const QUrl &baseUrl)
{
    // Bytes are taken from the network only as the test reads them, as a client that stops reading would.
    m_socket.setReadBufferSize(READ_BUFFER_SIZE);
    // The URL has to name its port: port() gives -1 without one. The outcome of the wait is not
    // reported here, so callers ask isConnected().
    m_socket.connectToHost(baseUrl.host(), quint16(baseUrl.port()));
    m_socket.waitForConnected(30000);
}

bool RawConnection::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void RawConnection::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.waitForBytesWritten(30000);
}

bool RawConnection::fill(int timeoutMs)
{
    // Bytes that already wait in the socket would not make waitForReadyRead() return, so they are
    // looked for first.
    if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(timeoutMs))
        return false;
    m_buffer += m_socket.readAll();
    return true;
}

bool RawConnection::readHeaders(RawResponse &response, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype end = -1;
    while ((end = m_buffer.indexOf("\r\n\r\n")) < 0) {
        if (deadline.hasExpired() || !fill(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    // Body bytes that came along with the headers stay in the buffer for the body readers.
    m_buffer.remove(0, end + 4);
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2 || statusLine[0] != "HTTP/1.1")
        return false;
    response = {};
    response.status = statusLine[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            response.headers.insert(lines[i].left(colon).toLower(), lines[i].mid(colon + 1).trimmed());
    }
    return true;
}

bool RawConnection::fillTo(qsizetype size, const QDeadlineTimer &deadline)
{
    while (m_buffer.size() < size) {
        if (deadline.hasExpired() || !fill(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    return true;
}

bool RawConnection::readResponse(RawResponse &response, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    if (!readHeaders(response, timeoutMs))
        return false;
    // A 304 has no body, whatever its headers say; waiting for one would run into the timeout.
    if (response.status == 304)
        return true;
    if (response.headers.value("transfer-encoding") == "chunked")
        return readChunked(response, deadline);
    if (!response.headers.contains("content-length")) {
        if (!waitForClosed(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
        response.body = std::exchange(m_buffer, {});
        response.wireBodySize = response.body.size();
        return true;
    }
    const qsizetype length = response.headers.value("content-length").toLongLong();
    if (!fillTo(length, deadline))
        return false;
    response.body = m_buffer.left(length);
    response.wireBodySize = length;
    // Anything after the body belongs to the next response on the same connection.
    m_buffer.remove(0, length);
    return true;
}

bool RawConnection::readChunked(RawResponse &response, const QDeadlineTimer &deadline)
{
    while (true) {
        qsizetype lineEnd = -1;
        while ((lineEnd = m_buffer.indexOf("\r\n")) < 0) {
            if (!fillTo(m_buffer.size() + 1, deadline))
                return false;
        }
        bool ok = false;
        const qsizetype size = m_buffer.left(lineEnd).toLongLong(&ok, 16);
        if (!ok || size < 0)
            return false;
        // The size line, its line end, the data and the data's line end. For "5\r\nhello\r\n"
        // lineEnd is 1 and chunkEnd 10, so body grows by 5 and wireBodySize by 10. The last chunk
        // "0\r\n\r\n" gives 5; trailer fields after it are not accepted.
        const qsizetype chunkEnd = lineEnd + 2 + size + 2;
        if (!fillTo(chunkEnd, deadline) || m_buffer.mid(chunkEnd - 2, 2) != "\r\n")
            return false;
        response.body += m_buffer.mid(lineEnd + 2, size);
        response.wireBodySize += chunkEnd;
        m_buffer.remove(0, chunkEnd);
        if (size == 0)
            return true;
    }
}

QByteArray RawConnection::readAtLeast(qint64 size, int timeoutMs)
{
    if (!fillTo(size, QDeadlineTimer(timeoutMs)))
        return {};
    return std::exchange(m_buffer, {});
}

// Returns a copy and keeps the buffer, so repeated calls return everything unread so far, unlike
// readAtLeast(), which empties it.
QByteArray RawConnection::poll()
{
    m_socket.waitForReadyRead(0);
    m_buffer += m_socket.readAll();
    return m_buffer;
}

// Has to keep reading while it waits: the socket's read buffer is limited, and once full it would
// take no more from the network and the close would go unnoticed. The bytes read stay in m_buffer,
// where readResponse() picks them up as the body.
bool RawConnection::waitForClosed(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() != QAbstractSocket::UnconnectedState) {
        if (deadline.hasExpired())
            return false;
        if (m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            m_buffer += m_socket.readAll();
    }
    m_buffer += m_socket.readAll();
    return true;
}

// Each extra header must bring its own line end, since only the closing empty line is added after
// them.
QByteArray getRequest(const QByteArray &target, const QByteArray &extraHeaders)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

namespace {

// Numbers are octal text padded with NULs or spaces: "0000644" and a NUL give 420. Text that is
// not octal gives 0.
qint64 octal(const char *field, int size)
{
    return QByteArray(field, size).trimmed().replace('\0', "").toLongLong(nullptr, 8);
}

QByteArray cString(const char *field, int size)
{
    const QByteArray bytes(field, size);
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

QByteArray paxValue(const QByteArray &records, const QByteArray &key)
{
    qsizetype position = 0;
    while (position < records.size()) {
        const qsizetype space = records.indexOf(' ', position);
        if (space < 0)
            break;
        const qsizetype length = records.mid(position, space - position).toLongLong();
        if (length <= 0)
            break;
        // The length counts the whole record, its own digits and the newline included. In "16
        // path=abc/d.c\n" the space is at 2, so 16 - 2 - 2 = 12 characters are taken:
        // "path=abc/d.c".
        const QByteArray record = records.mid(space + 1, length - (space - position) - 2);
        if (record.startsWith(key + '='))
            return record.mid(key.size() + 1);
        position += length;
    }
    return {};
}

} // namespace

// Sets ok only when a block of 512 zero bytes ends the archive. A missing "ustar" mark, data
// running past the end or a missing end block leave it false, and the entries read until then are
// still returned.
QList<TarEntry> readTar(const QByteArray &tar, bool *ok)
{
    *ok = false;
    QList<TarEntry> entries;
    QByteArray nextPath;
    qsizetype position = 0;
    while (position + 512 <= tar.size()) {
        const char *header = tar.constData() + position;
        if (QByteArray(header, 512).count('\0') == 512) {
            *ok = true;
            return entries;
        }
        TarEntry entry;
        entry.rawName = cString(header, 100);
        entry.mode = int(octal(header + 100, 8));
        entry.uid = octal(header + 108, 8);
        entry.gid = octal(header + 116, 8);
        const qint64 size = octal(header + 124, 12);
        entry.mtime = octal(header + 136, 12);
        entry.type = header[156];
        entry.uname = cString(header + 265, 32);
        entry.gname = cString(header + 297, 32);
        if (QByteArray(header + 257, 5) != "ustar")
            return entries;
        position += 512;
        if (size < 0 || position + size > tar.size())
            return entries;
        entry.data = tar.mid(position, size);
        // Data is padded to whole blocks: 700 bytes take up 1024, 512 take up 512 and none take up
        // none.
        position += (size + 511) / 512 * 512;
        if (entry.type == 'x') {
            nextPath = paxValue(entry.data, "path");
            continue;
        }
        entry.name = nextPath.isEmpty() ? entry.rawName : nextPath;
        // A pax path holds for one entry only; kept longer, it would rename the ones after it.
        nextPath.clear();
        entries.append(entry);
    }
    return entries;
}

// Accepts only the gzip format (the 16 added to the window bits) and a single member: ok stays
// false when bytes follow the stream's end. Input that is cut short ends the loop with an error
// status, and what was unpacked so far is returned.
QByteArray gunzip(const QByteArray &data, bool *ok)
{
    *ok = false;
    z_stream stream = {};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray result;
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        result.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    *ok = status == Z_STREAM_END && stream.avail_in == 0;
    return result;
}

// Returns -1 when the program does not start, crashes or runs for over two minutes, and its exit
// code otherwise. The output holds standard output and standard error together, and is left
// untouched when the wait fails.
int runProcess(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace ServerTest
