/*
 * Cuts buffered bytes into requests, keeping leftovers for the next call. The caller appends data
 * and calls next until it stops returning Complete; next finds the blank line that ends a head and
 * hands the head to parseHead. A declared body is only noted there and is dropped by later calls
 * to next, so a request is complete before its body has arrived.
 */
#include "httprequestparser.h"

namespace ExampleServer::Internal {

namespace {

constexpr qsizetype MAX_HEAD_SIZE = 64 * 1024;

QString decodeQueryPart(QByteArray part)
{
    // Done before percent-decoding so that an encoded plus survives: "a+b%2Bc" becomes "a b+c".
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        // The two comparisons together reject bytes above 127 whether char is signed or not.
        if (c <= ' ' || c >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

// "/path?query" from an origin-form or absolute-form request target.
QByteArray originForm(const QByteArray &target)
{
    if (target.startsWith('/'))
        return target;
    const qsizetype scheme = target.indexOf("://");
    if (scheme <= 0 || target.contains(' '))
        return {};
    const qsizetype path = target.indexOf('/', scheme + 3);
    return path < 0 ? QByteArray("/") : target.mid(path);
}

} // namespace

void HttpRequestParser::append(const QByteArray &data)
{
    m_buffer.append(data);
}

HttpRequestParser::Result HttpRequestParser::next(HttpRequest &request)
{
    // The previous request's body comes first in the buffer. With 100 bytes to skip and 30
    // buffered, 30 are removed and 70 stay due.
    if (m_bodyToSkip > 0) {
        const qint64 skipped = std::min<qint64>(m_bodyToSkip, m_buffer.size());
        m_buffer.remove(0, skipped);
        m_bodyToSkip -= skipped;
        if (m_bodyToSkip > 0)
            return NeedMore;
    }
    // Empty lines before a request line are ignored.
    while (m_buffer.startsWith("\r\n") || m_buffer.startsWith('\n'))
        m_buffer.remove(0, m_buffer.startsWith('\n') ? 1 : 2);

    qsizetype headEnd = -1;
    qsizetype separatorSize = 0;
    // A blank line may end in LF or CRLF. For "GET / HTTP/1.1\r\n\r\n" the first LF is at 15, so
    // headEnd is 16, separatorSize is 2 and 18 bytes leave the buffer.
    for (qsizetype i = m_buffer.indexOf('\n'); i >= 0; i = m_buffer.indexOf('\n', i + 1)) {
        if (i + 1 < m_buffer.size() && m_buffer[i + 1] == '\n') {
            headEnd = i + 1;
            separatorSize = 1;
            break;
        }
        if (i + 2 < m_buffer.size() && m_buffer[i + 1] == '\r' && m_buffer[i + 2] == '\n') {
            headEnd = i + 1;
            separatorSize = 2;
            break;
        }
    }
    // Without a limit here, a head that never ends would grow the buffer forever.
    if (headEnd < 0)
        return m_buffer.size() > MAX_HEAD_SIZE ? Malformed : NeedMore;
    if (headEnd > MAX_HEAD_SIZE)
        return Malformed;

    const QByteArray head = m_buffer.left(headEnd);
    m_buffer.remove(0, headEnd + separatorSize);
    request = {};
    return parseHead(head, request);
}

HttpRequestParser::Result HttpRequestParser::parseHead(const QByteArray &head, HttpRequest &request)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // The head includes its last newline, so split leaves an empty element at the end.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return Malformed;

    const QList<QByteArray> parts = lines.first().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[2].startsWith("HTTP/1."))
        return Malformed;
    const QByteArray version = parts[2];
    if (version != "HTTP/1.0" && version != "HTTP/1.1")
        return Malformed;
    const QByteArray target = originForm(parts[1]);
    if (target.isEmpty())
        return Malformed;
    // Spaces, control characters and non-ASCII bytes must arrive percent-encoded.
    for (char c : target) {
        if (uchar(c) <= ' ' || uchar(c) >= 127)
            return Malformed;
    }

    request.method = parts[0];
    request.target = target;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0 || !isToken(lines[i].left(colon)))
            return Malformed;
        // A repeated header replaces the earlier value.
        request.headers.insert(lines[i].left(colon).toLower(), lines[i].mid(colon + 1).trimmed());
    }

    const qsizetype question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    const QByteArray rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    // Empty segments are dropped, so "//a/" gives just "a".
    for (const QByteArray &segment : rawPath.split('/')) {
        if (!segment.isEmpty())
            request.segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
    }
    for (const QByteArray &pair : rawQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first equals sign separates: "a=b=c" has the value "b=c", and "a" alone has an
        // empty one.
        const qsizetype equals = pair.indexOf('=');
        request.query.append({decodeQueryPart(equals < 0 ? pair : pair.left(equals)),
                              equals < 0 ? QString() : decodeQueryPart(pair.mid(equals + 1))});
    }

    const QByteArray connection = request.headers.value("connection").toLower();
    // HTTP/1.1 connections persist unless told to close; HTTP/1.0 ones close unless asked to
    // persist.
    request.keepAlive = version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");

    if (request.headers.contains("transfer-encoding"))
        return Malformed; // request bodies are not expected; chunked ones are not supported
    if (request.headers.contains("content-length")) {
        bool ok = false;
        const qint64 length = request.headers.value("content-length").toLongLong(&ok);
        if (!ok || length < 0)
            return Malformed;
        // Bytes of this body may already be buffered; the next call removes them before looking
        // for a head.
        m_bodyToSkip = length;
    }
    return Complete;
}

} // namespace ExampleServer::Internal
