#include "optionswidget.h"
#include "ui_optionswidget.h"

#include "addflow.h"
#include "downloadservice.h"
#include "examplerowdelegate.h"
#include "examplerows.h"
#include "locationmenu.h"
#include "pendingchanges.h"
#include "removalquestion.h"
#include "repositoriessection.h"
#include "statusline.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <coreplugin/messagebox.h>
#include <utils/qtcsettings.h>

#include <QAction>
#include <QKeySequence>
#include <QListWidgetItem>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace Quorlet::Internal {

namespace {

// Delete, and whatever else the platform deletes with.
QList<QKeySequence> deleteKeys()
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Delete);
    if (!keys.contains(QKeySequence(Qt::Key_Delete)))
        keys.prepend(QKeySequence(Qt::Key_Delete));
    return keys;
}

} // namespace

OptionsWidget::OptionsWidget(DownloadService *service)
    : ui(new Ui_OptionsWidget)
    , m_service(service)
    , m_addFlow(this, service)
    , m_updates(this, service, [this](const QString &example) { return titleOf(example); },
                [this](const QString &name) { showExamples(name); })
{
    // The page's copy holds its pending changes; the service's store holds what is saved.
    if (m_service) {
        m_service->settingsStore().refresh();
        m_settings = m_service->settingsStore().configured();
    } else
        m_settings.load(Core::ICore::settings());
    ui->setupUi(this);

    ui->timeoutSpinBox->setValue(int(std::min<quint32>(m_settings.updatesCheckTimeoutDays,
                                                       INT_MAX)));
    ui->filterLineEdit->setFiltering(true);
    ui->filterLineEdit->setPlaceholderText(tr("Title, folder or tag"));
    ui->examplesListWidget->setItemDelegate(new ExampleRowDelegate(ui->examplesListWidget));
    m_timeoutToolTip = ui->timeoutSpinBox->toolTip();
    showTimeoutHint(ui->timeoutSpinBox->value());

    auto removeAction = new QAction(tr("Remove Selected Examples"), ui->examplesListWidget);
    removeAction->setShortcuts(deleteKeys());
    removeAction->setShortcutContext(Qt::WidgetShortcut);
    ui->examplesListWidget->addAction(removeAction);

    m_repositories = new RepositoriesSection(ui, m_settings, this);
    m_repositories->fillRepositories();
    connect(m_repositories, &RepositoriesSection::changed, this,
            [this] { showExamples(currentRepository()); });

    LocationMenu::install(ui->examplesListWidget,
                          [](const QString &path) { return QUrl::fromLocalFile(path); },
                          LocationMenu::Target::Folder);

    connect(ui->repositoryComboBox, &QComboBox::currentTextChanged,
            this, &OptionsWidget::showExamples);
    connect(ui->repositoryComboBox, &QComboBox::currentTextChanged,
            this, &OptionsWidget::lookUpCommits);
    connect(ui->filterLineEdit, &QLineEdit::textChanged, this, &OptionsWidget::filterExamples);
    connect(ui->addButton, &QPushButton::clicked, this, &OptionsWidget::addExamples);
    connect(ui->removeButton, &QPushButton::clicked, this, &OptionsWidget::removeExamples);
    connect(removeAction, &QAction::triggered, this, &OptionsWidget::removeExamples);
    connect(ui->updateButton, &QPushButton::clicked, this, &OptionsWidget::updateExamples);
    connect(ui->retryButton, &QPushButton::clicked, this, &OptionsWidget::retryListing);
    connect(ui->timeoutSpinBox, &QSpinBox::valueChanged, this, &OptionsWidget::showTimeoutHint);
    connect(&m_scan, &InstalledExamplesScan::finished, this, &OptionsWidget::onScanned);
    m_statusLine = std::make_unique<StatusLine>(ui->statusLabel, ui->retryButton, ui->progressBar,
                                                [this] { showStatus(); });
    m_statusRefresh.setSingleShot(true);
    m_statusRefresh.setInterval(0);
    connect(&m_statusRefresh, &QTimer::timeout, this, &OptionsWidget::showStatus);
    connectService();

    // Until the scan has read the disk, the list holds what is pending and installing.
    showExamples(currentRepository());
    scanInstalledExamples();
    lookUpCommits(currentRepository());
}

OptionsWidget::~OptionsWidget()
{
    delete ui;
}

void OptionsWidget::connectService()
{
    if (!m_service)
        return;
    connect(m_service, &DownloadService::updated, this, &OptionsWidget::onServiceUpdated);
    connect(m_service, &DownloadService::commitsLearnt, this,
            &OptionsWidget::scanInstalledExamples);
    const InstallTracker *tracker = m_service->tracker();
    connect(tracker, &InstallTracker::installChanged, this, &OptionsWidget::onInstallChanged);
    connect(tracker, &InstallTracker::statusChanged, this, &OptionsWidget::onStatusChanged);
    // What a check stored shows once the disk is read again.
    connect(tracker, &InstallTracker::checkFinished, this, &OptionsWidget::scanInstalledExamples);
    connect(tracker, &InstallTracker::listingWaitChanged, this, [this](const QString &repository) {
        if (repository == currentRepository())
            showStatus();
    });
}

