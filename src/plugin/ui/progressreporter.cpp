#include "progressreporter.h"

#include "installtracker.h"

#include <coreplugin/progressmanager/futureprogress.h>
#include <coreplugin/progressmanager/progressmanager.h>

#include <algorithm>

namespace Quorlet::Internal {

namespace {

const char TASK_TYPE[] = "Quorlet.Install";
// The share of an example's progress that its download takes; unpacking is the rest.
const double DOWNLOAD_SHARE = 0.9;

double doneOf(const ExampleInstall &install)
{
    switch (install.state) {
    case ExampleInstall::Downloading:
    case ExampleInstall::Waiting:
        if (install.total <= 0)
            return 0.0;
        return DOWNLOAD_SHARE * std::clamp(double(install.received) / double(install.total), 0.0, 1.0);
    case ExampleInstall::Unpacking:
        return DOWNLOAD_SHARE;
    default:
        return 1.0; // ended, one way or the other
    }
}

} // namespace

// The examples that took part in one repository's task, each with how far it got; the sum is
// kept as they change, so that each change costs the same however many examples take part.
class ProgressReporter::Task
{
public:
    class Part
    {
    public:
        double done = 0.0;
        bool ended = false;
    };

    QFutureInterface<void> future;
    QFutureWatcher<void> watcher;
    QHash<QString, Part> parts;
    double sum = 0.0;
    int ended = 0;
    int reportedValue = -1;
};

ProgressReporter::ProgressReporter(const InstallTracker *tracker, Cancel cancel, QObject *parent)
    : QObject(parent)
    , m_tracker(tracker)
    , m_cancel(std::move(cancel))
{
    connect(tracker, &InstallTracker::installChanged, this, &ProgressReporter::onInstallChanged);
}

ProgressReporter::~ProgressReporter()
{
    for (const std::shared_ptr<Task> &task : std::as_const(m_tasks)) {
        task->watcher.disconnect(this);
        task->future.reportFinished();
    }
}

void ProgressReporter::onInstallChanged(const QString &repositoryName, const QString &exampleName)
{
    const ExampleInstall install = m_tracker->install(repositoryName, exampleName);
    std::shared_ptr<Task> task = m_tasks.value(repositoryName);
    if (!task) {
        if (!install.isActive())
            return;
        start(repositoryName);
        task = m_tasks.value(repositoryName);
    }

    const double now = doneOf(install);
    const bool ended = !install.isActive();
    Task::Part &part = task->parts[exampleName];
    task->sum += now - part.done;
    task->ended += int(ended) - int(part.ended);
    part = {now, ended};

    if (m_tracker->progress(repositoryName).active == 0) {
        finish(repositoryName);
        return;
    }
    report(*task);
}

void ProgressReporter::start(const QString &repositoryName)
{
    auto task = std::make_shared<Task>();
    task->future.setProgressRange(0, PROGRESS_MAXIMUM);
    task->future.reportStarted();
    task->watcher.setFuture(task->future.future());
    connect(&task->watcher, &QFutureWatcherBase::canceled, this, [this, repositoryName] {
        if (m_cancel)
            m_cancel(repositoryName);
        // What stopped at once ended the task already; an install that is putting its copy in
        // place ends it when it is done.
        if (m_tracker->progress(repositoryName).active == 0)
            finish(repositoryName);
    });
    m_tasks.insert(repositoryName, task);
    Core::ProgressManager::addTask(task->future.future(),
                                   tr("Installing examples of %1").arg(repositoryName),
                                   TASK_TYPE);
}

void ProgressReporter::finish(const QString &repositoryName)
{
    const std::shared_ptr<Task> task = m_tasks.take(repositoryName);
    if (!task)
        return;
    task->watcher.disconnect(this);
    if (!task->future.isCanceled())
        task->future.setProgressValueAndText(PROGRESS_MAXIMUM,
                                             tr("%1 of %1 examples").arg(task->parts.size()));
    task->future.reportFinished();
}

// The future takes rising values only, and a text only with one: examples that join the task
// hold the percentage where it is until the task moves past it.
void ProgressReporter::report(Task &task)
{
    const int count = int(task.parts.size());
    const int value = count > 0 ? int(task.sum / count * PROGRESS_MAXIMUM) : 0;
    if (value <= task.reportedValue)
        return;
    task.reportedValue = std::min(value, PROGRESS_MAXIMUM - 1);
    task.future.setProgressValueAndText(task.reportedValue,
                                        tr("%1 of %2 examples").arg(task.ended).arg(count));
}

} // namespace Quorlet::Internal
