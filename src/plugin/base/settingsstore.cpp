/*
 * Keeps two copies of the settings: the working record m_settings, and m_configured, which follows
 * what the file configures. The setters change one or both, and several leave a note of the
 * change, such as m_removed or m_addedRepositories. merge() loads the file again, applies the
 * notes and updates both copies; refresh() stops there, while save() goes on to write the result.
 * Pending notes outlast a refresh or a failed save, so the next merge applies them again.
 */
#include "settingsstore.h"

#include "removalmarks.h"

#include <coreplugin/icore.h>
#include <utils/qtcsettings.h>

#include <QDir>

namespace Quorlet::Internal {

SettingsStore::SettingsStore()
{
    m_settings.load(Core::ICore::settings());
    // hold() and configured() read this copy, so it has to be filled before the first merge.
    m_configured = m_settings;
}

QSet<QString> SettingsStore::removedExamples(const QString &repositoryName) const
{
    return m_settings.repositories.value(repositoryName).removedExamples
           | RemovalMarks::removed(repositoryName);
}

// The last call for an example wins: its name goes into one note set and out of the other. The
// notes are taken even when neither copy has the repository, since merge() may find it in the
// file.
void SettingsStore::setRemoved(const QString &repositoryName, const QString &exampleName,
                               bool removed)
{
    // Also for a repository configured after the start, which the record does not hold.
    for (Settings *settings : {&m_settings, &m_configured}) {
        const auto record = settings->repositories.find(repositoryName);
        if (record == settings->repositories.end())
            continue;
        if (removed)
            record->removedExamples.insert(exampleName);
        else
            record->removedExamples.remove(exampleName);
    }
    (removed ? m_removed : m_addedBack)[repositoryName].insert(exampleName);
    (removed ? m_addedBack : m_removed)[repositoryName].remove(exampleName);
}

void SettingsStore::setUpdatesCheckTimeoutDays(quint32 days)
{
    m_settings.updatesCheckTimeoutDays = days;
    m_daysChanged = true;
}

void SettingsStore::setLastChecked(const QString &repositoryName, const QDate &date)
{
    m_settings.lastCheckedDates.insert(repositoryName, date);
}

void SettingsStore::addRepository(const QString &repositoryName, const QUrl &url)
{
    m_removedRepositories.remove(repositoryName);
    m_addedRepositories.insert(repositoryName, url);
    m_configured.repositories[repositoryName].url = url;
}

void SettingsStore::removeRepository(const QString &repositoryName)
{
    m_addedRepositories.remove(repositoryName);
    m_removedRepositories.insert(repositoryName);
    m_configured.repositories.remove(repositoryName);
    // Left behind, these notes would be applied to an item of the same name that turns up later.
    m_removed.remove(repositoryName);
    m_addedBack.remove(repositoryName);
}

bool SettingsStore::hold(const QString &repositoryName)
{
    const auto configured = m_configured.repositories.constFind(repositoryName);
    if (configured == m_configured.repositories.cend())
        return false;
    // An entry that the record already has stays untouched, even if its address now differs.
    if (!m_settings.repositories.contains(repositoryName))
        m_settings.repositories.insert(repositoryName, *configured);
    return true;
}

void SettingsStore::release(const QString &repositoryName)
{
    m_settings.repositories.remove(repositoryName);
    m_settings.lastCheckedDates.remove(repositoryName);
}

Settings SettingsStore::merge()
{
    Settings stored;
    stored.load(Core::ICore::settings());
    // Goes before the additions: with A removed and B added at A's address, findName() would still
    // find A, and B would be dropped.
    for (const QString &name : std::as_const(m_removedRepositories))
        stored.repositories.remove(name);
    // An item of that name or address written meanwhile by another process wins.
    for (auto it = m_addedRepositories.cbegin(); it != m_addedRepositories.cend(); ++it) {
        if (!stored.repositories.contains(it.key()) && stored.findName(it.value()).isEmpty())
            stored.repositories[it.key()].url = it.value();
    }

    stored.keepNewerCheckedDates(m_settings);
    m_settings.keepNewerCheckedDates(stored);
    // A repository added again later is checked afresh.
    for (const QString &name : std::as_const(m_removedRepositories)) {
        stored.lastCheckedDates.remove(name);
        // The record keeps the date for as long as it holds the repository, that is until
        // release().
        if (!m_settings.repositories.contains(name))
            m_settings.lastCheckedDates.remove(name);
    }
    if (m_daysChanged)
        stored.updatesCheckTimeoutDays = m_settings.updatesCheckTimeoutDays;
    else
        m_settings.updatesCheckTimeoutDays = stored.updatesCheckTimeoutDays;
    // If the file lists A and B as removed, and here B was added back and C removed, the result is
    // A and C.
    for (auto it = stored.repositories.begin(); it != stored.repositories.end(); ++it) {
        it->removedExamples.subtract(m_addedBack.value(it.key()));
        it->removedExamples.unite(m_removed.value(it.key()));
        const auto held = m_settings.repositories.find(it.key());
        // The same name with another address is another repository, whose removals the record must
        // not take over.
        if (held != m_settings.repositories.end() && held->url == it->url)
            held->removedExamples = it->removedExamples;
    }
    m_configured = stored;
    return stored;
}

void SettingsStore::refresh()
{
    merge();
}

Settings SettingsStore::configured() const
{
    Settings result = m_settings;
    result.repositories = m_configured.repositories;
    result.refused = m_configured.refused;
    return result;
}

Utils::expected_str<void> SettingsStore::save()
{
    const Settings merged = merge();
    Utils::QtcSettings *file = Core::ICore::settings();
    if (!merged.save(file)) {
        return Utils::make_unexpected(
            tr("The settings could not be written to %1.")
                .arg(QDir::toNativeSeparators(file->fileName())));
    }
    // Notes kept past a successful write would override what another process writes later, such as
    // an example it adds back.
    m_removed.clear();
    m_addedBack.clear();
    m_addedRepositories.clear();
    m_removedRepositories.clear();
    m_daysChanged = false;
    return {};
}

} // namespace Quorlet::Internal
