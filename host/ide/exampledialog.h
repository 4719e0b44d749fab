#pragma once

#include "examplesreader.h"

#include <QDialog>

namespace Ide::Internal {

namespace Ui {
class ExampleDialog;
}

// What opening an example does in this IDE: shows where its project file and the file
// to open first are, and their content.
class ExampleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExampleDialog(const ExampleItem &example, QWidget *parent = nullptr);
    ~ExampleDialog() override;

    static QString readContent(const QString &filePath);

private:
    Ui::ExampleDialog *m_ui;
};

} // namespace Ide::Internal
