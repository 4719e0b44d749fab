#include "progressview.h"

#include <QHBoxLayout>
#include <QPointer>

namespace Core::Internal {

namespace {

QPointer<ProgressView> &currentView()
{
    static QPointer<ProgressView> view;
    return view;
}

} // namespace

ProgressView::ProgressView(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    setObjectName(QLatin1String("ProgressView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    currentView() = this;
    hide();
}

ProgressView::~ProgressView()
{
    // Indicators belong to the progress manager, which outlives the window.
    const QList<QWidget *> widgets = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *widget : widgets) {
        m_layout->removeWidget(widget);
        widget->hide();
        widget->setParent(nullptr);
    }
}

ProgressView *ProgressView::current()
{
    return currentView();
}

void ProgressView::addProgressWidget(QWidget *widget)
{
    m_layout->addWidget(widget);
    widget->show();
    show();
    emit tasksChanged();
}

void ProgressView::removeProgressWidget(QWidget *widget)
{
    m_layout->removeWidget(widget);
    widget->hide();
    widget->setParent(nullptr);
    if (m_layout->isEmpty())
        hide();
    emit tasksChanged();
}

} // namespace Core::Internal
