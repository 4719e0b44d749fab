/*
 * Asks the server for the default branch of each example and gathers the commit ids into one
 * found() per lookUp(). Batches share a waiting list and a limit on requests in flight; each
 * answer or failure frees a place, lowers its batch's count and sends the next. The signal goes
 * out when that count reaches zero. A request that times out makes its whole batch give up, while
 * other batches go on.
 */
#include "commitlookup.h"

#include "clientlimits.h"
#include "example.h"
#include "logging.h"
#include "requestsender.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace Quorlet::Internal {

namespace {

const char BRANCH_PATH[] = "/projects/%1/repository/branches/%2";
// A full id in lower case: 40 hex digits for SHA-1, 64 for SHA-256. Shortened ids and upper case
// do not match.
const QRegularExpression COMMIT_ID(QStringLiteral("^([0-9a-f]{40}|[0-9a-f]{64})$"));

// Malformed JSON or a missing field falls through the chain as an empty string, which fails the
// check like any other text that is not an id.
QString commitOf(const QByteArray &body)
{
    const QString id = QJsonDocument::fromJson(body)
                           .object()
                           .value(QLatin1String("commit"))
                           .toObject()
                           .value(QLatin1String("id"))
                           .toString();
    return CommitLookup::isCommitId(id) ? id : QString();
}

} // namespace

bool CommitLookup::isCommitId(const QString &text)
{
    return COMMIT_ID.match(text).hasMatch();
}

struct CommitLookup::Batch
{
    int id = 0;
    // Counts waiting and sent requests alike.
    int unanswered = 0;
    QHash<QString, QString> commits;
    QHash<QString, QNetworkReply *> sent; // by example name, until answered
    bool stalled = false;
};

CommitLookup::CommitLookup(RequestSender &sender, const QUrl &apiBase, QObject *parent)
    : QObject(parent)
    , m_sender(sender)
    , m_apiBase(apiBase)
{}

int CommitLookup::lookUp(const Repository::Examples &examples)
{
    auto batch = std::make_shared<Batch>();
    batch->id = m_nextId++;
    for (const Repository::ExamplePtr &example : examples) {
        // Without a default branch there is nothing to ask for.
        if (example->object().value(QLatin1String("default_branch")).toString().isEmpty())
            continue;
        // The whole batch is counted before sendNext() runs, so that no answer can bring the count
        // to zero while examples are still being added.
        ++batch->unanswered;
        m_waiting.append({batch, example});
    }
    if (batch->unanswered == 0) {
        const int id = batch->id;
        // Queued, so that the caller has the id before the signal arrives.
        QMetaObject::invokeMethod(this, [this, id] { emit found(id, {}, false); },
                                  Qt::QueuedConnection);
        return id;
    }
    sendNext();
    return batch->id;
}

// Batches with requests still open never emit found(): onAnswer() returns before counting once the
// flag is set.
void CommitLookup::shutdown()
{
    m_shutDown = true;
    m_waiting.clear();
}

void CommitLookup::sendNext()
{
    while (!m_shutDown && m_inFlight < ClientLimits::PARALLEL_COMMIT_LOOKUPS && !m_waiting.isEmpty()) {
        const auto [batch, example] = m_waiting.takeFirst();
        const QString branch = example->object().value(QLatin1String("default_branch")).toString();
        // The encoding keeps a branch such as "feature/x" one path segment, "feature%2Fx". One
        // arg() call fills in both values, so a "%2" within them is not taken for a marker.
        const QUrl url(m_apiBase.toString()
                           + QString::fromLatin1(BRANCH_PATH)
                                 .arg(example->projectId(),
                                      QString::fromLatin1(QUrl::toPercentEncoding(branch))),
                       QUrl::StrictMode);
        ++m_inFlight;
        const QString name = example->name();
        RequestSender::Request request{url, "application/json", ReplyLimit::Branch,
                                       [this, batch, name](QNetworkReply &reply) {
                                           onAnswer(batch, name, commitOf(reply.readAll()));
                                       },
                                       // An update downloads the archive instead: no status.
                                       [this, batch, name](const RequestSender::RequestError &failure) {
                                           onFailure(batch, name, failure);
                                       }};
        request.onSent = [batch, name](QNetworkReply *reply) { batch->sent.insert(name, reply); };
        // A request that waits for its retry has no live reply for giveUp() to abort; givenUp
        // covers it instead.
        request.onWaiting = [batch, name](int, qint64) { batch->sent.remove(name); };
        request.givenUp = [batch] { return batch->stalled; };
        request.reportFailure = false;
        request.sharedConnections = true;
        m_sender.send(request);
    }
}

void CommitLookup::onAnswer(const std::shared_ptr<Batch> &batch, const QString &example,
                            const QString &commit)
{
    // The place is held from sending to the final answer, retries included, and is freed even
    // after shutdown.
    --m_inFlight;
    batch->sent.remove(example);
    if (m_shutDown)
        return;
    if (!commit.isEmpty())
        batch->commits.insert(example, commit);
    else
        qCDebug(Log::api) << "No commit known for example:" << example;
    answered(batch, 1);
    sendNext();
}

void CommitLookup::onFailure(const std::shared_ptr<Batch> &batch, const QString &example,
                             const RequestSender::RequestError &failure)
{
    const QString cause = failure.kind == Repository::ListingFailure::TooLarge
                              ? ReplyLimit::exceeded(ReplyLimit::Branch,
                                                     RequestSender::serverOf(m_apiBase))
                              : failure.cause;
    qCDebug(Log::api) << "Branch request failed:" << example << cause;
    // Before the answer is counted, so that nothing more of the batch is sent.
    if (failure.kind == Repository::ListingFailure::TimedOut && !failure.aborted)
        giveUp(batch);
    // A failure counts as an answer without a commit, so the example is simply absent from the
    // hash in found().
    onAnswer(batch, example, QString());
}

// The server stalls: waiting behind it would take a deadline per request. The requests of the
// batch not answered yet are dropped or aborted; each stalled one was asked once.
void CommitLookup::giveUp(const std::shared_ptr<Batch> &batch)
{
    // Several requests of a batch can time out; only the first one clears the list.
    if (std::exchange(batch->stalled, true) || m_shutDown)
        return;
    const auto waiting = std::remove_if(m_waiting.begin(), m_waiting.end(),
                                        [&batch](const auto &entry) { return entry.first == batch; });
    const int dropped = int(std::distance(waiting, m_waiting.end()));
    m_waiting.erase(waiting, m_waiting.end());
    // The stalled request is still in sent here, as onAnswer() removes it later. With 10 examples,
    // 4 sent and 6 waiting, this logs 10.
    qCDebug(Log::api) << "Branch requests stalled; examples that fall back to their archives:"
                      << dropped + batch->sent.size();
    for (QNetworkReply *reply : std::as_const(batch->sent))
        m_sender.abort(reply);
    // In that example the 6 dropped ones are counted here and the 4 sent ones as each passes
    // through onAnswer(), so found() waits for the stalled request at least.
    answered(batch, dropped);
}

void CommitLookup::answered(const std::shared_ptr<Batch> &batch, int count)
{
    batch->unanswered -= count;
    if (count > 0 && batch->unanswered == 0)
        emit found(batch->id, batch->commits, batch->stalled);
}

} // namespace Quorlet::Internal
