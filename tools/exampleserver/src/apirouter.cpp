/*
 * Turns a parsed GET or HEAD request into the JSON, archive or image that GitLab's REST API would
 * answer with. handle picks an endpoint method by the path's segments, the method looks up the
 * group or project in m_catalog, and the JSON builders describe it. Listings go through paginated,
 * which asks a callback for the records of one page only; addPageHeaders then adds the paging
 * headers, also for the made-up listings of endlessPage. The archive and branch endpoints both
 * take the commit from archive. setBaseUrl has to be called before requests are handled, as the
 * links in the answers start with that address.
 */
#include "apirouter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

namespace ExampleServer::Internal {

namespace {

constexpr int DEFAULT_PER_PAGE = 20;
constexpr int MAX_PER_PAGE = 100;
constexpr int MAX_GROUP_PROJECTS = 100;
// Above this many records GitLab leaves out x-total, x-total-pages and the "last" link.
constexpr int COUNT_LIMIT = 10000;
// An avatar is read into memory as a whole, so larger files are answered with 404 instead.
constexpr qint64 MAX_AVATAR_SIZE = 16 * 1024 * 1024;
// Made-up projects of endless listings have ids from here on, above those of the folders.
constexpr qint64 ENDLESS_FIRST_ID = qint64(1) << 32;
constexpr int SHORT_ID_SIZE = 8;
constexpr int LARGEST_PAGE = 2147483647;
const char COMMITTER_NAME[] = "Example Server";
const char COMMITTER_EMAIL[] = "example-server@127.0.0.1";

// An invalid time becomes JSON null; others are given in UTC with milliseconds, such as
// "2020-01-01T00:00:00.000Z".
QJsonValue isoTime(const QDateTime &time)
{
    if (!time.isValid())
        return QJsonValue::Null;
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Encodes each segment on its own so that the slashes between them stay: "my group/a" becomes
// "my%20group/a".
QString encodedPath(const QString &path)
{
    QStringList segments = path.split('/');
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join('/');
}

// Goes by the suffix alone, in any letter case; the file's content is not looked at.
QByteArray imageContentType(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("gif"))
        return "image/gif";
    if (suffix == QLatin1String("svg"))
        return "image/svg+xml";
    if (suffix == QLatin1String("webp"))
        return "image/webp";
    if (suffix == QLatin1String("bmp"))
        return "image/bmp";
    if (suffix == QLatin1String("ico"))
        return "image/vnd.microsoft.icon";
    return "application/octet-stream";
}

// Empty text, text that is no number, zero, negative numbers and numbers too large for an int all
// give the default.
int positiveNumber(const QString &text, int defaultValue)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? value : defaultValue;
}

struct PageRequest
{
    int page;
    int perPage;
};

// Both numbers are at least 1, which the divisions and offsets in paginated rely on. per_page=500
// is cut to 100, while per_page=0 counts as not given and becomes 20.
PageRequest pageRequest(const HttpRequest &request)
{
    return {positiveNumber(request.queryValue(QStringLiteral("page")), 1),
            std::min(positiveNumber(request.queryValue(QStringLiteral("per_page")), DEFAULT_PER_PAGE), MAX_PER_PAGE)};
}

QByteArray endlessNextPage(Fault::NextPage nextPage, int page)
{
    switch (nextPage) {
    case Fault::NextPage::Following:
    case Fault::NextPage::Repeated:
        // Widened first because page may be the largest int, where adding 1 would overflow.
        return QByteArray::number(qint64(page) + 1);
    case Fault::NextPage::Same:
        return QByteArray::number(page);
    case Fault::NextPage::Previous:
        // On page 1 this names page 0. The text "0" is not empty, so addPageHeaders still writes a
        // "next" link for it.
        return QByteArray::number(page - 1);
    case Fault::NextPage::Largest:
        return QByteArray::number(LARGEST_PAGE);
    case Fault::NextPage::Negative:
        return "-1";
    }
    return {};
}

// The index-th project of an endless listing, counted from 0.
ProjectInfo endlessProject(qint64 index)
{
    // Names count from 1 and ids from ENDLESS_FIRST_ID: index 0 is "endless-1" with the first id,
    // index 40 is "endless-41" with that id plus 40.
    const QString number = QString::number(index + 1);
    // A fixed time, so that the same index gives the same project on every request.
    const QDateTime time(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    ProjectInfo project;
    project.path = QLatin1String("endless-") + number;
    project.id = ENDLESS_FIRST_ID + index;
    project.name = QLatin1String("Endless ") + number;
    project.description = QStringLiteral("One of a listing without end");
    project.defaultBranch = QStringLiteral("main");
    project.createdAt = time;
    project.lastActivityAt = time;
    project.timesApplied = true;
    return project;
}

// The search term; a term in double quotes is one phrase.
QString searchTerm(const QString &search)
{
    QString term = search.trimmed();
    // The size check keeps a lone quote as a term of its own. A term of two quotes becomes empty,
    // which the searches treat as no filter.
    if (term.size() >= 2 && term.startsWith('"') && term.endsWith('"'))
        term = term.mid(1, term.size() - 2);
    return term;
}

QString groupFullName(const QString &groupPath)
{
    return groupPath.split('/').join(QLatin1String(" / "));
}

} // namespace

ApiRouter::ApiRouter(const QString &rootDir, const QString &groupPath)
    : m_catalog(rootDir, groupPath)
    , m_countLimit(COUNT_LIMIT)
{}

void ApiRouter::setCountLimit(int limit)
{
    m_countLimit = limit;
}

int ApiRouter::countLimit() const
{
    return m_countLimit;
}

void ApiRouter::setBaseUrl(const QString &baseUrl)
{
    // The lock lets the address be set on one thread while another answers a request; baseUrl()
    // returns a copy made under the same lock.
    QMutexLocker locker(&m_baseUrlMutex);
    m_baseUrl = baseUrl;
}

QString ApiRouter::baseUrl() const
{
    QMutexLocker locker(&m_baseUrlMutex);
    return m_baseUrl;
}

// Matches the path by number and text of its segments. A URL-encoded full path such as
// "examples%2Fdemo" has to arrive as one segment with the slash inside, because isGroup and
// findProject compare it as a whole. Paths that fit no endpoint end in the 404 at the bottom.
HttpResponse ApiRouter::handle(const HttpRequest &request)
{
    // HEAD takes the same way as GET and gets the full response object; nothing here drops the
    // body.
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse response = HttpResponse::error(405);
        response.setHeader("Allow", "GET, HEAD");
        return response;
    }
    const QStringList &s = request.segments;
    if (s.size() >= 2 && s[0] == QLatin1String("api") && s[1] == QLatin1String("v4")) {
        const QStringList api = s.mid(2);
        if (api == QStringList{QStringLiteral("groups")})
            return searchGroups(request);
        if (api.size() == 2 && api[0] == QLatin1String("groups"))
            return group(api[1]);
        if (api.size() == 3 && api[0] == QLatin1String("groups") && api[2] == QLatin1String("projects"))
            return groupProjects(api[1], request);
        if (api.size() == 2 && api[0] == QLatin1String("projects"))
            return project(api[1]);
        // What follows "archive" is handed on as the format: empty for "archive", ".tar.gz" for
        // "archive.tar.gz". projectArchive answers other endings with 404.
        if (api.size() == 4 && api[0] == QLatin1String("projects") && api[2] == QLatin1String("repository")
            && api[3].startsWith(QLatin1String("archive")))
            return projectArchive(api[1], api[3].mid(int(qstrlen("archive"))));
        // A branch name may hold slashes, so the remaining segments are joined again: "feature"
        // and "x" are looked up as "feature/x".
        if (api.size() >= 5 && api[0] == QLatin1String("projects") && api[2] == QLatin1String("repository")
            && api[3] == QLatin1String("branches"))
            return branch(api[1], api.mid(4).join('/'));
    }
    if (s.size() == 7 && s.mid(0, 5) == QStringList{"uploads", "-", "system", "project", "avatar"})
        return avatar(s[5], s[6]);
    return HttpResponse::error(404, "Not found");
}

