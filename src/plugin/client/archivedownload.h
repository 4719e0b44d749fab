#pragma once

#include "repository.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkReply;
class QTimer;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class ArchiveFile;
class RequestSender;

// One example's archive as the download queue receives it, over all its attempts. Each attempt
// is written to a file of its own as it arrives (ArchiveFile), no faster than the file's thread
// takes it, and its rate is measured afresh: every stall time it is held against the rate floor
// (ClientLimits), and one that stays below the floor over the whole rate window is aborted as
// too slow. The queue decides what follows.
class ArchiveDownload : public std::enable_shared_from_this<ArchiveDownload>
{
public:
    // What the queue hears of an attempt while it arrives.
    struct Watcher
    {
        // At most every progress interval, and at the end.
        std::function<void(qint64 received, qint64 total)> progress;
        // A stall time passed below the rate floor.
        std::function<void()> belowFloor;
    };

    ArchiveDownload(const Repository::ExamplePtr &example, RequestSender &sender);
    ~ArchiveDownload();

    const Repository::ExamplePtr example;
    // Kept for the queue, over the attempts.
    int slowAttempts = 0; // attempts aborted below the rate floor
    bool holdsPlace = false;
    bool cancelled = false;

    // Receives the reply of a new attempt; context holds the connections and the rate's timer.
    void begin(QNetworkReply *reply, QObject *context, const Watcher &watcher);
    // Stops measuring the attempt and forgets its reply; its file stays until it is taken.
    void endAttempt();
    QNetworkReply *reply() const { return m_reply; } // of the attempt that runs
    // The attempt was aborted for staying below the rate floor.
    bool isTooSlow() const { return m_tooSlow; }
    // The file refused what arrived: the rest need not be waited for.
    bool isRefused() const;
    // At the reply's end: hands the rest on and returns the file, closed; null without one.
    // error() says whether everything could be written.
    std::shared_ptr<ArchiveFile> complete(QNetworkReply &reply);
    void dropFile();
    QString error() const { return m_error; } // why the file could not be written

private:
    void stream(QNetworkReply *reply, QObject *context);
    // Hands what has arrived of a successful reply on to the file; all of it at the reply's end,
    // else only as much as the file's queue takes.
    void save(QNetworkReply &reply, bool all = false);
    void watchProgress(QNetworkReply *reply, QObject *context, const Watcher &watcher);
    void startTicker(QObject *context, const Watcher &watcher);
    void checkRate(const Watcher &watcher);

    RequestSender &m_sender;
    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<ArchiveFile> m_file;
    QString m_error;
    bool m_tooSlow = false;
    qint64 m_received = 0;
    qint64 m_receivedAtTick = 0;
    QList<qint64> m_ticks; // what arrived in each stall time of the rate window
    QPointer<QTimer> m_ticker;
};

} // namespace Quorlet::Internal
