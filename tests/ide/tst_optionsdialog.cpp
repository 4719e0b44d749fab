#include <optionsdialog.h>

#include <coreplugin/dialogs/ioptionspage.h>

#include <QPointer>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace Ide::Internal;

namespace {

// What the dialog did with the pages' widgets, as "<page id>:<call>".
QStringList &calls()
{
    static QStringList theCalls;
    return theCalls;
}

class RecordingWidget : public Core::IOptionsPageWidget
{
public:
    explicit RecordingWidget(const QString &id)
        : m_id(id)
    {}
    void apply() override { calls() << m_id + ":apply"; }
    void cancel() override { calls() << m_id + ":cancel"; }
    void finish() override { calls() << m_id + ":finish"; }

private:
    QString m_id;
};

class TestPage : public Core::IOptionsPage
{
public:
    TestPage(const char *id, const QString &displayName, const char *category)
    {
        setId(id);
        setDisplayName(displayName);
        setCategory(category);
        setWidgetCreator([this, id = QString::fromLatin1(id)] {
            calls() << id + ":created";
            auto widget = new RecordingWidget(id);
            widget->setMinimumSize(m_widgetMinimum);
            return widget;
        });
    }

    void setWidgetMinimum(const QSize &size) { m_widgetMinimum = size; }

private:
    QSize m_widgetMinimum;
};

} // namespace

class tst_OptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void groupsPagesByCategory();
    void createsWidgetsOnDemand();
    void buttons_data();
    void buttons();
    void categoryDisplayName_data();
    void categoryDisplayName();
    void opensWithinTheScreen_data();
    void opensWithinTheScreen();

private:
    std::unique_ptr<TestPage> m_general;
    std::unique_ptr<TestPage> m_examples;
    std::unique_ptr<TestPage> m_environment;
};

void tst_OptionsDialog::init()
{
    m_general = std::make_unique<TestPage>("Test.General", "General", "H.Help");
    m_examples = std::make_unique<TestPage>("Test.Examples", "Examples", "H.Help");
    m_environment = std::make_unique<TestPage>("Test.Environment", "Environment", "A.Core");
    calls().clear();
}

void tst_OptionsDialog::groupsPagesByCategory()
{
    OptionsDialog dialog;
    auto tree = dialog.findChild<QTreeWidget *>("pageTree");
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 2);
    QTreeWidgetItem *core = tree->topLevelItem(0);
    QTreeWidgetItem *help = tree->topLevelItem(1);
    QCOMPARE(core->text(0), QStringLiteral("Core"));
    QCOMPARE(core->childCount(), 1);
    QCOMPARE(core->child(0)->text(0), QStringLiteral("Environment"));
    QCOMPARE(help->text(0), QStringLiteral("Help"));
    QCOMPARE(help->childCount(), 2);
    QCOMPARE(help->child(0)->text(0), QStringLiteral("Examples"));
    QCOMPARE(help->child(1)->text(0), QStringLiteral("General"));
    QCOMPARE(dialog.currentPage(), m_environment.get());
}

void tst_OptionsDialog::createsWidgetsOnDemand()
{
    OptionsDialog dialog;
    QCOMPARE(calls(), QStringList{"Test.Environment:created"});
    QVERIFY(dialog.selectPage("Test.Examples"));
    QCOMPARE(dialog.currentPage(), m_examples.get());
    QWidget *widget = m_examples->widget();
    QCOMPARE(dialog.currentPageWidget(), widget);
    auto stack = dialog.findChild<QStackedWidget *>("pageStack");
    QVERIFY(stack->currentWidget()->isAncestorOf(widget));
    QVERIFY(!dialog.selectPage("Test.Unknown"));
    QCOMPARE(dialog.currentPage(), m_examples.get());
    QVERIFY(dialog.selectPage("Test.Environment")); // created once only
    QCOMPARE(calls(), (QStringList{"Test.Environment:created", "Test.Examples:created"}));
}

