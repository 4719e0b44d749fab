#pragma once

#include "../core_global.h"

#include <utils/id.h>

#include <QFuture>
#include <QObject>

namespace Core {

class FutureProgress;

// Shows the progress of long tasks in the status bar of the main window, where the user can
// cancel them. A task is a QFuture<void>: its progress range, value and text are shown, and
// cancelling the indicator cancels the future.
class CORE_EXPORT ProgressManager : public QObject
{
    Q_OBJECT

public:
    enum ProgressFlag { KeepOnFinish = 0x01, ShowInApplicationIcon = 0x02 };
    Q_DECLARE_FLAGS(ProgressFlags, ProgressFlag)

    static ProgressManager *instance();

    static FutureProgress *addTask(const QFuture<void> &future, const QString &title,
                                   Utils::Id type, ProgressFlags flags = {});

public slots:
    static void cancelTasks(Utils::Id type);

signals:
    void taskStarted(Utils::Id type);
    void allTasksFinished(Utils::Id type);

private:
    ProgressManager();
    void onTaskFinished(FutureProgress *progress, Utils::Id type);

    QList<FutureProgress *> m_tasks;
    friend class FutureProgress;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ProgressManager::ProgressFlags)

} // namespace Core
