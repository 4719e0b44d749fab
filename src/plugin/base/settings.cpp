/*
 * Converts the plug-in's settings between "|"-separated strings in the store and hashes in memory,
 * and keeps the host's list of example sets in step with the repositories. load() sorts the
 * repository items into usable ones and refused ones, and save() writes both groups back. The
 * static functions work on a key outside the plug-in's settings group and signal the help manager
 * after they write. Folder paths come from the template that location() returns, so an entry and
 * its directory agree.
 */
#include "settings.h"

#include "foldername.h"
#include "logging.h"
#include "quorletconstants.h"

#include <coreplugin/helpmanager.h>
#include <pellix/sdk.h>
#include <utils/qtcsettings.h>

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QVariant>

#include <limits>

namespace Quorlet::Internal {

namespace {

const QChar SEPARATOR = QLatin1Char('|');
const char DATE_FORMAT[] = "dd.MM.yyyy";

// Writes a repository as name, address and removed examples, the layout that fromStringList()
// reads. toRemove and toAdd are not stored. The order of the items is that of the hash, so it can
// differ from the order in which they were read.
QStringList toStringList(const QHash<QString, Settings::RepositoryInfo> &repositories)
{
    QStringList items;
    for (auto it = repositories.cbegin(); it != repositories.cend(); ++it) {
        QStringList fields{it.key(), it.value().url.toString()};
        for (const QString &removed : it.value().removedExamples)
            fields << removed;
        // With the example a removed the item is "demo|address|a"; with none removed a separator
        // is still added, giving "demo|address|".
        QString item = fields.join(SEPARATOR);
        if (it.value().removedExamples.isEmpty())
            item += SEPARATOR;
        items << item;
    }
    return items;
}

// The checks run in a fixed order (fields, name, repeated name, repeated address) and the first
// that fails gives the reason shown to the user. Of two items that clash, the earlier one wins.
// Empty items are dropped without being refused, so save() does not write them back.
QHash<QString, Settings::RepositoryInfo> fromStringList(const QStringList &items,
                                                        QList<Settings::Refused> &refused)
{
    QHash<QString, Settings::RepositoryInfo> repositories;
    QSet<QUrl> seenUrls;
    const auto refuse = [&refused](const QString &item, const QString &reason) {
        refused.append({item, reason});
    };
    for (const QString &item : items) {
        if (item.isEmpty())
            continue;
        const QStringList parts = item.split(SEPARATOR);
        if (parts.size() < 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty()) {
            qCDebug(Log::main) << "Skipping wrong setting in item:" << item;
            refuse(item, Settings::tr("An item is a name and a group address, separated by "
                                      "\"|\"."));
            continue;
        }
        const QString &name = parts.at(0);
        // The name becomes a folder of the data location, which is written, moved and deleted.
        if (const auto usable = FolderName::check(name); !usable) {
            qCDebug(Log::main) << "Skipping unusable repository name:" << name;
            refuse(item, Settings::tr("The name %1 cannot be a folder: %2")
                             .arg(name, usable.error()));
            continue;
        }
        if (repositories.contains(name)) {
            qCDebug(Log::main) << "Skipping duplicated repository name in item:" << item;
            refuse(item, Settings::tr("An earlier item has the name %1.").arg(name));
            continue;
        }
        const QUrl url(parts.at(1), QUrl::TolerantMode);
        // Addresses are kept unique so that findName() has one answer for an address.
        if (seenUrls.contains(url)) {
            qCDebug(Log::main) << "Skipping duplicated repository url in item:" << item;
            refuse(item, Settings::tr("An earlier item has the address %1.").arg(parts.at(1)));
            continue;
        }
        // Only an accepted item claims its address. Given "a|u1", "a|u2" and "b|u2", the second is
        // refused for its name before u2 is recorded, so the third is accepted.
        seenUrls.insert(url);
        Settings::RepositoryInfo info;
        info.url = url;
        // The fields from the third on are the names of removed examples; the set merges repeated
        // ones.
        for (qsizetype i = 2; i < parts.size(); ++i)
            info.removedExamples.insert(parts.at(i));
        repositories.insert(name, info);
    }
    return repositories;
}

// An invalid date becomes an empty field, as in "demo|", which lastCheckedDateFromStringList()
// reads back as an invalid date.
QStringList lastUpdateTimeToStringList(const QHash<QString, QDate> &dates)
{
    QStringList items;
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        items << it.key() + SEPARATOR + it.value().toString(QLatin1String(DATE_FORMAT));
    return items;
}

// Items that do not have exactly two fields, or that repeat a name, are dropped with a debug line.
// Unlike refused repositories they are not kept, so the next save() leaves them out.
QHash<QString, QDate> lastCheckedDateFromStringList(const QStringList &items)
{
    QHash<QString, QDate> dates;
    for (const QString &item : items) {
        if (item.isEmpty())
            continue;
        const QStringList parts = item.split(SEPARATOR);
        if (parts.size() != 2) {
            qCDebug(Log::main) << "Skipping wrong setting in item:" << item;
            continue;
        }
        if (dates.contains(parts.at(0))) {
            qCDebug(Log::main) << "Skipping duplicated repository name in item:" << item;
            continue;
        }
        // A date that does not parse is stored as an invalid one, which keepNewerCheckedDates()
        // treats like a missing date.
        dates.insert(parts.at(0), QDate::fromString(parts.at(1), QLatin1String(DATE_FORMAT)));
    }
    return dates;
}

// The entry of "Help/InstalledExamples" that belongs to a repository: its first field is the name.
qsizetype findInstalledExamplesEntry(const QStringList &entries, const QString &name)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // An entry without a separator is compared as a whole, since its first field is then the
        // entire text.
        if (entries.at(i).section(SEPARATOR, 0, 0) == name)
            return i;
    }
    return -1;
}

