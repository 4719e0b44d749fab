#pragma once

#include "example.h"
#include "repository.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QListWidgetItem;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class Ui_ExamplesDialog;

extern const char TOOLTIP[];

// Modal dialog in which the user picks examples of one repository to install.
class ExamplesDialog : public QDialog
{
    Q_OBJECT

public:
    // Examples that the dialog shows but does not offer, by identifier in any letter case.
    class Taken
    {
    public:
        QSet<QString> installed;
        QSet<QString> chosen; // for install, or installing
    };

    ExamplesDialog(const Repository::Examples &examples, QWidget *parent,
                   const Taken &taken = {});
    ~ExamplesDialog() override;

    QSet<QString> selectedNames() const { return m_selectedNames; }

public slots:
    void accept() override;

private:
    void filterExamples(const QString &text);
    void markTaken(QListWidgetItem *item, const QString &why, const QString &state);

    std::unique_ptr<Ui_ExamplesDialog> ui;
    QSet<QString> m_selectedNames;
};

} // namespace Quorlet::Internal
