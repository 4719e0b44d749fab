#include "clientlimits.h"
#include "optionsfixture.h"
#include "pagedialog.h"
#include "pageui.h"

#include <downloadservice.h>
#include <installtracker.h>
#include <grouplookup.h>
#include <optionswidget.h>
#include <plugin.h>
#include <quorletconstants.h>
#include <settings.h>

#include <closedport.h>
#include <testfiles.h>

#include <examplesmodel.h>
#include <welcomescreen.h>

#include <coreplugin/icore.h>
#include <utils/qtcsettings.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace Quorlet::Internal;
using namespace OptionsFixture;
using namespace PageUi;

namespace {

const QStringList PROJECTS{"one", "two", "three"};

QString folderOf(const QString &repository, const QString &example)
{
    return repositoryDir(repository) + '/' + example;
}

QStringList installedExamplesEntries()
{
    return Core::ICore::settings()->value(Quorlet::Constants::INSTALLED_EXAMPLES).toStringList();
}

QByteArray settingsFile()
{
    Core::ICore::settings()->sync();
    return TestFiles::readFile(Core::ICore::settings()->fileName());
}

QString feedbackOf(QWidget &widget)
{
    return child<QLabel>(widget, "repositoryFeedbackLabel")->text();
}

QString alphaEntry()
{
    return QStringList{"alpha", repositoryDir("alpha"), repositoryDir("alpha")}.join('|');
}

// Types the name and the address and clicks Add Repository, as a user does.
void enterRepository(QWidget &widget, const QString &name, const QString &address)
{
    auto nameEdit = child<QLineEdit>(widget, "repositoryNameEdit");
    auto addressEdit = child<QLineEdit>(widget, "repositoryAddressEdit");
    nameEdit->clear();
    addressEdit->clear();
    QTest::keyClicks(nameEdit, name);
    QTest::keyClicks(addressEdit, address);
    click(widget, "addRepositoryButton");
}

// Once the lookup has ended: the fields take input again.
bool lookedUp(QWidget &widget)
{
    return QTest::qWaitFor([&widget] { return child<QPushButton>(widget, "addRepositoryButton")->isEnabled(); },
                           60000);
}

// Clicks Remove Repository... and answers its question with the button; false when the question
// is not the one about alpha or has no such button.
bool removeThroughPage(QWidget &widget, const QString &answer)
{
    click(widget, "removeRepositoryButton");
    QMessageBox *box = nullptr;
    if (!QTest::qWaitFor([&box] { return (box = shownMessageBox()) != nullptr; }, 5000))
        return false;
    return box->text() == "Remove the repository alpha? It goes when you apply the changes."
           && clickButton(box, answer);
}

// The Welcome screen's examples of the set, by their project folders' names.
QStringList welcomeExamples(const Ide::Internal::WelcomeScreen &screen, const QString &set)
{
    QStringList names;
    for (const Ide::Internal::ExampleItem &item : screen.model()->examples()) {
        if (item.setName == set)
            names << QFileInfo(QFileInfo(item.manifestFile).path()).fileName();
    }
    names.sort();
    return names;
}

} // namespace

// Repositories set up on the options page: added after their group was found on the server,
// removed with or without their examples, given their Welcome-screen entry, all at Apply and
// taken up by the running service.
class tst_RepositorySetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void firstStartInOneStep();
    void refusedWithItsReason_data();
    void refusedWithItsReason();
    void lookupEndsWithThePage();
    void removalKeepsOrTrashesCopies_data();
    void removalKeepsOrTrashesCopies();
    void removalStopsItsDownloads();
    void missingWelcomeEntryIsOffered();
    void addedAgainAfterItsExamplesWentToTheTrash();

private:
    bool installAll(const QString &repository);

    World m_world;
};

void tst_RepositorySetup::initTestCase()
{
    QVERIFY(m_world.start({{"one", "First Example", {}},
                           {"two", "Second Example", {}},
                           {"three", "Third Example", {}}}));
}

void tst_RepositorySetup::init()
{
    QVERIFY(cleanDataLocation());
    QVERIFY(DataLocation::cleanTrash());
}

