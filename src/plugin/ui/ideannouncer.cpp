/*
 * Turns signals of the install tracker and the host's help manager into info bar entries, one per
 * cause and repository. A function for each cause works out whether its entry should show and
 * passes update an id, a flag and a function that makes the entry; update adds it or takes it away
 * according to m_shownTexts. m_heldBack gathers the held back examples as their installs change,
 * and both the entry's text and updateNow read it. Show leaves a repository name in a static
 * variable, which showRequestedRepository picks up when the options page is made.
 */
#include "ideannouncer.h"

#include "downloadservice.h"
#include "messagereporter.h"
#include "quorletconstants.h"
#include "settings.h"

#include <coreplugin/helpmanager.h>
#include <coreplugin/icore.h>
#include <coreplugin/messagemanager.h>
#include <utils/infobar.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPointer>

#include <utility>

namespace Quorlet::Internal {

namespace {

// Static because showRequestedRepository has no announcer to ask. An empty name means that no
// repository is requested.
QString &requestedRepository()
{
    static QString name;
    return name;
}

// The same cause and name give the same id, which is how an entry is found again: "HeldBack" and
// "Demo" give "Quorlet.HeldBack.Demo". The host also keeps the user's suppression by id, so
// another format would bring suppressed entries back.
Utils::Id idFor(const char *cause, const QString &repositoryName)
{
    return Utils::Id::fromString(QLatin1String("Quorlet.") + QLatin1String(cause)
                                 + QLatin1Char('.') + repositoryName);
}

} // namespace

// The service becomes the parent, so the announcer is deleted with it. The names taken here are
// the first list that updateUnregistered compares with.
IdeAnnouncer::IdeAnnouncer(DownloadService *service)
    : QObject(service)
    , m_service(service)
    , m_repositoryNames(service->repositoryNames())
{
    const InstallTracker *tracker = service->tracker();
    connect(tracker, &InstallTracker::installChanged, this, &IdeAnnouncer::onInstallChanged);
    connect(tracker, &InstallTracker::checkFinished, this, &IdeAnnouncer::updateHeldBack);
    // Queued: the client records its failure after it told its status.
    connect(tracker, &InstallTracker::statusChanged, this, &IdeAnnouncer::updateUnlisted,
            Qt::QueuedConnection);
    connect(Core::HelpManager::Signals::instance(),
            &Core::HelpManager::Signals::documentationChanged, this,
            &IdeAnnouncer::updateUnregistered);
    // The signal tells only of later changes, so the state at the start is looked up here.
    updateUnregistered();
}

IdeAnnouncer::~IdeAnnouncer()
{
    // The buttons of these entries capture this; an entry left in the bar could call an announcer
    // that is gone.
    for (auto it = m_shownTexts.cbegin(); it != m_shownTexts.cend(); ++it)
        Core::ICore::infoBar()->removeInfo(it.key());
}

Utils::Id IdeAnnouncer::heldBackId(const QString &repositoryName)
{
    return idFor("HeldBack", repositoryName);
}

Utils::Id IdeAnnouncer::unlistedId(const QString &repositoryName)
{
    return idFor("Unlisted", repositoryName);
}

Utils::Id IdeAnnouncer::unregisteredId(const QString &repositoryName)
{
    return idFor("Unregistered", repositoryName);
}

void IdeAnnouncer::showRequestedRepository(QWidget *page)
{
    // Reading the request also empties it, so a page opened later in another way keeps its own
    // choice.
    const QString name = std::exchange(requestedRepository(), QString());
    if (name.isEmpty())
        return;
    // The box is found by its object name, which must match the one in the page's form. If it is
    // missing, the request is used up without effect.
    if (auto combo = page->findChild<QComboBox *>(QLatin1String("repositoryComboBox")))
        combo->setCurrentText(name);
}

// One lookup per change: the sets follow the installs as they change.
void IdeAnnouncer::onInstallChanged(const QString &repositoryName, const QString &exampleName)
{
    const bool heldBack = m_service->tracker()->install(repositoryName, exampleName).state
                          == ExampleInstall::ChangedHere;
    // Creates an empty set for a repository not met before.
    QSet<QString> &names = m_heldBack[repositoryName];
    // Equal values mean that the set already agrees with the state, so nothing has to be announced
    // or taken away.
    if (heldBack == names.contains(exampleName))
        return;
    if (heldBack)
        names.insert(exampleName);
    else
        names.remove(exampleName);
    // Announced when the check or the installs end, with all they held back; taken away at once.
    if (names.isEmpty() || m_service->tracker()->progress(repositoryName).active == 0)
        updateHeldBack(repositoryName);
}

void IdeAnnouncer::updateHeldBack(const QString &repositoryName)
{
    const QSet<QString> names = m_heldBack.value(repositoryName);
    update(heldBackId(repositoryName), !names.isEmpty(), [this, repositoryName, names] {
        QStringList titles;
        for (const QString &name : names)
            titles << MessageReporter::titleOf(m_service, repositoryName, name);
        // A QSet has no fixed order; sorting gives the same names the same text.
        titles.sort();
        Utils::InfoBarEntry entry(
            heldBackId(repositoryName),
            tr("Updates of %1 were not installed, because these examples were changed here: %2")
                .arg(repositoryName, titles.join(QLatin1String(", "))),
            Utils::InfoBarEntry::GlobalSuppression::Enabled);
        entry.addCustomButton(tr("Update"), [this, repositoryName] { updateNow(repositoryName); },
                              tr("Move the changed copies to the trash and install the updates"));
        entry.addCustomButton(tr("Show"), [this, repositoryName] { showPage(repositoryName); },
                              tr("Show the examples of %1 in the options").arg(repositoryName));
        return entry;
    });
}

void IdeAnnouncer::updateUnlisted(const QString &repositoryName)
{
    const QString problem = MessageReporter::listingProblem(m_service, repositoryName);
    const Utils::Id id = unlistedId(repositoryName);
    // Made before it is known whether an entry is needed, because the text tells a new cause from
    // a repeated one. The same text leaves the entry alone; another one has it removed first,
    // since update does not touch an id it holds as shown.
    const QString text = tr("The examples of %1 cannot be listed: %2").arg(repositoryName, problem);
    // A new cause is told anew.
    if (!problem.isEmpty() && m_shownTexts.contains(id) && m_shownTexts.value(id) != text)
        update(id, false, {});
    update(id, !problem.isEmpty(), [this, repositoryName, id, text] {
        Utils::InfoBarEntry entry(id, text, Utils::InfoBarEntry::GlobalSuppression::Enabled);
        entry.addCustomButton(tr("Retry"), [this, repositoryName, id] {
            Core::ICore::infoBar()->removeInfo(id);
            // Without this, update would still take the entry for shown, and a retry that fails
            // with the same text would not bring it back.
            m_shownTexts.remove(id);
            m_service->retry(repositoryName);
        }, tr("List the examples of %1 again").arg(repositoryName));
        entry.addCustomButton(tr("Show"), [this, repositoryName] { showPage(repositoryName); },
                              tr("Show the examples of %1 in the options").arg(repositoryName));
        return entry;
    });
}

void IdeAnnouncer::updateUnregistered()
{
    // Repositories come and go while the IDE runs: the entry of one that went goes with it.
    const QStringList names = m_service->repositoryNames();
    // Compares the names of the previous run with the present ones, so it has to come before
    // m_repositoryNames is replaced.
    for (const QString &gone : std::as_const(m_repositoryNames)) {
        if (!names.contains(gone))
            update(unregisteredId(gone), false, {});
    }
    m_repositoryNames = names;
    for (const QString &repositoryName : std::as_const(m_repositoryNames)) {
        // Read from the settings on each run, so an entry added or removed in the meantime counts.
        const bool registered = Settings::hasInstalledExamplesEntry(Core::ICore::settings(),
                                                                    repositoryName);
        update(unregisteredId(repositoryName), !registered, [this, repositoryName] {
            Utils::InfoBarEntry entry(
                unregisteredId(repositoryName),
                tr("The examples of %1 do not show on the Welcome screen: the repository has no "
                   "entry among its example sets.")
                    .arg(repositoryName),
                Utils::InfoBarEntry::GlobalSuppression::Enabled);
            entry.addCustomButton(tr("Add to Welcome Screen"),
                                  [this, repositoryName] { addWelcomeEntry(repositoryName); },
                                  tr("Add %1 to the Welcome screen's example sets")
                                      .arg(repositoryName));
            entry.addCustomButton(tr("Show"), [this, repositoryName] { showPage(repositoryName); },
                                  tr("Show the examples of %1 in the options").arg(repositoryName));
            return entry;
        });
    }
}

// Adds the entry when it should show and may, removes it when its cause went.
void IdeAnnouncer::update(const Utils::Id &id, bool shown,
                          const std::function<Utils::InfoBarEntry()> &entry)
{
    Utils::InfoBar *infoBar = Core::ICore::infoBar();
    // This path returns before entry is called, which is why callers may pass an empty function
    // with false.
    if (!shown) {
        // remove tells how many keys it dropped, so the bar is asked only about entries recorded
        // here.
        if (m_shownTexts.remove(id) > 0)
            infoBar->removeInfo(id);
        return;
    }
    // Closing an entry in the bar does not change m_shownTexts, so it does not come back while its
    // cause lasts unchanged. An id that the host turns down is not recorded, and the next call
    // asks again.
    if (m_shownTexts.contains(id) || !infoBar->canInfoBeAdded(id))
        return;
    const Utils::InfoBarEntry made = entry();
    infoBar->addInfo(made);
    // Keeps the text for updateUnlisted to compare with.
    m_shownTexts.insert(id, made.text());
}

void IdeAnnouncer::showPage(const QString &repositoryName)
{
    // Set before the dialog opens, because the page reads it while it is being made. If the call
    // returns false, the name is cleared so that it cannot switch a page opened later.
    requestedRepository() = repositoryName;
    if (!Core::ICore::showOptionsDialog(Constants::OPTIONS_PAGE_ID))
        requestedRepository().clear();
}

// As "Update Now" on the page: the changed copies go to the trash once the user agrees.
void IdeAnnouncer::updateNow(const QString &repositoryName)
{
    // Read when the button is pressed and not when the entry was made, as the set may have changed
    // since. Nothing is asked when it is empty.
    const QSet<QString> names = m_heldBack.value(repositoryName);
    if (names.isEmpty())
        return;
    QStringList sorted(names.cbegin(), names.cend());
    sorted.sort();
    // No is the default button, so pressing Enter at once leaves the changed copies alone.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        nullptr, tr("Update Changed Examples"),
        tr("The copies of %1 were changed here. Updating moves them to the trash first and "
           "installs the new ones.\n\nUpdate them?")
            .arg(sorted.join(QLatin1String(", "))),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // names is the copy taken before the question, so exactly the examples the user agreed to are
    // saved, even if m_heldBack changed while the box was open.
    m_service->save(repositoryName, names, ExampleInstaller::Mode::Confirmed);
}

// The Welcome screen reads its example sets again, and this entry goes with its cause.
void IdeAnnouncer::addWelcomeEntry(const QString &repositoryName)
{
    const auto added = Settings::addInstalledExamplesEntry(Core::ICore::settings(), repositoryName);
    // On failure the signal is not sent, so the info bar entry and its button stay for another
    // try.
    if (!added) {
        Core::MessageManager::writeDisrupting(added.error());
        return;
    }
    // Also reaches updateUnregistered through the connection made in the constructor; it finds the
    // new entry in the settings and removes the one in the info bar.
    emit Core::HelpManager::Signals::instance()->documentationChanged();
}

} // namespace Quorlet::Internal
