#include "optionswidget.h"
#include "ui_optionswidget.h"

#include "downloadservice.h"
#include "example.h"
#include "examplefolder.h"
#include "examplerow.h"
#include "foldername.h"
#include "examplerowdelegate.h"
#include "examplesdialog.h"
#include "locationmenu.h"
#include "logging.h"
#include "quorletconstants.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <coreplugin/messagebox.h>
#include <utils/qtcsettings.h>

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QKeySequence>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace Quorlet::Internal {

const char TOOLTIP1[] = QT_TRANSLATE_NOOP(
    "Quorlet::Internal::OptionsWidget",
    "<table><tbody>"
    "<tr><td style=\"width: 40%;\">Location:&nbsp;</td><td style=\"width: 60%;\">%1</td></tr>"
    "<tr><td style=\"width: 40%;\">Updated:&nbsp;</td><td style=\"width: 60%;\">%2</td></tr>"
    "<tr><td style=\"width: 40%;\">Status:&nbsp;</td><td style=\"width: 60%;\">%3</td></tr>"
    "</tbody></table>");

const char TOOLTIP2[] = QT_TRANSLATE_NOOP(
    "Quorlet::Internal::OptionsWidget",
    "<table><tbody>"
    "<tr><td style=\"width: 40%;\">Folder:&nbsp;</td><td style=\"width: 60%;\">%1</td></tr>"
    "<tr><td style=\"width: 40%;\">Link:&nbsp;</td><td style=\"width: 60%;\">%2</td></tr>"
    "</tbody></table>");

namespace {

const char UPDATE_COLOR[] = "#E2B2B6";
const char FAILED_COLOR[] = "#B3261E";
const int PROGRESS_STEPS = 1000;
// An installed row's tooltip with "%3" still in place of its status.
const int ToolTipTemplateRole = OptionsWidget::RowStateRole + 1;
// Whether the online project changed after the installed row's manifest was written.
const int UpdateAvailableRole = OptionsWidget::RowStateRole + 2;

void removeDuplicates(QSet<QString> &toAdd, QSet<QString> &toRemove)
{
    const QSet<QString> both = QSet<QString>(toAdd).intersect(toRemove);
    if (both.isEmpty())
        return;
    toAdd.subtract(both);
    toRemove.subtract(both);
}

QString repositoryDirectory(const QString &name)
{
    return ExampleFolder::repositoryDirectory(name);
}

// The latest activity of the examples of each name. An example has an update when one of its
// name changed at least a second after its manifest was written, that is when the latest did.
QHash<QString, QDateTime> latestActivities(const Repository::Examples &examples)
{
    QHash<QString, QDateTime> latest;
    for (const Repository::ExamplePtr &example : examples) {
        const QDateTime activity = example->lastActivity();
        if (!activity.isValid())
            continue;
        QDateTime &known = latest[example->name()];
        if (!known.isValid() || activity > known)
            known = activity;
    }
    return latest;
}

bool hasUpdate(const InstalledExample &example,
               const QHash<QString, QDateTime> &latestActivities)
{
    const auto latest = latestActivities.constFind(example.name);
    return latest != latestActivities.constEnd() && example.installed.secsTo(*latest) > 0;
}

// Delete, and whatever else the platform deletes with.
QList<QKeySequence> deleteKeys()
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Delete);
    if (!keys.contains(QKeySequence(Qt::Key_Delete)))
        keys.prepend(QKeySequence(Qt::Key_Delete));
    return keys;
}

QString settingsFile()
{
    return QDir::toNativeSeparators(Core::ICore::settings()->fileName());
}

// The first listed example of the name, for the title and tags of a row that is not installed.
Repository::ExamplePtr findExample(const Repository::Examples &examples, const QString &name)
{
    const auto found = std::find_if(examples.cbegin(), examples.cend(),
                                    [&name](const Repository::ExamplePtr &example) {
                                        return example->name() == name;
                                    });
    return found == examples.cend() ? Repository::ExamplePtr() : *found;
}

} // namespace