QString OptionsWidget::currentRepository() const
{
    return ui->repositoryComboBox->currentText();
}

void OptionsWidget::scanInstalledExamples()
{
    m_scan.start(m_settings.repositories.keys());
}

void OptionsWidget::onScanned(const InstalledExamplesScan::Result &result)
{
    bool changed = false;
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        if (it->size() != m_installed.value(it.key()).size())
            changed = true;
    }
    m_installed = result;

    showExamples(currentRepository());

    if (changed)
        emit Core::HelpManager::Signals::instance()->documentationChanged();
}

void OptionsWidget::onServiceUpdated()
{
    scanInstalledExamples();
    lookUpCommits(currentRepository());
    m_addFlow.tellListed();
    showStatus();
}

void OptionsWidget::showExamples(const QString &name)
{
    QListWidget *list = ui->examplesListWidget;
    QSet<QString> selected;
    const QList<QListWidgetItem *> selectedItems = list->selectedItems();
    for (const QListWidgetItem *item : selectedItems)
        selected.insert(ExampleRow::name(item));
    m_rows.clear();
    list->clear();

    // Each row is complete before it joins the list, which then signals once for it.
    QList<QListWidgetItem *> items = ExampleRows::create(
        {m_installed.value(name), m_service ? m_service->examples(name) : Repository::Examples(),
         m_service ? m_service->tracker()->installs(name) : QHash<QString, ExampleInstall>(),
         // value(): a name without a record must not add one that apply() would save.
         m_settings.repositories.value(name),
         m_service ? m_service->settingsStore().settings().repositories.value(name).removedExamples
                   : QSet<QString>()},
        ui->examplesListWidget);
    // In the list's own order (ascending by text), so that the list sorts nothing: sorting the
    // rows in the list compares them through their data.
    std::stable_sort(items.begin(), items.end(),
                     [](const QListWidgetItem *a, const QListWidgetItem *b) {
                         return a->text() < b->text();
                     });
    list->setSortingEnabled(false);
    for (QListWidgetItem *item : std::as_const(items)) {
        list->addItem(item);
        m_rows.insert(ExampleRow::name(item), item);
    }
    list->setSortingEnabled(true);

    for (const QString &example : std::as_const(selected)) {
        const auto [first, last] = m_rows.equal_range(example);
        for (auto row = first; row != last; ++row)
            row.value()->setSelected(true);
    }
    filterExamples(ui->filterLineEdit->text());
    showNotice(name);
    showStatus();
}

void OptionsWidget::onInstallChanged(const QString &repository, const QString &example)
{
    const QString name = currentRepository();
    if (repository != name)
        return;

    const ExampleInstall install = m_service->tracker()->install(repository, example);
    const Settings::RepositoryInfo record = m_settings.repositories.value(name);
    const auto [first, last] = m_rows.equal_range(example);
    const bool found = first != last;
    for (auto row = first; row != last; ++row)
        ExampleRows::describe(row.value(), record, install, ui->examplesListWidget);
    if (!found && (install.isActive() || install.state == ExampleInstall::Failed))
        showExamples(name);
    else
        showStatus();
    // A copy left as it is has what the installer found of it stored with it.
    if (install.state == ExampleInstall::ChangedHere)
        scanInstalledExamples();
}

// The client records a failure after it has reported it: the line is shown again once the turn
// has ended.
void OptionsWidget::onStatusChanged(const QString &repository)
{
    if (repository != currentRepository())
        return;
    showStatus();
    m_statusRefresh.start();
}

// What the page has to say before its list: what the repositories section says of the current
// repository, and the repository items that the plug-in does not use.
void OptionsWidget::showNotice(const QString &name)
{
    m_repositories->showRepository(name);
    QStringList lines{m_repositories->notice(name), RepositoryStatus::refusedItems(m_settings.refused)};
    lines.removeAll(QString());
    const QString notice = lines.join(QLatin1Char('\n'));
    ui->noticeLabel->setText(notice);
    ui->noticeLabel->setVisible(!notice.isEmpty());
}

// Where the repository stands, then its latest event, and the bar of what installs.
void OptionsWidget::showStatus()
{
    const QString name = currentRepository();
    m_statusLine->show(m_service, name, listing(name), ExampleRows::count(ui->examplesListWidget));
}

RepositoryStatus::Listing OptionsWidget::listing(const QString &name) const
{
    return RepositoryStatus::Listing::of(m_service, name, m_settings.repositories.value(name).url);
}

