#pragma once

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QModelIndex;
class QStackedWidget;
QT_END_NAMESPACE

namespace Ide::Internal {

class ExamplesFilterModel;
class ExamplesModel;

// The Welcome screen: the registered example sets on the left, the examples as cards on
// the right. Follows the help system's signals; opening an example shows its files.
class WelcomeScreen : public QWidget
{
    Q_OBJECT

public:
    explicit WelcomeScreen(QWidget *parent = nullptr);

    ExamplesModel *model() const { return m_model; }
    QListView *examplesView() const { return m_examplesView; }

    void openExample(const QModelIndex &index);

private:
    void updateSets();
    void updateSummary();
    void onSetSelected();

    ExamplesModel *m_model = nullptr;
    ExamplesFilterModel *m_filterModel = nullptr;
    QListWidget *m_setList = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QLabel *m_summaryLabel = nullptr;
    QLabel *m_emptyLabel = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_examplesView = nullptr;
};

} // namespace Ide::Internal
