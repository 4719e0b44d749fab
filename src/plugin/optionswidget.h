#pragma once

#include "settings.h"

#include <coreplugin/dialogs/ioptionspage.h>

namespace Quorlet::Internal {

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

private:
    void filterExamples(const QString &text);
    void addExamples();
    void removeExamples();
    void removeExample(const QString &repository,
                       const QString &example,
                       Settings::RepositoryInfo &record);

    Ui_OptionsWidget *ui = nullptr;
    Settings m_settings;
};

} // namespace Quorlet::Internal
