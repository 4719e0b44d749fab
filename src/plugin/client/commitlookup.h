#pragma once

#include "repository.h"
#include "requestsender.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace Quorlet::Internal {

// Asks the server which commit the default branch of each example points at
// (GET /projects/:id/repository/branches/:branch), a few requests at a time, so that an update
// need not download an archive to learn that its project did not change.
//
// Each request has a deadline of a few seconds (ReplyLimit::Branch). Once one of a lookup's
// requests stalls, the lookup asks nothing more: its other requests are aborted, and the examples
// not told fall back to their archives, however many they are.
class CommitLookup : public QObject
{
    Q_OBJECT

public:
    CommitLookup(RequestSender &sender, const QUrl &apiBase, QObject *parent = nullptr);

    // Looks the examples up; found() follows once for them, with the id returned here.
    int lookUp(const Repository::Examples &examples);
    // Whether the text is a commit id as GitLab writes it: 40 (SHA-1) or 64 (SHA-256)
    // lowercase hexadecimal digits.
    static bool isCommitId(const QString &text);
    void shutdown();

signals:
    // The commit of each example that the server told, by example name; an example it did not
    // tell (no branch named, no such endpoint, a failure) is missing. stalled: a request got no
    // whole answer in time, and the lookup ended there.
    void found(int id, QHash<QString, QString> commits, bool stalled);

private:
    struct Batch;
    void sendNext();
    void onAnswer(const std::shared_ptr<Batch> &batch, const QString &example, const QString &commit);
    void onFailure(const std::shared_ptr<Batch> &batch, const QString &example,
                   const RequestSender::RequestError &failure);
    void giveUp(const std::shared_ptr<Batch> &batch);
    void answered(const std::shared_ptr<Batch> &batch, int count);

    RequestSender &m_sender;
    const QUrl m_apiBase;
    QList<std::pair<std::shared_ptr<Batch>, Repository::ExamplePtr>> m_waiting;
    int m_inFlight = 0;
    int m_nextId = 1;
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
