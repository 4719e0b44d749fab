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

const char TOOLTIP2[] = QT_TRANSLATE_NOOP(
    "Quorlet::Internal::OptionsWidget",
    "<table><tbody>"
    "<tr><td style=\"width: 40%;\">Folder:&nbsp;</td><td style=\"width: 60%;\">%1</td></tr>"
    "<tr><td style=\"width: 40%;\">Link:&nbsp;</td><td style=\"width: 60%;\">%2</td></tr>"
    "</tbody></table>");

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

    QStringList names = m_settings.repositories.keys();
    std::sort(names.begin(), names.end());
    for (const QString &name : std::as_const(names)) {
        ui->repositoryComboBox->addItem(name);
        const QString toolTip = tr(TOOLTIP2).arg(
            QDir::toNativeSeparators(ExampleFolder::repositoryDirectory(name)).toHtmlEscaped(),
            m_settings.repositories.value(name).url.toString().toHtmlEscaped());
        ui->repositoryComboBox->setItemData(ui->repositoryComboBox->count() - 1, toolTip,
                                            Qt::ToolTipRole);
    }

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

// What the page has to say before its list: that nothing is configured, or that the current
// repository's examples cannot show on the Welcome screen.
void OptionsWidget::showNotice(const QString &name)
{
    const bool configured = !m_settings.repositories.isEmpty();
    for (QWidget *widget : {static_cast<QWidget *>(ui->examplesListWidget),
                            static_cast<QWidget *>(ui->filterLabel),
                            static_cast<QWidget *>(ui->filterLineEdit)})
        widget->setVisible(configured);
    for (QWidget *widget : {static_cast<QWidget *>(ui->repositoryComboBox),
                            static_cast<QWidget *>(ui->addButton),
                            static_cast<QWidget *>(ui->removeButton),
                            static_cast<QWidget *>(ui->updateButton)})
        widget->setEnabled(configured);

    QStringList lines{RepositoryStatus::notice(
                          name, configured,
                          Settings::hasInstalledExamplesEntry(Core::ICore::settings(), name)),
                      RepositoryStatus::refusedItems(m_settings.refused)};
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
    const InstallCount progress = m_service ? m_service->tracker()->progress(name)
                                                        : InstallCount();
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
    if (selected.isEmpty()) {
        m_service->checkNow(name);
        showStatus();
        return;
    }

    QSet<QString> names = ExampleRows::installable(selected);
    // Copies whose update conflicts with changes made here wait for the user's decision.
    QHash<QString, QStringList> conflicts;
    QHash<QString, QString> titles;
    for (const QListWidgetItem *item : selected) {
        if (const QStringList files = ExampleRow::conflicts(item); !files.isEmpty()) {
            conflicts.insert(ExampleRow::name(item), files);
            titles.insert(ExampleRow::name(item), item->text());
            names.remove(ExampleRow::name(item));
        }
    }
    if (!conflicts.isEmpty()) {
        ConflictQuestion::ask(this, conflicts, titles,
                              [this, name](const QSet<QString> &examples, ExampleInstaller::Mode mode) {
                                  if (!m_service)
                                      return;
                                  m_service->save(name, examples, mode);
                                  showExamples(name);
                              });
        if (names.isEmpty())
            return;
    }
    if (names.isEmpty()) {
        Core::AsynchronousMessageBox::information(
            tr("Nothing to Update"),
            tr("None of the selected examples is installed. Select installed examples to "
               "download them again, or select none to check the repository for updates."));
        return;
    }
    // Whether a copy was changed here is read from the disk now, not from the last check. A copy
    // whose record knows its contents is updated file by file and asks nothing unless its update
    // conflicts with the changes.
    auto watcher = new QFutureWatcher<QHash<QString, InstallRecord::Changes>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, name, names] {
        watcher->deleteLater();
        updateAfterQuestion(name, names, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(DiskWork::pool(), [name, names] {
        QHash<QString, InstallRecord::Changes> changed;
        for (const QString &example : names) {
            const InstalledCopy copy = InstalledCopy::inspect(name, example);
            const bool mergeable = copy.record && copy.record->hasContentHashes();
            if (copy.exists && copy.changed && !mergeable)
                changed.insert(example, copy.changes);
        }
        return changed;
    }));
}

void OptionsWidget::updateAfterQuestion(const QString &name, const QSet<QString> &names,
                                        const QHash<QString, InstallRecord::Changes> &changed)
{
    if (!m_service)
        return;
    if (changed.isEmpty()) {
        m_service->save(name, names);
        showExamples(name);
        return;
    }
    QStringList described;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        const QString files = ExampleRow::changedFiles(it.value());
        described << tr("%1 (%2)").arg(titleOf(it.key()), files.isEmpty() ? tr("changed here")
                                                                           : files);
    }
    described.sort();
    if (described.size() > NAMED_IN_QUESTION) {
        const int more = int(described.size()) - NAMED_IN_QUESTION;
        described = described.mid(0, NAMED_IN_QUESTION);
        described << tr("and %1 more").arg(more);
    }
    const QString question
        = changed.size() == 1
              ? tr("%1 was changed here. Updating replaces it with the server's version and moves "
                   "your copy to the trash.")
                    .arg(titleOf(changed.cbegin().key()))
              : tr("%1 of the examples to update were changed here. Updating replaces them with "
                   "the server's version and moves your copies to the trash.")
                    .arg(changed.size());
    auto box = new QMessageBox(QMessageBox::Question, tr("Replace Changed Examples"), question,
                               QMessageBox::Cancel, this);
    box->setInformativeText(described.join(QLatin1Char('\n')));
    QPushButton *update = box->addButton(tr("&Update and Move to Trash"), QMessageBox::AcceptRole);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(update, &QPushButton::clicked, this, [this, name, names, changed] {
        if (!m_service)
            return;
        QSet<QString> unchanged = names;
        QSet<QString> replaced;
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
            unchanged.remove(it.key());
            replaced.insert(it.key());
        }
        if (!unchanged.isEmpty())
            m_service->save(name, unchanged);
        m_service->save(name, replaced, ExampleInstaller::Mode::Confirmed);
        showExamples(name);
    });
    box->open();
}

void OptionsWidget::apply()
{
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
