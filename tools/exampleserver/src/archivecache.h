#pragma once

#include "projectcatalog.h"

#include <QHash>
#include <QMutex>

#include <memory>

namespace ExampleServer::Internal {

struct Archive
{
    QString commitId;   // 40 hex digits
    QString topFolder;  // <path>-<default branch>-<commit id>
    QDateTime committedAt; // the newest file's modification, at most the project's last activity
    QByteArray gzip;    // the .tar.gz bytes
};

// Source archives of the projects, rebuilt only when a project's files (or what the archive shows of the
// project) changed. Thread-safe; concurrent requests for the same project build it once.
class ArchiveCache
{
public:
    std::shared_ptr<const Archive> archive(const ProjectInfo &project, const QList<ProjectEntry> &entries);

    static QString commitIdOf(const QList<QByteArray> &contents, const QList<ProjectEntry> &entries);

private:
    struct Slot
    {
        QMutex mutex;
        QByteArray signature;
        std::shared_ptr<const Archive> archive;
    };

    static std::shared_ptr<const Archive> build(const ProjectInfo &project, const QList<ProjectEntry> &entries);
    std::shared_ptr<Slot> slot(const QString &projectDir);

    QMutex m_mutex;
    QHash<QString, std::shared_ptr<Slot>> m_slots;
};

} // namespace ExampleServer::Internal
