#pragma once

#include "addflow.h"
#include "examplerow.h"
#include "installedexamplesscan.h"
#include "repositorystatus.h"
#include "settings.h"
#include "updateflow.h"

#include <coreplugin/dialogs/ioptionspage.h>

#include <QDateTime>
#include <QHash>
#include <QMultiHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

QT_BEGIN_NAMESPACE
class QListWidgetItem;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class DownloadService;
class RepositoriesSection;
class StatusLine;
class Ui_OptionsWidget;

extern const char TOOLTIP2[];

// The options page: the installed examples of the chosen repository with how each stands, the
// flows that change them, and a status line that says where the repository stands and what
// happened last. What Apply carries out is PendingChanges'; the words are RepositoryStatus's and
// ExampleRow's.
class OptionsWidget : public Core::IOptionsPageWidget
{
    Q_OBJECT

public:
    explicit OptionsWidget(DownloadService *service);
    ~OptionsWidget() override;

protected:
    void apply() override;

private slots:
    void scanInstalledExamples();
    void showExamples(const QString &name);

private:
    void connectService();
    void onScanned(const InstalledExamplesScan::Result &result);
    void onServiceUpdated();
    void onInstallChanged(const QString &repository, const QString &example);
    void onStatusChanged(const QString &repository);
    void filterExamples(const QString &text);
    void addExamples();
    void removeExamples();
    void markForRemoval(const QString &name, const QStringList &examples);
    void updateExamples();
    // The row's title, for the questions.
    QString titleOf(const QString &example) const;
    void retryListing();
    void showStatus();
    void showNotice(const QString &name);
    void showTimeoutHint(int days);
    // Once a page: the projects that moved since their commits were learnt are asked about.
    void lookUpCommits(const QString &name);
    RepositoryStatus::Listing listing(const QString &name) const;
    QString currentRepository() const;

    Ui_OptionsWidget *ui = nullptr;
    RepositoriesSection *m_repositories = nullptr;
    const QPointer<DownloadService> m_service;
    Settings m_settings;
    InstalledExamplesScan m_scan{this};
    InstalledExamplesScan::Result m_installed; // the latest scan's examples, by repository
    QMultiHash<QString, QListWidgetItem *> m_rows; // the list's rows by example name
    QSet<QString> m_lookedUp;           // repositories whose commits this page asked for
    std::unique_ptr<StatusLine> m_statusLine;
    QTimer m_statusRefresh;             // once the turn of a status report has ended
    QString m_timeoutToolTip;
    AddFlow m_addFlow;
    UpdateFlow m_updates;
};

} // namespace Quorlet::Internal
