#pragma once

#include "replylimit.h"
#include "repository.h"
#include "requestsender.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QJsonArray;
class QJsonDocument;
class QNetworkReply;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// Finds a repository's group on its server and lists the group's projects, page by page when
// there are many. A listing reads at most MAX_PAGES pages (ClientLimits); a page that adds no
// project, a reply too large, or a next page that is not after the page or lies beyond that
// ends it early: the listing is then cut, and what was listed so far is delivered.
class GroupListing : public QObject
{
    Q_OBJECT

public:
    using ListingFailure = Repository::ListingFailure;

    // Validates the repository address; the group search starts at the next turn of the event
    // loop when it can be used.
    GroupListing(RequestSender &sender, const QUrl &url, QObject *parent = nullptr);

    QUrl apiBase() const { return m_apiBase; }
    qint64 groupId() const { return m_groupId; }
    const Repository::ListingState &state() const { return m_state; }
    bool isBusy() const { return m_lookups > 0; }
    bool hasListed() const { return m_listed; }

    void fetch();
    void shutdown();

signals:
    void ready();
    void statusChanged(QString status);
    void fetched(Repository::Examples examples);
    // A search or listing request waits to be sent again, as the server asked for.
    void waiting(int httpStatus, qint64 delayMs);

private:
    // The projects of a group listed page by page, in server order, each once.
    struct Listing
    {
        Repository::Examples examples;
        QSet<QString> ids;
        int pagesRead = 0;
        int lastPage = 0;    // the number of the page read last
        qint64 bytesRead = 0; // of the pages' bodies
    };
    // What a page added to a listing.
    struct Added
    {
        bool grown = false; // a project not listed before
        bool full = false;  // the listing holds as many projects as it may, and more were offered
    };

    void findGroup();
    void onGroupFound(const QJsonDocument &document);
    void onFetched(const QJsonDocument &document);
    void fetchPage(const std::shared_ptr<Listing> &listing, int page);
    void onPage(const std::shared_ptr<Listing> &listing, int page, QNetworkReply &reply);
    QString nextPageProblem(const Listing &listing, bool grown, const QByteArray &next) const;
    static Added addPage(Listing &listing, const QJsonArray &projects);
    void complete(const Repository::Examples &examples, const QString &cut = {});
    void cutListing(const Listing &listing, const QString &reason);
    // A request of the search or the listing; without onFailure, a failure is recorded as the
    // listing's.
    using FailureHandler = std::function<void(const RequestSender::RequestError &)>;
    RequestSender::Request lookup(const QUrl &url, ReplyLimit::Kind kind,
                                  const std::function<void(QNetworkReply &)> &onSuccess,
                                  const FailureHandler &onFailure = {});
    void lookupFailed(const RequestSender::RequestError &failure, ReplyLimit::Kind kind);
    void reportFailure(ListingFailure failure, const QString &status);
    void setFailure(ListingFailure failure, const QString &text = QString(), const QString &cause = {});

    RequestSender &m_sender;
    QUrl m_apiBase;
    Repository::ListingState m_state;
    qint64 m_groupId = 0;
    int m_lookups = 0;
    bool m_listed = false;
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
