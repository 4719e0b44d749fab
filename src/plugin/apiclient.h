#pragma once

#include "repository.h"

#include <QByteArray>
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

// REST API v4 client of one repository group on a GitLab-compatible server.
class ApiClient : public QObject
{
    Q_OBJECT

public:
    using Failure = Repository::Failure;

    ApiClient(const QUrl &url, QObject *parent);
    ~ApiClient() override;

    qint64 groupId() const { return m_groupId; }
    Failure failure() const { return m_failure; }
    QString failureText() const { return m_failureText; } // the server's or the network's message

    void download(const Repository::Examples &examples);
    Repository::ExamplePtr download(const Repository::ExamplePtr &example);

public slots:
    void fetch();

signals:
    void ready();
    void statusChanged(QString status);
    void fetched(Repository::Examples examples);
    void downloaded(Repository::ExamplePtr example);
    // Emitted from the download's worker thread, at most a few times a second.
    void downloadProgress(Repository::ExamplePtr example, qint64 received, qint64 total);
    void downloadFailed(Repository::ExamplePtr example, QString reason);

private:
    void findGroup();
    void onGroupFound(const QJsonDocument &document);
    void onFetched(const QJsonDocument &document);

    // The projects of a group listed page by page, in server order, each once.
    struct Listing
    {
        Repository::Examples examples;
        QSet<QString> ids;
    };
    void fetchPage(const std::shared_ptr<Listing> &listing, int page);
    static bool addPage(Listing &listing, const QJsonArray &projects);
    void emitStatusChanged(const QString &status);
    void setFailure(Failure failure, const QString &text = QString());
    QNetworkReply *makeRequest(const QUrl &url,
                     const QByteArray &contentType,
                     const std::function<void(QNetworkReply &)> &onSuccess,
                     const std::function<void()> &onFailure);

    struct Downloads;
    static Repository::ExamplePtr runDownload(const std::shared_ptr<Downloads> &downloads,
                                              const Repository::ExamplePtr &example);
    void requestArchive(const Repository::ExamplePtr &example, const std::function<void()> &finish);
    void requestImage(const Repository::ExamplePtr &example, const std::function<void()> &finish);
    void watchProgress(QNetworkReply *reply, const Repository::ExamplePtr &example);
    void retireDownloads();

    QUrl m_apiBase;
    QString m_group;
    qint64 m_groupId = 0;
    Failure m_failure = Failure::None;
    QString m_failureText;
    QString m_lastNetworkError; // of the reply whose failure path runs now
    const std::shared_ptr<Downloads> m_downloads;
};

} // namespace Quorlet::Internal
