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
void readWhole(QFile &file, QByteArray &contents)
{
    const qint64 size = file.size();
    if (size > 0) {
        contents.resize(qsizetype(size));
        contents.resize(qsizetype(std::max<qint64>(file.read(contents.data(), size), 0)));
        return;
    }
    const qsizetype chunk = 16 * 1024;
    qsizetype total = 0;
    while (true) {
        contents.resize(total + chunk);
        const qint64 count = file.read(contents.data() + total, chunk);
        if (count <= 0)
            break;
        total += qsizetype(count);
    }
    contents.resize(total);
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

bool ExampleTree::Reader::read(qsizetype index, QByteArray &contents)
{
#ifdef QUORLET_LINUX_FILE_CALLS
    return readWithLinuxCalls(index, contents);
#else
    return readWithQt(index, contents);
#endif
}

bool ExampleTree::Reader::readWithQt(qsizetype index, QByteArray &contents)
{
    QFile file(m_tree.files().at(index));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    readWhole(file, contents);
    return true;
}

} // namespace Quorlet::Internal
