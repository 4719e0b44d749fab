#include "futureprogress.h"

#include "progressview.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Core {

namespace {

const int BAR_WIDTH = 160;

} // namespace

FutureProgress::FutureProgress(const QFuture<void> &future, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel)
    , m_bar(new QProgressBar)
    , m_cancel(new QToolButton)
{
    setObjectName(QLatin1String("FutureProgress"));
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    m_title->setObjectName(QLatin1String("FutureProgressTitle"));
    QFont small = m_title->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_title->setFont(small);
    layout->addWidget(m_title);

    auto row = new QHBoxLayout;
    row->setSpacing(2);
    m_bar->setObjectName(QLatin1String("FutureProgressBar"));
    m_bar->setFixedWidth(BAR_WIDTH);
    m_bar->setMaximumHeight(14);
    m_bar->setTextVisible(true);
    m_bar->setFont(small);
    row->addWidget(m_bar);
    m_cancel->setObjectName(QLatin1String("FutureProgressCancel"));
    m_cancel->setAutoRaise(true);
    m_cancel->setText(QString(QChar(0x2715)));
    m_cancel->setToolTip(tr("Cancel"));
    row->addWidget(m_cancel);
    layout->addLayout(row);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_watcher.future().cancel(); });
    connect(&m_watcher, &QFutureWatcherBase::progressRangeChanged, this,
            &FutureProgress::updateProgress);
    connect(&m_watcher, &QFutureWatcherBase::progressValueChanged, this,
            &FutureProgress::updateProgress);
    connect(&m_watcher, &QFutureWatcherBase::progressTextChanged, this,
            &FutureProgress::updateProgress);
    connect(&m_watcher, &QFutureWatcherBase::canceled, this, &FutureProgress::canceled);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &FutureProgress::onFinished);
    m_watcher.setFuture(future);
    updateProgress();
}

FutureProgress::~FutureProgress()
{
    delete m_widget;
}

QFuture<void> FutureProgress::future() const
{
    return m_watcher.future();
}

bool FutureProgress::hasError() const
{
    return m_hasError;
}

void FutureProgress::setTitle(const QString &title)
{
    m_title->setText(title);
    if (auto view = Internal::ProgressView::current())
        emit view->tasksChanged();
}

QString FutureProgress::title() const
{
    return m_title->text();
}

void FutureProgress::setWidget(QWidget *widget)
{
    delete m_widget;
    m_widget = widget;
    if (m_widget)
        layout()->addWidget(m_widget);
}

QWidget *FutureProgress::widget() const
{
    return m_widget;
}

void FutureProgress::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mousePressEvent(event);
}

void FutureProgress::updateProgress()
{
    const QFuture<void> future = m_watcher.future();
    const int minimum = future.progressMinimum();
    const int maximum = future.progressMaximum();
    // A range of nothing shows a busy bar, as long as the task runs.
    m_bar->setRange(minimum, std::max(minimum, maximum));
    m_bar->setValue(std::clamp(future.progressValue(), minimum, std::max(minimum, maximum)));
    m_bar->setToolTip(future.progressText());
    if (auto view = Internal::ProgressView::current())
        emit view->tasksChanged();
}

void FutureProgress::onFinished()
{
    const QFuture<void> future = m_watcher.future();
    m_hasError = future.isCanceled();
    m_cancel->setEnabled(false);
    if (m_bar->maximum() <= m_bar->minimum())
        m_bar->setRange(0, 1);
    if (!m_hasError)
        m_bar->setValue(m_bar->maximum());
    m_bar->setFormat(m_hasError ? tr("Canceled") : QStringLiteral("%p%"));
    emit finished();
    if (auto view = Internal::ProgressView::current())
        emit view->tasksChanged();
}

} // namespace Core