// The server has one group, so the result is a list of one or none. Without a term the group is
// listed; otherwise its path or its name has to contain the term, in any letter case.
HttpResponse ApiRouter::searchGroups(const HttpRequest &request) const
{
    const QString term = searchTerm(request.queryValue(QStringLiteral("search")));
    QJsonArray groups;
    if (term.isEmpty() || m_catalog.groupPath().contains(term, Qt::CaseInsensitive)
        || m_catalog.groupName().contains(term, Qt::CaseInsensitive))
        groups.append(groupJson());
    return paginated(groups, request);
}

HttpResponse ApiRouter::group(const QString &groupKey) const
{
    if (!isGroup(groupKey))
        return HttpResponse::error(404, "Group Not Found");
    QJsonObject object = groupJson();
    const QJsonObject owner = namespaceJson();
    // Only the projects shown are scanned for their times.
    QList<ProjectInfo> infos = m_catalog.projects(false);
    // Cut before the times are applied, so that a folder with 500 projects costs 100 scans and not
    // 500.
    if (infos.size() > MAX_GROUP_PROJECTS)
        infos.resize(MAX_GROUP_PROJECTS);
    // The last index is inclusive. Without projects the range is 0 to -1, which applyTimes has to
    // take as empty.
    ProjectCatalog::applyTimes(infos, 0, infos.size() - 1);
    QJsonArray projects;
    for (const ProjectInfo &info : std::as_const(infos))
        projects.append(projectJson(info, owner));
    object.insert(QLatin1String("projects"), projects);
    object.insert(QLatin1String("shared_projects"), QJsonArray());
    return HttpResponse::json(QJsonDocument(object));
}

