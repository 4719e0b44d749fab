#include "optionswidget.h"
#include "ui_optionswidget.h"

#include "downloadservice.h"
#include "example.h"
#include "examplefolder.h"
#include "examplerowdelegate.h"
#include "examplesdialog.h"
#include "logging.h"
#include "plugin.h"
#include "quorletconstants.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <coreplugin/messagebox.h>
#include <utils/qtcsettings.h>

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentMap>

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

bool hasUpdate(const QFileInfo &manifest, const QString &name,
               const QHash<QString, QDateTime> &latestActivities)
{
    const auto latest = latestActivities.constFind(name);
    return latest != latestActivities.constEnd() && manifest.lastModified().secsTo(*latest) > 0;
}

// The canonical path of a folder that the walk below the repository directory found: the walk
// follows no links, so only the repository directory's own path needs resolving.
QString canonicalFolder(const QString &folder, const QString &repositoryDir,
                        const QString &canonicalRepositoryDir)
{
    if (canonicalRepositoryDir.isEmpty() || !folder.startsWith(repositoryDir + QLatin1Char('/')))
        return QDir(folder).canonicalPath();
    return canonicalRepositoryDir + folder.mid(repositoryDir.size());
}

const QDir::Filters MANIFEST_FILTERS = QDir::Files | QDir::Hidden | QDir::System
                                     | QDir::CaseSensitive;

// The readable manifests below folder, in the order of the walk.
QList<QFileInfo> walkForManifests(const QString &folder)
{
    QList<QFileInfo> manifests;
    // Without a name filter: each walk would compile its own pattern from it.
    QDirIterator files(folder, MANIFEST_FILTERS, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        const QFileInfo file = files.fileInfo();
        if (file.fileName() == QLatin1String(Constants::MANIFEST_FILE) && file.isReadable())
            manifests.append(file);
    }
    return manifests;
}

// What walkForManifests() finds below the repository directory, in the same order: the
// repository directory's own entries in turn, each folder among them walked on a worker thread.
// The walk of one folder lists every file below it.
QList<QFileInfo> findManifests(const QString &repositoryDir)
{
    struct Entry
    {
        QFileInfo info;
        bool walk = false;
    };
    QList<Entry> entries;
    QDirIterator top(repositoryDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                        | QDir::System);
    while (top.hasNext()) {
        top.next();
        const QFileInfo info = top.fileInfo();
        // The walk follows no links into folders.
        if (info.isDir() && !info.isSymLink()) {
            entries.append({info, true});
        } else if (info.isFile() && info.fileName() == QLatin1String(Constants::MANIFEST_FILE)
                   && info.isReadable()) {
            entries.append({info, false});
        }
    }
    const QList<QList<QFileInfo>> found = QtConcurrent::blockingMapped(
        entries, [](const Entry &entry) {
            return entry.walk ? walkForManifests(entry.info.filePath())
                              : QList<QFileInfo>{entry.info};
        });
    QList<QFileInfo> manifests;
    for (const QList<QFileInfo> &part : found)
        manifests.append(part);
    return manifests;
}

} // namespace

OptionsWidget::OptionsWidget()
    : ui(new Ui_OptionsWidget)
{
    m_settings.load(Core::ICore::settings());
    ui->setupUi(this);

    ui->timeoutSpinBox->setValue(int(std::min<quint32>(m_settings.updatesCheckTimeoutDays,
                                                       INT_MAX)));
    ui->filterLineEdit->setFiltering(true);
    ui->examplesListWidget->setItemDelegate(new ExampleRowDelegate(ui->examplesListWidget));
    m_timeoutToolTip = ui->timeoutSpinBox->toolTip();
    showTimeoutHint(ui->timeoutSpinBox->value());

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

    Plugin::initMenu(ui->examplesListWidget,
                     [](const QString &path) { return QUrl::fromLocalFile(path); },
                     Plugin::Location::Folder);

    connect(ui->repositoryComboBox, &QComboBox::currentTextChanged,
            this, &OptionsWidget::showExamples);
    connect(ui->filterLineEdit, &QLineEdit::textChanged, this, &OptionsWidget::filterExamples);
    connect(ui->addButton, &QPushButton::clicked, this, &OptionsWidget::addExamples);
    connect(ui->removeButton, &QPushButton::clicked, this, &OptionsWidget::removeExamples);
    connect(ui->updateButton, &QPushButton::clicked, this, &OptionsWidget::updateExamples);
    connect(ui->timeoutSpinBox, &QSpinBox::valueChanged, this, &OptionsWidget::showTimeoutHint);
    if (DownloadService *service = Plugin::downloadService()) {
        connect(service, &DownloadService::updated, this, &OptionsWidget::scanInstalledExamples);
        connect(service->tracker(), &InstallTracker::installChanged,
                this, &OptionsWidget::onInstallChanged);
        connect(service->tracker(), &InstallTracker::statusChanged, this,
                [this](const QString &repository) {
                    if (repository == ui->repositoryComboBox->currentText())
                        showStatus();
                });
    }

    // The scan ends by showing the current repository.
    scanInstalledExamples();
}

