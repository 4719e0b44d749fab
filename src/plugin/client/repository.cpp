/*
 * Keeps one client per repository address and passes its signals on to the repository's users.
 * reset() makes and connects the client, whose ready signal starts the listing; the result is
 * stored in m_examples, where download() later looks names up. Commit lookups get ids of the
 * repository's own, mapped from the client's, so that they outlive a replaced client. After
 * shutdown() the client stays for queries, but reset() no longer replaces it.
 */
#include "repository.h"

#include "apiclient.h"
#include "archivefile.h"
#include "example.h"

#include <QHash>

#include <algorithm>

namespace Quorlet::Internal {

namespace {

// The records travel in queued signals between the worker threads and the client's thread.
void registerMetaTypes()
{
    qRegisterMetaType<Repository::ExamplePtr>("Repository::ExamplePtr");
    qRegisterMetaType<Repository::Examples>("Repository::Examples");
    qRegisterMetaType<std::shared_ptr<ArchiveFile>>("std::shared_ptr<ArchiveFile>");
}

} // namespace

// Runs the registration when the program or library is loaded, before a queued connection needs
// the types.
Q_CONSTRUCTOR_FUNCTION(registerMetaTypes)

Repository::Repository(const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_url(url)
{
    reset();
}

Repository::~Repository()
{
    // Members are destroyed in reverse order, which would take m_commitLookups before the client;
    // resetting here keeps the table alive while the client goes.
    m_client.reset();
    m_examples.clear();
}

void Repository::reset()
{
    if (m_shutDown)
        return;
    // Has to precede the new client: the table's keys are the old client's ids, which the new one
    // may give out again.
    dropCommitLookups();
    m_client = std::make_unique<ApiClient>(m_url, nullptr);
    connect(m_client.get(), &ApiClient::downloaded, this, &Repository::downloaded);
    connect(m_client.get(), &ApiClient::fetched, this, &Repository::onFetched);
    connect(m_client.get(), &ApiClient::ready, m_client.get(), &ApiClient::fetch);
    connect(m_client.get(), &ApiClient::statusChanged, this, &Repository::statusChanged);
    connect(m_client.get(), &ApiClient::downloadProgress, this, &Repository::downloadProgress);
    connect(m_client.get(), &ApiClient::downloadFailed, this, &Repository::downloadFailed);
    connect(m_client.get(), &ApiClient::downloadWaiting, this, &Repository::downloadWaiting);
    connect(m_client.get(), &ApiClient::listingWaiting, this, &Repository::listingWaiting);
    connect(m_client.get(), &ApiClient::commitsFound, this, &Repository::onCommitsFound);
}

// The lookups of a client that goes are answered without commits.
void Repository::dropCommitLookups()
{
    // The captured value is the id findCommits() returned, not the client's key; it is copied
    // because the table is cleared before the queued calls run.
    for (const int id : std::as_const(m_commitLookups)) {
        QMetaObject::invokeMethod(this, [this, id] { emit commitsFound(id, {}, false); },
                                  Qt::QueuedConnection);
    }
    m_commitLookups.clear();
}

void Repository::onCommitsFound(int clientId, const QHash<QString, QString> &commits,
                                bool stalled)
{
    // An id not in the table belongs to a lookup already dropped, and its answer is ignored.
    const auto found = m_commitLookups.constFind(clientId);
    if (found == m_commitLookups.cend())
        return;
    const int id = *found;
    m_commitLookups.erase(found);
    emit commitsFound(id, commits, stalled);
}

void Repository::fetch()
{
    if (m_client && !m_shutDown)
        m_client->fetch();
}

bool Repository::isReady() const
{
    return m_client && m_client->hasListed();
}

bool Repository::isBusy() const
{
    return m_client && m_client->isBusy();
}

int Repository::downloadsInFlight() const
{
    return m_client ? m_client->downloadsInFlight() : 0;
}

void Repository::shutdown()
{
    m_shutDown = true;
    // Unlike in reset(), lookups still open get no answer.
    m_commitLookups.clear();
    if (m_client)
        m_client->shutdown();
}

Repository::ListingState Repository::listingState() const
{
    return m_client ? m_client->listingState() : ListingState();
}

void Repository::download(const QSet<QString> &names)
{
    if (names.isEmpty())
        return;

    // The first record of each name, found in one pass: a group may hold thousands.
    QHash<QString, ExamplePtr> first;
    first.reserve(m_examples.size());
    for (const ExamplePtr &example : std::as_const(m_examples)) {
        const QString name = example->name();
        if (names.contains(name) && !first.contains(name))
            first.insert(name, example);
    }

    Examples selected;
    for (const QString &name : names) {
        // A name without a listed example is skipped silently.
        const auto found = first.constFind(name);
        if (found != first.constEnd())
            selected.append(*found);
    }
    m_client->download(selected);
}

void Repository::cancel(const QSet<QString> &names)
{
    if (m_client && !names.isEmpty())
        m_client->cancel(names);
}

int Repository::findCommits(const Examples &examples)
{
    const int id = m_nextLookup++;
    if (!m_client || m_shutDown) {
        // Queued, so that the caller has the id before the answer to it arrives.
        QMetaObject::invokeMethod(this, [this, id] { emit commitsFound(id, {}, false); },
                                  Qt::QueuedConnection);
        return id;
    }
    // The client has to answer after its findCommits() has returned: until then onCommitsFound()
    // cannot match the id.
    m_commitLookups.insert(m_client->findCommits(examples), id);
    return id;
}

void Repository::onFetched(Repository::Examples examples)
{
    m_examples = examples;
    emit fetched();
}

} // namespace Quorlet::Internal
