#include "logcapture.h"

#include <quorletconstants.h>
#include <settings.h>
#include <settingsstore.h>

#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>

#include <utils/qtcsettings.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Quorlet::Internal;

using RepositoryTable = QMap<QString, QPair<QString, QStringList>>; // name -> (url, sorted removed)

Q_DECLARE_METATYPE(RepositoryTable)

namespace {

RepositoryTable table(const Settings &settings)
{
    RepositoryTable result;
    for (auto it = settings.repositories.cbegin(); it != settings.repositories.cend(); ++it) {
        QStringList removed = it.value().removedExamples.values();
        removed.sort();
        result.insert(it.key(), {it.value().url.toString(), removed});
    }
    return result;
}

} // namespace

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsWithoutKeys();
    void absentFileLeavesDefaults();
    void loadRepositories_data();
    void loadRepositories();
    void singleTextValueIsOneItem();
    void loadDates_data();
    void loadDates();
    void loadKeepsDatesWhenKeyAbsent();
    void intervalValue_data();
    void intervalValue();
    void keepNewerCheckedDates();
    void saveReportsAStoreThatCannotBeWritten();
    void saveWritesTrailingSeparator();
    void saveWritesInvalidDateAsEmptyText();
    void roundTrip();
    void refusedItemsSurviveASave();
    void findName();
    void storeAddsAndRemovesRepositories();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Utils::QtcSettings> m_store;
};

void tst_Settings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<Utils::QtcSettings>(m_dir->filePath("settings.ini"));
}

void tst_Settings::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

void tst_Settings::defaultsWithoutKeys()
{
    LogCapture log;
    Settings settings;
    settings.updatesCheckTimeoutDays = 7;
    settings.serviceRestartTimeoutSeconds = 3;
    settings.repositories.insert("old", {});
    settings.load(m_store.get());

    QCOMPARE(settings.updatesCheckTimeoutDays, 1u);
    QCOMPARE(settings.serviceRestartTimeoutSeconds, 60u);
    QVERIFY(settings.repositories.isEmpty());
    QVERIFY(settings.lastCheckedDates.isEmpty());
    QVERIFY(log.contains("Settings does not contain variable: Repositories", "kiv.quorlet.plugin"));
    QVERIFY(log.contains(QString("Settings: \"%1\"").arg(m_store->fileName()), "default"));
}

void tst_Settings::absentFileLeavesDefaults()
{
    Utils::QtcSettings store(m_dir->filePath("no/such/folder/settings.ini"));
    Settings settings;
    settings.load(&store);
    QCOMPARE(settings.updatesCheckTimeoutDays, 1u);
    QCOMPARE(settings.serviceRestartTimeoutSeconds, 60u);
    QVERIFY(settings.repositories.isEmpty());
}