OptionsWidget::~OptionsWidget()
{
    delete ui;
}

void OptionsWidget::scanInstalledExamples()
{
    bool changed = false;
    for (auto it = m_settings.repositories.begin(); it != m_settings.repositories.end(); ++it) {
        QList<QFileInfo> &manifests = it.value().manifests;
        const qsizetype previousCount = manifests.size();
        manifests = findManifests(repositoryDirectory(it.key()));
        if (manifests.size() != previousCount)
            changed = true;
    }

    showExamples(ui->repositoryComboBox->currentText());

    if (changed)
        emit Core::HelpManager::Signals::instance()->documentationChanged();
}

void OptionsWidget::showExamples(const QString &name)
{
    QListWidget *list = ui->examplesListWidget;
    QSet<QString> selected;
    const QList<QListWidgetItem *> selectedItems = list->selectedItems();
    for (const QListWidgetItem *item : selectedItems)
        selected.insert(item->text());
    m_rows.clear();
    list->clear();

    const DownloadService *service = Plugin::downloadService();
    const Repository::Examples examples = service ? service->examples(name)
                                                  : Repository::Examples();
    const QHash<QString, ExampleInstall> installs = service ? service->tracker()->installs(name)
                                                            : QHash<QString, ExampleInstall>();
    // value(): a name without a record must not add one that apply() would save.
    const Settings::RepositoryInfo record = m_settings.repositories.value(name);

    const QHash<QString, QDateTime> latest = latestActivities(examples);
    const QString repositoryDir = QDir::cleanPath(repositoryDirectory(name));
    const QString canonicalRepositoryDir = QDir(repositoryDir).canonicalPath();
    std::vector<QListWidgetItem *> items;
    items.reserve(record.manifests.size());
    QSet<QString> shown;
    for (const QFileInfo &manifest : record.manifests) {
        const QString manifestFolder = manifest.path();
        // Each row is complete before it joins the list, which then signals once for it.
        auto item = new QListWidgetItem(manifestFolder.mid(manifestFolder.lastIndexOf(QLatin1Char('/')) + 1));
        const QString folder = canonicalFolder(QDir::cleanPath(manifestFolder), repositoryDir,
                                               canonicalRepositoryDir);
        item->setData(Qt::UserRole, folder);
        item->setData(UpdateAvailableRole, hasUpdate(manifest, item->text(), latest));
        // The manifest's time is when the example was installed; the tooltip's status is
        // filled in by describeRow().
        item->setToolTip(tr(TOOLTIP1).arg(
            QDir::toNativeSeparators(folder).toHtmlEscaped(),
            manifest.lastModified().toLocalTime().toString(Qt::TextDate),
            QStringLiteral("%3")));
        describeRow(item, record, installs.value(item->text()));
        shown.insert(item->text());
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
        auto item = new QListWidgetItem(example);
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
        m_rows.insert(item->text(), item);
    }
    list->setSortingEnabled(true);

    for (const QString &text : std::as_const(selected)) {
        const auto [first, last] = m_rows.equal_range(text);
        for (auto row = first; row != last; ++row)
            row.value()->setSelected(true);
    }
    filterExamples(ui->filterLineEdit->text());
    showStatus();
}

