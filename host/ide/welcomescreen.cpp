/*
 * Builds the sidebar of example sets and the card view, and keeps list, filter and summary in
 * agreement. The cards come from m_model by way of m_filterModel, which narrows them by the
 * selected set and the search text. A reload of the model rebuilds the set list in updateSets(),
 * which goes on to onSetSelected() and updateSummary(); a click on a set or typing enters the same
 * chain further down. The filter must be changed before updateSummary() runs, because the summary
 * counts the rows that are left.
 */
#include "welcomescreen.h"

#include "exampledelegate.h"
#include "exampledialog.h"
#include "examplesetdelegate.h"
#include "examplesfiltermodel.h"
#include "examplesmodel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStackedWidget>

namespace Ide::Internal {

namespace {

// The selectors match the object names given to the widgets below, so a renamed widget loses its
// style without any error.
const char STYLE_SHEET[] = R"(
#WelcomeScreen { background: #ffffff; }
#sidebar { background: #f5f7fa; border-right: 1px solid #e3e7ed; }
#welcomeTitle { color: #111827; }
#sidebarCaption { color: #8a929e; font-weight: bold; letter-spacing: 1px; }
#sidebarFooter { color: #8a929e; }
#examplesTitle { color: #111827; }
#summaryLabel { color: #6b7280; }
#emptyLabel { color: #6b7280; }
#setList, #examplesView { background: transparent; border: none; outline: none; }
#searchEdit {
    border: 1px solid #d5dbe3; border-radius: 8px; padding: 6px 10px;
    background: #ffffff; selection-background-color: #2f81f7;
}
#searchEdit:focus { border-color: #2f81f7; }
)";

QLabel *makeLabel(const QString &text,
                  const char *objectName,
                  qreal fontFactor = 1.0,
                  bool bold = false)
{
    auto label = new QLabel(text);
    label->setObjectName(QLatin1String(objectName));
    QFont font = label->font();
    // Scales the default size instead of fixing one: a factor of 1.9 turns 10 points into 19.
    font.setPointSizeF(font.pointSizeF() * fontFactor);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

WelcomeScreen::WelcomeScreen(QWidget *parent)
    : QWidget(parent)
    , m_model(new ExamplesModel(this))
    , m_filterModel(new ExamplesFilterModel(this))
{
    setObjectName(QLatin1String("WelcomeScreen"));
    // A subclass of QWidget does not paint a style sheet background by itself; this attribute
    // makes it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(STYLE_SHEET));
    m_filterModel->setSourceModel(m_model);

    auto sidebar = new QFrame;
    sidebar->setObjectName(QLatin1String("sidebar"));
    sidebar->setFixedWidth(270);
    auto sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(16, 24, 12, 16);
    sidebarLayout->setSpacing(6);
    sidebarLayout->addWidget(makeLabel(tr("Welcome"), "welcomeTitle", 1.9, true));
    sidebarLayout->addSpacing(18);
    sidebarLayout->addWidget(makeLabel(tr("EXAMPLE SETS"), "sidebarCaption", 0.8));
    m_setList = new QListWidget;
    m_setList->setObjectName(QLatin1String("setList"));
    // A view does not take ownership of its delegate, so the delegate is given the view as its
    // parent.
    m_setList->setItemDelegate(new ExampleSetDelegate(m_setList));
    // Without tracking, mouse moves reach the view only while a button is pressed.
    m_setList->setMouseTracking(true);
    m_setList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stretch gives the list the spare height and keeps the footer at the bottom.
    sidebarLayout->addWidget(m_setList, 1);
    auto footer = makeLabel(tr("Example sets are registered in the setting "
                               "\"Help/InstalledExamples\"."),
                            "sidebarFooter", 0.8);
    footer->setWordWrap(true);
    sidebarLayout->addWidget(footer);

    auto content = new QWidget;
    auto contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 24, 12, 8);
    contentLayout->setSpacing(4);
    auto header = new QHBoxLayout;
    header->addWidget(makeLabel(tr("Examples"), "examplesTitle", 1.9, true));
    header->addStretch(1);
    m_searchEdit = new QLineEdit;
    m_searchEdit->setObjectName(QLatin1String("searchEdit"));
    m_searchEdit->setPlaceholderText(tr("Search in Examples..."));
    m_searchEdit->setClearButtonEnabled(true);
    m_searchEdit->setFixedWidth(300);
    header->addWidget(m_searchEdit);
    contentLayout->addLayout(header);
    m_summaryLabel = makeLabel(QString(), "summaryLabel");
    contentLayout->addWidget(m_summaryLabel);
    contentLayout->addSpacing(12);

    m_examplesView = new QListView;
    m_examplesView->setObjectName(QLatin1String("examplesView"));
    m_examplesView->setModel(m_filterModel);
    m_examplesView->setItemDelegate(new ExampleDelegate(m_examplesView));
    m_examplesView->setViewMode(QListView::IconMode);
    // The cards are laid out again when the view is resized, so the number in a row follows the
    // width.
    m_examplesView->setResizeMode(QListView::Adjust);
    // Keeps the user from dragging the cards about, which icon mode allows by default.
    m_examplesView->setMovement(QListView::Static);
    m_examplesView->setUniformItemSizes(true);
    m_examplesView->setWrapping(true);
    m_examplesView->setSpacing(0);
    // The grid uses the delegate's card size, so that the cells and the painted cards agree.
    m_examplesView->setGridSize(ExampleDelegate::cardSize());
    m_examplesView->setMouseTracking(true);
    m_examplesView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_examplesView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_examplesView->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_emptyLabel = makeLabel(QString(), "emptyLabel", 1.1);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);

    // Shows either the cards or a message that says why there are none; updateSummary() switches
    // between them.
    m_stack = new QStackedWidget;
    m_stack->addWidget(m_examplesView);
    m_stack->addWidget(m_emptyLabel);
    contentLayout->addWidget(m_stack, 1);

    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sidebar);
    layout->addWidget(content, 1);

    connect(m_model, &ExamplesModel::reloaded, this, &WelcomeScreen::updateSets);
    connect(m_setList, &QListWidget::currentRowChanged, this, &WelcomeScreen::onSetSelected);
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filterModel->setSearchText(text);
        // The filter raises no call to updateSummary() here, so the new count is fetched by hand
        // after each edit.
        updateSummary();
    });
    connect(m_examplesView, &QListView::activated, this, &WelcomeScreen::openExample);
    m_model->followHelpManager();
    // Fills the list at once, without relying on a reload having been signalled during the set-up.
    updateSets();
}

