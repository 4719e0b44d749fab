#pragma once

#include "examplestate.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

QT_BEGIN_NAMESPACE
template<typename T>
class QFutureWatcher;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// One installed example as its examples manifest describes it.
class InstalledExample
{
public:
    QString folder;      // canonical path of the folder that holds the manifest
    QString name;        // that folder's name: the example's identifier
    QString manifest;    // the manifest's path as the walk found it
    QDateTime installed; // the manifest's last modification: when the example was installed
    QString title;       // the manifest's example name; empty when it has none
    QStringList tags;
    // What the last check or install decided of the copy; only for an example folder directly in
    // its repository directory, and nothing when none was stored.
    std::optional<ExampleState> state;
};

// Finds the installed examples of repositories: every readable manifest below each repository
// directory, in the order of a walk that follows no links, with the title and tags it gives.
// The walk and the reading run on worker threads; only the latest scan reports its result.
class InstalledExamplesScan : public QObject
{
    Q_OBJECT

public:
    using Result = QHash<QString, QList<InstalledExample>>; // by repository name

    explicit InstalledExamplesScan(QObject *parent = nullptr);
    ~InstalledExamplesScan() override;

    // Replaces the scan under way, whose result is then dropped.
    void start(const QStringList &repositoryNames);
    // A scan is under way or waits for the one it replaced to end.
    bool isRunning() const;

    // The scan itself, on the calling thread and the disk threads.
    static Result scan(const QStringList &repositoryNames);

signals:
    void finished(const Quorlet::Internal::InstalledExamplesScan::Result &result);

private:
    void onFinished();

    QFutureWatcher<Result> *m_watcher = nullptr;
    QStringList m_next;  // the names of the scan that replaced the one under way
    bool m_replaced = false;
};

} // namespace Quorlet::Internal
