#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

namespace ServerTest {

void writeFile(const QString &dir, const QString &relativePath, const QByteArray &contents, bool executable = false);
void setModified(const QString &file, const QDateTime &time);
QByteArray onePixelPng();

// A GET through QNetworkAccessManager, as the plug-in makes it.
struct Reply
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names in lower case

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};
Reply get(const QUrl &url, int timeoutMs = 60000);

// A plain socket for looking at the protocol itself.
struct RawResponse
{
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;         // chunked bodies decoded
    qint64 wireBodySize = 0; // the body's bytes as sent, chunk framing included
};

class RawConnection
{
public:
    explicit RawConnection(const QUrl &baseUrl);

    bool isConnected() const;
    void send(const QByteArray &bytes);
    // The body ends as the headers say: Content-Length, chunked coding, or else the connection's end.
    bool readResponse(RawResponse &response, int timeoutMs = 60000);
    bool readHeaders(RawResponse &response, int timeoutMs = 60000); // stops after the empty line
    // Waits until at least size bytes after the headers read so far have arrived, and takes them all.
    QByteArray readAtLeast(qint64 size, int timeoutMs = 60000);
    bool waitForClosed(int timeoutMs = 60000);
    QByteArray unread() const { return m_buffer; }
    QByteArray poll(); // reads what has arrived so far, without waiting for more

private:
    bool fill(int timeoutMs);
    bool fillTo(qsizetype size, const QDeadlineTimer &deadline);
    bool readChunked(RawResponse &response, const QDeadlineTimer &deadline);

    QTcpSocket m_socket;
    QByteArray m_buffer;
};

QByteArray getRequest(const QByteArray &target, const QByteArray &extraHeaders = {});

struct TarEntry
{
    QByteArray name;     // from a pax "path" record when there is one
    QByteArray rawName;  // the ustar name field
    char type = 0;
    int mode = 0;
    qint64 uid = -1;
    qint64 gid = -1;
    QByteArray uname;
    QByteArray gname;
    qint64 mtime = 0;
    QByteArray data;
};
QList<TarEntry> readTar(const QByteArray &tar, bool *ok); // pax 'x' headers are applied, 'g' ones returned
QByteArray gunzip(const QByteArray &data, bool *ok);

int runProcess(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);

} // namespace ServerTest
