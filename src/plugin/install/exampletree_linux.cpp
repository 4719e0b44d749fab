// The walk and the reads of ExampleTree through Linux's own calls: a directory entry's type comes
// with it, a file is opened by its name in its folder and read without asking for its size,
// and unpacked files keep their access times.
#include "exampletree.h"

#ifdef QUORLET_LINUX_FILE_CALLS // set by exampletree.h for Q_OS_LINUX unless QUORLET_PORTABLE_FILES

#include <QStringDecoder>

#include <algorithm>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorlet::Internal {

namespace {

enum class EntryType { File, Folder, LinkToFile, LinkToFolder, Other };

EntryType typeOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryType::File;
    if (S_ISDIR(mode))
        return EntryType::Folder;
    return EntryType::Other;
}

// The directory entry's own type usually comes with it; only links and file systems that do not
// report types cost a status call.
EntryType entryType(int directory, const dirent &entry)
{
    unsigned char type = entry.d_type;
    struct stat info;
    if (type == DT_UNKNOWN) {
        if (::fstatat(directory, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryType::Other;
        if (!S_ISLNK(info.st_mode))
            return typeOfMode(info.st_mode);
        type = DT_LNK;
    }
    if (type == DT_REG)
        return EntryType::File;
    if (type == DT_DIR)
        return EntryType::Folder;
    if (type != DT_LNK || ::fstatat(directory, entry.d_name, &info, 0) != 0)
        return EntryType::Other; // special files and dangling links
    switch (typeOfMode(info.st_mode)) {
    case EntryType::File:
        return EntryType::LinkToFile;
    case EntryType::Folder:
        return EntryType::LinkToFolder;
    default:
        return EntryType::Other;
    }
}

// Opens for reading, leaving the access time alone where the file's owner may ask for that: a
// freshly unpacked file would otherwise be written back at its first read.
int openForReading(int folder, const char *name)
{
    const int flags = O_RDONLY | O_CLOEXEC;
    const int descriptor = ::openat(folder, name, flags | O_NOATIME);
    if (descriptor >= 0 || errno != EPERM)
        return descriptor;
    return ::openat(folder, name, flags);
}

// Hands the file to visit piece by piece, in buffer's storage, and closes it. No status call
// asks for the size: a regular file reads short only at its end (POSIX), and where a file system
// hands out its data in pieces, those end at block boundaries, so only a read that ends on one
// needs another read to be sure. That spares a system call per file.
void readPiecesAndClose(int descriptor, QByteArray &buffer, const ExampleTree::Reader::Visit &visit)
{
    const qsizetype blockSize = 4096;
    buffer.resize(ExampleTree::Reader::PIECE_SIZE);
    qint64 offset = 0;
    bool ended = false;
    while (!ended) {
        qsizetype size = 0;
        while (size < buffer.size()) {
            const ssize_t count = ::read(descriptor, buffer.data() + size,
                                         size_t(buffer.size() - size));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                ended = true;
                break;
            }
            size += count;
            offset += count;
            if (size < buffer.size() && offset % blockSize != 0) {
                ended = true;
                break;
            }
        }
        if (size > 0 && visit(QByteArrayView(buffer.constData(), size)))
            break;
    }
    ::close(descriptor);
}

} // namespace

void ExampleTree::walkWithLinuxCalls(const QString &path, const QByteArray &nativePath,
                                     QStringDecoder &decoder)
{
    DIR *directory = ::opendir(nativePath.constData());
    if (!directory)
        return;
    const qsizetype folder = m_nativeFolders.size();
    m_nativeFolders << nativePath;
    const int descriptor = ::dirfd(directory);
    while (const dirent *entry = ::readdir(directory)) {
        // Hidden entries, "." and ".." alike.
        if (entry->d_name[0] == '.')
            continue;
        // The name is decoded straight into the entry's path. Like QDirIterator, leave out names
        // that do not decode: no path could name them.
        const QByteArrayView nativeName(entry->d_name);
        QString entryPath(path.size() + 1 + decoder.requiredSpace(nativeName.size()),
                          Qt::Uninitialized);
        QChar *end = std::copy(path.cbegin(), path.cend(), entryPath.data());
        *end++ = QLatin1Char('/');
        end = decoder.appendToBuffer(end, nativeName);
        if (decoder.hasError()) {
            decoder.resetState();
            continue;
        }
        entryPath.truncate(end - entryPath.constData());
        switch (entryType(descriptor, *entry)) {
        case EntryType::File:
        case EntryType::LinkToFile:
            m_files << entryPath;
            m_locations.push_back({folder, QByteArray(entry->d_name)});
            break;
        case EntryType::Folder:
            addFolder(entryPath);
            walkWithLinuxCalls(entryPath, nativePath + '/' + entry->d_name, decoder);
            break;
        case EntryType::LinkToFolder:
            addFolder(entryPath);
            break;
        case EntryType::Other:
            break;
        }
    }
    ::closedir(directory);
}

bool ExampleTree::Reader::readWithLinuxCalls(qsizetype index, QByteArray &buffer,
                                             const Visit &visit)
{
    const Location &location = m_tree.m_locations.at(size_t(index));
    const int folder = openFolder(location.folder);
    const int descriptor = folder >= 0
                               ? openForReading(folder, location.name.constData())
                               : openForReading(AT_FDCWD,
                                                QByteArray(m_tree.m_nativeFolders.at(location.folder)
                                                           + '/' + location.name)
                                                    .constData());
    if (descriptor < 0)
        return false;
    readPiecesAndClose(descriptor, buffer, visit);
    return true;
}

// The folder's descriptor, only for finding names in it; -1 when it cannot be had, and the
// file is then opened by its whole path.
int ExampleTree::Reader::openFolder(qsizetype folder)
{
    if (folder == m_folder)
        return m_descriptor;
    closeFolder();
    m_folder = folder;
    m_descriptor = ::open(m_tree.m_nativeFolders.at(folder).constData(),
                          O_PATH | O_DIRECTORY | O_CLOEXEC);
    return m_descriptor;
}

void ExampleTree::Reader::closeFolder()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

} // namespace Quorlet::Internal

#endif // QUORLET_LINUX_FILE_CALLS
