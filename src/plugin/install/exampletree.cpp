#include "exampletree.h"

#include <QDirIterator>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace Quorlet::Internal {

namespace {

ExampleTree::FolderHook &folderListedHook()
{
    static ExampleTree::FolderHook hook;
    return hook;
}

// Reads the whole file into contents, reusing its storage, as QIODevice::readAll() would: as
// many bytes as its size, or up to its end when it reports none (as files of /proc do). Asking
// for the size costs less than the empty read that ends reading up to the end.
void readPieces(QFile &file, QByteArray &buffer, const ExampleTree::Reader::Visit &visit)
{
    buffer.resize(ExampleTree::Reader::PIECE_SIZE);
    while (true) {
        const qint64 count = file.read(buffer.data(), buffer.size());
        if (count <= 0 || visit(QByteArrayView(buffer.constData(), qsizetype(count))))
            return;
    }
}

} // namespace

ExampleTree::ExampleTree(const QString &folder)
    : m_folder(folder)
{
#ifdef QUORLET_LINUX_FILE_CALLS
    QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    walkWithLinuxCalls(folder, QFile::encodeName(folder), decoder);
#else
    walkWithQt();
#endif
}

bool ExampleTree::usesLinuxCalls()
{
#ifdef QUORLET_LINUX_FILE_CALLS
    return true;
#else
    return false;
#endif
}

void ExampleTree::setFolderListedHook(FolderHook hook)
{
    folderListedHook() = std::move(hook);
}

void ExampleTree::addFolder(const QString &path)
{
    m_folders << path;
    if (const FolderHook &hook = folderListedHook())
        hook(path);
}

void ExampleTree::walkWithQt()
{
    QDirIterator it(m_folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir())
            addFolder(path);
        else
            m_files << path;
    }
}

ExampleTree::Reader::Reader(const ExampleTree &tree)
    : m_tree(tree)
{}

ExampleTree::Reader::~Reader()
{
#ifdef QUORLET_LINUX_FILE_CALLS
    closeFolder();
#endif
}

bool ExampleTree::Reader::read(qsizetype index, QByteArray &buffer, const Visit &visit)
{
#ifdef QUORLET_LINUX_FILE_CALLS
    return readWithLinuxCalls(index, buffer, visit);
#else
    return readWithQt(index, buffer, visit);
#endif
}

bool ExampleTree::Reader::readWithQt(qsizetype index, QByteArray &buffer, const Visit &visit)
{
    QFile file(m_tree.files().at(index));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    readPieces(file, buffer, visit);
    return true;
}

} // namespace Quorlet::Internal
