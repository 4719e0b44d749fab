#include "repositoryregistry.h"

#include "logging.h"
#include "settingsstore.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <limits>

namespace Quorlet::Internal {

namespace {

std::atomic_int minimumRestartIntervalForTesting{0};

// The restart timer's interval in milliseconds. Shorter intervals than the minimum, 0 among
// them (what a negative or overflowing setting loads as), would reset the repositories at
// nearly every turn of the event loop.
int restartInterval(quint32 seconds)
{
    const int testing = minimumRestartIntervalForTesting;
    const int minimum = testing > 0 ? testing : RepositoryRegistry::MIN_RESTART_INTERVAL_MS;
    const int interval = RepositoryRegistry::restartIntervalMs(seconds, minimum);
    if (quint64(interval) > quint64(seconds) * 1000) {
        qCDebug(Log::service) << "Restart interval too short, using the minimum (s, ms):"
                              << seconds << minimum;
    }
    return interval;
}

} // namespace

int RepositoryRegistry::restartIntervalMs(quint32 seconds, int minimumMs)
{
    const quint64 interval = quint64(seconds) * 1000;
    if (interval < quint64(minimumMs))
        return minimumMs;
    return int(std::min<quint64>(interval, std::numeric_limits<int>::max()));
}

RepositoryRegistry::RepositoryRegistry(SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&m_restartTimer, &QTimer::timeout, &m_restartTimer,
            [this] { restartRepositories(); }, Qt::DirectConnection);
    m_restartTimer.setSingleShot(false);
}

// The repositories leave their parent's children as they go.
RepositoryRegistry::~RepositoryRegistry() = default;

void RepositoryRegistry::setMinimumRestartIntervalForTesting(int milliseconds)
{
    minimumRestartIntervalForTesting = milliseconds;
}

void RepositoryRegistry::start()
{
    const Settings &settings = m_store.settings();
    for (auto it = settings.repositories.cbegin(); it != settings.repositories.cend(); ++it)
        create(it.key(), it->url);
    m_restartTimer.start(restartInterval(settings.serviceRestartTimeoutSeconds));
}

bool RepositoryRegistry::add(const QString &name)
{
    if (m_shutDown || find(name))
        return false;
    m_store.refresh();
    if (!m_store.hold(name))
        return false;
    create(name, m_store.settings().repositories.value(name).url);
    // The timer stopped once all the others were ready; the new one may need restarts too.
    if (!m_restartTimer.isActive())
        m_restartTimer.start(restartInterval(m_store.settings().serviceRestartTimeoutSeconds));
    return true;
}

bool RepositoryRegistry::drop(const QString &name)
{
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&name](const Entry &held) { return held.name == name; });
    if (entry == m_entries.end())
        return false;
    const QSharedPointer<Repository> repository = entry->repository;
    m_entries.erase(entry);
    m_store.release(name);
    // Its requests are aborted now. It goes at the next turn of the event loop: the caller may
    // have been reached through its signals.
    repository->shutdown();
    QMetaObject::invokeMethod(this, [repository] {}, Qt::QueuedConnection);
    return true;
}

void RepositoryRegistry::create(const QString &name, const QUrl &url)
{
    const auto repository = QSharedPointer<Repository>::create(url, parent());
    m_entries.append({name, repository});
    emit added(name, repository.data());
}

QSharedPointer<Repository> RepositoryRegistry::find(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        if (entry.name == name)
            return entry.repository;
    }
    return {};
}

QString RepositoryRegistry::nameOf(const Repository *repository) const
{
    for (const Entry &entry : m_entries) {
        if (entry.repository.data() == repository)
            return entry.name;
    }
    return {};
}

QStringList RepositoryRegistry::names() const
{
    QStringList names;
    for (const Entry &entry : m_entries)
        names.append(entry.name);
    return names;
}

void RepositoryRegistry::restart(const QString &name)
{
    const QSharedPointer<Repository> repository = find(name);
    if (!repository || m_shutDown)
        return;
    emit restarting(name, repository.data());
    repository->reset();
}

void RepositoryRegistry::shutdown()
{
    m_shutDown = true;
    m_restartTimer.stop();
    for (const Entry &entry : std::as_const(m_entries))
        entry.repository->shutdown();
}

void RepositoryRegistry::restartRepositories()
{
    const QList<Entry> entries = m_entries;
    bool allReady = true;
    for (const Entry &entry : entries) {
        if (entry.repository->isReady())
            continue;
        allReady = false;
        // A search or listing still in flight may yet succeed: resetting would cancel it.
        if (entry.repository->isBusy())
            continue;
        restart(entry.name);
    }
    if (allReady)
        m_restartTimer.stop();
}

} // namespace Quorlet::Internal
