#pragma once

#include "../core_global.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
QT_END_NAMESPACE

namespace Core::Internal {

// The progress area: the host's main window puts it into its status bar, and the progress
// manager shows its task indicators in it. Hidden while there is no task.
class CORE_EXPORT ProgressView : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressView(QWidget *parent = nullptr);
    ~ProgressView() override;

    static ProgressView *current();
    void addProgressWidget(QWidget *widget);
    void removeProgressWidget(QWidget *widget);

signals:
    // A task indicator was added or removed, or one changed what it shows.
    void tasksChanged();

private:
    QHBoxLayout *m_layout = nullptr;
};

} // namespace Core::Internal