void tst_RepositorySetup::cleanup()
{
    ClientLimits::setForTesting(ClientLimits::GroupLookupMs, 0);
    m_world.stopService();
}

void tst_RepositorySetup::cleanupTestCase()
{
    m_world.stop();
    QVERIFY(cleanDataLocation());
    QVERIFY(DataLocation::cleanTrash());
}

bool tst_RepositorySetup::installAll(const QString &repository)
{
    Plugin::downloadService()->save(repository, QSet<QString>(PROJECTS.cbegin(), PROJECTS.cend()));
    return QTest::qWaitFor(
               [&repository] {
                   return std::all_of(PROJECTS.cbegin(), PROJECTS.cend(), [&repository](const QString &name) {
                       return QFileInfo::exists(folderOf(repository, name) + "/examples-manifest.xml");
                   });
               },
               60000)
           && m_world.waitUntilIdle();
}

// Nothing configured: the page is the name, the address and the button; Apply adds the
// repository, which the running service lists and installs, and the Welcome screen shows.
void tst_RepositorySetup::firstStartInOneStep()
{
    m_world.provision({}, 7);
    QVERIFY(m_world.restartService());
    Ide::Internal::WelcomeScreen welcome;
    welcome.model()->reload();
    QVERIFY(welcomeExamples(welcome, "alpha").isEmpty());

    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    QVERIFY(!child<QGroupBox>(widget, "groupBox")->isVisible());
    auto intro = child<QLabel>(widget, "repositoryIntroLabel");
    QVERIFY(intro->isVisible());
    QVERIFY2(intro->text().startsWith("No example repository is configured.\nAdd one: "),
             qPrintable(intro->text()));
    for (const char *field : {"repositoryNameEdit", "repositoryAddressEdit", "addRepositoryButton"})
        QVERIFY2(child<QWidget>(widget, field)->isVisible() && child<QWidget>(widget, field)->isEnabled(),
                 field);

    const QByteArray before = settingsFile();
    enterRepository(widget, "alpha", m_world.groupUrl().toString());
    QVERIFY(lookedUp(widget));
    QCOMPARE(feedbackOf(widget),
             QString("alpha (%1) is added when you apply the changes.").arg(m_world.groupUrl().toString()));
    QVERIFY(child<QLineEdit>(widget, "repositoryNameEdit")->text().isEmpty());
    // Accepted, not written yet.
    QCOMPARE(settingsFile(), before);

    options.apply();
    const Settings saved = m_world.savedSettings();
    QCOMPARE(saved.repositories.keys(), QStringList{"alpha"});
    QCOMPARE(saved.repositories.value("alpha").url, m_world.groupUrl());
    QVERIFY(installedExamplesEntries().contains(alphaEntry()));
    QVERIFY(Plugin::downloadService()->hasRepository("alpha"));
    QCOMPARE(child<QComboBox>(widget, "repositoryComboBox")->currentText(), QString("alpha"));
    QVERIFY(child<QGroupBox>(widget, "groupBox")->isVisible());
    QVERIFY(!intro->isVisible());
    QCOMPARE(feedbackOf(widget), QString("alpha was added: its examples install once it is listed."));

    // Without a restart: the service lists the group and installs its examples, the Welcome
    // screen shows them, and the page lists them.
    QTRY_COMPARE_WITH_TIMEOUT(welcomeExamples(welcome, "alpha"), (QStringList{"one", "three", "two"}),
                              60000);
    QVERIFY(m_world.waitUntilIdle());
    QTRY_COMPARE(stateOf(widget, "two"), QString());
}