void tst_Settings::loadRepositories_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<RepositoryTable>("expected");
    QTest::addColumn<QStringList>("messages");

    const QString url = "https://git.example.com/examples";

    QTest::newRow("name and address only")
        << QStringList{"demo|" + url} << RepositoryTable{{"demo", {url, {}}}} << QStringList{};
    QTest::newRow("trailing separator gives one empty name")
        << QStringList{"demo|" + url + "|"} << RepositoryTable{{"demo", {url, {""}}}}
        << QStringList{};
    QTest::newRow("repeated removed names count once")
        << QStringList{"demo|" + url + "|a|b|a"} << RepositoryTable{{"demo", {url, {"a", "b"}}}}
        << QStringList{};
    QTest::newRow("empty items are skipped silently")
        << QStringList{"", "demo|" + url + "|"} << RepositoryTable{{"demo", {url, {""}}}}
        << QStringList{};
    QTest::newRow("empty name")
        << QStringList{"|" + url, "demo|" + url} << RepositoryTable{{"demo", {url, {}}}}
        << QStringList{"Skipping wrong setting in item: \"|" + url + "\""};
    QTest::newRow("empty address")
        << QStringList{"bad||x", "demo|" + url} << RepositoryTable{{"demo", {url, {}}}}
        << QStringList{"Skipping wrong setting in item: \"bad||x\""};
    QTest::newRow("no separator")
        << QStringList{"lonely", "demo|" + url} << RepositoryTable{{"demo", {url, {}}}}
        << QStringList{"Skipping wrong setting in item: \"lonely\""};
    QTest::newRow("duplicated name, first wins")
        << QStringList{"demo|" + url + "|a", "demo|https://other.example.com/x|"}
        << RepositoryTable{{"demo", {url, {"a"}}}}
        << QStringList{"Skipping duplicated repository name in item: "
                       "\"demo|https://other.example.com/x|\""};
    QTest::newRow("duplicated url, first wins")
        << QStringList{"one|" + url + "|", "two|" + url + "|b"}
        << RepositoryTable{{"one", {url, {""}}}}
        << QStringList{"Skipping duplicated repository url in item: \"two|" + url + "|b\""};
    QTest::newRow("any non-empty address is accepted")
        << QStringList{"odd|not a url at all"}
        << RepositoryTable{{"odd", {QUrl("not a url at all", QUrl::TolerantMode).toString(), {}}}}
        << QStringList{};
    // A repository name becomes a folder of the data location.
    const QList<std::pair<QString, QString>> unusable{
        {".", "."}, {"..", ".."}, {".quorlet", ".quorlet"}, {"a/b", "a/b"}, {"../up", "../up"},
        {"a\\b", "a\\\\b"}, {QString("a") + QChar(0) + "b", "a\\u0000b"}};
    for (const auto &[name, logged] : unusable) {
        QTest::newRow(qPrintable("unusable name " + logged))
            << QStringList{name + "|https://x.example.com/g|", "demo|" + url}
            << RepositoryTable{{"demo", {url, {}}}}
            << QStringList{"Skipping unusable repository name: \"" + logged + "\""};
    }
#ifndef Q_OS_WIN
    // Names that only Windows refuses are usable where the file system holds them.
    for (const QString &name : {"con", "aux.demo", "my:repo", ".hidden", "demo."}) {
        QTest::newRow(qPrintable("usable here " + name))
            << QStringList{name + "|" + url} << RepositoryTable{{name, {url, {}}}}
            << QStringList{};
    }
#endif
    QTest::newRow("dots inside a name are fine")
        << QStringList{"kiv.examples|" + url} << RepositoryTable{{"kiv.examples", {url, {}}}}
        << QStringList{};
    QTest::newRow("nothing valid")
        << QStringList{"lonely"} << RepositoryTable{}
        << QStringList{"Skipping wrong setting in item: \"lonely\"",
                       "Empty or invalid settings. Check variable: Repositories"};
    QTest::newRow("empty list")
        << QStringList{} << RepositoryTable{}
        << QStringList{"Empty or invalid settings. Check variable: Repositories"};
}

void tst_Settings::loadRepositories()
{
    QFETCH(QStringList, items);
    QFETCH(RepositoryTable, expected);
    QFETCH(QStringList, messages);

    m_store->setValue("Quorlet/Repositories", items);
    m_store->setValue("Quorlet/UpdatesCheckTimeoutDays", 4);
    m_store->sync();

    LogCapture log;
    Settings settings;
    settings.load(m_store.get());

    QCOMPARE(table(settings), expected);
    QCOMPARE(log.texts("kiv.quorlet.plugin"), messages);
    QCOMPARE(settings.updatesCheckTimeoutDays, 4u);
    for (const Settings::RepositoryInfo &info : std::as_const(settings.repositories)) {
        QVERIFY(info.toAdd.isEmpty());
        QVERIFY(info.toRemove.isEmpty());
    }
}

void tst_Settings::singleTextValueIsOneItem()
{
    QFile file(m_store->fileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Quorlet]\nRepositories=\"demo|https://git.example.com/examples|x\"\n");
    file.close();
    Utils::QtcSettings store(m_store->fileName());

    Settings settings;
    settings.load(&store);
    QCOMPARE(table(settings),
             (RepositoryTable{{"demo", {"https://git.example.com/examples", {"x"}}}}));
}