HttpResponse ApiRouter::groupProjects(const QString &groupKey, const HttpRequest &request) const
{
    if (!isGroup(groupKey))
        return HttpResponse::error(404, "Group Not Found");
    const QString term = searchTerm(request.queryValue(QStringLiteral("search")));
    // Built once and shared by the projects of the page, as namespaceJson looks up the root
    // folder's times on each call.
    const QJsonObject owner = namespaceJson();
    QList<ProjectInfo> infos = m_catalog.projects(false);
    // Filtering comes before paging, so that the total and the page numbers count the matching
    // projects only.
    infos.removeIf([&term](const ProjectInfo &info) {
        return !term.isEmpty() && !info.path.contains(term, Qt::CaseInsensitive)
               && !info.name.contains(term, Qt::CaseInsensitive);
    });
    // Only the projects of the page asked for are scanned for their times.
    const auto page = [this, &infos, &owner](qsizetype first, qsizetype last) {
        // Fills in the times inside infos itself, which is why the list is captured by reference;
        // first and last are both included.
        ProjectCatalog::applyTimes(infos, first, last);
        QJsonArray projects;
        for (qsizetype i = first; i <= last; ++i)
            projects.append(projectJson(infos.at(i), owner));
        return projects;
    };
    return paginated(infos.size(), page, request);
}

HttpResponse ApiRouter::project(const QString &projectKey) const
{
    const std::optional<ProjectInfo> info = findProject(projectKey, true);
    if (!info)
        return HttpResponse::error(404, "Project Not Found");
    return HttpResponse::json(QJsonDocument(projectJson(*info, namespaceJson())));
}