// Gives the row its state, its look and its state text (in the status tip, which the delegate
// draws beside the name). An installed row's tooltip holds "%3" for its status until then.
void OptionsWidget::describeRow(QListWidgetItem *item, const Settings::RepositoryInfo &record,
                                const ExampleInstall &install) const
{
    const QString name = item->text();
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

    const DownloadService *service = Plugin::downloadService();
    const ExampleInstall install = service->tracker()->install(repository, example);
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

void OptionsWidget::showStatus()
{
    const QString name = ui->repositoryComboBox->currentText();
    const DownloadService *service = Plugin::downloadService();
    const QString status = service ? service->tracker()->status(name) : QString();
    ui->statusLabel->setText(status.isEmpty() ? idleStatus(name) : status);

    const InstallTracker::Progress progress = service ? service->tracker()->progress(name)
                                                      : InstallTracker::Progress();
    ui->progressBar->setVisible(progress.active > 0);
    if (progress.active == 0)
        return;
    if (progress.total <= 0) {
        ui->progressBar->setRange(0, 0); // busy: the server sent no length
        return;
    }
    ui->progressBar->setRange(0, PROGRESS_STEPS);
    ui->progressBar->setValue(int(std::min(progress.received, progress.total) * PROGRESS_STEPS
                                  / progress.total));
    ui->progressBar->setFormat(tr("Examples installing: %1 (%p%)").arg(progress.active));
}

QString OptionsWidget::idleStatus(const QString &name) const
{
    const DownloadService *service = Plugin::downloadService();
    if (!service || name.isEmpty())
        return {};
    if (service->listingFailure(name) != Repository::Failure::None)
        return tr("The examples of this repository could not be listed.");
    const qsizetype count = service->examples(name).size();
    if (count > 0)
        return tr("Examples available online: %1").arg(count);
    return tr("Listing the examples of this repository...");
}

void OptionsWidget::showTimeoutHint(int days)
{
    ui->label_2->setVisible(days != 0);
    ui->timeoutSpinBox->setToolTip(
        days == 0 ? tr("Automatic updates are off.") + QLatin1Char('\n') + m_timeoutToolTip
                  : m_timeoutToolTip);
}

void OptionsWidget::filterExamples(const QString &text)
{
    for (int row = 0; row < ui->examplesListWidget->count(); ++row) {
        QListWidgetItem *item = ui->examplesListWidget->item(row);
        const bool hidden = !item->text().contains(text, Qt::CaseInsensitive);
        if (item->isHidden() != hidden)
            item->setHidden(hidden);
    }
}

void OptionsWidget::addExamples()
{
    const QString name = ui->repositoryComboBox->currentText();
    const DownloadService *service = Plugin::downloadService();
    if (!service || service->examples(name).isEmpty()) {
        showExamplesNotFound(name);
        return;
    }

    ExamplesDialog dialog(service->examples(name), this);
    dialog.exec();

    const auto record = m_settings.repositories.find(name);
    if (record == m_settings.repositories.end())
        return;

    const QSet<QString> chosen = dialog.selectedNames();
    for (const QString &example : chosen) {
        // Adding back an example marked for removal takes the mark away (removeDuplicates).
        if (record->toRemove.contains(example)) {
            record->toAdd.insert(example);
            continue;
        }
        const QList<QListWidgetItem *> rows
            = ui->examplesListWidget->findItems(example, Qt::MatchFixedString);
        if (!rows.isEmpty())
            continue;
        record->toAdd.insert(example);
    }
    removeDuplicates(record->toAdd, record->toRemove);
    showExamples(name);
}

// The message says which of the causes it is and offers to list the repository again now.
void OptionsWidget::showExamplesNotFound(const QString &name)
{
    DownloadService *service = Plugin::downloadService();
    const QUrl url = m_settings.repositories.value(name).url;
    QString cause;
    switch (service ? service->listingFailure(name) : Repository::Failure::InvalidAddress) {
    case Repository::Failure::Unreachable:
    case Repository::Failure::TimedOut:
    case Repository::Failure::ConnectionRefused:
    case Repository::Failure::HostNotFound:
    case Repository::Failure::ServerBusy:
        cause = tr("The server %1 could not be reached: %2")
                    .arg(url.host(), service->listingFailureText(name));
        break;
    case Repository::Failure::NoSuchGroup:
        cause = tr("The server has no group \"%1\". Check the address of the repository: %2")
                    .arg(url.path().mid(1), url.toString());
        break;
    case Repository::Failure::InvalidAddress:
        cause = service && !service->hasRepository(name)
                    ? tr("The repository was configured after the IDE started: its examples are "
                         "listed at the next start.")
                    : tr("The address of the repository cannot be used: %1").arg(url.toString());
        break;
    case Repository::Failure::InvalidReply:
    case Repository::Failure::TooLarge:
        cause = tr("The server's answer could not be read.");
        break;
    case Repository::Failure::None:
        cause = tr("The repository has not listed any examples yet.");
        break;
    }

    auto box = new QMessageBox(QMessageBox::Warning, tr("Examples Not Found"),
                               tr("Check your online connection and try again later!"),
                               QMessageBox::Close, this);
    box->setInformativeText(cause);
    QPushButton *retry = box->addButton(tr("Retry"), QMessageBox::AcceptRole);
    box->setDefaultButton(retry);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(retry, &QPushButton::clicked, this, [this, name] {
        if (DownloadService *service = Plugin::downloadService())
            service->retry(name);
        showStatus();
    });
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
        record->toRemove.insert(item->text());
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
        const QString example = item->text();
        if (item->isSelected())
            names.insert(example);
        if (item->data(UpdateAvailableRole).toBool())
            updatable.insert(example); // also when updating it failed before
    }
    if (names.isEmpty() && ui->examplesListWidget->selectedItems().isEmpty())
        names = updatable;

    DownloadService *service = Plugin::downloadService();
    if (names.isEmpty() || !service) {
        Core::AsynchronousMessageBox::information(
            tr("Nothing to Update"),
            tr("Select installed examples to download again, or wait until an update is "
               "available."));
        return;
    }
    service->save(name, names);
    showExamples(name);
}

