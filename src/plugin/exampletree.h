#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <vector>

QT_BEGIN_NAMESPACE
class QStringDecoder;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// The entries below an example folder, read in one walk. The walk is that of a QDirIterator
// with QDirIterator::Subdirectories and without hidden entries: the file system's order, each
// folder's entries right after the folder itself, links listed by their target's type but never
// followed into. Paths are the folder's path, "/" and the path relative to it.
class ExampleTree
{
public:
    explicit ExampleTree(const QString &folder);

    QString folder() const { return m_folder; }
    // What QDir::Files lists: regular files and links to them.
    const QStringList &files() const { return m_files; }
    // What QDir::Dirs | QDir::NoDotAndDotDot lists: folders and links to them.
    const QStringList &folders() const { return m_folders; }

    // Reads whole files of the tree, one at a time, as opening files().at(index) with QFile
    // would. A file is opened by its name in its folder, which stays open while files of the
    // same folder follow: resolving every file's whole path costs more than reading it.
    class Reader
    {
    public:
        explicit Reader(const ExampleTree &tree);
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;

        // The file's bytes into contents, reusing its storage; false when it cannot be opened.
        bool read(qsizetype index, QByteArray &contents);

    private:
        int openFolder(qsizetype folder);

        const ExampleTree &m_tree;
        qsizetype m_folder = -1;
        int m_descriptor = -1;
    };

private:
    // Where a file of files() is: an index into m_nativeFolders (the walked folder first) and
    // its name there.
    struct Location
    {
        qsizetype folder;
        QByteArray name;
    };

    void walk(const QString &path, const QByteArray &nativePath, QStringDecoder &decoder);

    QString m_folder;
    QStringList m_files;
    QStringList m_folders;
    QByteArrayList m_nativeFolders;
    std::vector<Location> m_locations;
};

} // namespace Quorlet::Internal
