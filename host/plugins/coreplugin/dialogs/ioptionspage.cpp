/*
 * Keeps the list of registered options pages and manages each page's widget, which is created on
 * demand and dropped by finish().
 */
#include "ioptionspage.h"

namespace Core {

namespace {

QList<IOptionsPage *> &registeredPages()
{
    // Built on first use, so pages that are themselves static objects can register during
    // start-up.
    static QList<IOptionsPage *> pages;
    return pages;
}

} // namespace

IOptionsPageWidget::IOptionsPageWidget(QWidget *parent)
    : QWidget(parent)
{}

IOptionsPage::IOptionsPage(bool registerGlobally)
    : m_registered(registerGlobally)
{
    if (m_registered)
        registeredPages().append(this);
}

IOptionsPage::~IOptionsPage()
{
    if (m_registered)
        registeredPages().removeOne(this);
    // The dialog may have taken the widget; QPointer tells whether it is still ours to delete.
    delete m_widget.data();
}

const QList<IOptionsPage *> IOptionsPage::allOptionsPages()
{
    return registeredPages();
}

QWidget *IOptionsPage::widget()
{
    // Also creates a new widget after finish(), or after someone else deleted the old one, since
    // QPointer then reads null.
    if (!m_widget && m_widgetCreator)
        m_widget = m_widgetCreator();
    return m_widget.data();
}

void IOptionsPage::apply()
{
    if (m_widget)
        m_widget->apply();
}

void IOptionsPage::cancel()
{
    if (m_widget)
        m_widget->cancel();
}

void IOptionsPage::finish()
{
    if (m_widget)
        m_widget->finish();
    delete m_widget.data();
    m_widget.clear();
}

} // namespace Core