OptionsWidget::OptionsWidget(DownloadService *service)
    : ui(new Ui_OptionsWidget)
    , m_service(service)
{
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
            QDir::toNativeSeparators(repositoryDirectory(name)).toHtmlEscaped(),
            m_settings.repositories.value(name).url.toString().toHtmlEscaped());
        ui->repositoryComboBox->setItemData(ui->repositoryComboBox->count() - 1, toolTip,
                                            Qt::ToolTipRole);
    }

    LocationMenu::install(ui->examplesListWidget,
                          [](const QString &path) { return QUrl::fromLocalFile(path); },
                          LocationMenu::Target::Folder);

    connect(ui->repositoryComboBox, &QComboBox::currentTextChanged,
            this, &OptionsWidget::showExamples);
    connect(ui->filterLineEdit, &QLineEdit::textChanged, this, &OptionsWidget::filterExamples);
    connect(ui->addButton, &QPushButton::clicked, this, &OptionsWidget::addExamples);
    connect(ui->removeButton, &QPushButton::clicked, this, &OptionsWidget::removeExamples);
    connect(removeAction, &QAction::triggered, this, &OptionsWidget::removeExamples);
    connect(ui->updateButton, &QPushButton::clicked, this, &OptionsWidget::updateExamples);
    connect(ui->timeoutSpinBox, &QSpinBox::valueChanged, this, &OptionsWidget::showTimeoutHint);
    connect(&m_scan, &InstalledExamplesScan::finished, this, &OptionsWidget::onScanned);
    if (m_service) {
        connect(m_service, &DownloadService::updated, this, &OptionsWidget::onServiceUpdated);
        connect(m_service->tracker(), &InstallTracker::installChanged,
                this, &OptionsWidget::onInstallChanged);
        connect(m_service->tracker(), &InstallTracker::statusChanged, this,
                [this](const QString &repository) {
                    m_removals.remove(repository);
                    if (repository == ui->repositoryComboBox->currentText())
                        showStatus();
                });
    }

    // Until the scan has read the disk, the list holds what is pending and installing.
    showExamples(ui->repositoryComboBox->currentText());
    scanInstalledExamples();
}

OptionsWidget::~OptionsWidget()
{
    delete ui;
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

    showExamples(ui->repositoryComboBox->currentText());

    if (changed)
        emit Core::HelpManager::Signals::instance()->documentationChanged();
}

