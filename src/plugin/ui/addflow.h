#pragma once

#include "examplesdialog.h"
#include "repositorystatus.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class DownloadService;

// "Add..." on the options page: the selection dialog with the repository's listing, or, when
// there is none, why, with Retry where listing the repository again may help; a repository
// retried from here tells once that its listing has come.
class AddFlow
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::OptionsWidget)

public:
    AddFlow(QWidget *page, DownloadService *service);

    // The names the user chose in the dialog; taken: what it shows but does not offer.
    QSet<QString> choose(const QString &name, const ExamplesDialog::Taken &taken);
    // retried follows a click on Retry.
    void showNotFound(const QString &name, const RepositoryStatus::Listing &state,
                      const std::function<void()> &retried);
    // On every update of the service.
    void tellListed();

private:
    QWidget *m_page;
    const QPointer<DownloadService> m_service;
    QSet<QString> m_addWhenListed; // retried from here: told once their listing arrives
};

} // namespace Quorlet::Internal
