#pragma once

#include <QFutureInterface>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

namespace Quorlet::Internal {

class InstallTracker;

// Shows the downloads and unpacking of each repository as one task in the host's progress
// area, with the count of its examples and the overall percentage; the task starts with the
// first install and ends with the last. Cancelling it hands the repository to cancel().
class ProgressReporter : public QObject
{
    Q_OBJECT

public:
    using Cancel = std::function<void(const QString &repositoryName)>;

    ProgressReporter(const InstallTracker *tracker, Cancel cancel, QObject *parent = nullptr);
    ~ProgressReporter() override;

    // The range of a task's progress.
    static constexpr int PROGRESS_MAXIMUM = 1000;

private:
    class Task;

    void onInstallChanged(const QString &repositoryName, const QString &exampleName);
    void start(const QString &repositoryName);
    void finish(const QString &repositoryName);
    void report(Task &task);

    const InstallTracker *m_tracker;
    Cancel m_cancel;
    QHash<QString, std::shared_ptr<Task>> m_tasks;
};

} // namespace Quorlet::Internal