HttpResponse ApiRouter::projectArchive(const QString &projectKey, const QString &format)
{
    // Looked up without times, since archive() applies them from the entries it lists anyway.
    std::optional<ProjectInfo> info = findProject(projectKey, false);
    if (!info)
        return HttpResponse::error(404, "Project Not Found");
    if (!format.isEmpty() && format != QLatin1String(".tar.gz"))
        return HttpResponse::error(404, "Not found");
    const std::shared_ptr<const Archive> result = archive(*info);
    HttpResponse response = HttpResponse::bytes("application/octet-stream", result->gzip);
    response.setHeader("Content-Disposition", "attachment; filename=\"" + result->topFolder.toUtf8() + ".tar.gz\"");
    response.setHeader("Content-Transfer-Encoding", "binary");
    // The commit id follows the files' contents, names and modes, so the tag stays the same until
    // one of these changes.
    response.setHeader("ETag", '"' + result->commitId.toLatin1() + '"');
    return response;
}

HttpResponse ApiRouter::branch(const QString &projectKey, const QString &branchName)
{
    const std::optional<ProjectInfo> info = findProject(projectKey, false);
    if (!info)
        return HttpResponse::error(404, "Project Not Found");
    // Only the default branch exists; git's branch names are case-sensitive.
    if (branchName != info->defaultBranch)
        return HttpResponse::error(404, "Branch Not Found");
    // The commit's id and time are known only from the archive, so asking for the branch needs the
    // archive too, although none of its bytes are sent.
    return HttpResponse::json(QJsonDocument(branchJson(*info, *archive(*info))));
}

HttpResponse ApiRouter::endlessPage(const HttpRequest &request, Fault::NextPage nextPage) const
{
    const PageRequest asked = pageRequest(request);
    // Repeated changes only the records, not the page number reported. With 20 per page, page 3
    // lists indexes 40 to 59, or 0 to 19 when repeated. The 64-bit type keeps the product below
    // from overflowing on page 2147483647.
    const qint64 listedPage = nextPage == Fault::NextPage::Repeated ? 1 : asked.page;
    const QJsonObject owner = namespaceJson();
    QJsonArray projects;
    for (int i = 0; i < asked.perPage; ++i)
        projects.append(projectJson(endlessProject((listedPage - 1) * asked.perPage + i), owner));
    HttpResponse response = HttpResponse::json(QJsonDocument(projects));
    // The total is left at its default, which has to be negative for addPageHeaders to leave out
    // the counts and the "last" link.
    PageHeaders headers;
    headers.page = asked.page;
    headers.perPage = asked.perPage;
    headers.next = endlessNextPage(nextPage, asked.page);
    headers.previous = asked.page > 1 ? QByteArray::number(asked.page - 1) : QByteArray();
    addPageHeaders(response, request, headers);
    return response;
}

std::shared_ptr<const Archive> ApiRouter::archive(const ProjectInfo &project)
{
    ProjectInfo info = project;
    // The folder's entries are listed once and serve both the times and the archive. The times go
    // into a copy, as the caller's project is const.
    const QList<ProjectEntry> entries = ProjectCatalog::archiveEntries(info);
    ProjectCatalog::applyTimes(info, entries);
    return m_archives.archive(info, entries);
}

HttpResponse ApiRouter::avatar(const QString &projectId, const QString &fileName) const
{
    bool ok = false;
    const qint64 id = projectId.toLongLong(&ok);
    // An id that is no number skips the lookup and ends in the same 404 as an unknown one.
    const std::optional<ProjectInfo> info = ok ? m_catalog.findById(id, false) : std::nullopt;
    // The name asked for is only compared with the project's own avatar name; the file opened
    // below is the one the catalog holds, not a path made from the request.
    if (!info || !info->hasAvatar() || info->avatarName() != fileName)
        return HttpResponse::error(404, "Not found");
    QFile file(info->avatarFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_AVATAR_SIZE)
        return HttpResponse::error(404, "Not found");
    return HttpResponse::bytes(imageContentType(fileName), file.readAll());
}

