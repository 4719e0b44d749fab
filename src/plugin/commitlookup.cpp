#include "commitlookup.h"

#include "example.h"
#include "logging.h"
#include "requestsender.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>

namespace Quorlet::Internal {

namespace {

const char BRANCH_PATH[] = "/projects/%1/repository/branches/%2";
// Small requests; a few at a time keep a large group from opening a connection per example.
const int PARALLEL_REQUESTS = 8;
const QRegularExpression COMMIT_ID(QStringLiteral("^([0-9a-f]{40}|[0-9a-f]{64})$"));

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
    int unanswered = 0;
    QHash<QString, QString> commits;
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
        ++batch->unanswered;
        m_waiting.append({batch, example});
    }
    if (batch->unanswered == 0) {
        const int id = batch->id;
        QMetaObject::invokeMethod(this, [this, id] { emit found(id, {}); }, Qt::QueuedConnection);
        return id;
    }
    sendNext();
    return batch->id;
}

void CommitLookup::shutdown()
{
    m_shutDown = true;
    m_waiting.clear();
}

void CommitLookup::sendNext()
{
    while (!m_shutDown && m_inFlight < PARALLEL_REQUESTS && !m_waiting.isEmpty()) {
        const auto [batch, example] = m_waiting.takeFirst();
        const QString branch = example->object().value(QLatin1String("default_branch")).toString();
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
                                       [this, batch, name](const RequestSender::Failure &) {
                                           onAnswer(batch, name, QString());
                                       }};
        request.reportFailure = false;
        request.sharedConnections = true;
        m_sender.send(request);
    }
}

void CommitLookup::onAnswer(const std::shared_ptr<Batch> &batch, const QString &example,
                            const QString &commit)
{
    --m_inFlight;
    if (m_shutDown)
        return;
    if (!commit.isEmpty())
        batch->commits.insert(example, commit);
    else
        qCDebug(Log::api) << "No commit known for example:" << example;
    if (--batch->unanswered == 0)
        emit found(batch->id, batch->commits);
    sendNext();
}

} // namespace Quorlet::Internal