// 0 for what is not a number in the unsigned 32-bit range; QVariant would wrap larger numbers.
quint32 unsignedValue(const QVariant &value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // 4294967295 is kept, while 4294967296, -5 and "abc" all give 0.
    return ok && number >= 0 && number <= qlonglong(std::numeric_limits<quint32>::max())
               ? quint32(number)
               : 0;
}

} // namespace

Settings::Settings() = default;

// The timeouts and repositories go back to their defaults first, so a key that the store lacks
// does not leave values of an earlier load behind. The check dates are replaced only when the
// store holds their key.
void Settings::load(Utils::QtcSettings *store)
{
    qDebug() << "Settings:" << store->fileName();

    updatesCheckTimeoutDays = 1;
    serviceRestartTimeoutSeconds = 60;
    repositories.clear();
    refused.clear();

    store->beginGroup(Constants::SETTINGS_GROUP);
    if (store->contains(Constants::UPDATES_CHECKED))
        lastCheckedDates = lastCheckedDateFromStringList(
            store->value(Constants::UPDATES_CHECKED).toStringList());
    // A stored value that is not usable gives 0 here, not the default of 1; the default holds only
    // when the key is missing.
    if (store->contains(Constants::UPDATES_TIMEOUT))
        updatesCheckTimeoutDays = unsignedValue(store->value(Constants::UPDATES_TIMEOUT));
    if (store->contains(Constants::SERVICE_RESTART_TIMEOUT))
        serviceRestartTimeoutSeconds = unsignedValue(
            store->value(Constants::SERVICE_RESTART_TIMEOUT));
    if (store->contains(Constants::REPOSITORIES)) {
        repositories = fromStringList(store->value(Constants::REPOSITORIES).toStringList(),
                                      refused);
        if (repositories.isEmpty())
            qCDebug(Log::main) << "Empty or invalid settings. Check variable:"
                               << Constants::REPOSITORIES;
    } else {
        qCDebug(Log::main) << "Settings does not contain variable:" << Constants::REPOSITORIES;
    }
    // The group must be closed again on the same store: updateInstalledExamplesValue() goes on to
    // write a key outside it after this call.
    store->endGroup();
}

bool Settings::save(Utils::QtcSettings *store) const
{
    store->beginGroup(Constants::SETTINGS_GROUP);
    store->setValue(Constants::UPDATES_CHECKED, lastUpdateTimeToStringList(lastCheckedDates));
    store->setValue(Constants::UPDATES_TIMEOUT, updatesCheckTimeoutDays);
    store->setValue(Constants::SERVICE_RESTART_TIMEOUT, serviceRestartTimeoutSeconds);
    // What the plug-in cannot use is the user's, or an administrator's: it is written back as it
    // was read.
    QStringList items = toStringList(repositories);
    // Refused items follow the accepted ones, so on the next load a duplicate loses again to the
    // item that beat it. If that item has been taken out in the meantime, the duplicate can take
    // its place.
    for (const Refused &item : refused)
        items << item.item;
    store->setValue(Constants::REPOSITORIES, items);
    store->endGroup();
    // setValue() only changes the values in memory; sync() writes the file, so the status tells of
    // a failed write only after it.
    store->sync();
    if (store->status() == QSettings::NoError)
        return true;
    qCDebug(Log::main) << "Unable to save settings:" << store->fileName();
    return false;
}

void Settings::keepNewerCheckedDates(const Settings &other)
{
    for (auto it = other.lastCheckedDates.cbegin(); it != other.lastCheckedDates.cend(); ++it) {
        // A name that is not held here gives an invalid date, which the condition below treats as
        // replaceable.
        const QDate held = lastCheckedDates.value(it.key());
        const QDate today = QDate::currentDate();
        const bool newer = it.value().isValid() && it.value() > held && it.value() <= today;
        // If today is the 10th and the 5th is held, the 8th is taken but the 12th is not. If the
        // 12th is held, the 8th replaces it although it is earlier. A missing or invalid date held
        // here is replaced by whatever other has.
        if (!held.isValid() || held > today || newer)
            lastCheckedDates.insert(it.key(), it.value());
    }
}

