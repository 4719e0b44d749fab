#pragma once

#include "example.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QUrl>

#include <memory>

namespace Quorlet::Internal {

class ApiClient;

// One configured online repository: owns the REST client of its address and
// keeps the examples of the client's last listing.
class Repository : public QObject
{
    Q_OBJECT

public:
    using ExamplePtr = QSharedPointer<Example>;
    using Examples = QList<ExamplePtr>;

    // Why the repository has no listing.
    enum class Failure { None, InvalidAddress, Unreachable, NoSuchGroup, InvalidReply };

    Repository(const QUrl &url, QObject *parent);
    ~Repository() override;

    void reset();
    // The client has listed the repository's examples.
    bool isReady() const;
    Failure failure() const;
    QString failureText() const; // the network's message for Failure::Unreachable
    // The client's group search or listing is still in flight.
    bool isBusy() const;
    int downloadsInFlight() const;
    // Stops the client for good: every request is aborted and no new client is made.
    void shutdown();
    QUrl url() const { return m_url; }
    Examples examples() const { return m_examples; }
    void download(const QSet<QString> &names);

signals:
    void downloaded(Repository::ExamplePtr example);
    void fetched();
    void statusChanged(QString status);
    void downloadProgress(Repository::ExamplePtr example, qint64 received, qint64 total);
    void downloadFailed(Repository::ExamplePtr example, QString reason);

private slots:
    void onFetched(Repository::Examples examples);

private:
    const QUrl m_url;
    Examples m_examples;
    std::unique_ptr<ApiClient> m_client;
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal

Q_DECLARE_METATYPE(Quorlet::Internal::Repository::ExamplePtr)
Q_DECLARE_METATYPE(Quorlet::Internal::Repository::Examples)
