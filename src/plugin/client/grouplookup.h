#pragma once

#include "repository.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace Quorlet::Internal {

class ApiClient;

// Asks the server of a repository address whether it has the address's group, with a client of
// its own that lists nothing: for an address the user types in, before it is configured. The
// answer comes within a bounded time; a lookup that is destroyed aborts its requests. finished()
// may come while the client reports the answer: a lookup that ends is deleted later, not in a
// slot of finished().
class GroupLookup : public QObject
{
    Q_OBJECT

public:
    explicit GroupLookup(const QUrl &url, QObject *parent = nullptr);
    ~GroupLookup() override;

    QUrl url() const { return m_url; }
    // The server and the group from the start; after finished(), the failure: None when the
    // server has the group.
    const Repository::ListingState &state() const { return m_state; }

signals:
    void finished();

private:
    void check();
    void finish(Repository::ListingFailure failure, const QString &text = {},
                const QString &cause = {});

    const QUrl m_url;
    std::unique_ptr<ApiClient> m_client;
    QTimer m_deadline;
    Repository::ListingState m_state;
    bool m_running = true;
};

} // namespace Quorlet::Internal
