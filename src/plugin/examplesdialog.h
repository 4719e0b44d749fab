#pragma once

#include "example.h"
#include "repository.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <memory>

namespace Quorlet::Internal {

class Ui_ExamplesDialog;

extern const char TOOLTIP[];

// Modal dialog in which the user picks examples of one repository to install.
class ExamplesDialog : public QDialog
{
    Q_OBJECT

public:
    ExamplesDialog(const Repository::Examples &examples, QWidget *parent);
    ~ExamplesDialog() override;

    QSet<QString> selectedNames() const { return m_selectedNames; }

public slots:
    void accept() override;

private:
    void filterExamples(const QString &text);

    std::unique_ptr<Ui_ExamplesDialog> ui;
    QSet<QString> m_selectedNames;
};

} // namespace Quorlet::Internal
