#include <optionsdialog.h>

#include <coreplugin/dialogs/ioptionspage.h>

#include <QPointer>
#include <QPushButton>
#include <QDialogButtonBox>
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
        setWidgetCreator([id = QString::fromLatin1(id)] {
            calls() << id + ":created";
            return new RecordingWidget(id);
        });
    }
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
    auto stack = dialog.findChild<QStackedWidget *>("pageStack");
    QCOMPARE(stack->currentWidget(), m_examples->widget());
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

QTEST_MAIN(tst_OptionsDialog)

#include "tst_optionsdialog.moc"
