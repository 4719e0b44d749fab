/*
 * Runs the repository controls of the options page, from the typed name and address to the changes
 * that Apply carries out. Adding takes two steps: addRepository() checks the input and starts a
 * lookup, and onLookedUp() records the addition or says why it failed. Removals and entry requests
 * are recorded directly. An accepted change emits changed() so that the page refreshes, while
 * apply() emits nothing and returns its result. showFeedback() rebuilds its label from m_lookup,
 * m_changes and m_applied, so it has to run after they are updated.
 */
#include "repositoriessection.h"
#include "ui_optionswidget.h"

#include "examplefolder.h"
#include "grouplookup.h"
#include "optionswidget.h"
#include "repositorystatus.h"

#include <coreplugin/icore.h>

#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace Quorlet::Internal {

// Only marked for translation here; OptionsWidget::tr() translates it where it is used. The table
// is rich text, so whatever replaces %1 and %2 must be HTML-escaped.
const char TOOLTIP2[] = QT_TRANSLATE_NOOP(
    "Quorlet::Internal::OptionsWidget",
    "<table><tbody>"
    "<tr><td style=\"width: 40%;\">Folder:&nbsp;</td><td style=\"width: 60%;\">%1</td></tr>"
    "<tr><td style=\"width: 40%;\">Link:&nbsp;</td><td style=\"width: 60%;\">%2</td></tr>"
    "</tbody></table>");

// The settings are held by reference and changed by apply(), so they must outlive the section. The
// page is its parent and deletes it.
RepositoriesSection::RepositoriesSection(Ui_OptionsWidget *ui, Settings &settings, QWidget *page)
    : QObject(page)
    , ui(ui)
    , m_settings(settings)
    , m_page(page)
{
    connect(ui->addRepositoryButton, &QPushButton::clicked, this,
            &RepositoriesSection::addRepository);
    for (QLineEdit *edit : {ui->repositoryNameEdit, ui->repositoryAddressEdit})
        connect(edit, &QLineEdit::returnPressed, this, &RepositoriesSection::addRepository);
    connect(ui->removeRepositoryButton, &QPushButton::clicked, this,
            &RepositoriesSection::removeRepository);
    connect(ui->addEntryButton, &QPushButton::clicked, this, &RepositoriesSection::addEntry);
}

// Defined here because the unique_ptr needs the complete GroupLookup to delete it, and the header
// only declares that class.
RepositoriesSection::~RepositoriesSection() = default;

QString RepositoriesSection::currentRepository() const
{
    return ui->repositoryComboBox->currentText();
}

// Rebuilds the list but keeps the selection by name; if that repository is gone, the first entry
// becomes current. Signals are blocked, so clearing and refilling do not look like choices of the
// user, and the caller has to refresh whatever depends on the selection.
void RepositoriesSection::fillRepositories()
{
    const QString current = currentRepository();
    QStringList names = m_settings.repositories.keys();
    std::sort(names.begin(), names.end());
    const QSignalBlocker blocker(ui->repositoryComboBox);
    ui->repositoryComboBox->clear();
    for (const QString &name : std::as_const(names)) {
        ui->repositoryComboBox->addItem(name);
        // Both values go in with one arg() call, so a "%2" inside a folder name is not taken for
        // the second placeholder.
        const QString toolTip = OptionsWidget::tr(TOOLTIP2).arg(
            QDir::toNativeSeparators(ExampleFolder::repositoryDirectory(name)).toHtmlEscaped(),
            m_settings.repositories.value(name).url.toString().toHtmlEscaped());
        ui->repositoryComboBox->setItemData(ui->repositoryComboBox->count() - 1, toolTip,
                                            Qt::ToolTipRole);
    }
    if (names.contains(current))
        ui->repositoryComboBox->setCurrentText(current);
}

