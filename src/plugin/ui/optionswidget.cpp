#include "optionswidget.h"
#include "ui_optionswidget.h"

#include "conflictquestion.h"
#include "diskwork.h"
#include "downloadservice.h"
#include "examplefolder.h"
#include "examplerowdelegate.h"
#include "examplerows.h"
#include "examplesdialog.h"
#include "installedcopy.h"
#include "locationmenu.h"
#include "pendingchanges.h"
#include "repositoriessection.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <coreplugin/messagebox.h>
#include <utils/qtcsettings.h>

#include <QAction>
#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QKeySequence>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <climits>

namespace Quorlet::Internal {

namespace {

const int PROGRESS_STEPS = 1000;
const std::chrono::seconds COUNTDOWN_INTERVAL(1);
// How many examples a question names; the rest it counts.
const int NAMED_IN_QUESTION = 10;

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
    m_countdown.setInterval(COUNTDOWN_INTERVAL);
    connect(&m_countdown, &QTimer::timeout, this, &OptionsWidget::showStatus);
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

// A repository retried from Add... tells once that its listing has come.
void OptionsWidget::onServiceUpdated()
{
    scanInstalledExamples();
    lookUpCommits(currentRepository());
    for (auto it = m_addWhenListed.begin(); it != m_addWhenListed.end();) {
        if (m_service->examples(*it).isEmpty()) {
            ++it;
            continue;
        }
        Core::AsynchronousMessageBox::information(
            tr("Examples Listed"),
            tr("The examples of %1 are listed now: Add... offers them.").arg(*it));
        it = m_addWhenListed.erase(it);
    }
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

// Where the repository stands, then its latest event; Retry beside it while listing it again
// may help. While the server is asked again later, the wait counts down.
void OptionsWidget::showStatus()
{
    const QString name = currentRepository();
    const RepositoryStatus::Listing state = listing(name);
    QStringList lines;
    if (m_service && !name.isEmpty()) {
        lines << RepositoryStatus::summary(state, ExampleRows::count(ui->examplesListWidget),
                                           QDateTime::currentDateTime());
    }
    const QString event = latestEvent(name);
    if (!event.isEmpty())
        lines << event;
    ui->statusLabel->setText(lines.join(QLatin1Char('\n')));
    ui->retryButton->setVisible(RepositoryStatus::canRetry(state));

    const bool waiting = RepositoryStatus::isWaiting(state);
    if (waiting && !m_countdown.isActive())
        m_countdown.start();
    else if (!waiting)
        m_countdown.stop();
    showProgress(name);
}

RepositoryStatus::Listing OptionsWidget::listing(const QString &name) const
{
    return RepositoryStatus::Listing::of(m_service, name, m_settings.repositories.value(name).url);
}

// The latest of the page's own event and the service's, in the page's words.
QString OptionsWidget::latestEvent(const QString &name) const
{
    const auto own = m_events.constFind(name);
    const InstallTracker::Event event = m_service ? m_service->tracker()->event(name)
                                                  : InstallTracker::Event();
    if (own != m_events.cend() && (event.kind == InstallTracker::Event::None
                                   || own->time >= event.time))
        return RepositoryStatus::event(own->text, own->time);
    if (!m_service)
        return {};
    return RepositoryStatus::event(
        RepositoryStatus::eventText(event, m_service->tracker()->checkSummary(name)), event.time);
}

// The bar counts what still runs: the bytes of the downloads under way, and how many unpack.
// Downloads that wait for the server's retry are the status line's.
void OptionsWidget::showProgress(const QString &name)
{
    const InstallTracker::Progress progress = m_service ? m_service->tracker()->progress(name)
                                                        : InstallTracker::Progress();
    const bool running = progress.downloading + progress.unpacking > 0;
    ui->progressBar->setVisible(running);
    if (!running)
        return;
    if (progress.downloading == 0) {
        ui->progressBar->setRange(0, 1);
        ui->progressBar->setValue(1);
        ui->progressBar->setFormat(tr("Unpacking: %1").arg(progress.unpacking));
        return;
    }
    if (progress.total <= 0) {
        ui->progressBar->setRange(0, 0); // busy: the server sent no length
        return;
    }
    ui->progressBar->setRange(0, PROGRESS_STEPS);
    ui->progressBar->setValue(int(std::min(progress.received, progress.total) * PROGRESS_STEPS
                                  / progress.total));
    const QString downloading = progress.unpacking > 0
                                    ? tr("Downloading: %1 (%p%), unpacking: %2")
                                          .arg(progress.downloading)
                                          .arg(progress.unpacking)
                                    : tr("Downloading: %1 (%p%)").arg(progress.downloading);
    ui->progressBar->setFormat(downloading);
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
    if (!m_service || m_service->examples(name).isEmpty()) {
        showExamplesNotFound(name);
        return;
    }

    const auto record = m_settings.repositories.find(name);
    if (record == m_settings.repositories.end())
        return;

    ExamplesDialog dialog(m_service->examples(name), this,
                          PendingChanges::taken(*record, m_installed.value(name),
                                                m_service->tracker()->installs(name)));
    dialog.exec();

    PendingChanges::add(*record, dialog.selectedNames(), m_rows.keys());
    showExamples(name);
}

// The headline says which of the causes it is; Retry starts the repository afresh now.
void OptionsWidget::showExamplesNotFound(const QString &name)
{
    const RepositoryStatus::Listing state = listing(name);
    QString cause = RepositoryStatus::problem(state, QDateTime::currentDateTime());
    if (cause.isEmpty())
        cause = tr("The repository has not listed any examples yet.");

    auto box = new QMessageBox(QMessageBox::Warning, tr("Examples Not Found"),
                               RepositoryStatus::headline(state), QMessageBox::Close, this);
    box->setInformativeText(cause);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    if (state.held) {
        QPushButton *retry = box->addButton(tr("&Retry"), QMessageBox::AcceptRole);
        box->setDefaultButton(retry);
        connect(retry, &QPushButton::clicked, this, [this, name] {
            m_addWhenListed.insert(name);
            m_service->retry(name);
            showStatus();
        });
    }
    box->open();
}

void OptionsWidget::retryListing()
{
    if (!m_service)
        return;
    m_service->retry(currentRepository());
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

    // Marked, not taken out: the rows stay until Apply, which removes exactly these. Several
    // examples, or a copy that the last check found changed here, are marked only after a
    // question: their folders go to the trash at Apply.
    QStringList examples;
    QStringList changed;
    int installed = 0;
    for (const QListWidgetItem *item : selected) {
        examples << ExampleRow::name(item);
        if (!ExampleRow::isInstalled(item))
            continue;
        ++installed;
        const QString files = item->data(ExampleRow::StoredDetailRole).toString();
        if (ExampleRow::state(item) == ExampleRow::ChangedHere && changed.size() < NAMED_IN_QUESTION)
            changed << tr("%1 (%2)").arg(item->text(), files.isEmpty() ? tr("changed here") : files);
    }
    if (installed <= 1 && changed.isEmpty()) {
        markForRemoval(name, examples);
        return;
    }

    auto box = new QMessageBox(QMessageBox::Question, tr("Remove Examples"),
                               installed == 1
                                   ? tr("Remove %1? Its folder goes to the trash when you apply "
                                        "the changes.").arg(titleOf(examples.constFirst()))
                                   : tr("Remove %1 examples? Their folders go to the trash when "
                                        "you apply the changes.").arg(installed),
                               QMessageBox::Cancel, this);
    if (!changed.isEmpty())
        box->setInformativeText(tr("Changed here: %1").arg(changed.join(QLatin1String("; "))));
    QPushButton *remove = box->addButton(tr("&Remove"), QMessageBox::AcceptRole);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(remove, &QPushButton::clicked, this,
            [this, name, examples] { markForRemoval(name, examples); });
    box->open();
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
        m_events.insert(it.key(), {it.value(), now});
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
