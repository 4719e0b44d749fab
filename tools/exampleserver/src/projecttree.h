#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace ExampleServer::Internal {

// One file or folder of a project, as it goes into the source archive.
struct ProjectEntry
{
    QByteArray path;      // relative, "/"-separated UTF-8; folders end with "/"
    QString absolutePath;
    bool directory = false;
    bool executable = false;
    qint64 size = 0;
    qint64 modifiedMs = 0; // milliseconds since the epoch
    QByteArray stamp;      // raw stat fields that change whenever the file's content changes
};

// The files of a project folder in the order git archive writes them. Symbolic links, special files,
// ".git" folders and the excluded top-level files are left out; folders are listed only when they hold files.
class ProjectTree
{
public:
    static QList<ProjectEntry> scan(const QString &projectDir, const QStringList &excludedTopLevelFiles);

    static QDateTime newestModification(const QList<ProjectEntry> &entries);
    static QDateTime oldestModification(const QList<ProjectEntry> &entries);
};

} // namespace ExampleServer::Internal
