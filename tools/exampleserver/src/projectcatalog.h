#pragma once

#include "projecttree.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ExampleServer::Internal {

inline constexpr char DESCRIPTION_FILE[] = ".gitlab-project.json";

// What the server tells about one project folder.
struct ProjectInfo
{
    QString path;           // the folder name
    QString absoluteDir;
    qint64 id = 0;
    QString name;
    QString description;
    QStringList tags;       // sorted
    QString avatarFile;     // absolute path, empty without avatar
    QString defaultBranch;
    QDateTime createdAt;    // UTC
    QDateTime lastActivityAt;
    bool timesApplied = false;
    QDateTime descriptionModified; // counts as a file modification unless the times are given

    QString avatarName() const;
    bool hasAvatar() const { return !avatarFile.isEmpty(); }
};

// The project folders of the root folder, read anew on every call.
class ProjectCatalog
{
public:
    ProjectCatalog(const QString &rootDir, const QString &groupPath);

    QString rootDir() const { return m_rootDir; }
    QString groupPath() const { return m_groupPath; }
    QString groupName() const;
    qint64 groupId() const;

    // Sorted by path. With withTimes the files are scanned for the creation and activity times.
    QList<ProjectInfo> projects(bool withTimes) const;
    // Scans the files of projects first to last for their times, the projects side by side.
    static void applyTimes(QList<ProjectInfo> &projects, qsizetype first, qsizetype last);
    std::optional<ProjectInfo> findById(qint64 id, bool withTimes) const;
    std::optional<ProjectInfo> findByPath(const QString &path, bool withTimes) const;

    // Creation and activity times from the files unless the description file gives them.
    static void applyTimes(ProjectInfo &project, const QList<ProjectEntry> &entries);
    static QList<ProjectEntry> archiveEntries(const ProjectInfo &project);

    static qint64 stableId(const QString &key);

private:
    QString m_rootDir;
    QString m_groupPath;
};

} // namespace ExampleServer::Internal
