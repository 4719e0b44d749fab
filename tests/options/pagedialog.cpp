#include "pagedialog.h"

#include <downloadservice.h>
#include <optionspage.h>
#include <optionswidget.h>
#include <plugin.h>
#include <quorletconstants.h>

#include <optionsdialog.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

using namespace Quorlet;
using namespace Quorlet::Internal;

namespace {

bool pageRegistered()
{
    const QList<Core::IOptionsPage *> pages = Core::IOptionsPage::allOptionsPages();
    return std::any_of(pages.cbegin(), pages.cend(), [](const Core::IOptionsPage *page) {
        return page->id() == Utils::Id(Constants::OPTIONS_PAGE_ID);
    });
}

} // namespace

PageDialog::PageDialog()
{
    if (!pageRegistered()) {
        m_ownPage = std::make_unique<OptionsPage>(
            QStringLiteral("Examples"), Constants::OPTIONS_PAGE_ID,
            [] { return new OptionsWidget(Plugin::downloadService()); }, nullptr);
    }
    m_dialog = std::make_unique<Ide::Internal::OptionsDialog>();
    m_dialog->show();
    if (!QTest::qWaitForWindowExposed(m_dialog.get()))
        qWarning("PageDialog: the options dialog was not exposed");
    if (!m_dialog->selectPage(Constants::OPTIONS_PAGE_ID))
        qWarning("PageDialog: the options dialog has no page %s", Constants::OPTIONS_PAGE_ID);
}

// The dialog goes first: it cancels and finishes the page, which deletes the widget.
PageDialog::~PageDialog()
{
    m_dialog.reset();
    m_ownPage.reset();
}

OptionsWidget *PageDialog::page() const
{
    return m_dialog ? qobject_cast<OptionsWidget *>(m_dialog->currentPageWidget()) : nullptr;
}

void PageDialog::apply()
{
    click(QDialogButtonBox::Apply);
}

void PageDialog::accept()
{
    click(QDialogButtonBox::Ok);
}

void PageDialog::cancel()
{
    click(QDialogButtonBox::Cancel);
}

void PageDialog::click(int button)
{
    auto buttons = m_dialog->findChild<QDialogButtonBox *>();
    QPushButton *pushButton = buttons
                                  ? buttons->button(QDialogButtonBox::StandardButton(button))
                                  : nullptr;
    if (!pushButton) {
        qWarning("PageDialog: the options dialog has no such button");
        return;
    }
    QTest::mouseClick(pushButton, Qt::LeftButton);
}