// Without a repository the page is this section, which says how to begin.
void RepositoriesSection::showRepository(const QString &name)
{
    // Counts the page's settings, not the pending changes: the first repository added leaves the
    // introduction in place until Apply.
    const bool configured = !m_settings.repositories.isEmpty();
    ui->groupBox->setVisible(configured);
    ui->repositoryIntroLabel->setVisible(!configured);
    ui->repositoryIntroLabel->setText(
        configured ? QString()
                   : OptionsWidget::tr("No example repository is configured.") + QLatin1Char('\n')
                         + OptionsWidget::tr("Add one: a name of your choice, and the web address of a group of "
                              "projects on its server. Each project of the group is one example."));
    const bool registered = Settings::hasInstalledExamplesEntry(Core::ICore::settings(), name);
    // Offered only while the entry is missing, not yet asked for, and the repository is going to
    // stay.
    ui->addEntryButton->setVisible(configured && !registered && !m_changes.isEntryAdded(name)
                                   && !m_changes.isRemoved(name));
    ui->removeRepositoryButton->setEnabled(configured && !m_changes.isRemoved(name));
}

// Pending changes are tested before the host's settings, which still show the old state until
// Apply: a repository marked for removal may well have its entry there.
QString RepositoriesSection::notice(const QString &name) const
{
    if (name.isEmpty())
        return {};
    const QString folder = QDir::toNativeSeparators(ExampleFolder::repositoryDirectory(name));
    if (m_changes.isRemoved(name)) {
        return m_changes.trashesExamples(name)
                   ? OptionsWidget::tr("%1 is removed when you apply the changes; its installed examples go to "
                        "the trash.").arg(name)
                   : OptionsWidget::tr("%1 is removed when you apply the changes; its installed examples stay in "
                        "%2, but no longer show on the Welcome screen.").arg(name, folder);
    }
    if (m_changes.isEntryAdded(name))
        return OptionsWidget::tr("The examples of %1 show on the Welcome screen once you apply the changes.").arg(name);
    if (Settings::hasInstalledExamplesEntry(Core::ICore::settings(), name))
        return {};
    return OptionsWidget::tr("The examples of %1 do not show on the Welcome screen: the repository has no entry "
              "among its example sets.").arg(name);
}

void RepositoriesSection::addRepository()
{
    // One lookup at a time: m_lookup stays set until onLookedUp() releases it.
    if (m_lookup)
        return;
    const QString name = ui->repositoryNameEdit->text().trimmed();
    const QString address = ui->repositoryAddressEdit->text().trimmed();
    // Any new attempt, refused or not, ends the lines about the last Apply.
    m_applied.clear();
    if (const QString refused = m_changes.refusal(name, address, m_settings); !refused.isEmpty()) {
        showFeedback(refused);
        return;
    }
    // Kept for onLookedUp(), as the lookup is given only the URL.
    m_lookupName = name;
    m_lookup = std::make_unique<GroupLookup>(RepositoriesChanges::urlOf(address));
    connect(m_lookup.get(), &GroupLookup::finished, this, &RepositoriesSection::onLookedUp);
    // Locked so that the fields keep showing what is being looked up; onLookedUp() unlocks them
    // whether the group was found or not.
    for (QWidget *widget : {static_cast<QWidget *>(ui->repositoryNameEdit),
                            static_cast<QWidget *>(ui->repositoryAddressEdit),
                            static_cast<QWidget *>(ui->addRepositoryButton)})
        widget->setEnabled(false);
    showFeedback();
}

void RepositoriesSection::onLookedUp()
{
    // Releasing empties m_lookup, which lets the next addition start and ends the "Looking for"
    // line. The object is emitting the signal being handled, so it is deleted later and can still
    // be read below.
    GroupLookup *lookup = m_lookup.release();
    lookup->deleteLater();
    for (QWidget *widget : {static_cast<QWidget *>(ui->repositoryNameEdit),
                            static_cast<QWidget *>(ui->repositoryAddressEdit),
                            static_cast<QWidget *>(ui->addRepositoryButton)})
        widget->setEnabled(true);
    const Repository::ListingState &state = lookup->state();
    // The fields keep their text after a failure, so that the user can correct it and try again.
    if (state.failure != Repository::ListingFailure::None) {
        RepositoryStatus::Listing listing;
        // Without this, problem() would answer that the repository was configured after the IDE
        // started. The time passed to it may be empty, as it is read only for a wait, and a
        // listing with a failure never counts as waiting.
        listing.held = true;
        listing.failure = state.failure;
        listing.failureText = state.failureText;
        listing.failureCause = state.failureCause;
        listing.server = state.server;
        listing.group = state.group;
        listing.address = lookup->url().toDisplayString();
        showFeedback(OptionsWidget::tr("%1 was not added: %2.")
                         .arg(m_lookupName, RepositoryStatus::problem(listing, {})));
        return;
    }
    // Takes the URL that was looked up, so what Apply writes is what the server answered for.
    m_changes.add(m_lookupName, lookup->url());
    ui->repositoryNameEdit->clear();
    ui->repositoryAddressEdit->clear();
    showFeedback();
    emit changed();
}