// Activity newer than a copy's commit marks nothing by itself: it is a reason to ask the server,
// whose answer the page shows once it is stored.
void OptionsWidget::lookUpCommits(const QString &name)
{
    if (!m_service || name.isEmpty() || m_lookedUp.contains(name) || m_service->examples(name).isEmpty())
        return;
    m_lookedUp.insert(name);
    m_service->lookUpCommits(name);
}

void OptionsWidget::showTimeoutHint(int days)
{
    ui->timeoutSpinBox->setSuffix(tr(" day(s)", nullptr, days));
    ui->timeoutSpinBox->setToolTip(
        days == 0 ? tr("Automatic updates are off.\nSet a number of days to check for updates "
                       "and new examples that often.")
                  : m_timeoutToolTip);
}

void OptionsWidget::filterExamples(const QString &text)
{
    for (int row = 0; row < ui->examplesListWidget->count(); ++row) {
        QListWidgetItem *item = ui->examplesListWidget->item(row);
        const bool hidden = !ExampleRow::matches(item, text);
        if (item->isHidden() != hidden)
            item->setHidden(hidden);
    }
}

void OptionsWidget::addExamples()
{
    const QString name = currentRepository();
    const auto record = m_settings.repositories.find(name);
    if (!m_service || m_service->examples(name).isEmpty() || record == m_settings.repositories.end()) {
        m_addFlow.showNotFound(name, listing(name), [this] { showStatus(); });
        return;
    }
    const QSet<QString> chosen = m_addFlow.choose(
        name, PendingChanges::taken(*record, m_installed.value(name),
                                    m_service->tracker()->installs(name)));
    PendingChanges::add(*record, chosen, m_rows.keys());
    showExamples(name);
}

void OptionsWidget::retryListing()
{
    if (!m_service)
        return;
    const QString name = currentRepository();
    if (m_service->hasRepository(name))
        m_service->retry(name);
    else
        m_service->startRepository(name);
    showStatus();
}

void OptionsWidget::removeExamples()
{
    const QList<QListWidgetItem *> selected = ui->examplesListWidget->selectedItems();
    if (selected.isEmpty()) {
        Core::AsynchronousMessageBox::information(
            tr("Examples Not Selected"),
            tr("Select examples to remove, press Remove button, then press Apply button to apply "
               "changes."));
        return;
    }

    const QString name = currentRepository();
    const auto record = m_settings.repositories.find(name);
    if (record == m_settings.repositories.end())
        return;

    // Marked, not taken out: the rows stay until Apply, which removes exactly these.
    RemovalQuestion::ask(this, selected, titleOf(ExampleRow::name(selected.constFirst())),
                         [this, name](const QStringList &examples) {
                             markForRemoval(name, examples);
                         });
}

void OptionsWidget::markForRemoval(const QString &name, const QStringList &examples)
{
    const auto record = m_settings.repositories.find(name);
    if (record == m_settings.repositories.end())
        return;
    PendingChanges::markForRemoval(*record, examples);
    showExamples(name);
}

QString OptionsWidget::titleOf(const QString &example) const
{
    const auto row = m_rows.constFind(example);
    return row == m_rows.cend() ? example : row.value()->text();
}

// Without a selection, checks the repository for updates now; with one, downloads the selected
// examples again, replacing copies that were changed here.
void OptionsWidget::updateExamples()
{
    if (!m_service)
        return;
    const QString name = currentRepository();
    const QList<QListWidgetItem *> selected = ui->examplesListWidget->selectedItems();
    if (!selected.isEmpty()) {
        m_updates.start(name, selected);
        return;
    }
    m_service->checkNow(name);
    showStatus();
}

void OptionsWidget::apply()
{
    const RepositoriesChanges::Result repositories = m_repositories->apply(m_installed, m_service);
    for (const auto &[title, text] : repositories.warnings)
        Core::AsynchronousMessageBox::warning(title, text);
    for (const QString &name : repositories.removed)
        m_installed.remove(name);

    const PendingChanges::Result result
        = PendingChanges::apply(m_settings, quint32(ui->timeoutSpinBox->value()), m_service);

    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = result.removals.cbegin(); it != result.removals.cend(); ++it)
        m_statusLine->addEvent(it.key(), it.value(), now);
    for (auto it = result.removedFolders.cbegin(); it != result.removedFolders.cend(); ++it) {
        const QStringList &folders = it.value();
        m_installed[it.key()].removeIf([&folders](const InstalledExample &installed) {
            return folders.contains(installed.folder);
        });
    }
    for (const auto &[title, text] : result.warnings)
        Core::AsynchronousMessageBox::warning(title, text);

    // What was carried out is no longer pending; downloads show as they run. A scan under way
    // may have seen the removed folders.
    showExamples(currentRepository());
    scanInstalledExamples();
}

} // namespace Quorlet::Internal
