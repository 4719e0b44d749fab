#include "exampletree.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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

} // namespace

ExampleTree::ExampleTree(const QString &folder)
    : m_folder(folder)
{
    walk(folder);
}

void ExampleTree::walk(const QString &path)
{
    DIR *directory = ::opendir(QFile::encodeName(path).constData());
    if (!directory)
        return;
    const int descriptor = ::dirfd(directory);
    while (const dirent *entry = ::readdir(directory)) {
        // Hidden entries, "." and ".." alike.
        if (entry->d_name[0] == '.')
            continue;
        const QString entryPath = path + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        switch (entryType(descriptor, *entry)) {
        case EntryType::File:
        case EntryType::LinkToFile:
            m_files << entryPath;
            break;
        case EntryType::Folder:
            m_folders << entryPath;
            walk(entryPath);
            break;
        case EntryType::LinkToFolder:
            m_folders << entryPath;
            break;
        case EntryType::Other:
            break;
        }
    }
    ::closedir(directory);
}

} // namespace Quorlet::Internal
