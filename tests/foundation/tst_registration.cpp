#include <datalocation.h>
#include <logcapture.h>

#include <settings.h>

#include <coreplugin/helpmanager.h>
#include <utils/qtcsettings.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Quorlet::Internal;

namespace {

// "{name}" stands for the repository directory of that name.
QStringList expand(const QStringList &entries)
{
    static const QRegularExpression placeholder("\\{([^}]*)\\}");
    QStringList result;
    for (QString entry : entries) {
        QRegularExpressionMatch match;
        while ((match = placeholder.match(entry)).hasMatch())
            entry.replace(match.capturedStart(), match.capturedLength(),
                          Settings::location().arg(match.captured(1)));
        result << entry;
    }
    return result;
}

} // namespace

class tst_Registration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rewriteEntries_data();
    void rewriteEntries();
    void addAndRemoveEntries();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before anything else in this process has asked for the location.
void tst_Registration::initTestCase()
{
    LogCapture log;
    const QString first = Settings::location();
    const QString second = Settings::location();

    QCOMPARE(first, second);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QCOMPARE(first, data + "/kiv-sdk-5.0/%1");
    QCOMPARE(first.arg("demo"), data + "/kiv-sdk-5.0/demo");
    QCOMPARE(log.texts("kiv.quorlet.plugin"), QStringList{"Data location \"" + first + "\""});
    QVERIFY(!QFileInfo::exists(data + "/kiv-sdk-5.0"));
}

void tst_Registration::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(DataLocation::cleanDataLocation());
}

void tst_Registration::cleanup()
{
    QVERIFY(DataLocation::cleanDataLocation());
    m_dir.reset();
}

void tst_Registration::rewriteEntries_data()
{
    QTest::addColumn<QStringList>("repositories");
    QTest::addColumn<QVariant>("entries");       // invalid: key absent
    QTest::addColumn<QVariant>("expected");      // invalid: key still absent
    QTest::addColumn<QStringList>("createdFolders");
    QTest::addColumn<QStringList>("missingFolders");
    QTest::addColumn<int>("signalCount");

    const QString url = "https://git.example.com/examples";
    const QString other = "https://git.example.com/other";

    QTest::newRow("key absent") << QStringList{"demo|" + url} << QVariant() << QVariant()
                                << QStringList{} << QStringList{"demo"} << 0;
    QTest::newRow("empty list") << QStringList{"demo|" + url} << QVariant(QStringList{})
                                << QVariant(QStringList{}) << QStringList{} << QStringList{"demo"}
                                << 0;
    QTest::newRow("entry pointing elsewhere is rewritten")
        << QStringList{"demo|" + url}
        << QVariant(QStringList{"Qt|/opt/qt/examples|/opt/qt/examples", "demo|/old/path|/old/path",
                                "Tutorials|/opt/tutorials|/opt/tutorials"})
        << QVariant(QStringList{"Qt|/opt/qt/examples|/opt/qt/examples", "demo|{demo}|{demo}",
                                "Tutorials|/opt/tutorials|/opt/tutorials"})
        << QStringList{"demo"} << QStringList{} << 1;
    QTest::newRow("entry already right is rewritten all the same")
        << QStringList{"demo|" + url} << QVariant(QStringList{"demo|{demo}|{demo}"})
        << QVariant(QStringList{"demo|{demo}|{demo}"}) << QStringList{"demo"} << QStringList{} << 1;
    QTest::newRow("entry that is just the name")
        << QStringList{"demo|" + url} << QVariant(QStringList{"demo"})
        << QVariant(QStringList{"demo|{demo}|{demo}"}) << QStringList{"demo"} << QStringList{} << 1;
    QTest::newRow("repository without entry stays unregistered")
        << QStringList{"demo|" + url, "extra|" + other}
        << QVariant(QStringList{"demo|x|x", "Qt|/opt/qt|/opt/qt"})
        << QVariant(QStringList{"demo|{demo}|{demo}", "Qt|/opt/qt|/opt/qt"}) << QStringList{"demo"}
        << QStringList{"extra"} << 1;
    QTest::newRow("no entry of any repository")
        << QStringList{"demo|" + url} << QVariant(QStringList{"Qt|/opt/qt|/opt/qt"})
        << QVariant(QStringList{"Qt|/opt/qt|/opt/qt"}) << QStringList{} << QStringList{"demo"} << 0;
    // A repository whose name begins another set's name must not take that set's entry.
    QTest::newRow("name that is a prefix of another entry")
        << QStringList{"demo|" + url}
        << QVariant(QStringList{"demo-extra|/opt/extra|/opt/extra", "demo|/old|/old"})
        << QVariant(QStringList{"demo-extra|/opt/extra|/opt/extra", "demo|{demo}|{demo}"})
        << QStringList{"demo"} << QStringList{} << 1;
    QTest::newRow("prefix entry only")
        << QStringList{"demo|" + url} << QVariant(QStringList{"demo-extra|/opt/extra|/opt/extra"})
        << QVariant(QStringList{"demo-extra|/opt/extra|/opt/extra"}) << QStringList{}
        << QStringList{"demo"} << 0;
    QTest::newRow("two repositories, one a prefix of the other")
        << QStringList{"demo|" + url, "demo-extra|" + other}
        << QVariant(QStringList{"demo-extra|a|a", "demo|b|b"})
        << QVariant(QStringList{"demo-extra|{demo-extra}|{demo-extra}", "demo|{demo}|{demo}"})
        << QStringList{"demo", "demo-extra"} << QStringList{} << 1;
    QTest::newRow("first matching entry only")
        << QStringList{"demo|" + url} << QVariant(QStringList{"demo|a|a", "demo|b|b"})
        << QVariant(QStringList{"demo|{demo}|{demo}", "demo|b|b"}) << QStringList{"demo"}
        << QStringList{} << 1;
}