void OptionsWidget::apply()
{
    DownloadService *service = Plugin::downloadService();

    for (auto it = m_settings.repositories.begin(); it != m_settings.repositories.end(); ++it) {
        const QString &name = it.key();
        Settings::RepositoryInfo &record = it.value();

        qCDebug(Log::main) << "Repository:" << name;
        qCDebug(Log::main) << "Examples to install:" << record.toAdd;
        qCDebug(Log::main) << "Examples to remove:" << record.toRemove;

        if (record.toAdd.isEmpty() && record.toRemove.isEmpty())
            continue;

        for (const QString &example : std::as_const(record.toRemove))
            removeExample(name, example, record);
        for (const QString &example : std::as_const(record.toAdd))
            record.removedExamples.remove(example);

        if (service)
            service->save(name, record.toAdd);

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
                .arg(QDir::toNativeSeparators(Core::ICore::settings()->fileName())));
    }

    // What was carried out is no longer pending; downloads show as they run.
    showExamples(ui->repositoryComboBox->currentText());
}

void OptionsWidget::removeExample(const QString &repository,
                                  const QString &example,
                                  Settings::RepositoryInfo &record)
{
    if (!ExampleFolder::isValidName(example)) {
        qCDebug(Log::main) << "Skipping example name outside the repository folder:" << example;
        return;
    }

    const QString folder = ExampleFolder::path(repository, example);
    const QFileInfo folderInfo(folder);
    const QString canonicalFolder = folderInfo.canonicalFilePath();
    // The folder may hold the user's work: it goes to the trash, or stays where it is. A symbolic
    // link may lead anywhere: only a real folder is moved, never a link's target.
    if (folderInfo.isDir() && !folderInfo.isSymLink()) {
        QString trashedTo;
        QString error;
        if (!ExampleFolder::moveToTrash(folder, &trashedTo, &error)) {
            Core::AsynchronousMessageBox::warning(
                tr("Example Not Removed"),
                tr("The folder %1 could not be moved to the trash: %2 It was left as it is.")
                    .arg(QDir::toNativeSeparators(folder), error));
            return;
        }
        qCDebug(Log::main) << "Moved to the trash:" << folder << trashedTo;
    }
    record.removedExamples.insert(example);

    const QString manifest = QLatin1Char('/') + QLatin1String(Constants::MANIFEST_FILE);
    QStringList manifestPaths{QDir::cleanPath(folder) + manifest};
    if (!canonicalFolder.isEmpty())
        manifestPaths.append(canonicalFolder + manifest);
    record.manifests.removeIf([&](const QFileInfo &file) {
        return manifestPaths.contains(QDir::cleanPath(file.absoluteFilePath()));
    });
}

} // namespace Quorlet::Internal
