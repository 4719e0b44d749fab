#include <mainwindow.h>
#include <messagespane.h>
#include <notificationdump.h>
#include <welcomescreen.h>

#include <coreplugin/icore.h>
#include <coreplugin/messagemanager.h>
#include <coreplugin/progressmanager/futureprogress.h>
#include <coreplugin/progressmanager/progressmanager.h>
#include <utils/infobar.h>
#include <utils/qtcsettings.h>

#include <QFutureInterface>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace Ide::Internal;

class tst_IdeNotifications : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void taskShowsItsProgressAndCancels();
    void finishedTaskLeavesTheArea();
    void infoBarShowsEntriesAboveTheWelcomeScreen();
    void buttonActions_data();
    void buttonActions();
    void suppressionHoldsInTheSettings();
    void messagesReachThePane();
    void dumpWritesChanges();

private:
    QAbstractButton *button(const QString &text) const;

    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_settingsDir;
};

void tst_IdeNotifications::init()
{
    Core::ICore::infoBar()->clear();
    m_window = std::make_unique<MainWindow>();
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_IdeNotifications::cleanup()
{
    Core::ICore::infoBar()->clear();
    m_window.reset();
}

QAbstractButton *tst_IdeNotifications::button(const QString &text) const
{
    for (QAbstractButton *candidate : m_window->findChildren<QAbstractButton *>()) {
        if (candidate->text() == text && candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

void tst_IdeNotifications::taskShowsItsProgressAndCancels()
{
    QFutureInterface<void> task;
    task.reportStarted();
    task.setProgressRange(0, 200);
    QSignalSpy started(Core::ProgressManager::instance(), &Core::ProgressManager::taskStarted);
    Core::FutureProgress *progress = Core::ProgressManager::addTask(task.future(), "Installing",
                                                                    "Test.Task");
    QCOMPARE(started.count(), 1);
    QVERIFY(m_window->progressArea()->isVisible());
    QVERIFY(m_window->progressArea()->isAncestorOf(progress));
    QCOMPARE(progress->title(), QString("Installing"));

    task.setProgressValueAndText(50, "1 of 4");
    QTRY_COMPARE(NotificationDump::taskLines(m_window.get()).value("Installing"),
                 QString("task\tInstalling\t25%\t1 of 4"));

    QSignalSpy canceled(progress, &Core::FutureProgress::canceled);
    auto cancel = progress->findChild<QToolButton *>("FutureProgressCancel");
    QVERIFY(cancel);
    cancel->click();
    QVERIFY(task.isCanceled());
    QTRY_COMPARE(canceled.count(), 1);
    QSignalSpy allFinished(Core::ProgressManager::instance(),
                           &Core::ProgressManager::allTasksFinished);
    task.reportFinished();
    QTRY_COMPARE(allFinished.count(), 1);
    QVERIFY(progress->hasError());
    QCOMPARE(NotificationDump::taskLines(m_window.get()).value("Installing").section('\t', 2, 2),
             QString("canceled"));
}

void tst_IdeNotifications::finishedTaskLeavesTheArea()
{
    QFutureInterface<void> task;
    task.reportStarted();
    task.setProgressRange(0, 10);
    Core::FutureProgress *progress = Core::ProgressManager::addTask(task.future(), "Short",
                                                                    "Test.Task");
    QPointer<Core::FutureProgress> watched = progress;
    QSignalSpy finished(progress, &Core::FutureProgress::finished);
    task.setProgressValue(10);
    task.reportFinished();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!progress->hasError());
    QCOMPARE(NotificationDump::taskLines(m_window.get()).value("Short").section('\t', 2, 2),
             QString("done"));
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 10000);
    QVERIFY(NotificationDump::taskLines(m_window.get()).isEmpty());
    QTRY_VERIFY(!m_window->progressArea()->isVisible());
}

void tst_IdeNotifications::infoBarShowsEntriesAboveTheWelcomeScreen()
{
    int shown = 0;
    Utils::InfoBarEntry entry("Test.Info", "Something wants a decision",
                              Utils::InfoBarEntry::GlobalSuppression::Enabled);
    entry.addCustomButton("Show", [&shown] { ++shown; });
    Utils::InfoBar *infoBar = Core::ICore::infoBar();
    QVERIFY(infoBar->canInfoBeAdded("Test.Info"));
    infoBar->addInfo(entry);
    QVERIFY(infoBar->containsInfo("Test.Info"));
    QVERIFY(!infoBar->canInfoBeAdded("Test.Info"));

    QTRY_COMPARE(NotificationDump::infoLines(m_window.get()).value("Something wants a decision"),
                 QString("info\tSomething wants a decision\tShow|Do Not Show Again"));
    auto text = m_window->findChild<QLabel *>("InfoBarText");
    QVERIFY(text && text->isVisible());
    QVERIFY(text->mapTo(m_window.get(), QPoint()).y()
            < m_window->welcomeScreen()->mapTo(m_window.get(), QPoint()).y());

    QAbstractButton *show = button("Show");
    QVERIFY(show);
    show->click();
    QCOMPARE(shown, 1);
    QVERIFY(infoBar->containsInfo("Test.Info")); // ButtonAction::None leaves it

    infoBar->removeInfo("Test.Info");
    QTRY_VERIFY(NotificationDump::infoLines(m_window.get()).isEmpty());
    QVERIFY(infoBar->canInfoBeAdded("Test.Info"));
}

void tst_IdeNotifications::buttonActions_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<bool>("canBeAddedAgain");
    QTest::addColumn<bool>("globallySuppressed");
    QTest::newRow("none") << int(Utils::InfoBarEntry::ButtonAction::None) << true << false << false;
    QTest::newRow("hide") << int(Utils::InfoBarEntry::ButtonAction::Hide) << false << true << false;
    QTest::newRow("suppress") << int(Utils::InfoBarEntry::ButtonAction::Suppress) << false << false
                              << false;
    QTest::newRow("suppress persistently")
        << int(Utils::InfoBarEntry::ButtonAction::SuppressPersistently) << false << false << true;
}

void tst_IdeNotifications::buttonActions()
{
    QFETCH(int, action);
    QFETCH(bool, stays);
    QFETCH(bool, canBeAddedAgain);
    QFETCH(bool, globallySuppressed);

    Utils::QtcSettings settings(m_settingsDir.filePath("actions.ini"));
    Utils::InfoBar::initialize(&settings);
    Utils::InfoBar infoBar;
    Utils::InfoBarDisplay display;
    auto host = new QWidget(m_window.get());
    auto layout = new QVBoxLayout(host);
    display.setTarget(layout, 0);
    display.setInfoBar(&infoBar);

    bool called = false;
    Utils::InfoBarEntry entry("Test.Action", "Act");
    entry.addCustomButton("Act now", [&called] { called = true; }, {},
                          Utils::InfoBarEntry::ButtonAction(action));
    infoBar.addInfo(entry);
    QPushButton *act = nullptr;
    for (QPushButton *candidate : host->findChildren<QPushButton *>()) {
        if (candidate->text() == "Act now" && !candidate->isHidden())
            act = candidate;
    }
    QVERIFY(act);
    act->click();
    QVERIFY(called);
    QCOMPARE(infoBar.containsInfo("Test.Action"), stays);
    QCOMPARE(infoBar.canInfoBeAdded("Test.Action"), canBeAddedAgain);
    QCOMPARE(Utils::InfoBar::anyGloballySuppressed(), globallySuppressed);
    Utils::InfoBar::clearGloballySuppressed();
    Utils::InfoBar::initialize(nullptr);
    delete host;
}

void tst_IdeNotifications::suppressionHoldsInTheSettings()
{
    const QString file = m_settingsDir.filePath("suppressed.ini");
    {
        Utils::QtcSettings settings(file);
        Utils::InfoBar::initialize(&settings);
        Utils::InfoBarEntry entry("Test.Suppressed", "Never again?",
                                  Utils::InfoBarEntry::GlobalSuppression::Enabled);
        Core::ICore::infoBar()->addInfo(entry);
        QAbstractButton *never = nullptr;
        QTRY_VERIFY((never = button("Do Not Show Again")));
        never->click();
        QVERIFY(!Core::ICore::infoBar()->containsInfo("Test.Suppressed"));
        QVERIFY(!Core::ICore::infoBar()->canInfoBeAdded("Test.Suppressed"));
        Utils::InfoBar::initialize(nullptr);
    }
    // As at the next start: only what the file says.
    Utils::QtcSettings settings(file);
    Utils::InfoBar::initialize(&settings);
    QVERIFY(!Core::ICore::infoBar()->canInfoBeAdded("Test.Suppressed"));
    QVERIFY(Core::ICore::infoBar()->canInfoBeAdded("Test.Other"));
    Utils::InfoBar::globallyUnsuppressInfo("Test.Suppressed");
    QVERIFY(Core::ICore::infoBar()->canInfoBeAdded("Test.Suppressed"));
    QVERIFY(!settings.contains("SuppressedWarnings"));
    Utils::InfoBar::initialize(nullptr);

    // Closing suppresses for the session only.
    Utils::InfoBarEntry closable("Test.Closable", "Close me");
    Core::ICore::infoBar()->addInfo(closable);
    QToolButton *close = nullptr;
    const auto visibleClose = [this] {
        for (QToolButton *candidate : m_window->findChildren<QToolButton *>("InfoBarCancel")) {
            if (candidate->isVisible())
                return candidate;
        }
        return static_cast<QToolButton *>(nullptr);
    };
    QTRY_VERIFY((close = visibleClose()));
    close->click();
    QVERIFY(!Core::ICore::infoBar()->containsInfo("Test.Closable"));
    QVERIFY(!Core::ICore::infoBar()->canInfoBeAdded("Test.Closable"));
    QVERIFY(!Utils::InfoBar::anyGloballySuppressed());
    Core::ICore::infoBar()->unsuppressInfo("Test.Closable");
}

void tst_IdeNotifications::messagesReachThePane()
{
    MessagesPane *pane = m_window->messagesPane();
    pane->hide();
    Core::MessageManager::writeSilently(QString("quiet line"));
    QVERIFY(pane->textEdit()->toPlainText().endsWith("quiet line"));
    QVERIFY(!pane->isFlashing());
    QVERIFY(pane->isHidden());

    Core::MessageManager::writeFlashing(QStringList{"look", "here"});
    QVERIFY(pane->textEdit()->toPlainText().endsWith("look\nhere"));
    QVERIFY(pane->isFlashing());
    QVERIFY(pane->isHidden());

    Core::MessageManager::writeDisrupting(QString("act now"));
    QVERIFY(pane->isVisible());
    QVERIFY(!pane->isFlashing());

    QThread *worker = QThread::create([] { Core::MessageManager::writeSilently(QString("from a worker")); });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    QTRY_VERIFY(pane->textEdit()->toPlainText().endsWith("from a worker"));
}

void tst_IdeNotifications::dumpWritesChanges()
{
    const QString file = m_settingsDir.filePath("dump/notifications.txt");
    auto dump = std::make_unique<NotificationDump>(m_window.get(), file);
    QVERIFY(dump->isOpen());

    QFutureInterface<void> task;
    task.reportStarted();
    task.setProgressRange(0, 100);
    Core::ProgressManager::addTask(task.future(), "Dumped task", "Test.Task");
    task.setProgressValue(30);
    Utils::InfoBarEntry entry("Test.Dumped", "Dumped entry");
    entry.addCustomButton("Retry", [] {});
    entry.addCustomButton("Show", [] {});
    Core::ICore::infoBar()->addInfo(entry);
    QTest::qWait(50);
    Core::ICore::infoBar()->removeInfo("Test.Dumped");
    task.reportFinished();

    const auto read = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n')
                                           : QStringList();
    };
    QTRY_VERIFY_WITH_TIMEOUT(read().contains("task-removed\tDumped task"), 10000);
    const QStringList lines = read();
    QVERIFY2(lines.contains("task\tDumped task\t30%\t"), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("task\tDumped task\tdone\t"));
    QVERIFY(lines.contains("info\tDumped entry\tRetry|Show"));
    QVERIFY(lines.contains("info-removed\tDumped entry"));
    QVERIFY(lines.indexOf("info\tDumped entry\tRetry|Show")
            < lines.indexOf("info-removed\tDumped entry"));
}

QTEST_MAIN(tst_IdeNotifications)

#include "tst_idenotifications.moc"