void tst_Registration::rewriteEntries()
{
    QFETCH(QStringList, repositories);
    QFETCH(QVariant, entries);
    QFETCH(QVariant, expected);
    QFETCH(QStringList, createdFolders);
    QFETCH(QStringList, missingFolders);
    QFETCH(int, signalCount);

    const QString file = m_dir->filePath("QtProject/ide.ini");
    {
        Utils::QtcSettings seed(file);
        seed.setValue("Quorlet/Repositories", repositories);
        if (entries.isValid())
            seed.setValue("Help/InstalledExamples", expand(entries.toStringList()));
    }
    const QDateTime before = QFileInfo(file).lastModified();

    QSignalSpy setupFinished(Core::HelpManager::Signals::instance(),
                             &Core::HelpManager::Signals::setupFinished);
    Utils::QtcSettings store(file);
    Settings::updateInstalledExamplesValue(&store);

    QCOMPARE(setupFinished.count(), signalCount);

    // What reached the file, read through a store of its own.
    Utils::QtcSettings reread(file);
    if (expected.isValid())
        QCOMPARE(reread.value("Help/InstalledExamples").toStringList(),
                 expand(expected.toStringList()));
    else
        QVERIFY(!reread.contains("Help/InstalledExamples"));
    if (signalCount == 0)
        QCOMPARE(QFileInfo(file).lastModified(), before);

    for (const QString &name : std::as_const(createdFolders))
        QVERIFY2(QFileInfo(Settings::location().arg(name)).isDir(), qPrintable(name));
    for (const QString &name : std::as_const(missingFolders))
        QVERIFY2(!QFileInfo::exists(Settings::location().arg(name)), qPrintable(name));
}

// An entry is added once, after the others, with its folder made, and removed alone; the host
// hears of each change.
void tst_Registration::addAndRemoveEntries()
{
    Utils::QtcSettings store(m_dir->filePath("settings.ini"));
    const QStringList others{"Qt|/opt/qt/examples|/opt/qt/examples", "alphabet|/a|/a"};
    store.setValue("Help/InstalledExamples", others);
    QSignalSpy setup(Core::HelpManager::Signals::instance(),
                     &Core::HelpManager::Signals::setupFinished);

    QVERIFY(Settings::addInstalledExamplesEntry(&store, "alpha"));
    QVERIFY(Settings::addInstalledExamplesEntry(&store, "alpha"));
    const QStringList added = others + expand({"alpha|{alpha}|{alpha}"});
    QCOMPARE(Utils::QtcSettings(store.fileName()).value("Help/InstalledExamples").toStringList(), added);
    QVERIFY(QFileInfo(Settings::location().arg("alpha")).isDir());
    QCOMPARE(setup.count(), 1);
    QVERIFY(Settings::hasInstalledExamplesEntry(&store, "alpha"));

    QVERIFY(Settings::removeInstalledExamplesEntry(&store, "alpha"));
    QVERIFY(Settings::removeInstalledExamplesEntry(&store, "alpha"));
    QCOMPARE(Utils::QtcSettings(store.fileName()).value("Help/InstalledExamples").toStringList(), others);
    QCOMPARE(setup.count(), 2);
    // Its folder, with whatever it holds, stays.
    QVERIFY(QFileInfo(Settings::location().arg("alpha")).isDir());
}

QTEST_GUILESS_MAIN(tst_Registration)

#include "tst_registration.moc"
