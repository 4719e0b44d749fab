#pragma once

#include "repository.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace Quorlet::Internal {

class SettingsStore;

// The repositories that the service holds, by name: one Repository per entry of the settings
// store's record, made with the address of its entry, and the restart timer that starts afresh
// those whose client is not ready. Repositories configured after the start are added, and
// repositories dropped, while the service runs.
class RepositoryRegistry : public QObject
{
    Q_OBJECT

public:
    RepositoryRegistry(SettingsStore &store, QObject *parent);
    ~RepositoryRegistry() override;

    // Makes the repositories of the store's record, in its order, and starts the restart timer.
    void start();
    // Makes and starts the named repository that the host's settings configure now, as at the
    // start. False when it is held already, none of that name is configured, or after shutdown().
    bool add(const QString &name);
    // Stops the named repository for good and forgets it; false when it is not held.
    bool drop(const QString &name);

    QSharedPointer<Repository> find(const QString &name) const;
    // The name the repository is held by; empty for one the registry does not hold.
    QString nameOf(const Repository *repository) const;
    QStringList names() const;

    // Starts the named repository afresh: restarting() is emitted, then its client is replaced.
    void restart(const QString &name);
    // Stops every repository's client for good and the restart timer.
    void shutdown();

    static const int MIN_RESTART_INTERVAL_MS = 5000;
    // The restart timer's interval in milliseconds for the setting in seconds: never below the
    // minimum, at most what a timer takes.
    static int restartIntervalMs(quint32 seconds, int minimumMs);
    // A shorter minimum restart interval for tests; 0 restores the default.
    static void setMinimumRestartIntervalForTesting(int milliseconds);

signals:
    // A repository was made and starts listing; connect to it here.
    void added(const QString &name, Repository *repository);
    // The repository's client is about to be replaced: the downloads under way end with it.
    void restarting(const QString &name, Repository *repository);

private:
    struct Entry
    {
        QString name;
        QSharedPointer<Repository> repository;
    };

    void create(const QString &name, const QUrl &url);
    void restartRepositories();

    SettingsStore &m_store;
    QTimer m_restartTimer;
    QList<Entry> m_entries; // in the order they were made
    bool m_shutDown = false;
};

} // namespace Quorlet::Internal
