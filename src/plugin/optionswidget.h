#pragma once

#include "installedexamplesscan.h"
#include "installtracker.h"
#include "settings.h"

#include <coreplugin/dialogs/ioptionspage.h>

#include <QHash>
#include <QMultiHash>
#include <QPointer>
#include <QSet>

#include <optional>

QT_BEGIN_NAMESPACE
class QListWidgetItem;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class DownloadService;
class Ui_OptionsWidget;

extern const char TOOLTIP1[];
extern const char TOOLTIP2[];

class OptionsWidget : public Core::IOptionsPageWidget
{
    Q_OBJECT

public:
    explicit OptionsWidget(DownloadService *service);
    ~OptionsWidget() override;

    void apply() override;

private slots:
    void scanInstalledExamples();
    void showExamples(const QString &name);

public:
    // What a row of the installed-examples list, named by its example, stands for; kept in the
    // row's RowStateRole. Its state text is in its status tip.
    enum RowState { Installed, UpdateAvailable, ToInstall, ToRemove, Installing, Failed };
    static constexpr int RowStateRole = Qt::UserRole + 1;

private:
    void onScanned(const InstalledExamplesScan::Result &result);
    void onServiceUpdated();
    void filterExamples(const QString &text);
    void addExamples();
    void removeExamples();
    void updateExamples();
    void showExamplesNotFound(const QString &name);
    void onInstallChanged(const QString &repository, const QString &example);
    void showStatus();
    void showProgress(const QString &name);
    void showNotice(const QString &name);
    void showTimeoutHint(int days);
    void describeRow(QListWidgetItem *item, const Settings::RepositoryInfo &record,
                     const ExampleInstall &install) const;
    QString idleStatus(const QString &name) const;
    // Where the removed example's folder went: empty when nothing was there to move.
    std::optional<QString> removeExample(const QString &repository, const QString &example,
                                         Settings::RepositoryInfo &record);

    Ui_OptionsWidget *ui = nullptr;
    const QPointer<DownloadService> m_service;
    Settings m_settings;
    InstalledExamplesScan m_scan{this};
    InstalledExamplesScan::Result m_installed; // the latest scan's examples, by repository
    QMultiHash<QString, QListWidgetItem *> m_rows; // the list's rows by example name
    QHash<QString, QString> m_removals; // what Apply removed, until the service reports again
    QSet<QString> m_addWhenListed;      // retried from Add...: told once their listing arrives
    QString m_timeoutToolTip;
};

} // namespace Quorlet::Internal
