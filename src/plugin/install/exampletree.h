#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

QT_BEGIN_NAMESPACE
class QStringDecoder;
QT_END_NAMESPACE

#if defined(Q_OS_LINUX) && !defined(QUORLET_PORTABLE_FILES)
#define QUORLET_LINUX_FILE_CALLS
#endif

namespace Quorlet::Internal {

// The entries below an example folder, read in one walk. The walk is that of a QDirIterator
// with QDirIterator::Subdirectories and without hidden entries: the file system's order, each
// folder's entries right after the folder itself, links listed by their target's type but never
// followed into. Paths are the folder's path, "/" and the path relative to it.
//
// Qt walks and reads the tree on every platform. On Linux, unless built with
// QUORLET_PORTABLE_FILES, the system's directory calls do (exampletree_linux.cpp), with the
// same results in less time.
class ExampleTree
{
public:
    explicit ExampleTree(const QString &folder);

    // Whether this build walks and reads through the Linux calls.
    static bool usesLinuxCalls();

    // For tests: called with every folder as soon as the walk has listed it, before the walk
    // goes on. An empty function removes the hook.
    using FolderHook = std::function<void(const QString &folder)>;
    static void setFolderListedHook(FolderHook hook);

    QString folder() const { return m_folder; }
    // What QDir::Files lists: regular files and links to them.
    const QStringList &files() const { return m_files; }
    // What QDir::Dirs | QDir::NoDotAndDotDot lists: folders and links to them.
    const QStringList &folders() const { return m_folders; }

    // Reads files of the tree, one at a time, as opening files().at(index) with QFile and
    // reading all of it would, but piece by piece: a large asset never lies whole in memory.
    class Reader
    {
    public:
        // The largest piece handed out at once.
        static constexpr qsizetype PIECE_SIZE = 1024 * 1024;
        // Takes one piece of the file; true when the reading may stop.
        using Visit = std::function<bool(QByteArrayView piece)>;

        explicit Reader(const ExampleTree &tree);
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;

        // Hands the file's bytes to visit in consecutive pieces, none of them empty, in buffer's
        // storage, which is reused; false when the file cannot be opened.
        bool read(qsizetype index, QByteArray &buffer, const Visit &visit);

    private:
        bool readWithQt(qsizetype index, QByteArray &buffer, const Visit &visit);
        bool readWithLinuxCalls(qsizetype index, QByteArray &buffer, const Visit &visit);
        int openFolder(qsizetype folder);
        void closeFolder();

        const ExampleTree &m_tree;
        // The Linux calls find a file by its name in its open folder, which stays open while
        // files of the same folder follow: resolving every file's whole path costs more than
        // reading it.
        qsizetype m_folder = -1;
        int m_descriptor = -1;
    };

private:
    // Where a file of files() is for the Linux calls: an index into m_nativeFolders (the walked
    // folder first) and its name there.
    struct Location
    {
        qsizetype folder;
        QByteArray name;
    };

    void addFolder(const QString &path);
    void walkWithQt();
    void walkWithLinuxCalls(const QString &path, const QByteArray &nativePath,
                            QStringDecoder &decoder);

    QString m_folder;
    QStringList m_files;
    QStringList m_folders;
    QByteArrayList m_nativeFolders;
    std::vector<Location> m_locations;
};

} // namespace Quorlet::Internal
