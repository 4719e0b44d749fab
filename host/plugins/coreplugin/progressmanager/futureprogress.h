#pragma once

#include "../core_global.h"

#include <utils/id.h>

#include <QFuture>
#include <QFutureWatcher>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QProgressBar;
class QToolButton;
QT_END_NAMESPACE

namespace Core {

// The indicator of one task in the progress area, returned by ProgressManager::addTask().
class CORE_EXPORT FutureProgress : public QWidget
{
    Q_OBJECT

public:
    ~FutureProgress() override;

    QFuture<void> future() const;
    bool hasError() const;
    void setTitle(const QString &title);
    QString title() const;
    // Shown below the progress bar; it goes with the indicator.
    void setWidget(QWidget *widget);
    QWidget *widget() const;

signals:
    void canceled();
    void clicked();
    void finished();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    explicit FutureProgress(const QFuture<void> &future, QWidget *parent = nullptr);
    void updateProgress();
    void onFinished();

    QFutureWatcher<void> m_watcher;
    QLabel *m_title = nullptr;
    QProgressBar *m_bar = nullptr;
    QToolButton *m_cancel = nullptr;
    QWidget *m_widget = nullptr;
    bool m_hasError = false;
    bool m_keepOnFinish = false;
    Utils::Id m_type;
    friend class ProgressManager;
};

} // namespace Core