void WelcomeScreen::openExample(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The index belongs to the filter model, whose rows differ from the source rows: if only
    // source row 7 passes the filter, it is row 0 here.
    const int row = m_filterModel->mapToSource(index).row();
    ExampleDialog dialog(m_model->example(row), this);
    dialog.exec();
}

void WelcomeScreen::updateSets()
{
    // Read before clear(), which deletes the items, so that the same set can be selected again
    // afterwards.
    const QString current = m_setList->currentItem()
                                ? m_setList->currentItem()->data(Qt::UserRole).toString()
                                : QString();
    // Clearing and refilling would otherwise report passing changes of the current row and filter
    // for each; onSetSelected() is called once at the end instead.
    const QSignalBlocker blocker(m_setList);
    m_setList->clear();
    // This entry carries no set name in its user role, so onSetSelected() passes an empty name to
    // the filter.
    auto all = new QListWidgetItem(tr("All example sets"), m_setList);
    all->setToolTip(tr("The examples of every registered example set"));
    for (const ExampleSet &set : m_model->sets()) {
        auto item = new QListWidgetItem(set.displayName, m_setList);
        item->setData(Qt::UserRole, set.displayName);
        item->setData(ExampleSetDelegate::ManifestPathRole, set.manifestPath);
        item->setData(ExampleSetDelegate::ExamplesPathRole, set.examplesPath);
        item->setToolTip(tr("Manifests: %1\nExamples: %2").arg(set.manifestPath, set.examplesPath));
        if (set.displayName == current)
            m_setList->setCurrentItem(item);
    }
    // The set selected before may be gone, or there was no selection yet; the entry for all sets
    // takes over.
    if (!m_setList->currentItem())
        m_setList->setCurrentRow(0);
    onSetSelected();
}

void WelcomeScreen::onSetSelected()
{
    // The current item is null while the list has no selection, and the filter then gets an empty
    // name as well.
    const QListWidgetItem *item = m_setList->currentItem();
    m_filterModel->setSetName(item ? item->data(Qt::UserRole).toString() : QString());
    updateSummary();
}

void WelcomeScreen::updateSummary()
{
    // Counts what passes the filter, while the number of sets covers all that the model holds. One
    // card out of three sets reads "1 example shown, 3 example sets registered".
    const int shown = m_filterModel->rowCount();
    const int sets = int(m_model->sets().size());
    const QString examplesText = shown == 1 ? tr("1 example") : tr("%1 examples").arg(shown);
    const QString setsText = sets == 1 ? tr("1 example set") : tr("%1 example sets").arg(sets);
    m_summaryLabel->setText(tr("%1 shown, %2 registered").arg(examplesText, setsText));
    if (shown > 0) {
        m_stack->setCurrentWidget(m_examplesView);
        return;
    }
    // The cases run from the general to the particular: without sets, neither the search text nor
    // the chosen set explains the empty view. The text is trimmed, so that spaces alone do not
    // count as a search.
    if (sets == 0)
        m_emptyLabel->setText(tr("No example sets are registered yet."));
    else if (!m_searchEdit->text().trimmed().isEmpty())
        m_emptyLabel->setText(tr("No examples match \"%1\".").arg(m_searchEdit->text().trimmed()));
    else
        m_emptyLabel->setText(tr("No examples have been installed in this set yet."));
    m_stack->setCurrentWidget(m_emptyLabel);
}

} // namespace Ide::Internal