void tst_RepositorySetup::refusedWithItsReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address"); // %SERVER% is the example server, %CLOSED% a closed port
    QTest::addColumn<QString>("reason");  // the start of the page's words; %SERVER% as above

    QTest::newRow("no such group") << "beta" << "%SERVER%/nowhere/community"
                                   << "beta was not added: The server %SERVER% has no group "
                                      "nowhere/community.";
    // The server's search finds kiv/examples for "kiv" too.
    QTest::newRow("group that holds the group") << "beta" << "%SERVER%/kiv"
                                                << "beta was not added: The server %SERVER% has no "
                                                   "group kiv.";
    QTest::newRow("unreachable server") << "beta" << "%CLOSED%/kiv/examples"
                                        << "beta was not added: The server %CLOSED% refused the "
                                           "connection.";
    QTest::newRow("no group in the address") << "beta" << "%SERVER%/"
                                             << "%SERVER%/ is not the address of a group";
    QTest::newRow("no web address") << "beta" << "kiv/examples"
                                    << "kiv/examples is not the address of a group";
    QTest::newRow("empty address") << "beta" << ""
                                   << "Enter the address of the repository's group.";
    QTest::newRow("name taken") << "alpha" << "%SERVER%/other/group"
                                << "A repository named alpha is configured already.";
    QTest::newRow("address taken") << "beta" << "%SERVER%/kiv/examples/"
                                   << "The repository alpha has this address already.";
    QTest::newRow("name outside its folder") << ".." << "%SERVER%/other/group"
                                             << "The name .. cannot be used: ";
    QTest::newRow("name with a separator") << "a/b" << "%SERVER%/other/group"
                                           << "The name a/b cannot be used: ";
    const QString alone = "The address holds more than the server and the group, such as a user "
                          "name, a password or a token: give the group's address alone";
    QTest::newRow("password in the address")
        << "beta" << "https://user:secret@gitlab.example/kiv/examples" << alone;
    QTest::newRow("token in the address")
        << "beta" << "https://gitlab.example/kiv/examples?private_token=secret" << alone;
    QTest::newRow("empty name") << "" << "%SERVER%/kiv/examples"
                                << "Enter a name for the repository.";
}

// A refused repository is told with its reason, and nothing of it is written, also by Apply.
void tst_RepositorySetup::refusedWithItsReason()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, reason);

    const ClosedPort closed;
    QVERIFY(closed.isValid());
    const QString server = m_world.server()->baseUrl().toString();
    const QString closedServer = closed.url({}).toString();
    const auto fill = [&](QString text, bool asShown) {
        return text.replace("%SERVER%", asShown ? m_world.server()->baseUrl().authority() : server)
            .replace("%CLOSED%", asShown ? closed.url({}).authority() : closedServer);
    };
    m_world.provision({{"alpha", m_world.groupUrl()}});
    QVERIFY(m_world.restartService());
    const QByteArray before = settingsFile();

    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    enterRepository(widget, name, fill(address, false));
    QVERIFY(lookedUp(widget));
    // Addresses the page names as they were typed; servers as users know them.
    const QString expected = reason.contains(" is not the address") ? fill(reason, false)
                                                                   : fill(reason, true);
    QVERIFY2(feedbackOf(widget).startsWith(expected), qPrintable(feedbackOf(widget)));
    // What signs in is not repeated on the page.
    QVERIFY(!feedbackOf(widget).contains("secret"));
    QVERIFY(child<QLabel>(widget, "repositoryFeedbackLabel")->isVisible());
    // What was typed stays, to be corrected.
    QCOMPARE(child<QLineEdit>(widget, "repositoryNameEdit")->text(), name);
    QCOMPARE(settingsFile(), before);

    options.apply();
    QCOMPARE(m_world.savedSettings().repositories.keys(), QStringList{"alpha"});
    QCOMPARE(installedExamplesEntries(), QStringList{alphaEntry()});
    QVERIFY(!Plugin::downloadService()->hasRepository("beta"));
}

