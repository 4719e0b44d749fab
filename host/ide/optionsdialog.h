#pragma once

#include <utils/id.h>

#include <QDialog>
#include <QHash>
#include <QList>

QT_BEGIN_NAMESPACE
class QScrollArea;
class QTreeWidgetItem;
QT_END_NAMESPACE

namespace Core {
class IOptionsPage;
}

namespace Ide::Internal {

namespace Ui {
class OptionsDialog;
}

// The options dialog: every registered options page, grouped by category. A page's widget
// is created when the page is first shown, in a scroll area of its own, and the dialog opens
// no larger than its screen's available area. OK applies and finishes the shown pages, Apply
// applies them, Cancel (or closing) cancels and finishes them.
class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget *parent = nullptr);
    ~OptionsDialog() override;

    bool selectPage(Utils::Id id);
    Core::IOptionsPage *currentPage() const;
    QWidget *currentPageWidget() const;

    void apply();
    void done(int result) override;

    // "H.Help" is shown as "Help": the part before the first dot only orders the categories.
    static QString categoryDisplayName(Utils::Id category);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitIntoScreen();
    void populate();
    void showPage(QTreeWidgetItem *item);
    void finish();

    Ui::OptionsDialog *m_ui;
    QList<Core::IOptionsPage *> m_pages;
    QList<Core::IOptionsPage *> m_visitedPages;
    QHash<Core::IOptionsPage *, QScrollArea *> m_pageAreas;
    bool m_finished = false;
};

} // namespace Ide::Internal
