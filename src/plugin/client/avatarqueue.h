#pragma once

#include "repository.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkReply;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class RequestSender;

// Fetches the avatars of downloaded examples, a few at a time, and decodes them off the main
// thread, so that large avatars neither pile up in memory nor hold the event loop.
//
// An avatar holds a turn while it arrives; one that receives nothing for a stall time gives its
// turn to the next and goes on without one, so that avatars that hang or trickle keep no other
// out for long.
class AvatarQueue : public QObject
{
    Q_OBJECT

public:
    // Called once the example has its image, or has none; with a status to report, or an
    // empty one when there is nothing to say.
    using Done = std::function<void(const QString &status)>;

    explicit AvatarQueue(RequestSender &sender, QObject *parent = nullptr);
    ~AvatarQueue() override;

    void fetch(const Repository::ExamplePtr &example, const Done &done);
    // Forgets every avatar without calling back; the sender aborts their requests.
    void shutdown();

private:
    struct Job;
    using JobPtr = std::shared_ptr<Job>;

    void startWaiting();
    void request(const JobPtr &job);
    void endTurn(const JobPtr &job);
    void passStalledTurns();
    void decode(const JobPtr &job, QNetworkReply &reply);
    void finish(const JobPtr &job, const QString &status);

    RequestSender &m_sender;
    QList<JobPtr> m_waiting;   // not requested yet
    QList<JobPtr> m_receiving; // requested, holding a turn
    QTimer m_stallTimer;
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