// A key that reads as a number is compared with the id only, any other key with the full path in
// any letter case.
bool ApiRouter::isGroup(const QString &groupKey) const
{
    bool numeric = false;
    const qint64 id = groupKey.toLongLong(&numeric);
    if (numeric)
        return id == m_catalog.groupId();
    return groupKey.compare(m_catalog.groupPath(), Qt::CaseInsensitive) == 0;
}

std::optional<ProjectInfo> ApiRouter::findProject(const QString &projectKey, bool withTimes) const
{
    bool numeric = false;
    const qint64 id = projectKey.toLongLong(&numeric);
    if (numeric)
        return m_catalog.findById(id, withTimes);
    // Groups may be nested, so the last slash parts group and project: "a/b/demo" is project
    // "demo" in group "a/b". A key that has no slash and is no number finds nothing.
    const qsizetype slash = projectKey.lastIndexOf('/');
    if (slash < 0 || projectKey.left(slash).compare(m_catalog.groupPath(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return m_catalog.findByPath(projectKey.mid(slash + 1), withTimes);
}

QJsonObject ApiRouter::groupJson() const
{
    const QString base = baseUrl();
    const QString groupPath = m_catalog.groupPath();
    // Without a slash the group is at the top level and its parent_id is null. For "a/b" the
    // parent's id is made from "group:a", so it stays the same although no such group is served.
    const qsizetype slash = groupPath.lastIndexOf('/');
    const QFileInfo root(m_catalog.rootDir());
    // Not every file system records a birth time; the time of the last change stands in for it.
    const QDateTime created = root.birthTime().isValid() ? root.birthTime() : root.lastModified();
    return {
        {QLatin1String("id"), m_catalog.groupId()},
        {QLatin1String("web_url"), base + QLatin1String("/groups/") + encodedPath(groupPath)},
        {QLatin1String("name"), m_catalog.groupName()},
        {QLatin1String("path"), m_catalog.groupName()},
        {QLatin1String("description"), QString()},
        {QLatin1String("visibility"), QStringLiteral("public")},
        {QLatin1String("full_name"), groupFullName(groupPath)},
        {QLatin1String("full_path"), groupPath},
        {QLatin1String("created_at"), isoTime(created)},
        {QLatin1String("parent_id"),
         slash < 0 ? QJsonValue(QJsonValue::Null)
                   : QJsonValue(ProjectCatalog::stableId(QLatin1String("group:") + groupPath.left(slash)))},
        {QLatin1String("avatar_url"), QJsonValue::Null},
    };
}

// Copies its members from groupJson so that a project's namespace cannot differ from the group's
// own answer.
QJsonObject ApiRouter::namespaceJson() const
{
    const QJsonObject group = groupJson();
    QJsonObject result;
    for (const char *key : {"id", "name", "path", "full_path", "parent_id", "avatar_url", "web_url"})
        result.insert(QLatin1String(key), group.value(QLatin1String(key)));
    result.insert(QLatin1String("kind"), QStringLiteral("group"));
    return result;
}

QString ApiRouter::projectWebUrl(const ProjectInfo &info) const
{
    return baseUrl() + '/' + encodedPath(m_catalog.groupPath() + '/' + info.path);
}

QJsonObject ApiRouter::projectJson(const ProjectInfo &info, const QJsonObject &owner) const
{
    const QString base = baseUrl();
    const QString groupPath = m_catalog.groupPath();
    const QString webUrl = projectWebUrl(info);
    // Has to stay in step with handle and avatar: the path must have the seven segments matched
    // there, and the id and file name are the ones avatar compares.
    const QString avatarUrl = info.hasAvatar() ? base + QLatin1String("/uploads/-/system/project/avatar/")
                                                     + QString::number(info.id) + '/'
                                                     + QString::fromLatin1(QUrl::toPercentEncoding(info.avatarName()))
                                               : QString();
    // Sent under both tag_list and topics, so a client may read either name.
    const QJsonArray tags = QJsonArray::fromStringList(info.tags);
    return {
        {QLatin1String("id"), info.id},
        {QLatin1String("description"), info.description},
        {QLatin1String("name"), info.name},
        {QLatin1String("name_with_namespace"), groupFullName(groupPath) + QLatin1String(" / ") + info.name},
        {QLatin1String("path"), info.path},
        {QLatin1String("path_with_namespace"), groupPath + '/' + info.path},
        {QLatin1String("created_at"), isoTime(info.createdAt)},
        {QLatin1String("default_branch"), info.defaultBranch},
        {QLatin1String("tag_list"), tags},
        {QLatin1String("topics"), tags},
        {QLatin1String("http_url_to_repo"), webUrl + QLatin1String(".git")},
        {QLatin1String("web_url"), webUrl},
        {QLatin1String("readme_url"), QJsonValue::Null},
        {QLatin1String("avatar_url"), orNull(avatarUrl)},
        {QLatin1String("forks_count"), 0},
        {QLatin1String("star_count"), 0},
        {QLatin1String("last_activity_at"), isoTime(info.lastActivityAt)},
        {QLatin1String("namespace"), owner},
        {QLatin1String("visibility"), QStringLiteral("public")},
        {QLatin1String("archived"), false},
        {QLatin1String("empty_repo"), false},
    };
}

QJsonObject ApiRouter::branchJson(const ProjectInfo &info, const Archive &archive) const
{
    const QString webUrl = projectWebUrl(info);
    // The one commit time fills the created, authored and committed dates alike.
    const QJsonValue date = isoTime(archive.committedAt);
    const QString title = QStringLiteral("Files of %1").arg(info.name);
    const QJsonObject commit{
        {QLatin1String("id"), archive.commitId},
        {QLatin1String("short_id"), archive.commitId.left(SHORT_ID_SIZE)},
        {QLatin1String("created_at"), date},
        {QLatin1String("parent_ids"), QJsonArray()},
        {QLatin1String("title"), title},
        {QLatin1String("message"), title},
        {QLatin1String("author_name"), QLatin1String(COMMITTER_NAME)},
        {QLatin1String("author_email"), QLatin1String(COMMITTER_EMAIL)},
        {QLatin1String("authored_date"), date},
        {QLatin1String("committer_name"), QLatin1String(COMMITTER_NAME)},
        {QLatin1String("committer_email"), QLatin1String(COMMITTER_EMAIL)},
        {QLatin1String("committed_date"), date},
        {QLatin1String("trailers"), QJsonObject()},
        {QLatin1String("extended_trailers"), QJsonObject()},
        {QLatin1String("web_url"), webUrl + QLatin1String("/-/commit/") + archive.commitId},
    };
    return {
        {QLatin1String("name"), info.defaultBranch},
        {QLatin1String("commit"), commit},
        {QLatin1String("merged"), false},
        {QLatin1String("protected"), true},
        {QLatin1String("developers_can_push"), false},
        {QLatin1String("developers_can_merge"), false},
        {QLatin1String("can_push"), false},
        {QLatin1String("default"), true},
        {QLatin1String("web_url"),
         webUrl + QLatin1String("/-/tree/") + QString::fromLatin1(QUrl::toPercentEncoding(info.defaultBranch))},
    };
}

HttpResponse ApiRouter::paginated(const QJsonArray &items, const HttpRequest &request) const
{
    // Takes items by reference, which is fine because the other paginated calls it before it
    // returns.
    const auto page = [&items](qsizetype first, qsizetype last) {
        QJsonArray pageItems;
        for (qsizetype i = first; i <= last; ++i)
            pageItems.append(items[i]);
        return pageItems;
    };
    return paginated(items.size(), page, request);
}

// Answers one page of total records. pageItems gets the first and last index, both inclusive, and
// is called only when the page holds records. With 45 records and 20 per page there are 3 pages,
// and page 3 asks for 40 to 44.
HttpResponse ApiRouter::paginated(qsizetype total,
                                  const std::function<QJsonArray(qsizetype, qsizetype)> &pageItems,
                                  const HttpRequest &request) const
{
    const PageRequest asked = pageRequest(request);
    // Rounds up, and counts an empty listing as one page, so its "last" link names page 1 and not
    // 0.
    const int totalPages = std::max<int>(1, int((total + asked.perPage - 1) / asked.perPage));

    // In 64 bits, as a high page number times 100 does not fit an int.
    const qint64 first = qint64(asked.page - 1) * asked.perPage;
    const qint64 last = std::min<qint64>(total, first + asked.perPage) - 1;
    // A page past the end is no error: it is answered with 200 and an empty array.
    const QJsonArray items = first <= last ? pageItems(first, last) : QJsonArray();

    HttpResponse response = HttpResponse::json(QJsonDocument(items));
    PageHeaders headers;
    headers.page = asked.page;
    headers.perPage = asked.perPage;
    // From far past the end this leads back to the last page that exists: page 9 of 3 names page
    // 3, not 8.
    headers.previous = asked.page > 1 ? QByteArray::number(std::min(asked.page - 1, totalPages)) : QByteArray();
    headers.next = asked.page < totalPages ? QByteArray::number(asked.page + 1) : QByteArray();
    // A total equal to the limit is still told; only larger ones are left out.
    if (total <= countLimit()) {
        headers.total = total;
        headers.totalPages = totalPages;
    }
    addPageHeaders(response, request, headers);
    return response;
}

void ApiRouter::addPageHeaders(HttpResponse &response, const HttpRequest &request, const PageHeaders &headers) const
{
    response.setHeader("x-page", QByteArray::number(headers.page));
    response.setHeader("x-per-page", QByteArray::number(headers.perPage));
    const bool counted = headers.total >= 0;
    if (counted) {
        response.setHeader("x-total", QByteArray::number(headers.total));
        response.setHeader("x-total-pages", QByteArray::number(headers.totalPages));
    }
    // Set on every page; an empty value tells that there is no such page.
    response.setHeader("x-next-page", headers.next);
    response.setHeader("x-prev-page", headers.previous);

    const auto pageLink = [&](const QByteArray &pageNumber, const char *relation) {
        // Other parameters, such as the search term, have to stay in the link, or the next page
        // would come from a different listing. The paging ones are taken out first so that they do
        // not appear twice: "search=demo&page=2" becomes "page=3&per_page=20&search=demo" for the
        // next page.
        QList<QPair<QString, QString>> query = request.query;
        query.removeIf([](const auto &item) { return item.first == QLatin1String("page")
                                                     || item.first == QLatin1String("per_page"); });
        // The per_page written is the one in use, so a request for 500 gets links with 100. It is
        // prepended before page, which therefore ends up first.
        query.prepend({QStringLiteral("per_page"), QString::number(headers.perPage)});
        query.prepend({QStringLiteral("page"), QString::fromLatin1(pageNumber)});
        QStringList parts;
        for (const auto &[key, value] : std::as_const(query))
            parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
        return '<' + baseUrl().toUtf8() + QUrl::toPercentEncoding(request.path, "/") + '?' + parts.join('&').toLatin1()
               + ">; rel=\"" + relation + '"';
    };
    QList<QByteArray> links;
    if (!headers.previous.isEmpty())
        links.append(pageLink(headers.previous, "prev"));
    if (!headers.next.isEmpty())
        links.append(pageLink(headers.next, "next"));
    // Added whatever the page, so the Link header has at least this entry.
    links.append(pageLink("1", "first"));
    if (counted)
        links.append(pageLink(QByteArray::number(headers.totalPages), "last"));
    response.setHeader("Link", links.join(", "));
}

} // namespace ExampleServer::Internal
