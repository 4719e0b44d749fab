/*
 * Fills a tree with the registered options pages and puts a page's widget into the stack when its
 * tree item becomes current. The pages shown with a widget are remembered in m_visitedPages, and
 * only these are applied, cancelled and finished. OK and Cancel both arrive in done(), while the
 * destructor covers a dialog that goes away without it; m_finished keeps the pages from being
 * finished twice.
 */
#include "optionsdialog.h"
#include "ui_optionsdialog.h"

#include <coreplugin/dialogs/ioptionspage.h>

#include <QMap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>

#include <algorithm>

namespace Ide::Internal {

namespace {

const int PAGE_ROLE = Qt::UserRole + 1;

} // namespace

OptionsDialog::OptionsDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::OptionsDialog)
{
    m_ui->setupUi(this);
    m_ui->splitter->setStretchFactor(1, 1);
    m_ui->splitter->setSizes({220, 680});
    QFont titleFont = m_ui->pageTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    m_ui->pageTitle->setFont(titleFont);

    // Connected before populate() runs, so that the selection made there already shows the first
    // page.
    connect(m_ui->pageTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { showPage(current); });
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &OptionsDialog::apply);

    populate();
}

OptionsDialog::~OptionsDialog()
{
    // Closing without done() still lets the pages drop their widgets.
    if (!m_finished) {
        for (Core::IOptionsPage *page : std::as_const(m_visitedPages)) {
            // A page may have been unregistered since the dialog was filled, so the pointer is
            // looked up in the current list before it is used.
            if (m_pages.contains(page) && Core::IOptionsPage::allOptionsPages().contains(page))
                page->cancel();
        }
        finish();
    }
    // Frees only the structure of pointers; the widgets are children of the dialog and go with it.
    delete m_ui;
}

QString OptionsDialog::categoryDisplayName(Utils::Id category)
{
    const QString id = category.toString();
    const qsizetype dot = id.indexOf(QLatin1Char('.'));
    // An Id without a dot is shown whole; one that ends at its first dot leaves no name and
    // becomes "Other".
    const QString name = dot >= 0 ? id.mid(dot + 1) : id;
    return name.isEmpty() ? tr("Other") : name;
}

void OptionsDialog::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window, and must not change the size again.
    if (!event->spontaneous())
        fitIntoScreen();
    // Centres the dialog on its parent, within the screen.
    QDialog::showEvent(event);
}

// The frame counts as far as the window system knows it before the window is shown; where the
// room is short, the pages scroll.
void OptionsDialog::fitIntoScreen()
{
    // With a frame that adds 30 pixels of height and 1040 available, the dialog itself may be at
    // most 1010 high; a smaller dialog keeps its size.
    const QSize frame = frameGeometry().size() - size();
    const QSize room = screen()->availableGeometry().size() - frame;
    resize(size().boundedTo(room));
}

void OptionsDialog::populate()
{
    m_pages = Core::IOptionsPage::allOptionsPages();
    // The map is sorted by the full category Id, prefix included, which gives the categories their
    // order in the tree.
    QMap<QString, QList<Core::IOptionsPage *>> byCategory;
    for (Core::IOptionsPage *page : std::as_const(m_pages))
        byCategory[page->category().toString()] << page;

    for (auto it = byCategory.begin(); it != byCategory.end(); ++it) {
        QList<Core::IOptionsPage *> &pages = it.value();
        std::sort(pages.begin(), pages.end(), [](Core::IOptionsPage *a, Core::IOptionsPage *b) {
            return a->displayName().localeAwareCompare(b->displayName()) < 0;
        });
        auto categoryItem = new QTreeWidgetItem(m_ui->pageTree);
        categoryItem->setText(0, categoryDisplayName(Utils::Id::fromString(it.key())));
        // Leaves out the selectable flag, so that a heading cannot be selected like a page.
        categoryItem->setFlags(Qt::ItemIsEnabled);
        QFont font = categoryItem->font(0);
        font.setBold(true);
        categoryItem->setFont(0, font);
        for (Core::IOptionsPage *page : std::as_const(pages)) {
            auto pageItem = new QTreeWidgetItem(categoryItem);
            pageItem->setText(0, page->displayName());
            pageItem->setToolTip(0, page->id().toString());
            // Stored as void pointer to the IOptionsPage base; the readers must cast back to
            // exactly this type.
            pageItem->setData(0, PAGE_ROLE, QVariant::fromValue(static_cast<void *>(page)));
        }
    }
    m_ui->pageTree->expandAll();

    // A category is created only together with a page, so the first one has a child 0.
    if (m_ui->pageTree->topLevelItemCount() > 0)
        m_ui->pageTree->setCurrentItem(m_ui->pageTree->topLevelItem(0)->child(0));
    else
        m_ui->pageTitle->clear();
}

