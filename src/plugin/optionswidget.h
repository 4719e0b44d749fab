#pragma once

#include "installtracker.h"
#include "settings.h"

#include <coreplugin/dialogs/ioptionspage.h>

#include <QMultiHash>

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
    OptionsWidget();
    ~OptionsWidget() override;

    void apply() override;

private slots:
    void scanInstalledExamples();
    void showExamples(const QString &name);

public:
    // What a row of the installed-examples list, named by its text, stands for; kept in the
    // row's RowStateRole. Its state text is in its status tip.
    enum RowState { Installed, UpdateAvailable, ToInstall, ToRemove, Installing, Failed };
    static constexpr int RowStateRole = Qt::UserRole + 1;

private:
    void filterExamples(const QString &text);
    void addExamples();
    void removeExamples();
    void updateExamples();
    void showExamplesNotFound(const QString &name);
    void onInstallChanged(const QString &repository, const QString &example);
    void showStatus();
    void showTimeoutHint(int days);
    void describeRow(QListWidgetItem *item, const Settings::RepositoryInfo &record,
                     const ExampleInstall &install) const;
    QString idleStatus(const QString &name) const;
    void removeExample(const QString &repository,
                       const QString &example,
                       Settings::RepositoryInfo &record);

    Ui_OptionsWidget *ui = nullptr;
    Settings m_settings;
    QMultiHash<QString, QListWidgetItem *> m_rows; // the list's rows by text
    QString m_timeoutToolTip;
};

} // namespace Quorlet::Internal