// A group search that the server leaves unanswered ends with the page, which waits for nothing.
void tst_RepositorySetup::lookupEndsWithThePage()
{
    m_world.provision({{"alpha", m_world.groupUrl()}});
    QVERIFY(m_world.restartService());
    ExampleServer::Fault hanging;
    hanging.pathPattern = "^/api/v4/groups";
    hanging.kind = ExampleServer::Fault::Hang;
    m_world.server()->addFault(hanging);
    const QByteArray before = settingsFile();
    {
        PageDialog options;
        QVERIFY(options.page());
        OptionsWidget &widget = options.widget();
        QVERIFY(opened(widget));
        const int searches = m_world.server()->requestCount("^/api/v4/groups");
        enterRepository(widget, "beta", m_world.server()->baseUrl().toString() + "/kiv/other");
        QTRY_VERIFY(m_world.server()->requestCount("^/api/v4/groups") > searches);
        QVERIFY2(feedbackOf(widget).startsWith("Looking for the group kiv/other on the server "),
                 qPrintable(feedbackOf(widget)));
        QVERIFY(!child<QPushButton>(widget, "addRepositoryButton")->isEnabled());
        options.cancel();
    }
    m_world.server()->clearFaults();
    QCOMPARE(settingsFile(), before);

    // Bounded: a lookup that gets no answer in time says so.
    ClientLimits::setForTesting(ClientLimits::GroupLookupMs, 300);
    m_world.server()->addFault(hanging);
    PageDialog options;
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    enterRepository(widget, "beta", m_world.server()->baseUrl().toString() + "/kiv/other");
    QVERIFY(lookedUp(widget));
    QVERIFY2(feedbackOf(widget).startsWith("beta was not added: No answer from "),
             qPrintable(feedbackOf(widget)));
    m_world.server()->clearFaults();
}

void tst_RepositorySetup::removalKeepsOrTrashesCopies_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("trashed");

    QTest::newRow("keep the examples") << "&Remove, Keep Examples" << false;
    QTest::newRow("move them to the trash") << "Remove and Move Examples to &Trash" << true;
}

// The repository goes at Apply, from the settings, the Welcome screen and the running
// service; its copies stay byte for byte unless the user asked for the trash.
void tst_RepositorySetup::removalKeepsOrTrashesCopies()
{
    QFETCH(QString, answer);
    QFETCH(bool, trashed);

    m_world.provision({{"alpha", m_world.groupUrl()}});
    QVERIFY(m_world.restartService());
    QVERIFY(installAll("alpha"));
    const QMap<QString, QByteArray> copies = TestFiles::snapshotOf(repositoryDir("alpha"));
    QVERIFY(!copies.isEmpty());

    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    QVERIFY(removeThroughPage(widget, answer));
    auto notice = child<QLabel>(widget, "noticeLabel");
    QVERIFY2(notice->text().startsWith("alpha is removed when you apply the changes; its installed "
                                       "examples "
                                       + QString(trashed ? "go to the trash." : "stay in ")),
             qPrintable(notice->text()));
    // Nothing happens before Apply.
    QVERIFY(Plugin::downloadService()->hasRepository("alpha"));
    QCOMPARE(TestFiles::snapshotOf(repositoryDir("alpha")), copies);

    options.apply();
    QVERIFY(m_world.savedSettings().repositories.isEmpty());
    QVERIFY(installedExamplesEntries().isEmpty());
    QVERIFY(!Plugin::downloadService()->hasRepository("alpha"));
    QVERIFY(!Plugin::downloadService()->repositoryNames().contains("alpha"));
    QVERIFY(m_world.waitUntilIdle());
    if (trashed) {
        for (const QString &example : PROJECTS) {
            QVERIFY(!QFileInfo::exists(folderOf("alpha", example)));
            QVERIFY2(DataLocation::trashedFiles().contains(example + "/main.cpp"),
                     qPrintable(DataLocation::trashedFiles().join(", ")));
        }
    } else {
        QCOMPARE(TestFiles::snapshotOf(repositoryDir("alpha")), copies);
    }
    // The page begins again.
    QVERIFY(child<QLabel>(widget, "repositoryIntroLabel")->isVisible());

    // Nothing of it remains in a service that starts afresh.
    QVERIFY(m_world.restartService());
    QVERIFY(!Plugin::downloadService()->hasRepository("alpha"));
}