bool OptionsDialog::selectPage(Utils::Id id)
{
    for (int i = 0; i < m_ui->pageTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *categoryItem = m_ui->pageTree->topLevelItem(i);
        for (int j = 0; j < categoryItem->childCount(); ++j) {
            QTreeWidgetItem *item = categoryItem->child(j);
            auto page = static_cast<Core::IOptionsPage *>(item->data(0, PAGE_ROLE).value<void *>());
            if (page->id() == id) {
                // The change of the current item shows the page through showPage(). An unknown Id
                // leaves the selection as it was.
                m_ui->pageTree->setCurrentItem(item);
                return true;
            }
        }
    }
    return false;
}

Core::IOptionsPage *OptionsDialog::currentPage() const
{
    const QTreeWidgetItem *item = m_ui->pageTree->currentItem();
    return item ? static_cast<Core::IOptionsPage *>(item->data(0, PAGE_ROLE).value<void *>())
                : nullptr;
}

QWidget *OptionsDialog::currentPageWidget() const
{
    // The cast fails for the label that stands in for a page without a widget, and the result is
    // then null.
    const auto area = qobject_cast<QScrollArea *>(m_ui->pageStack->currentWidget());
    return area ? area->widget() : nullptr;
}

void OptionsDialog::showPage(QTreeWidgetItem *item)
{
    auto page = item ? static_cast<Core::IOptionsPage *>(item->data(0, PAGE_ROLE).value<void *>())
                     : nullptr;
    // Category items carry no page pointer, so making one current leaves the shown page in place.
    if (!page)
        return;
    m_ui->pageTitle->setText(page->displayName());
    QWidget *widget = page->widget();
    // Such a page is not entered in m_visitedPages and so gets no apply(), cancel() or finish()
    // from this dialog.
    if (!widget) {
        m_ui->pageStack->setCurrentWidget(m_ui->noPageLabel);
        return;
    }
    QScrollArea *area = m_pageAreas.value(page);
    // The first showing wraps the widget in its scroll area; later ones find that area in the
    // hash, so the page is listed as visited once.
    if (!area) {
        area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(widget);
        m_ui->pageStack->addWidget(area);
        m_pageAreas.insert(page, area);
        m_visitedPages << page;
    }
    m_ui->pageStack->setCurrentWidget(area);
}

void OptionsDialog::apply()
{
    // The pages stay unfinished, so Apply can be used repeatedly, and a later OK applies them
    // again.
    for (Core::IOptionsPage *page : std::as_const(m_visitedPages))
        page->apply();
}

void OptionsDialog::done(int result)
{
    // A repeated call only passes the result on, since the visited pages have been finished by
    // then.
    if (!m_finished) {
        for (Core::IOptionsPage *page : std::as_const(m_visitedPages)) {
            if (result == QDialog::Accepted)
                page->apply();
            else
                page->cancel();
        }
        finish();
    }
    QDialog::done(result);
}

void OptionsDialog::finish()
{
    m_finished = true;
    // finish() lets a page delete its widget; the scroll areas that held the widgets go after.
    for (Core::IOptionsPage *page : std::as_const(m_visitedPages)) {
        if (Core::IOptionsPage::allOptionsPages().contains(page))
            page->finish();
    }
    m_visitedPages.clear();
    // Deletes the values of the hash, the scroll areas; the pages are its keys and are not owned
    // here.
    qDeleteAll(m_pageAreas);
    m_pageAreas.clear();
}

} // namespace Ide::Internal
