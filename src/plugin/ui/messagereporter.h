#pragma once

#include "installtracker.h"
#include "repository.h"

#include <QHash>
#include <QObject>

namespace Quorlet::Internal {

class DownloadService;

// Writes what the service did to the host's General Messages pane: each update check's summary,
// each failed install with its reason, each copy moved to the trash with its place, and a
// repository that cannot be listed. Only the last asks for the user's attention (it flashes).
class MessageReporter : public QObject
{
    Q_OBJECT

public:
    explicit MessageReporter(DownloadService *service);

    // Why the repository cannot be listed, in the page's words; empty while nothing is wrong.
    static QString listingProblem(const DownloadService *service, const QString &repositoryName);
    // The example's title with its folder name, as the page shows them; the folder name alone
    // before the repository has listed it.
    static QString titleOf(const DownloadService *service, const QString &repositoryName,
                           const QString &exampleName);

private:
    void onCheckFinished(const QString &repositoryName);
    void onInstallChanged(const QString &repositoryName, const QString &exampleName);
    void onStatusChanged(const QString &repositoryName);
    void onMovedToTrash(const QString &repositoryName, const QString &exampleName,
                        const QString &place);

    DownloadService *m_service;
    // The state last seen of each example, so that a failure is told once.
    QHash<QString, QHash<QString, ExampleInstall::State>> m_states;
    // The listing problem last told of each repository.
    QHash<QString, QString> m_listingProblems;
};

} // namespace Quorlet::Internal