void tst_OptionsDialog::buttons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("closed");

    // Test.Environment (first, shown at once) and Test.Examples are visited, Test.General is not.
    QTest::newRow("OK") << "ok"
                        << QStringList{"Test.Environment:apply", "Test.Examples:apply",
                                       "Test.Environment:finish", "Test.Examples:finish"}
                        << true;
    QTest::newRow("Apply") << "apply"
                           << QStringList{"Test.Environment:apply", "Test.Examples:apply"} << false;
    QTest::newRow("Cancel") << "cancel"
                            << QStringList{"Test.Environment:cancel", "Test.Examples:cancel",
                                           "Test.Environment:finish", "Test.Examples:finish"}
                            << true;
    QTest::newRow("closing the window")
        << "close"
        << QStringList{"Test.Environment:cancel", "Test.Examples:cancel", "Test.Environment:finish",
                       "Test.Examples:finish"}
        << true;
}

void tst_OptionsDialog::buttons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, expected);
    QFETCH(bool, closed);

    OptionsDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.selectPage("Test.Examples"));
    QPointer<QWidget> examplesWidget = m_examples->widget();
    calls().clear();

    auto box = dialog.findChild<QDialogButtonBox *>("buttonBox");
    if (button == "ok")
        box->button(QDialogButtonBox::Ok)->click();
    else if (button == "apply")
        box->button(QDialogButtonBox::Apply)->click();
    else if (button == "cancel")
        box->button(QDialogButtonBox::Cancel)->click();
    else
        dialog.close();

    QCOMPARE(calls(), expected);
    QCOMPARE(dialog.isVisible(), !closed);
    // finish() let the page delete its widget.
    QCOMPARE(examplesWidget.isNull(), closed);
    if (button == "ok")
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void tst_OptionsDialog::categoryDisplayName_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");
    QTest::newRow("ordering prefix") << "H.Help"
                                     << "Help";
    QTest::newRow("no prefix") << "Help"
                               << "Help";
    QTest::newRow("several dots") << "X.Kiv.Examples"
                                  << "Kiv.Examples";
    QTest::newRow("empty") << ""
                           << "Other";
}

void tst_OptionsDialog::categoryDisplayName()
{
    QFETCH(QString, category);
    QFETCH(QString, name);
    QCOMPARE(OptionsDialog::categoryDisplayName(Utils::Id::fromString(category)), name);
}

void tst_OptionsDialog::opensWithinTheScreen_data()
{
    QTest::addColumn<QSize>("requested"); // invalid: the dialog's own size
    QTest::addColumn<QSize>("pageMinimum");
    QTest::addColumn<bool>("larger"); // than the screen's available area

    QTest::newRow("own size") << QSize() << QSize() << true;
    QTest::newRow("resized beyond the screen") << QSize(3000, 2000) << QSize() << true;
    QTest::newRow("page wider and taller than the screen")
        << QSize(3000, 2000) << QSize(2500, 1800) << true;
    QTest::newRow("small") << QSize(380, 300) << QSize() << false;
}

// Also run at QT_SCALE_FACTOR=2, where the offscreen screen is 400 x 300.
void tst_OptionsDialog::opensWithinTheScreen()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, pageMinimum);
    QFETCH(bool, larger);

    m_environment->setWidgetMinimum(pageMinimum);
    OptionsDialog dialog;
    if (requested.isValid())
        dialog.resize(requested);
    const QSize wanted = dialog.size();
    const QRect available = dialog.screen()->availableGeometry();
    // The case shows the fault: what the dialog would open with does not fit.
    QCOMPARE(wanted.width() > available.width() || wanted.height() > available.height(), larger);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QString where;
    QDebug(&where) << dialog.frameGeometry() << "on" << available;
    QVERIFY2(available.contains(dialog.frameGeometry()), qPrintable(where));
    if (!larger)
        QCOMPARE(dialog.size(), wanted);
    QCOMPARE(dialog.currentPage(), m_environment.get());
    QVERIFY(dialog.currentPageWidget()->isVisible());
}

QTEST_MAIN(tst_OptionsDialog)

#include "tst_optionsdialog.moc"
