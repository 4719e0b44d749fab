#pragma once

#include "installrecord.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QListWidgetItem;
class QWidget;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class DownloadService;

// "Update Now" on the selected examples of the options page: downloads them again, copies that
// were changed here only once the user agreed that they go to the trash, and copies whose update
// conflicts with changes made here after the user chose which versions to keep.
class UpdateFlow
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::OptionsWidget)

public:
    using TitleOf = std::function<QString(const QString &example)>; // the row's, for questions
    using Shown = std::function<void(const QString &repository)>;   // shows the list again

    UpdateFlow(QWidget *page, DownloadService *service, const TitleOf &titleOf, const Shown &shown);

    void start(const QString &name, const QList<QListWidgetItem *> &selected);

private:
    // The changed copies among them, which the inspection off the main thread finds, are
    // installed only once the user agreed that they go to the trash.
    void updateAfterQuestion(const QString &name, const QSet<QString> &names,
                             const QHash<QString, InstallRecord::Changes> &changed);

    QWidget *m_page;
    const QPointer<DownloadService> m_service;
    TitleOf m_titleOf;
    Shown m_shown;
};

} // namespace Quorlet::Internal