// Apply stops what the removed repository still downloads: nothing more arrives, and nothing of
// it is put in place.
void tst_RepositorySetup::removalStopsItsDownloads()
{
    m_world.provision({{"alpha", m_world.groupUrl()}});
    QVERIFY(m_world.restartService());
    Plugin::downloadService()->save("alpha", {"one"});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folderOf("alpha", "one") + "/examples-manifest.xml"), 60000);
    QVERIFY(m_world.waitUntilIdle());
    const QMap<QString, QByteArray> copy = TestFiles::snapshotOf(folderOf("alpha", "one"));

    ExampleServer::Fault slow;
    slow.pathPattern = "/repository/archive";
    slow.kind = ExampleServer::Fault::Trickle;
    slow.chunkBytes = 32;
    slow.delayMs = 150;
    m_world.server()->addFault(slow);
    Plugin::downloadService()->save("alpha", {"two", "three"});
    QTRY_VERIFY(m_world.archiveRequests("two") + m_world.archiveRequests("three") > 0);

    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    QVERIFY(removeThroughPage(widget, "&Remove, Keep Examples"));
    options.apply();
    const int requested = m_world.archiveRequests("two") + m_world.archiveRequests("three");
    QCOMPARE(Plugin::downloadService()->tracker()->progress("alpha").active, 0);
    for (const QString &example : {"two", "three"})
        QCOMPARE(Plugin::downloadService()->tracker()->install("alpha", example).state,
                 ExampleInstall::Failed);

    QVERIFY(m_world.waitUntilIdle());
    m_world.server()->clearFaults();
    QTest::qWait(500);
    QCOMPARE(m_world.archiveRequests("two") + m_world.archiveRequests("three"), requested);
    QVERIFY(!QFileInfo::exists(folderOf("alpha", "two")));
    QVERIFY(!QFileInfo::exists(folderOf("alpha", "three")));
    QCOMPARE(TestFiles::snapshotOf(folderOf("alpha", "one")), copy);
}

// A repository without its Welcome-screen entry is offered one, which Apply writes; the
// Welcome screen then shows its examples.
void tst_RepositorySetup::missingWelcomeEntryIsOffered()
{
    m_world.provision({{"alpha", m_world.groupUrl()}}, 0, World::Registration::None);
    QVERIFY(m_world.restartService());
    QVERIFY(installAll("alpha"));
    Ide::Internal::WelcomeScreen welcome;
    welcome.model()->reload();
    QVERIFY(welcomeExamples(welcome, "alpha").isEmpty());

    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    auto notice = child<QLabel>(widget, "noticeLabel");
    QCOMPARE(notice->text(), QString("The examples of alpha do not show on the Welcome screen: the "
                                     "repository has no entry among its example sets."));
    auto offer = child<QPushButton>(widget, "addEntryButton");
    QVERIFY(offer->isVisible());
    QTest::mouseClick(offer, Qt::LeftButton);
    QCOMPARE(notice->text(), QString("The examples of alpha show on the Welcome screen once you "
                                     "apply the changes."));
    QVERIFY(!offer->isVisible());
    QVERIFY(installedExamplesEntries().isEmpty());

    options.apply();
    QCOMPARE(installedExamplesEntries(), QStringList{alphaEntry()});
    QVERIFY(!notice->isVisible());
    QTRY_COMPARE(welcomeExamples(welcome, "alpha"), (QStringList{"one", "three", "two"}));
}

// Nothing of the removed repository counts against the one added under its name later: its
// examples install afresh.
void tst_RepositorySetup::addedAgainAfterItsExamplesWentToTheTrash()
{
    m_world.provision({{"alpha", m_world.groupUrl()}}, 7);
    QVERIFY(m_world.restartService());
    QVERIFY(installAll("alpha"));

    PageDialog options;
    QVERIFY(options.page());
    OptionsWidget &widget = options.widget();
    QVERIFY(opened(widget));
    QVERIFY(removeThroughPage(widget, "Remove and Move Examples to &Trash"));
    options.apply();
    QVERIFY(m_world.waitUntilIdle());
    QVERIFY(!QFileInfo::exists(folderOf("alpha", "one")));

    enterRepository(widget, "alpha", m_world.groupUrl().toString());
    QVERIFY(lookedUp(widget));
    options.apply();
    QVERIFY(Plugin::downloadService()->hasRepository("alpha"));
    // The item ends in its separator, which reads as one empty name.
    QSet<QString> removed = m_world.savedSettings().repositories.value("alpha").removedExamples;
    removed.remove(QString());
    QVERIFY(removed.isEmpty());
    for (const QString &example : PROJECTS)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folderOf("alpha", example) + "/examples-manifest.xml"),
                                 60000);
}

QTEST_MAIN(tst_RepositorySetup)

#include "tst_repositorysetup.moc"
