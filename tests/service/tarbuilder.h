#pragma once

#include <QByteArray>

// Writes tar streams entry by entry, including entries that no well-behaved archiver would
// produce (absolute names, "..", links out of the tree, special files).
class TarBuilder
{
public:
    enum Type : char {
        File = '0',
        HardLink = '1',
        SymLink = '2',
        CharDevice = '3',
        Directory = '5',
        Fifo = '6',
    };

    static constexpr qint64 DEFAULT_MTIME = 1000000000; // September 2001

    TarBuilder &file(const QByteArray &name, const QByteArray &contents, int mode = 0644);
    TarBuilder &directory(const QByteArray &name, int mode = 0755);
    TarBuilder &symLink(const QByteArray &name, const QByteArray &target);
    TarBuilder &hardLink(const QByteArray &name, const QByteArray &target);
    TarBuilder &special(const QByteArray &name, Type type);
    TarBuilder &longName(const QByteArray &name, const QByteArray &contents); // pax "path" record
    TarBuilder &globalHeader(const QByteArray &comment); // as git archive writes the commit

    QByteArray tar() const;
    QByteArray tarGz() const;

    static QByteArray gzip(const QByteArray &data);

private:
    void header(const QByteArray &name, char type, int mode, qint64 size,
                const QByteArray &linkName = {});
    void data(const QByteArray &bytes);
    void paxHeader(char type, const QByteArray &key, const QByteArray &value);

    QByteArray m_tar;
};