void tst_Settings::loadDates_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QDate>>("dates");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("dd.MM.yyyy") << QStringList{"demo|05.03.2024"} << QStringList{"demo"}
                                << QList<QDate>{QDate(2024, 3, 5)} << QStringList{};
    QTest::newRow("iso text gives invalid date without message")
        << QStringList{"demo|2024-03-05"} << QStringList{"demo"} << QList<QDate>{QDate()}
        << QStringList{};
    QTest::newRow("empty date text gives invalid date")
        << QStringList{"demo|"} << QStringList{"demo"} << QList<QDate>{QDate()} << QStringList{};
    QTest::newRow("three parts dropped")
        << QStringList{"demo|05.03.2024|x", "ok|01.01.2025"} << QStringList{"ok"}
        << QList<QDate>{QDate(2025, 1, 1)}
        << QStringList{"Skipping wrong setting in item: \"demo|05.03.2024|x\""};
    QTest::newRow("no separator dropped")
        << QStringList{"demo"} << QStringList{} << QList<QDate>{}
        << QStringList{"Skipping wrong setting in item: \"demo\""};
    QTest::newRow("duplicated name, first wins")
        << QStringList{"demo|01.02.2024", "demo|03.04.2024"} << QStringList{"demo"}
        << QList<QDate>{QDate(2024, 2, 1)}
        << QStringList{"Skipping duplicated repository name in item: \"demo|03.04.2024\""};
    QTest::newRow("empty name accepted")
        << QStringList{"|01.02.2024"} << QStringList{""} << QList<QDate>{QDate(2024, 2, 1)}
        << QStringList{};
}

void tst_Settings::loadDates()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, names);
    QFETCH(QList<QDate>, dates);
    QFETCH(QStringList, messages);

    m_store->setValue("Quorlet/UpdatesCheckedDate", items);
    m_store->setValue("Quorlet/Repositories", QStringList{"demo|https://git.example.com/x"});
    m_store->sync();

    LogCapture log;
    Settings settings;
    settings.lastCheckedDates.insert("stale", QDate(2000, 1, 1));
    settings.load(m_store.get());

    QCOMPARE(settings.lastCheckedDates.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY2(settings.lastCheckedDates.contains(names.at(i)), qPrintable(names.at(i)));
        QCOMPARE(settings.lastCheckedDates.value(names.at(i)), dates.at(i));
    }
    QCOMPARE(log.texts("kiv.quorlet.plugin"), messages);
}

void tst_Settings::loadKeepsDatesWhenKeyAbsent()
{
    Settings settings;
    settings.lastCheckedDates.insert("demo", QDate(2024, 1, 2));
    settings.load(m_store.get());
    QCOMPARE(settings.lastCheckedDates.value("demo"), QDate(2024, 1, 2));
}

void tst_Settings::intervalValue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<quint32>("loaded");

    QTest::newRow("number") << "7" << 7u;
    QTest::newRow("largest") << "4294967295" << 4294967295u;
    QTest::newRow("not a number") << "often" << 0u;
    QTest::newRow("negative") << "-5" << 0u;
    QTest::newRow("overflowing") << "99999999999" << 0u;
    QTest::newRow("one past the largest") << "4294967296" << 0u;
}

void tst_Settings::intervalValue()
{
    QFETCH(QString, stored);
    QFETCH(quint32, loaded);

    m_store->setValue("Quorlet/UpdatesCheckTimeoutDays", stored);
    m_store->setValue("Quorlet/ServiceRestartTimeoutSeconds", stored);
    m_store->sync();
    Settings settings;
    settings.load(m_store.get());
    QCOMPARE(settings.updatesCheckTimeoutDays, loaded);
    QCOMPARE(settings.serviceRestartTimeoutSeconds, loaded);
}

