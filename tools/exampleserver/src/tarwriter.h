#pragma once

#include <QByteArray>

namespace ExampleServer::Internal {

// Writes a tar stream in the form git archive produces: ustar headers owned by root, with pax headers
// for the global comment and for names that do not fit the ustar name field.
class TarWriter
{
public:
    explicit TarWriter(qint64 mtime);

    void reserve(qint64 bytes);
    void addGlobalComment(const QByteArray &comment);
    void addDirectory(const QByteArray &path); // path ends with "/"
    void addFile(const QByteArray &path, bool executable, const QByteArray &contents);
    QByteArray finish(); // end-of-archive blocks, padded to a full record

private:
    void addHeader(const QByteArray &name, char typeFlag, int mode, qint64 size);
    void addData(const QByteArray &data);
    void addExtendedPath(const QByteArray &path);

    qint64 m_mtime;
    QByteArray m_tar;
};

} // namespace ExampleServer::Internal
