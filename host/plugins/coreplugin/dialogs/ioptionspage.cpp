#include "ioptionspage.h"

namespace Core {

namespace {

QList<IOptionsPage *> &registeredPages()
{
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
    if (!m_widget && m_widgetCreator)
        m_widget = m_widgetCreator();
    return m_widget.data();
}

void IOptionsPage::apply()
{
    if (IOptionsPageWidget *widget = pageWidget())
        widget->apply();
}

void IOptionsPage::cancel()
{
    if (IOptionsPageWidget *widget = pageWidget())
        widget->cancel();
}

void IOptionsPage::finish()
{
    if (IOptionsPageWidget *widget = pageWidget())
        widget->finish();
    delete m_widget.data();
    m_widget.clear();
}

IOptionsPageWidget *IOptionsPage::pageWidget() const
{
    return qobject_cast<IOptionsPageWidget *>(m_widget.data());
}

} // namespace Core
