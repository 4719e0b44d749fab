#pragma once

#include <QString>
#include <QStringList>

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

private:
    void walk(const QString &path);

    QString m_folder;
    QStringList m_files;
    QStringList m_folders;
};

} // namespace Quorlet::Internal