void tst_Settings::keepNewerCheckedDates()
{
    Settings page;
    page.lastCheckedDates = {{"older here", QDate(2024, 1, 1)},
                             {"newer here", QDate(2024, 5, 1)},
                             {"invalid here", QDate()},
                             {"only here", QDate(2024, 2, 2)}};
    Settings stored;
    stored.lastCheckedDates = {{"older here", QDate(2024, 3, 1)},
                               {"newer here", QDate(2024, 4, 1)},
                               {"invalid here", QDate(2024, 6, 6)},
                               {"only stored", QDate(2024, 7, 7)}};

    page.keepNewerCheckedDates(stored);

    QCOMPARE(page.lastCheckedDates,
             (QHash<QString, QDate>{{"older here", QDate(2024, 3, 1)},
                                    {"newer here", QDate(2024, 5, 1)},
                                    {"invalid here", QDate(2024, 6, 6)},
                                    {"only here", QDate(2024, 2, 2)},
                                    {"only stored", QDate(2024, 7, 7)}}));
}

void tst_Settings::saveReportsAStoreThatCannotBeWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file where the store's folder would have to be: not writable, not even by root.
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Utils::QtcSettings unwritable(dir.filePath("blocker/settings.ini"));

    QVERIFY(Settings().save(m_store.get()));
    QVERIFY(!Settings().save(&unwritable));
}

void tst_Settings::saveWritesTrailingSeparator()
{
    Settings settings;
    settings.repositories.insert("demo", {QUrl("https://git.example.com/examples"), {}, {}, {}});
    settings.save(m_store.get());

    Utils::QtcSettings reread(m_store->fileName());
    QCOMPARE(reread.value("Quorlet/Repositories").toStringList(),
             QStringList{"demo|https://git.example.com/examples|"});

    // A trailing separator loads as one empty removed name and is written back unchanged.
    Settings loaded;
    loaded.load(&reread);
    QCOMPARE(loaded.repositories.value("demo").removedExamples, QSet<QString>{""});
    loaded.save(&reread);
    Utils::QtcSettings again(m_store->fileName());
    QCOMPARE(again.value("Quorlet/Repositories").toStringList(),
             QStringList{"demo|https://git.example.com/examples|"});
}

void tst_Settings::saveWritesInvalidDateAsEmptyText()
{
    Settings settings;
    settings.lastCheckedDates.insert("demo", QDate());
    settings.save(m_store.get());
    Utils::QtcSettings reread(m_store->fileName());
    QCOMPARE(reread.value("Quorlet/UpdatesCheckedDate").toStringList(), QStringList{"demo|"});
}

void tst_Settings::roundTrip()
{
    Settings settings;
    settings.updatesCheckTimeoutDays = 5;
    settings.serviceRestartTimeoutSeconds = 17;
    settings.lastCheckedDates.insert("one", QDate(2024, 12, 31));
    settings.lastCheckedDates.insert("two", QDate(2025, 1, 9));
    settings.repositories.insert("one", {QUrl("https://git.example.com/one"), {"a", "b"}, {"x"}, {"y"}});
    settings.repositories.insert("two", {QUrl("http://127.0.0.1:8080/group/sub"), {"c"}, {}, {}});
    settings.save(m_store.get());

    Utils::QtcSettings reread(m_store->fileName());
    Settings loaded;
    loaded.load(&reread);
    QCOMPARE(loaded.updatesCheckTimeoutDays, 5u);
    QCOMPARE(loaded.serviceRestartTimeoutSeconds, 17u);
    QCOMPARE(loaded.lastCheckedDates, settings.lastCheckedDates);
    QCOMPARE(table(loaded), (RepositoryTable{{"one", {"https://git.example.com/one", {"a", "b"}}},
                                            {"two", {"http://127.0.0.1:8080/group/sub", {"c"}}}}));
    QVERIFY(loaded.repositories.value("one").toAdd.isEmpty());
    QVERIFY(loaded.repositories.value("one").toRemove.isEmpty());
}

