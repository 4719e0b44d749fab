#pragma once

#include "repository.h"
#include "settings.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>

namespace Quorlet::Internal {

// Installs the examples of the configured repositories and keeps them up to date.
class DownloadService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadService)

public:
    explicit DownloadService(QObject *parent = nullptr);
    ~DownloadService() override;

    Repository::Examples examples(const QString &name) const;
    void save(const QString &name, const QSet<QString> &names);

signals:
    void updated();
    void statusChanged(const QString &status);

private slots:
    void onDownloaded(const Repository::ExamplePtr &example);
    void onFetched();

private:
    QSharedPointer<Repository> findRepository(const QString &name) const;
    void emitStatusChanged(const QString &status);
    void registerExample(const QString &repositoryName, const Repository::ExamplePtr &example);
    void restartRepositories();
    Repository *senderRepository();
    void saveCheckedDate(const QString &name, const QDate &date);

    Settings m_settings;
    QTimer m_restartTimer;
    QList<QSharedPointer<Repository>> m_repositories;
};

} // namespace Quorlet::Internal