// The repository goes at Apply; its examples stay unless the user asks for them to go to the
// trash, as the page asks before it trashes examples.
void RepositoriesSection::removeRepository()
{
    const QString name = currentRepository();
    if (name.isEmpty())
        return;
    const QString folder = QDir::toNativeSeparators(ExampleFolder::repositoryDirectory(name));
    auto box = new QMessageBox(
        QMessageBox::Question, OptionsWidget::tr("Remove Repository"),
        OptionsWidget::tr("Remove the repository %1? It goes when you apply the changes.").arg(name),
        QMessageBox::Cancel, m_page);
    box->setInformativeText(
        OptionsWidget::tr("Its installed examples stay in %1, but no longer show on the Welcome screen, unless "
           "you move them to the trash.").arg(folder));
    QPushButton *keep = box->addButton(OptionsWidget::tr("&Remove, Keep Examples"), QMessageBox::AcceptRole);
    QPushButton *trash = box->addButton(OptionsWidget::tr("Remove and Move Examples to &Trash"),
                                        QMessageBox::DestructiveRole);
    // Pressing Enter changes nothing; the removal needs a deliberate choice.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    for (QPushButton *button : {keep, trash}) {
        // The name is copied because open() returns at once, long before a button is clicked. Both
        // buttons share this handler, and the one clicked decides about the trash. Cancel has no
        // handler, so it leaves the changes as they were.
        connect(button, &QPushButton::clicked, this, [this, name, trash, button] {
            m_applied.clear();
            m_changes.remove(name, button == trash);
            showFeedback();
            emit changed();
        });
    }
    box->open();
}

void RepositoriesSection::addEntry()
{
    m_changes.addEntry(currentRepository());
    emit changed();
}

// What is looked up, what was refused and why, and what Apply will add.
void RepositoriesSection::showFeedback(const QString &problem)
{
    // Lines come in a fixed order: the running lookup, the problem, the pending additions, then
    // what the last Apply added.
    QStringList lines;
    if (m_lookup) {
        lines << OptionsWidget::tr("Looking for the group %1 on the server %2...")
                     .arg(m_lookup->state().group, m_lookup->state().server);
    }
    if (!problem.isEmpty())
        lines << problem;
    for (const RepositoriesChanges::Addition &added : m_changes.added()) {
        lines << OptionsWidget::tr("%1 (%2) is added when you apply the changes.")
                     .arg(added.name, added.url.toDisplayString());
    }
    // Follows the spin box as it stands now: above 0 the text promises an installation, at 0 it
    // tells the user to pick examples.
    const bool automatic = ui->timeoutSpinBox->value() > 0;
    for (const QString &name : std::as_const(m_applied)) {
        lines << (automatic ? OptionsWidget::tr("%1 was added: its examples install once it is listed.").arg(name)
                            : OptionsWidget::tr("%1 was added: pick its examples with Add... once it is listed.")
                                  .arg(name));
    }
    ui->repositoryFeedbackLabel->setText(lines.join(QLatin1Char('\n')));
    ui->repositoryFeedbackLabel->setVisible(!lines.isEmpty());
}

RepositoriesChanges::Result RepositoriesSection::apply(
    const InstalledExamplesScan::Result &installed, DownloadService *service)
{
    // Also updates m_settings, which the refill of the combo box below relies on.
    const RepositoriesChanges::Result result = m_changes.apply(m_settings, installed, service);
    // With only entries added, or nothing pending, the list of repositories is the same and needs
    // no refill.
    if (result.added.isEmpty() && result.removed.isEmpty())
        return result;
    m_applied = result.added;
    fillRepositories();
    if (!result.added.isEmpty() && !m_settings.repositories.contains(currentRepository()))
        ui->repositoryComboBox->setCurrentText(result.added.constFirst());
    // By now the pending additions are cleared and m_applied is set, so "is added when you apply"
    // turns into "was added".
    showFeedback();
    return result;
}

} // namespace Quorlet::Internal
