#include "optionswidget.h"
#include "ui_optionswidget.h"

#include "downloadservice.h"
#include "example.h"
#include "examplefolder.h"
#include "examplesdialog.h"
#include "logging.h"
#include "plugin.h"
#include "quorletconstants.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <coreplugin/messagebox.h>

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QListWidgetItem>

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

bool hasUpdate(const QFileInfo &manifest, const QString &name, const Repository::Examples &examples)
{
    return std::any_of(examples.cbegin(), examples.cend(), [&](const Repository::ExamplePtr &e) {
        return e->name() == name && manifest.lastModified().secsTo(e->lastActivity()) > 0;
    });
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
                     [](const QString &path) { return QUrl::fromLocalFile(path); });

    connect(ui->repositoryComboBox, &QComboBox::currentTextChanged,
            this, &OptionsWidget::showExamples);
    connect(ui->filterLineEdit, &QLineEdit::textChanged, this, &OptionsWidget::filterExamples);
    connect(ui->addButton, &QPushButton::clicked, this, &OptionsWidget::addExamples);
    connect(ui->removeButton, &QPushButton::clicked, this, &OptionsWidget::removeExamples);
    if (DownloadService *service = Plugin::downloadService())
        connect(service, &DownloadService::updated, this, &OptionsWidget::scanInstalledExamples);

    scanInstalledExamples();
    showExamples(ui->repositoryComboBox->currentText());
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
        manifests.clear();
        QDirIterator files(repositoryDirectory(it.key()),
                           QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            const QFileInfo file = files.fileInfo();
            if (file.fileName() == QLatin1String(Constants::MANIFEST_FILE) && file.isReadable())
                manifests.append(file);
        }
        if (manifests.size() != previousCount)
            changed = true;
    }

    showExamples(ui->repositoryComboBox->currentText());

    if (changed)
        emit Core::HelpManager::Signals::instance()->documentationChanged();
}

void OptionsWidget::showExamples(const QString &name)
{
    ui->examplesListWidget->clear();

    const DownloadService *service = Plugin::downloadService();
    const Repository::Examples examples = service ? service->examples(name)
                                                  : Repository::Examples();
    // value(): a name without a record must not add one that apply() would save.
    const QList<QFileInfo> manifests = m_settings.repositories.value(name).manifests;

    for (const QFileInfo &manifest : manifests) {
        const QDir dir = manifest.dir();
        auto item = new QListWidgetItem(dir.dirName());

        QString status = tr("Updated");
        if (hasUpdate(manifest, item->text(), examples)) {
            item->setBackground(QBrush(QColor(QLatin1String(UPDATE_COLOR))));
            status = tr("Update available");
        }

        const QString folder = dir.canonicalPath();
        item->setToolTip(tr(TOOLTIP1).arg(
            QDir::toNativeSeparators(folder).toHtmlEscaped(),
            manifest.lastModified().toLocalTime().toString(Qt::TextDate),
            status));
        item->setData(Qt::UserRole, folder);
        ui->examplesListWidget->addItem(item);
    }
}

void OptionsWidget::filterExamples(const QString &text)
{
    for (int row = 0; row < ui->examplesListWidget->count(); ++row) {
        QListWidgetItem *item = ui->examplesListWidget->item(row);
        item->setHidden(!item->text().contains(text, Qt::CaseInsensitive));
    }
}

void OptionsWidget::addExamples()
{
    const QString name = ui->repositoryComboBox->currentText();
    const DownloadService *service = Plugin::downloadService();
    if (!service || service->examples(name).isEmpty()) {
        Core::AsynchronousMessageBox::warning(tr("Examples Not Found"),
                                              tr("Check your online connection and try again later!"));
        return;
    }

    ExamplesDialog dialog(service->examples(name), this);
    dialog.exec();

    const auto record = m_settings.repositories.find(name);
    if (record == m_settings.repositories.end())
        return;

    const QSet<QString> chosen = dialog.selectedNames();
    for (const QString &example : chosen) {
        if (!ui->examplesListWidget->findItems(example, Qt::MatchFixedString).isEmpty())
            continue;
        record->toAdd.insert(example);
        ui->examplesListWidget->addItem(example);
    }
    removeDuplicates(record->toAdd, record->toRemove);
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

    const auto record = m_settings.repositories.find(ui->repositoryComboBox->currentText());
    if (record == m_settings.repositories.end())
        return;

    for (QListWidgetItem *item : selected) {
        record->toRemove.insert(item->text());
        delete ui->examplesListWidget->takeItem(ui->examplesListWidget->row(item));
    }
    removeDuplicates(record->toAdd, record->toRemove);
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
    m_settings.save(Core::ICore::settings());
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
    // A symbolic link may lead anywhere: only a real folder is deleted, never a link's target.
    if (folderInfo.isDir() && !folderInfo.isSymLink())
        QDir(folder).removeRecursively();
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
