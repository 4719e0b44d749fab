/*
 * Checks a proposed repository, holds what the user accepted and carries it out in one pass. add()
 * tests nothing itself, so a name and address should go through refusal() first, and the URL to
 * add is the one that urlOf() gives. apply() works in a fixed order: removals, additions, one save
 * of the store, Welcome-screen entries, then the starts in the service. A step that fails becomes
 * a warning in the Result and the pass goes on.
 */
#include "repositorieschanges.h"

#include "downloadservice.h"
#include "foldername.h"
#include "logging.h"
#include "removalmarks.h"
#include "settingsstore.h"

#include <coreplugin/icore.h>
#include <utils/qtcsettings.h>

#include <QDir>

#include <optional>

namespace Quorlet::Internal {

namespace {

QUrl comparable(const QUrl &url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
}

} // namespace

QUrl RepositoriesChanges::urlOf(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    const bool group = !url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts).isEmpty();
    if (!url.isValid() || !web || url.host().isEmpty() || !group)
        return {};
    return url.adjusted(QUrl::StripTrailingSlash);
}

// The first check that fails decides the message. The name is taken as it is, so the caller trims
// it; the address is trimmed here.
QString RepositoriesChanges::refusal(const QString &name, const QString &address,
                                     const Settings &settings) const
{
    if (name.isEmpty())
        return tr("Enter a name for the repository.");
    if (const auto usable = FolderName::check(name); !usable)
        return tr("The name %1 cannot be used: %2").arg(name, usable.error());
    // The separator of the settings' repository items.
    if (name.contains(QLatin1Char('|')))
        return tr("The name %1 cannot be used: it contains \"|\".").arg(name);
    const auto sameName = [&name](const Addition &added) { return added.name == name; };
    // A repository marked for removal stays in settings until apply(), so its name and address
    // remain refused until then.
    if (settings.repositories.contains(name) || std::any_of(m_added.cbegin(), m_added.cend(), sameName))
        return tr("A repository named %1 is configured already.").arg(name);
    if (address.trimmed().isEmpty())
        return tr("Enter the address of the repository's group.");
    const QUrl url = urlOf(address);
    // The bar is looked for in the typed text, as it would split the settings item just as it
    // would in a name.
    if (!url.isValid() || address.contains(QLatin1Char('|'))) {
        return tr("%1 is not the address of a group: it names the server and the group, such as "
                  "https://gitlab.com/kiv/examples.")
            .arg(address.trimmed());
    }
    // Groups are read without signing in; what signs in would be kept in the settings as typed.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        return tr("The address holds more than the server and the group, such as a user name, a "
                  "password or a token: give the group's address alone, such as "
                  "https://gitlab.com/kiv/examples. Its examples are read without signing in.");
    }
    // Both sides are normalized, since a configured address may be spelled differently from the
    // typed one.
    for (auto it = settings.repositories.cbegin(); it != settings.repositories.cend(); ++it) {
        if (comparable(it->url) == comparable(url))
            return tr("The repository %1 has this address already.").arg(it.key());
    }
    for (const Addition &added : m_added) {
        if (comparable(added.url) == comparable(url))
            return tr("The repository %1 has this address already.").arg(added.name);
    }
    return {};
}

// A second call for the same name replaces the earlier choice about the trash. A pending entry is
// dropped, or apply() would write a Welcome-screen entry for a repository it has just removed.
void RepositoriesChanges::remove(const QString &name, bool trashExamples)
{
    m_removed.insert(name, trashExamples);
    m_entries.remove(name);
}

RepositoriesChanges::Result RepositoriesChanges::apply(Settings &settings,
                                                       const InstalledExamplesScan::Result &installed,
                                                       DownloadService *service)
{
    Result result;
    if (isEmpty())
        return result;
    // Without the service, which owns the store, its changes are written the same way.
    std::optional<SettingsStore> own;
    // own is filled only when there is no service, and it outlives every use of the reference.
    SettingsStore &store = service ? service->settingsStore() : own.emplace();
    Utils::QtcSettings *host = Core::ICore::settings();

    for (auto it = m_removed.cbegin(); it != m_removed.cend(); ++it) {
        // An empty list means that no copy is moved: the user kept the examples, or the scan found
        // none.
        removeRepository(it.key(), it.value() ? installed.value(it.key()) : QList<InstalledExample>(),
                         store, service, result);
        settings.repositories.remove(it.key());
    }
    for (const Addition &added : std::as_const(m_added)) {
        qCDebug(Log::main) << "Adding repository:" << added.name << added.url.toString();
        // A repository of that name removed before starts afresh: nothing of it counts as removed.
        for (const QString &example : RemovalMarks::removed(added.name))
            RemovalMarks::clear(added.name, example);
        store.addRepository(added.name, added.url);
        settings.repositories[added.name].url = added.url;
        // A new repository joins those that were given an entry by hand, so the one loop below
        // writes both kinds.
        m_entries.insert(added.name);
        result.added << added.name;
    }
    // One save covers all removals and additions. When it fails, the entries are still written and
    // the service still starts the new repositories.
    if (const auto saved = store.save(); !saved) {
        result.warnings.append({tr("Settings Not Saved"),
                                tr("%1 The changes hold until the IDE quits.").arg(saved.error())});
    }
    for (const QString &name : std::as_const(m_entries)) {
        if (const auto added = Settings::addInstalledExamplesEntry(host, name); !added)
            result.warnings.append({tr("Welcome Screen Entry Not Saved"), added.error()});
    }
    // Started once its item is written: the service takes it from the settings.
    if (service) {
        for (const Addition &added : std::as_const(m_added))
            service->startRepository(added.name);
    }
    // Cleared even when there were warnings, so the next Apply does not repeat these changes.
    m_added.clear();
    m_removed.clear();
    m_entries.clear();
    return result;
}

void RepositoriesChanges::removeRepository(const QString &name,
                                           const QList<InstalledExample> &installed,
                                           SettingsStore &store, DownloadService *service,
                                           Result &result)
{
    qCDebug(Log::main) << "Removing repository:" << name;
    // The copies go to the trash while the service still holds the repository, which stops
    // their installs first.
    if (service) {
        for (const InstalledExample &example : installed) {
            const auto trashed = service->remove(name, example.name);
            // A copy that cannot be moved does not keep its repository: the loop goes on and the
            // repository is removed all the same.
            if (!trashed) {
                result.warnings.append(
                    {tr("Example Not Removed"),
                     tr("The folder %1 could not be moved to the trash: %2 It was left as it is.")
                         .arg(QDir::toNativeSeparators(example.folder), trashed.error())});
            }
        }
        service->stopRepository(name);
    }
    store.removeRepository(name);
    if (const auto taken = Settings::removeInstalledExamplesEntry(Core::ICore::settings(), name);
        !taken) {
        result.warnings.append({tr("Welcome Screen Entry Not Saved"), taken.error()});
    }
    result.removed << name;
}

} // namespace Quorlet::Internal