// Compares whole addresses, so "x/a" and "x/a/" are different ones. The result is empty when no
// repository has the address.
QString Settings::findName(const QUrl &url) const
{
    for (auto it = repositories.cbegin(); it != repositories.cend(); ++it) {
        if (it.value().url == url)
            return it.key();
    }
    return {};
}

// Returns a template that ends in "/%1", not a folder: callers put the repository name in with
// arg(). It is worked out on the first call and kept for the life of the process.
QString Settings::location()
{
    static QString cached;
    if (!cached.isEmpty())
        return cached;
    cached = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
             + QLatin1Char('/') + Pellix::Sdk::releaseInfo().dataFolderName
             + QLatin1String("/%1");
    qCDebug(Log::main) << "Data location" << cached;
    return cached;
}

QString Settings::dataLocation()
{
    // This only cuts the text at the last slash, which drops the "%1"; the disk is not consulted.
    return QFileInfo(location()).path();
}

// Points the entries that repositories already have at their current folders. It adds no entry: a
// repository without one is only logged, and addInstalledExamplesEntry() is there to create it.
// The repositories are read afresh from the store, so changes that were not saved yet have no
// effect here.
void Settings::updateInstalledExamplesValue(Utils::QtcSettings *store)
{
    QStringList entries = store->value(Constants::INSTALLED_EXAMPLES).toStringList();

    Settings settings;
    settings.load(store);

    bool changed = false;
    for (auto it = settings.repositories.cbegin(); it != settings.repositories.cend(); ++it) {
        const QString &name = it.key();
        const QString folder = location().arg(name);
        const qsizetype index = findInstalledExamplesEntry(entries, name);
        if (index < 0) {
            qCDebug(Log::main) << "No Welcome screen entry for repository, its examples do not show:"
                               << name << "Missing item of" << Constants::INSTALLED_EXAMPLES
                               << QStringList{name, folder, folder}.join(SEPARATOR);
            continue;
        }
        // The whole entry is replaced, so other paths it held are lost; entries of sets that are
        // not repositories here stay untouched.
        entries[index] = QStringList{name, folder, folder}.join(SEPARATOR);
        QDir().mkpath(folder);
        // Set even when the new entry equals the old one, so a single matching repository is
        // enough for the write and the signal.
        changed = true;
    }

    if (!changed)
        return;
    store->setValue(Constants::INSTALLED_EXAMPLES, entries);
    store->sync();
    emit Core::HelpManager::Signals::instance()->setupFinished();
}

namespace {

// The value is set before the signal goes out, so a slot that reads the store finds the new
// entries. The signal is sent even when the file could not be written; the return value alone
// tells of that.
bool writeInstalledExamples(Utils::QtcSettings *store, const QStringList &entries)
{
    store->setValue(Constants::INSTALLED_EXAMPLES, entries);
    store->sync();
    emit Core::HelpManager::Signals::instance()->setupFinished();
    return store->status() == QSettings::NoError;
}

} // namespace

// An entry that exists already counts as success and is left as it is, even if its paths differ;
// the host is not signalled then.
Utils::expected_str<void> Settings::addInstalledExamplesEntry(Utils::QtcSettings *store,
                                                              const QString &name)
{
    QStringList entries = store->value(Constants::INSTALLED_EXAMPLES).toStringList();
    if (findInstalledExamplesEntry(entries, name) >= 0)
        return {};
    const QString folder = location().arg(name);
    // The folder is made before the entry is announced, so the host does not learn of a set whose
    // directory was never attempted.
    QDir().mkpath(folder);
    entries << QStringList{name, folder, folder}.join(SEPARATOR);
    if (!writeInstalledExamples(store, entries)) {
        return Utils::make_unexpected(
            tr("The entry of %1 among the Welcome screen's example sets could not be written to "
               "%2.")
                .arg(name, QDir::toNativeSeparators(store->fileName())));
    }
    return {};
}

// Succeeds without a write when there is no entry. Only the entry goes; the repository's folder
// and its examples stay on the disk.
Utils::expected_str<void> Settings::removeInstalledExamplesEntry(Utils::QtcSettings *store,
                                                                 const QString &name)
{
    QStringList entries = store->value(Constants::INSTALLED_EXAMPLES).toStringList();
    const qsizetype index = findInstalledExamplesEntry(entries, name);
    if (index < 0)
        return {};
    entries.removeAt(index);
    if (!writeInstalledExamples(store, entries)) {
        return Utils::make_unexpected(
            tr("The entry of %1 among the Welcome screen's example sets could not be removed "
               "from %2.")
                .arg(name, QDir::toNativeSeparators(store->fileName())));
    }
    return {};
}

bool Settings::hasInstalledExamplesEntry(Utils::QtcSettings *store, const QString &name)
{
    // The name alone decides; the paths in the entry are not looked at.
    return findInstalledExamplesEntry(store->value(Constants::INSTALLED_EXAMPLES).toStringList(),
                                      name)
           >= 0;
}

} // namespace Quorlet::Internal
