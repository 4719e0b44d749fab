/*
 * Lets the user pick from a repository's listing in a modal dialog or, when there is nothing to
 * pick, explains why in a message box that does not block. A click on Retry there puts the
 * repository's name in m_addWhenListed and asks the service again. tellListed later goes through
 * that set, announces each name that has examples by then and drops it, so one retry leads to one
 * announcement.
 */
#include "addflow.h"

#include "downloadservice.h"

#include <coreplugin/messagebox.h>

#include <QMessageBox>
#include <QPushButton>

namespace Quorlet::Internal {

AddFlow::AddFlow(QWidget *page, DownloadService *service)
    : m_page(page)
    , m_service(service)
{}

QSet<QString> AddFlow::choose(const QString &name, const ExamplesDialog::Taken &taken)
{
    ExamplesDialog dialog(m_service->examples(name), m_page, taken);
    dialog.exec();
    return dialog.selectedNames();
}

// The headline says which of the causes it is; Retry starts the repository afresh now.
void AddFlow::showNotFound(const QString &name, const RepositoryStatus::Listing &state,
                           const std::function<void()> &retried)
{
    QString cause = RepositoryStatus::problem(state, QDateTime::currentDateTime());
    if (cause.isEmpty())
        cause = tr("The repository has not listed any examples yet.");

    auto box = new QMessageBox(QMessageBox::Warning, tr("Examples Not Found"),
                               RepositoryStatus::headline(state), QMessageBox::Close, m_page);
    box->setInformativeText(cause);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    if (state.held && m_service) {
        QPushButton *retry = box->addButton(tr("&Retry"), QMessageBox::AcceptRole);
        box->setDefaultButton(retry);
        // The page is the context object, so the connection ends when the page is destroyed. The
        // service can go while the box is open, hence the second check inside the click.
        QObject::connect(retry, &QPushButton::clicked, m_page, [this, name, retried] {
            if (!m_service)
                return;
            // Remembered before the retry, so that an update arriving during the call already
            // finds the name.
            m_addWhenListed.insert(name);
            m_service->retry(name);
            retried();
        });
    }
    box->open();
}

void AddFlow::tellListed()
{
    // The iterator moves by hand because erase returns the next element. A name whose listing is
    // still empty stays for a later update.
    for (auto it = m_addWhenListed.begin(); it != m_addWhenListed.end();) {
        if (!m_service || m_service->examples(*it).isEmpty()) {
            ++it;
            continue;
        }
        Core::AsynchronousMessageBox::information(
            tr("Examples Listed"),
            tr("The examples of %1 are listed now: Add... offers them.").arg(*it));
        it = m_addWhenListed.erase(it);
    }
}

} // namespace Quorlet::Internal