// A repository retried from Add... tells once that its listing has come.
void OptionsWidget::onServiceUpdated()
{
    scanInstalledExamples();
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

    const Repository::Examples examples = m_service ? m_service->examples(name)
                                                    : Repository::Examples();
    const QHash<QString, ExampleInstall> installs = m_service
                                                        ? m_service->tracker()->installs(name)
                                                        : QHash<QString, ExampleInstall>();
    // value(): a name without a record must not add one that apply() would save.
    const Settings::RepositoryInfo record = m_settings.repositories.value(name);
    const QList<InstalledExample> installed = m_installed.value(name);

    const QHash<QString, QDateTime> latest = latestActivities(examples);
    std::vector<QListWidgetItem *> items;
    items.reserve(installed.size());
    QSet<QString> shown;
    for (const InstalledExample &example : installed) {
        // Each row is complete before it joins the list, which then signals once for it.
        QListWidgetItem *item = ExampleRow::create(example.name, example.title, example.tags);
        item->setData(Qt::UserRole, example.folder);
        item->setData(UpdateAvailableRole, hasUpdate(example, latest));
        // The manifest's time is when the example was installed; the tooltip's status is
        // filled in by describeRow().
        item->setToolTip(tr(TOOLTIP1).arg(
            QDir::toNativeSeparators(example.folder).toHtmlEscaped(),
            example.installed.toLocalTime().toString(Qt::TextDate),
            QStringLiteral("%3")));
        describeRow(item, record, installs.value(example.name));
        shown.insert(example.name);
        items.push_back(item);
    }

    // Rows that are not installed: chosen with Add..., or being installed, or failed.
    QSet<QString> others = record.toAdd;
    for (auto it = installs.cbegin(); it != installs.cend(); ++it) {
        const bool dismissed = it->state == ExampleInstall::Failed
                               && record.removedExamples.contains(it.key());
        if ((it->isActive() || it->state == ExampleInstall::Failed) && !dismissed)
            others.insert(it.key());
    }
    for (const QString &example : std::as_const(others)) {
        if (shown.contains(example))
            continue;
        const Repository::ExamplePtr listed = findExample(examples, example);
        QListWidgetItem *item = ExampleRow::create(example,
                                                   listed ? listed->displayName() : QString(),
                                                   listed ? listed->tags() : QStringList());
        describeRow(item, record, installs.value(example));
        items.push_back(item);
    }

    // In the list's own order (ascending by text), so that the list sorts nothing: sorting the
    // rows in the list compares them through their data.
    std::stable_sort(items.begin(), items.end(),
                     [](const QListWidgetItem *a, const QListWidgetItem *b) {
                         return a->text() < b->text();
                     });
    list->setSortingEnabled(false);
    for (QListWidgetItem *item : items) {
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

// Gives the row its state, its look and its state text (in the status tip, which the delegate
// draws beside the title). An installed row's tooltip holds "%3" for its status until then.
void OptionsWidget::describeRow(QListWidgetItem *item, const Settings::RepositoryInfo &record,
                                const ExampleInstall &install) const
{
    const QString name = ExampleRow::name(item);
    const bool installed = !item->data(Qt::UserRole).toString().isEmpty();
    const bool updateAvailable = item->data(UpdateAvailableRole).toBool();
    QString toolTip = item->data(ToolTipTemplateRole).toString();
    if (toolTip.isEmpty()) {
        toolTip = item->toolTip();
        item->setData(ToolTipTemplateRole, toolTip);
    }

    RowState state = installed ? (updateAvailable ? UpdateAvailable : Installed) : ToInstall;
    QString stateText;
    QString status = updateAvailable ? tr("Update available") : tr("Updated");
    if (record.toRemove.contains(name)) {
        state = ToRemove;
        stateText = tr("to be removed");
        status = tr("Removed when you apply the changes");
    } else if (install.isActive()) {
        state = Installing;
        if (install.state == ExampleInstall::Unpacking)
            stateText = tr("unpacking...");
        else if (install.total > 0)
            stateText = tr("installing... %1%").arg(install.received * 100 / install.total);
        else
            stateText = tr("installing...");
        status = stateText;
    } else if (install.state == ExampleInstall::Failed) {
        state = Failed;
        stateText = tr("installation failed");
        status = tr("Installation failed: %1").arg(install.reason);
    } else if (record.toAdd.contains(name)) {
        state = ToInstall;
        stateText = tr("to be installed");
        status = tr("Installed when you apply the changes");
    } else if (updateAvailable) {
        stateText = tr("update available");
    }

    item->setData(RowStateRole, state);
    item->setStatusTip(stateText);
    item->setData(Qt::AccessibleDescriptionRole, stateText);
    item->setToolTip(installed ? QString(toolTip).replace(QLatin1String("%3"),
                                                          status.toHtmlEscaped())
                               : status);
    if (updateAvailable && state == UpdateAvailable)
        item->setBackground(QBrush(QColor(QLatin1String(UPDATE_COLOR))));
    else
        item->setBackground(QBrush());

    QFont font = ui->examplesListWidget->font();
    font.setStrikeOut(state == ToRemove);
    font.setItalic(state == ToInstall || state == Installing);
    item->setFont(font);
    if (state == Failed)
        item->setForeground(QColor(QLatin1String(FAILED_COLOR)));
    else if (state == ToRemove)
        item->setForeground(ui->examplesListWidget->palette().brush(QPalette::Disabled,
                                                                    QPalette::Text));
    else
        item->setForeground(QBrush());
}

void OptionsWidget::onInstallChanged(const QString &repository, const QString &example)
{
    const QString name = ui->repositoryComboBox->currentText();
    if (repository != name)
        return;

    const ExampleInstall install = m_service->tracker()->install(repository, example);
    const Settings::RepositoryInfo record = m_settings.repositories.value(name);
    const auto [first, last] = m_rows.equal_range(example);
    const bool found = first != last;
    for (auto row = first; row != last; ++row)
        describeRow(row.value(), record, install);
    if (!found && (install.isActive() || install.state == ExampleInstall::Failed))
        showExamples(name);
    else
        showStatus();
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

    QString notice;
    if (!configured) {
        notice = tr("No example repository is configured.") + QLatin1Char('\n')
                 + tr("To configure one, add an item \"name|address|\" to the key %1 in %2, then "
                      "restart the IDE.")
                       .arg(QLatin1String(Constants::SETTINGS_GROUP) + QLatin1Char('/')
                                + QLatin1String(Constants::REPOSITORIES),
                            settingsFile());
    } else if (!Settings::hasInstalledExamplesEntry(Core::ICore::settings(), name)) {
        const QString folder = QDir::toNativeSeparators(repositoryDirectory(name));
        notice = tr("The examples of %1 do not show on the Welcome screen: the key %2 in %3 has "
                    "no entry for it. Add the item \"%4\" to it, then restart the IDE.")
                     .arg(name, QLatin1String(Constants::INSTALLED_EXAMPLES), settingsFile(),
                          QStringList{name, folder, folder}.join(QLatin1Char('|')));
    }
    ui->noticeLabel->setText(notice);
    ui->noticeLabel->setVisible(!notice.isEmpty());
}

void OptionsWidget::showStatus()
{
    const QString name = ui->repositoryComboBox->currentText();
    QString status = m_removals.value(name);
    if (status.isEmpty() && m_service)
        status = m_service->tracker()->status(name);
    ui->statusLabel->setText(status.isEmpty() ? idleStatus(name) : status);
    showProgress(name);
}

// The bar counts what still runs: the bytes of the downloads under way, and how many unpack.
void OptionsWidget::showProgress(const QString &name)
{
    const InstallTracker::Progress progress = m_service ? m_service->tracker()->progress(name)
                                                        : InstallTracker::Progress();
    ui->progressBar->setVisible(progress.active > 0);
    if (progress.active == 0)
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

QString OptionsWidget::idleStatus(const QString &name) const
{
    if (!m_service || name.isEmpty())
        return {};
    if (m_service->listingFailure(name) != Repository::Failure::None)
        return tr("The examples of this repository could not be listed.");
    const qsizetype count = m_service->examples(name).size();
    if (count > 0)
        return tr("Examples available online: %1").arg(count);
    return tr("Listing the examples of this repository...");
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
    const QString name = ui->repositoryComboBox->currentText();
    if (!m_service || m_service->examples(name).isEmpty()) {
        showExamplesNotFound(name);
        return;
    }

    const auto record = m_settings.repositories.find(name);
    if (record == m_settings.repositories.end())
        return;

    // Offered again: what is installed only when it is marked for removal.
    ExamplesDialog::Taken taken;
    for (const InstalledExample &example : m_installed.value(name)) {
        if (!record->toRemove.contains(example.name))
            taken.installed.insert(example.name);
    }
    taken.chosen = record->toAdd;
    const QHash<QString, ExampleInstall> installs = m_service->tracker()->installs(name);
    for (auto it = installs.cbegin(); it != installs.cend(); ++it) {
        if (it->isActive())
            taken.chosen.insert(it.key());
    }

    ExamplesDialog dialog(m_service->examples(name), this, taken);
    dialog.exec();

    const QSet<QString> chosen = dialog.selectedNames();
    for (const QString &example : chosen) {
        // Adding back an example marked for removal takes the mark away (removeDuplicates).
        if (record->toRemove.contains(example)) {
            record->toAdd.insert(example);
            continue;
        }
        const bool listed = std::any_of(m_rows.keyBegin(), m_rows.keyEnd(),
                                        [&example](const QString &row) {
                                            return row.compare(example, Qt::CaseInsensitive) == 0;
                                        });
        if (!listed)
            record->toAdd.insert(example);
    }
    removeDuplicates(record->toAdd, record->toRemove);
    showExamples(name);
}

// The headline says which of the causes it is; Retry starts the repository afresh now.
void OptionsWidget::showExamplesNotFound(const QString &name)
{
    const QUrl url = m_settings.repositories.value(name).url;
    QString headline;
    QString cause;
    switch (m_service ? m_service->listingFailure(name) : Repository::Failure::InvalidAddress) {
    case Repository::Failure::Unreachable:
    case Repository::Failure::TimedOut:
    case Repository::Failure::ConnectionRefused:
    case Repository::Failure::HostNotFound:
    case Repository::Failure::ServerBusy:
        headline = tr("The server of the repository cannot be reached.");
        cause = tr("The server %1 could not be reached: %2")
                    .arg(url.host(), m_service->listingFailureText(name));
        break;
    case Repository::Failure::NoSuchGroup:
        headline = tr("The server has no such group.");
        cause = tr("The server has no group \"%1\". Check the address of the repository: %2")
                    .arg(url.path().mid(1), url.toString());
        break;
    case Repository::Failure::InvalidAddress:
        if (!m_service || m_settings.repositories.isEmpty()) {
            headline = tr("No example repository is configured.");
        } else if (!m_service->hasRepository(name)) {
            headline = tr("The repository was configured after the IDE started.");
            cause = tr("The repository was configured after the IDE started: its examples are "
                       "listed at the next start.");
        } else {
            headline = tr("The address of the repository cannot be used.");
            cause = tr("The address of the repository cannot be used: %1").arg(url.toString());
        }
        break;
    case Repository::Failure::InvalidReply:
    case Repository::Failure::TooLarge:
        headline = tr("The server's answer could not be read.");
        cause = m_service->listingFailureText(name);
        break;
    case Repository::Failure::None:
        headline = tr("The examples of this repository are not listed yet.");
        cause = tr("The repository has not listed any examples yet.");
        break;
    }

    auto box = new QMessageBox(QMessageBox::Warning, tr("Examples Not Found"), headline,
                               QMessageBox::Close, this);
    box->setInformativeText(cause);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    if (m_service && m_service->hasRepository(name)) {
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

    const QString name = ui->repositoryComboBox->currentText();
    const auto record = m_settings.repositories.find(name);
    if (record == m_settings.repositories.end())
        return;

    // Marked, not taken out: the rows stay until Apply, which removes exactly these.
    for (const QListWidgetItem *item : selected)
        record->toRemove.insert(ExampleRow::name(item));
    removeDuplicates(record->toAdd, record->toRemove);
    showExamples(name);
}

// Downloads the selected installed examples now, or all those with an update.
void OptionsWidget::updateExamples()
{
    const QString name = ui->repositoryComboBox->currentText();
    QSet<QString> names;
    QSet<QString> updatable;
    for (int row = 0; row < ui->examplesListWidget->count(); ++row) {
        const QListWidgetItem *item = ui->examplesListWidget->item(row);
        const int state = item->data(RowStateRole).toInt();
        if (state != Installed && state != UpdateAvailable && state != Failed)
            continue;
        const QString example = ExampleRow::name(item);
        if (item->isSelected())
            names.insert(example);
        if (item->data(UpdateAvailableRole).toBool())
            updatable.insert(example); // also when updating it failed before
    }
    if (names.isEmpty() && ui->examplesListWidget->selectedItems().isEmpty())
        names = updatable;

    if (names.isEmpty() || !m_service) {
        Core::AsynchronousMessageBox::information(
            tr("Nothing to Update"),
            tr("Select installed examples to download again, or wait until an update is "
               "available."));
        return;
    }
    m_service->save(name, names);
    showExamples(name);
}

void OptionsWidget::apply()
{
    for (auto it = m_settings.repositories.begin(); it != m_settings.repositories.end(); ++it) {
        const QString &name = it.key();
        Settings::RepositoryInfo &record = it.value();

        qCDebug(Log::main) << "Repository:" << name;
        qCDebug(Log::main) << "Examples to install:" << record.toAdd;
        qCDebug(Log::main) << "Examples to remove:" << record.toRemove;

        if (record.toAdd.isEmpty() && record.toRemove.isEmpty())
            continue;

        QStringList removed;
        QString trash;
        for (const QString &example : std::as_const(record.toRemove)) {
            const std::optional<QString> trashedTo = removeExample(name, example, record);
            if (!trashedTo)
                continue;
            removed << example;
            if (trash.isEmpty() && !trashedTo->isEmpty())
                trash = QFileInfo(*trashedTo).path();
        }
        if (!removed.isEmpty()) {
            removed.sort();
            m_removals.insert(name, trash.isEmpty()
                                        ? tr("Removed: %1").arg(removed.join(QLatin1String(", ")))
                                        : tr("Moved to the trash (%1): %2")
                                              .arg(QDir::toNativeSeparators(trash),
                                                   removed.join(QLatin1String(", "))));
        }
        for (const QString &example : std::as_const(record.toAdd))
            record.removedExamples.remove(example);

        if (m_service)
            m_service->save(name, record.toAdd);

        // Carried out: a second apply() must not delete or request the same examples again.
        record.toAdd.clear();
        record.toRemove.clear();

        emit Core::HelpManager::Signals::instance()->documentationChanged();
    }

    m_settings.updatesCheckTimeoutDays = quint32(ui->timeoutSpinBox->value());
    // The service may have recorded checks since this page was opened.
    Settings stored;
    stored.load(Core::ICore::settings());
    m_settings.keepNewerCheckedDates(stored);
    if (!m_settings.save(Core::ICore::settings())) {
        Core::AsynchronousMessageBox::warning(
            tr("Settings Not Saved"),
            tr("The settings could not be written to %1. The changes hold until the IDE quits.")
                .arg(settingsFile()));
    }

    // What was carried out is no longer pending; downloads show as they run. A scan under way
    // may have seen the removed folders.
    showExamples(ui->repositoryComboBox->currentText());
    scanInstalledExamples();
}

std::optional<QString> OptionsWidget::removeExample(const QString &repository,
                                                    const QString &example,
                                                    Settings::RepositoryInfo &record)
{
    if (!FolderName::isValid(example)) {
        qCDebug(Log::main) << "Skipping example name outside the repository folder:" << example;
        return std::nullopt;
    }

    const QString folder = ExampleFolder::path(repository, example);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // The service stops an install of the example under way and moves the folder, which may
    // hold the user's work, to the trash; where that fails, the folder stays where it is.
    QString trashedTo;
    if (m_service) {
        const Utils::expected_str<QString> trashed = m_service->remove(repository, example);
        if (!trashed) {
            Core::AsynchronousMessageBox::warning(
                tr("Example Not Removed"),
                tr("The folder %1 could not be moved to the trash: %2 It was left as it is.")
                    .arg(QDir::toNativeSeparators(folder), trashed.error()));
            return std::nullopt;
        }
        trashedTo = *trashed;
    }
    record.removedExamples.insert(example);

    const QStringList folders{QDir::cleanPath(folder), canonicalFolder};
    m_installed[repository].removeIf([&folders](const InstalledExample &installed) {
        return folders.contains(installed.folder);
    });
    return trashedTo;
}

} // namespace Quorlet::Internal