// Items the plug-in cannot use are the user's: they are kept as written, with their reasons,
// however often the settings are saved.
void tst_Settings::refusedItemsSurviveASave()
{
    const QString url = "https://git.example.com/examples";
    const QStringList refused{"lonely", "bad||x", "a/b|" + url, ".quorlet|" + url,
                              "demo|https://other.example.com/x|kept"};
    QStringList items{"demo|" + url + "|"};
    items << refused;
    m_store->setValue("Quorlet/Repositories", items);
    m_store->sync();

    for (int save = 0; save < 2; ++save) {
        Utils::QtcSettings store(m_store->fileName());
        Settings settings;
        settings.load(&store);
        QCOMPARE(table(settings), (RepositoryTable{{"demo", {url, {""}}}}));
        QStringList refusedItems;
        for (const Settings::Refused &item : std::as_const(settings.refused)) {
            refusedItems << item.item;
            QVERIFY2(!item.reason.isEmpty(), qPrintable(item.item));
        }
        QCOMPARE(refusedItems, refused);
        settings.lastCheckedDates.insert("demo", QDate(2026, 1, 2 + save));
        QVERIFY(settings.save(&store));
    }

    QSettings raw(m_store->fileName(), QSettings::IniFormat);
    const QStringList stored = raw.value("Quorlet/Repositories").toStringList();
    for (const QString &item : refused)
        QCOMPARE(stored.count(item), 1);
    QCOMPARE(stored.size(), items.size());
}

void tst_Settings::findName()
{
    Settings settings;
    settings.repositories.insert("one", {QUrl("https://git.example.com/one"), {}, {}, {}});
    settings.repositories.insert("two", {QUrl("https://git.example.com/two"), {}, {}, {}});
    QCOMPARE(settings.findName(QUrl("https://git.example.com/two")), QString("two"));
    QCOMPARE(settings.findName(QUrl("https://git.example.com/three")), QString());
    QCOMPARE(Settings().findName(QUrl()), QString());
}

// Repositories added and removed through the store reach the file at its save, merged with what
// another writer put there meanwhile; an item of the same name that the other wrote wins.
void tst_Settings::storeAddsAndRemovesRepositories()
{
    const QString url = "https://git.example.com/";
    m_store->setValue("Quorlet/Repositories", QStringList{"alpha|" + url + "alpha|gone", "beta|" + url + "beta|"});
    m_store->sync();
    ExtensionSystem::PluginManager::setSettings(new Utils::QtcSettings(m_store->fileName()));

    SettingsStore store;
    store.addRepository("gamma", QUrl(url + "gamma"));
    store.addRepository("delta", QUrl(url + "delta"));
    store.removeRepository("alpha");
    // Configured now, though not saved yet.
    QVERIFY(store.configured().repositories.contains("gamma"));
    QVERIFY(!store.configured().repositories.contains("alpha"));
    QVERIFY(store.hold("gamma"));
    QVERIFY(!store.hold("alpha"));
    QCOMPARE(store.settings().repositories.value("gamma").url, QUrl(url + "gamma"));

    // Another writer, meanwhile.
    Utils::QtcSettings other(m_store->fileName());
    other.setValue("Quorlet/Repositories", QStringList{"alpha|" + url + "alpha|gone", "beta|" + url + "beta|b",
                                                      "delta|" + url + "elsewhere|"});
    other.sync();

    QVERIFY(store.save());
    Utils::QtcSettings file(m_store->fileName());
    Settings saved;
    saved.load(&file);
    // An item ending in its separator reads as one empty removed name.
    QCOMPARE(table(saved), (RepositoryTable{{"beta", {url + "beta", {"b"}}},
                                            {"delta", {url + "elsewhere", {""}}},
                                            {"gamma", {url + "gamma", {""}}}}));

    store.release("gamma");
    QVERIFY(!store.settings().repositories.contains("gamma"));
    ExtensionSystem::PluginManager::setSettings(nullptr);
}

QTEST_GUILESS_MAIN(tst_Settings)

#include "tst_settings.moc"
