#pragma once

#include "archivecache.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "projectcatalog.h"

#include <exampleserver/server.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

namespace ExampleServer::Internal {

// Answers the requests of the GitLab REST API v4 subset and the avatar uploads. Thread-safe: called on the
// server's worker pool.
class ApiRouter
{
public:
    ApiRouter(const QString &rootDir, const QString &groupPath);

    void setBaseUrl(const QString &baseUrl);
    void setCountLimit(int limit);
    HttpResponse handle(const HttpRequest &request);
    // The page asked for of a listing of made-up projects that never ends.
    HttpResponse endlessPage(const HttpRequest &request, Fault::NextPage nextPage) const;

    const ProjectCatalog &catalog() const { return m_catalog; }
    std::shared_ptr<const Archive> archive(const ProjectInfo &project);

private:
    HttpResponse searchGroups(const HttpRequest &request) const;
    HttpResponse group(const QString &groupKey) const;
    HttpResponse groupProjects(const QString &groupKey, const HttpRequest &request) const;
    HttpResponse project(const QString &projectKey) const;
    HttpResponse projectArchive(const QString &projectKey, const QString &format);
    HttpResponse branch(const QString &projectKey, const QString &branchName);
    HttpResponse avatar(const QString &projectId, const QString &fileName) const;

    bool isGroup(const QString &groupKey) const;
    std::optional<ProjectInfo> findProject(const QString &projectKey, bool withTimes) const;

    QJsonObject groupJson() const;
    QJsonObject namespaceJson() const;
    // owner: namespaceJson(), made once for all projects of a listing.
    QJsonObject projectJson(const ProjectInfo &project, const QJsonObject &owner) const;
    QJsonObject branchJson(const ProjectInfo &project, const Archive &archive) const;
    QString projectWebUrl(const ProjectInfo &project) const;

    // The x-* headers and the Link header of one page of a listing.
    struct PageHeaders
    {
        int page = 1;
        int perPage = 20;
        QByteArray next;     // empty on the last page
        QByteArray previous; // empty on the first page
        qint64 total = -1;   // -1: not told
        int totalPages = 0;
    };
    void addPageHeaders(HttpResponse &response, const HttpRequest &request, const PageHeaders &headers) const;
    HttpResponse paginated(const QJsonArray &items, const HttpRequest &request) const;
    // pageItems gives the items first to last of the total.
    HttpResponse paginated(qsizetype total,
                           const std::function<QJsonArray(qsizetype first, qsizetype last)> &pageItems,
                           const HttpRequest &request) const;
    QString baseUrl() const;
    int countLimit() const;

    ProjectCatalog m_catalog;
    ArchiveCache m_archives;
    mutable QMutex m_baseUrlMutex;
    QString m_baseUrl;
    std::atomic<int> m_countLimit;
};

} // namespace ExampleServer::Internal
