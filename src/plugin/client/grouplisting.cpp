/*
 * Finds the group that an address names and lists its projects as examples, in two stages. The
 * constructor derives the API address and the group's path and queues a search, whose answer sets
 * m_groupId and emits ready(); fetch() needs that id. It asks for the group with its projects, and
 * where that list reaches the cap it reads the projects again page by page into a shared Listing.
 * Whole and cut listings both end in complete(), which emits fetched(), while a failure is left in
 * m_state. m_lookups counts the lookups under way.
 */
#include "grouplisting.h"

#include "clientlimits.h"
#include "clienttr.h"
#include "example.h"
#include "logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QNetworkReply>
#include <QSslSocket>

#include <optional>

namespace Quorlet::Internal {

namespace {

const char API_PATH[] = "/api/v4";
const char SEARCH_PATH[] = "/groups?search=\"%1\"";
const char FETCH_PATH[] = "/groups/%1";
const char PROJECTS_PATH[] = "/groups/%1/projects?per_page=%2&page=%3";

// A body that is not JSON gives a null document, which the callers turn into their own failures.
// The log gets just the start of the body, as a reply can be long.
QJsonDocument parseReply(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        qCDebug(Log::api) << "Json response:" << body.left(ClientLimits::LOGGED_REPLY_BYTES)
                          << "Json parse error: " << error.errorString();
    return document;
}

QJsonDocument getReply(QNetworkReply *reply)
{
    return parseReply(reply->readAll());
}

// The group object of a search or listing reply: the object itself, or the first element of an array.
QJsonObject groupObject(const QJsonDocument &document, const char *severalMessage)
{
    if (!document.isArray())
        return document.object();
    const QJsonArray groups = document.array();
    if (groups.size() > 1)
        qCDebug(Log::api) << severalMessage;
    // An empty array has no first element: at(0) is then undefined and gives an empty object,
    // which the callers find to lack its members.
    return groups.at(0).toObject();
}

// A search finds every group whose name or path holds the text: where the server tells the
// groups' full paths, the one of the address is taken, and none when none has it.
std::optional<QJsonObject> groupOfPath(const QJsonDocument &document, const QString &path)
{
    // There are three outcomes: no value when the reply tells no full paths, so the caller falls
    // back to the first group; an empty object when it tells some but none fits; otherwise the
    // group itself.
    if (!document.isArray())
        return std::nullopt;
    const QJsonArray groups = document.array();
    bool told = false;
    for (const QJsonValue &group : groups) {
        const QJsonValue fullPath = group.toObject().value(QLatin1String("full_path"));
        if (!fullPath.isString())
            continue;
        told = true;
        // Compared whole: for the address path tools/demo, a group tools/demo-old that the same
        // search found is passed over, while Tools/Demo is taken.
        if (fullPath.toString().compare(path, Qt::CaseInsensitive) == 0)
            return group.toObject();
    }
    return told ? std::make_optional(QJsonObject()) : std::nullopt;
}

QString pageNotReceived(int page)
{
    return ClientTr::tr("Fetch error: page %1 of the group's projects not received").arg(page);
}

} // namespace

GroupListing::GroupListing(RequestSender &sender, const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_sender(sender)
{
    // Scheme, host and port come from the address and its path is replaced: /tools/demo becomes
    // /api/v4.
    m_apiBase = url;
    m_apiBase.setPath(QString());
    m_apiBase.setPath(QLatin1String(API_PATH));
    m_state.server = RequestSender::serverOf(m_apiBase);
    if (!m_apiBase.isValid() || m_apiBase.isLocalFile() || m_apiBase.scheme().isEmpty()) {
        qCDebug(Log::api) << "Provided repository url is not valid:" << url.toString();
        // Kept in the state without a signal, since nobody can be connected to this object while
        // it is being constructed. No search is queued, so m_groupId stays unset.
        setFailure(ListingFailure::InvalidAddress);
        return;
    }

    // One slash is taken off at either end: /tools/demo/ becomes tools/demo, the form in which the
    // server writes full paths, as groupOfPath() compares them.
    QString group = url.path(QUrl::FullyDecoded);
    if (group.startsWith(QLatin1Char('/')))
        group.remove(0, 1);
    if (group.endsWith(QLatin1Char('/')))
        group.chop(1);
    m_state.group = group;
    if (group.isEmpty()) {
        qCDebug(Log::api) << "Provided repository url has no group:" << url.toString();
        setFailure(ListingFailure::InvalidAddress);
        return;
    }

    if (!QSslSocket::supportsSsl()) {
        qCDebug(Log::api) << "Platform SSL support is not detected - connection to the "
                             "repositories most likely will not be established!";
    }

    // Counted before the queued call runs, so that the listing does not look idle in between. The
    // call is queued to let the creator connect to the signals first.
    ++m_lookups; // the search, from now on
    QMetaObject::invokeMethod(this, &GroupListing::findGroup, Qt::QueuedConnection);
}

void GroupListing::shutdown()
{
    m_shutDown = true;
    m_lookups = 0;
}

RequestSender::Request GroupListing::lookup(const QUrl &url, ReplyLimit::Kind kind,
                                            const std::function<void(QNetworkReply &)> &onSuccess,
                                            const FailureHandler &onFailure)
{
    // Counted as the request is made, not as it is sent, so a request made here must also be sent.
    // Both handlers count it off before they pass the result on: a follow-up lookup started there
    // adds its own count, and receivers of signals see the right one.
    ++m_lookups;
    return {url, "application/json", kind,
            [this, onSuccess](QNetworkReply &reply) {
                --m_lookups;
                onSuccess(reply);
            },
            [this, kind, onFailure](const RequestSender::RequestError &failure) {
                --m_lookups;
                // The search and the group request bring no handler and use the common one; the
                // pages bring their own, as a page too large does not fail the listing.
                if (onFailure)
                    onFailure(failure);
                else
                    lookupFailed(failure, kind);
            },
            {},
            [this](int httpStatus, qint64 delayMs) { emit waiting(httpStatus, delayMs); }};
}

// The sender has reported a network error already; a reply too large is reported here.
void GroupListing::lookupFailed(const RequestSender::RequestError &failure, ReplyLimit::Kind kind)
{
    if (failure.kind == ListingFailure::TooLarge)
        reportFailure(failure.kind, ReplyLimit::exceeded(kind, m_state.server));
    else
        setFailure(failure.kind, failure.text, failure.cause);
}

void GroupListing::findGroup()
{
    --m_lookups; // counted again by the lookup
    if (m_shutDown)
        return;
    emit statusChanged(ClientTr::tr("Searching examples"));
    // The path was decoded above and the pattern holds quotes: tolerant parsing encodes characters
    // such as quotes and spaces that an address cannot hold.
    const QUrl url(m_apiBase.toString() + QString::fromLatin1(SEARCH_PATH).arg(m_state.group),
                   QUrl::TolerantMode);
    m_sender.send(lookup(url, ReplyLimit::GroupSearch,
                         [this](QNetworkReply &reply) { onGroupFound(getReply(&reply)); }));
}

void GroupListing::onGroupFound(const QJsonDocument &document)
{
    // Clears the message of the search, so that it does not stay when the answer is a failure
    // without a text.
    emit statusChanged(QString());
    if (document.isNull()) {
        reportFailure(ListingFailure::InvalidReply,
                      ClientTr::tr("Search error: request return null object"));
        return;
    }

    const std::optional<QJsonObject> ofPath = groupOfPath(document, m_state.group);
    if (ofPath && ofPath->isEmpty()) {
        reportFailure(ListingFailure::NoSuchGroup,
                      ClientTr::tr("Search error: no group found has the path %1").arg(m_state.group));
        return;
    }
    const QJsonObject group
        = ofPath ? *ofPath
                 : groupObject(document, "Search request return more than 1 object - taking first");
    if (!group.contains(QLatin1String("id"))) {
        reportFailure(ListingFailure::NoSuchGroup,
                      ClientTr::tr("Search error: request return wrong data - no id field"));
        return;
    }

    // An id that is not a whole number within the range of int reads as 0, which is also the mark
    // for "no group" that fetch() tests.
    m_groupId = group.value(QLatin1String("id")).toInt();
    if (m_groupId == 0) {
        setFailure(ListingFailure::NoSuchGroup);
        return;
    }

    emit statusChanged(ClientTr::tr("API client is ready"));
    emit ready();
}

void GroupListing::fetch()
{
    if (m_shutDown)
        return;
    if (m_groupId == 0) {
        emit statusChanged(
            ClientTr::tr("Repository error: group id not found - unable to fetch examples"));
        return;
    }

    emit statusChanged(ClientTr::tr("Fetch examples"));
    const QUrl url(m_apiBase.toString() + QString::fromLatin1(FETCH_PATH).arg(m_groupId));
    m_sender.send(lookup(url, ReplyLimit::GroupFetch,
                         [this](QNetworkReply &reply) { onFetched(getReply(&reply)); }));
}

void GroupListing::onFetched(const QJsonDocument &document)
{
    emit statusChanged(QString());
    if (document.isNull()) {
        reportFailure(ListingFailure::InvalidReply,
                      ClientTr::tr("Fetch error: request return null object"));
        return;
    }

    const QJsonObject group
        = groupObject(document, "Fetch request return more than 1 object - taking first");
    // The member is looked for by name because an empty list is a good answer: a group without
    // projects completes with no examples, while a reply without the member fails.
    if (!group.contains(QLatin1String("projects"))) {
        reportFailure(ListingFailure::InvalidReply,
                      ClientTr::tr("Fetch error: request return wrong data - no projects field"));
        return;
    }

    const QJsonArray projects = group.value(QLatin1String("projects")).toArray();
    // A list as long as the cap may have been cut there by the server, so it is dropped and the
    // projects are read from page 1. If the cap were 100, 99 projects would be taken as they are
    // and 100 would start the paging.
    if (projects.size() >= ClientLimits::LISTING_CAP) {
        fetchPage(std::make_shared<Listing>(), 1);
        return;
    }

    Repository::Examples examples;
    for (const QJsonValue &project : projects) {
        const auto example = Repository::ExamplePtr::create(project.toObject());
        if (example->isValid())
            examples.append(example);
    }
    complete(examples);
}

// Pages are asked for one after the other, since the reply to one names the next. The handlers
// share ownership of the listing, which so lives from page to page and goes with the last handler
// that holds it.
void GroupListing::fetchPage(const std::shared_ptr<Listing> &listing, int page)
{
    const QUrl url(m_apiBase.toString()
                   + QString::fromLatin1(PROJECTS_PATH)
                         .arg(m_groupId)
                         .arg(ClientLimits::PER_PAGE)
                         .arg(page));
    m_sender.send(lookup(
        url, ReplyLimit::ListingPage,
        [this, listing, page](QNetworkReply &reply) { onPage(listing, page, reply); },
        [this, listing, page](const RequestSender::RequestError &failure) {
            // Another attempt cannot make a page smaller: the listing keeps what it has.
            if (failure.kind == ListingFailure::TooLarge) {
                cutListing(*listing, ReplyLimit::exceeded(ReplyLimit::ListingPage, m_state.server));
                return;
            }
            // Other failures end the listing without fetched(): the pages read so far are dropped,
            // not delivered as a cut listing.
            setFailure(failure.kind, failure.text, failure.cause);
            emit statusChanged(pageNotReceived(page));
        }));
}

void GroupListing::onPage(const std::shared_ptr<Listing> &listing, int page, QNetworkReply &reply)
{
    const QByteArray body = reply.readAll();
    listing->bytesRead += body.size();
    // Checked before parsing, and the page that crosses the limit is left out whole: with a limit
    // of 10 MB and pages of 4 MB, the third brings the sum to 12 and the listing keeps two pages.
    if (listing->bytesRead > ClientLimits::MAX_LISTING_BYTES) {
        const QString size = QLocale().formattedDataSize(ClientLimits::MAX_LISTING_BYTES, 1,
                                                         QLocale::DataSizeTraditionalFormat);
        cutListing(*listing, ClientTr::tr("the pages of a group may take at most %1 in all").arg(size));
        return;
    }
    const QJsonDocument document = parseReply(body);
    // Covers a body that could not be parsed as well, as a null document is no array.
    if (!document.isArray()) {
        reportFailure(ListingFailure::InvalidReply, pageNotReceived(page));
        return;
    }
    ++listing->pagesRead;
    listing->lastPage = page;
    const Added added = addPage(*listing, document.array());

    const QByteArray next = reply.rawHeader("x-next-page").trimmed();
    // Reaching the limit exactly is no cut by itself. If it were 1000, a listing of 1000 projects
    // with no next page is complete; a further entry on the page, or a next page named, makes it a
    // cut one.
    if (added.full || (!next.isEmpty() && listing->ids.size() >= ClientLimits::MAX_PROJECTS)) {
        cutListing(*listing, ClientTr::tr("a group is listed with at most %1 projects")
                                 .arg(QLocale().toString(ClientLimits::MAX_PROJECTS)));
        return;
    }
    // Decided before the next page is judged: a last page that brings nothing new, such as an
    // empty one, completes the listing and does not cut it.
    if (next.isEmpty()) {
        complete(listing->examples);
        return;
    }
    const QString problem = nextPageProblem(*listing, added.grown, next);
    if (!problem.isEmpty()) {
        cutListing(*listing, problem);
        return;
    }
    // The checks above leave a number after this page and within MAX_PAGES, so the conversion
    // cannot fail.
    fetchPage(listing, next.toInt());
}

// Why the listing cannot go on with the next page; empty when it can. Pages are read in rising
// order, so a next page that repeats one comes before the page that names it.
QString GroupListing::nextPageProblem(const Listing &listing, bool grown,
                                      const QByteArray &next) const
{
    // Together these rules make the reading end whatever the server answers: a page must add a
    // project, and the numbers must rise up to MAX_PAGES. After page 3, a next page 5 is accepted,
    // while 3 or 2 is not.
    const int page = listing.lastPage;
    if (!grown)
        return ClientTr::tr("page %1 holds no project that was not listed before").arg(page);
    bool isNumber = false;
    // A number too large for int fails here like a text does.
    const int number = next.toInt(&isNumber);
    if (!isNumber || number < 1) {
        return ClientTr::tr("page %1 names \"%2\" as the next page, which is not a page number")
            .arg(QString::number(page), QString::fromLatin1(next.left(20)));
    }
    if (number <= page) {
        return ClientTr::tr("page %1 names page %2 as the next page, which is not after it")
            .arg(page)
            .arg(number);
    }
    if (number > ClientLimits::MAX_PAGES)
        return ClientTr::tr("a group is listed with at most %1 pages").arg(ClientLimits::MAX_PAGES);
    return {};
}

GroupListing::Added GroupListing::addPage(Listing &listing, const QJsonArray &projects)
{
    Added added;
    for (const QJsonValue &project : projects) {
        // Tested before an entry is taken, so full means that the page held at least one more
        // entry than the limit let in.
        if (listing.ids.size() >= ClientLimits::MAX_PROJECTS) {
            added.full = true;
            break;
        }
        const auto example = Repository::ExamplePtr::create(project.toObject());
        // Projects created or deleted while the pages are read shift the pages: the same
        // project may come twice.
        const QString id = example->projectId();
        if (listing.ids.contains(id))
            continue;
        // Invalid projects are remembered too: they count towards the limit and as growth, so a
        // page that holds none but new invalid ones does not end the listing. Projects without an
        // id share the id "0" and count as one.
        listing.ids.insert(id);
        added.grown = true;
        if (example->isValid())
            listing.examples.append(example);
    }
    return added;
}

void GroupListing::complete(const Repository::Examples &examples, const QString &cut)
{
    // The state is settled before fetched() is emitted, so that its receivers can read it. A cut
    // listing is no failure: it has ListingFailure::None and the reason in m_state.cut.
    setFailure(ListingFailure::None);
    m_state.cut = cut;
    m_listed = true;
    emit fetched(examples);
}

void GroupListing::cutListing(const Listing &listing, const QString &reason)
{
    // Counts the pages that went into the listing, not the one that caused the cut: when the first
    // page is too large, the text says 0 pages and no examples are delivered.
    const QString cut = ClientTr::tr("The listing of group %1 was cut after %2 pages: %3")
                            .arg(m_state.group, QString::number(listing.pagesRead), reason);
    emit statusChanged(cut);
    complete(listing.examples, cut);
}

void GroupListing::reportFailure(ListingFailure failure, const QString &status)
{
    // Stored before the signal, so that whoever receives the status finds the failure in the state
    // already.
    setFailure(failure, status);
    emit statusChanged(status);
}

void GroupListing::setFailure(ListingFailure failure, const QString &text, const QString &cause)
{
    // The three are replaced together, so that no text or cause of an earlier failure outlives it;
    // ListingFailure::None with the default texts clears them.
    m_state.failure = failure;
    m_state.failureText = text;
    m_state.failureCause = cause;
}

} // namespace Quorlet::Internal
