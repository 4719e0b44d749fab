#include <example.h>
#include <examplesdialog.h>
#include <plugin.h>
#include <repository.h>
#include <settings.h>

#include <examplemanifest.h>

#include <coreplugin/dialogs/ioptionspage.h>
#include <coreplugin/icore.h>
#include <extensionsystem/pluginmanager.h>
#include <utils/filepath.h>
#include <utils/qtcsettings.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using namespace Quorlet::Internal;

namespace {

const char PAGE_ID[] = "Kiv.Quorlet.Plugin.Settings.Page";
const char REPOSITORY[] = "kiv-examples";
const char INSTALLED_EXAMPLE[] = "hello-world";
// The size the options form is designed for; translations must not make the page need more.
const QSize FORM_SIZE(538, 400);

struct FormText
{
    const char *objectName;
    const char *property;
    const char *english;
    const char *german;
};

const FormText FORM_TEXTS[] = {
    {"groupBox", "title", "Installed Examples", "Installierte Beispiele"},
    {"groupBox", "toolTip", "Add or remove examples from selected repository",
     "Beispiele des ausgewählten Repositorys hinzufügen oder entfernen"},
    {"label_3", "text", "&Repository:", "Beispiel-&Repository:"},
    {"filterLabel", "text", "&Filter:", "&Filtern:"},
    {"filterLineEdit", "placeholderText", "Title, folder or tag", "Titel, Ordner oder Schlagwort"},
    {"repositoryComboBox", "toolTip", "Selected repository name", "Name des ausgewählten Repositorys"},
    {"addButton", "text", "&Add...", "&Hinzufügen..."},
    {"addButton", "toolTip", "Add examples from online repository",
     "Beispiele aus dem Online-Repository hinzufügen"},
    {"removeButton", "text", "Re&move", "&Entfernen"},
    {"removeButton", "toolTip", "Remove selected installed examples",
     "Ausgewählte installierte Beispiele entfernen"},
    {"examplesListWidget", "toolTip", "List of installed examples", "Liste der installierten Beispiele"},
    {"filterLineEdit", "toolTip", "Filter examples", "Beispiele filtern"},
    {"groupBox_2", "title", "Online Updates", "Online-Aktualisierungen"},
    {"label", "text", "Automatic &updates:", "Automatisch a&ktualisieren:"},
    {"timeoutSpinBox", "specialValueText", "off", "aus"},
    {"timeoutSpinBox", "prefix", "every ", "alle "},
    {"timeoutSpinBox", "toolTip",
     "Timeout for checking example updates and downloading new examples.\n"
     "Set 0 to disable automatic updates.",
     "Abstand, in dem nach Aktualisierungen der Beispiele gesucht wird und neue Beispiele "
     "heruntergeladen werden.\nDer Wert 0 schaltet automatische Aktualisierungen ab."},
};

struct CatalogueMessage
{
    QString context;
    QString source;
    QString type;
    QStringList translations; // one per numerus form, or the single translation
};

QList<CatalogueMessage> readCatalogue(const QString &fileName, QString *language, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }

    QList<CatalogueMessage> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("TS")) {
            *language = xml.attributes().value(QLatin1String("language")).toString();
            continue; // descend
        }
        if (xml.name() != QLatin1String("context")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                CatalogueMessage message{context, {}, {}, {}};
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("source")) {
                        message.source = xml.readElementText();
                    } else if (xml.name() == QLatin1String("translation")) {
                        message.type = xml.attributes().value(QLatin1String("type")).toString();
                        bool numerus = false;
                        QString text;
                        while (!xml.atEnd()) {
                            xml.readNext();
                            if (xml.isEndElement())
                                break;
                            if (xml.isCharacters()) {
                                text += xml.text();
                            } else if (xml.isStartElement()) {
                                numerus = true;
                                message.translations.append(xml.readElementText());
                            }
                        }
                        if (!numerus)
                            message.translations.append(text);
                    } else {
                        xml.skipCurrentElement();
                    }
                }
                messages.append(message);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    if (xml.hasError())
        *error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return messages;
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("%L?(\\d+)"));
    QStringList numbers;
    for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
        numbers.append(match.captured(1));
    numbers.sort();
    numbers.removeDuplicates();
    return numbers;
}

// Tags and entities in order, so that a translated tooltip keeps its table exactly.
QStringList markup(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("<[^>]*>|&[a-zA-Z]+;"));
    QStringList items;
    for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
        items.append(match.captured());
    return items;
}

Core::IOptionsPage *findPage()
{
    const auto pages = Core::IOptionsPage::allOptionsPages();
    for (Core::IOptionsPage *page : pages) {
        if (page->id() == Utils::Id(PAGE_ID))
            return page;
    }
    return nullptr;
}

// Host settings with one repository (its server is not reachable), registered with the Welcome
// screen, and the language choice, plus one installed example of that repository on disk.
bool provision(const QTemporaryDir &dir, const QString &language)
{
    auto store = new Utils::QtcSettings(dir.filePath(QStringLiteral("ide.ini")));
    if (!language.isEmpty())
        store->setValue("General/OverrideLanguage", language);
    Settings settings;
    settings.repositories[QLatin1String(REPOSITORY)].url
        = QUrl(QStringLiteral("http://127.0.0.1:1/kiv/examples"));
    settings.save(store);
    const QString repositoryFolder = Settings::location().arg(QLatin1String(REPOSITORY));
    store->setValue("Help/InstalledExamples",
                    QStringList{QStringList{QLatin1String(REPOSITORY), repositoryFolder,
                                            repositoryFolder}
                                    .join(QLatin1Char('|'))});
    ExtensionSystem::PluginManager::setSettings(store);

    return writeManifest(repositoryFolder + QLatin1Char('/') + QLatin1String(INSTALLED_EXAMPLE),
                         ManifestEntry());
}

} // namespace

class tst_Translation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pluginTexts_data();
    void pluginTexts();
    void germanPageFitsItsForm();
    void catalogueIsComplete_data();
    void catalogueIsComplete();

private:
    std::unique_ptr<Plugin> startPlugin(const QTemporaryDir &dir, const QString &language);
};

void tst_Translation::initTestCase()
{
    const QString resources = QStringLiteral(HOST_RESOURCE_DIR);
    QVERIFY2(QFile::exists(resources + QLatin1String("/translations/Quorlet_de.qm")),
             qPrintable(resources));
    Core::ICore::setResourcePath(Utils::FilePath::fromString(resources));
}

std::unique_ptr<Plugin> tst_Translation::startPlugin(const QTemporaryDir &dir,
                                                     const QString &language)
{
    if (!provision(dir, language))
        return {};
    auto plugin = std::make_unique<Plugin>();
    if (!plugin->initialize({}, nullptr))
        return {};
    return plugin;
}

void tst_Translation::pluginTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("german");

    QTest::newRow("de") << QStringLiteral("de") << true;
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << true;
    QTest::newRow("de_AT falls back to de") << QStringLiteral("de_AT") << true;
    QTest::newRow("fr_FR has no catalogue") << QStringLiteral("fr_FR") << false;
    // Runs after the German rows: the catalogue must leave with the plug-in object.
    QTest::newRow("no override, C locale") << QString() << false;
}

void tst_Translation::pluginTexts()
{
    QFETCH(QString, language);
    QFETCH(bool, german);
    const auto text = [german](const char *english, const char *deutsch) {
        return QString::fromUtf8(german ? deutsch : english);
    };

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<Plugin> plugin = startPlugin(dir, language);
    QVERIFY(plugin);

    Core::IOptionsPage *page = findPage();
    QVERIFY(page);
    QCOMPARE(page->displayName(), text("Kiv OS Examples", "Kiv OS Beispiele"));

    QWidget *widget = page->widget();
    QVERIFY(widget);
    for (const FormText &form : FORM_TEXTS) {
        const auto child = widget->findChild<QWidget *>(QLatin1String(form.objectName));
        QVERIFY2(child, form.objectName);
        QCOMPARE(child->property(form.property).toString(), text(form.english, form.german));
    }

    const auto repositories = widget->findChild<QComboBox *>(QStringLiteral("repositoryComboBox"));
    QVERIFY(repositories);
    QCOMPARE(repositories->currentText(), QLatin1String(REPOSITORY));
    const QString repositoryTip = repositories->itemData(0, Qt::ToolTipRole).toString();
    QVERIFY2(repositoryTip.contains(text("Folder:&nbsp;", "Ordner:&nbsp;")), qPrintable(repositoryTip));
    QVERIFY2(repositoryTip.contains(text("Link:&nbsp;", "Adresse:&nbsp;")), qPrintable(repositoryTip));
    QVERIFY(repositoryTip.contains(QLatin1String("http://127.0.0.1:1/kiv/examples")));

    const auto installed = widget->findChild<QListWidget *>(QStringLiteral("examplesListWidget"));
    QVERIFY(installed);
    // The page reads the disk on worker threads.
    QTRY_COMPARE(installed->count(), 1);
    const QString exampleTip = installed->item(0)->toolTip();
    QVERIFY2(exampleTip.startsWith(text("<table><tbody><tr><td style=\"width: 40%;\">Location:&nbsp;",
                                        "<table><tbody><tr><td style=\"width: 40%;\">Speicherort:&nbsp;")),
             qPrintable(exampleTip));
    QVERIFY2(exampleTip.contains(text(">Status:&nbsp;</td><td style=\"width: 60%;\">Updated<",
                                      ">Status:&nbsp;</td><td style=\"width: 60%;\">Aktuell<")),
             qPrintable(exampleTip));

    ExamplesDialog dialog(Repository::Examples(), nullptr);
    QCOMPARE(dialog.windowTitle(), text("Select Examples to Install", "Zu installierende Beispiele auswählen"));
    const auto filter = dialog.findChild<QWidget *>(QStringLiteral("filterLineEdit"));
    QVERIFY(filter);
    QCOMPARE(filter->toolTip(), text("Filter examples", "Beispiele filtern"));

    const Example untagged(QJsonObject{{"id", 1}, {"name", "Hello"}, {"path", "hello"}});
    QCOMPARE(untagged.tags(), QStringList({QStringLiteral("Qt"), text("example", "Beispiel")}));

    QCOMPARE(QCoreApplication::translate("Quorlet::Internal::Plugin", "Open location..."),
             text("Open location...", "Speicherort öffnen..."));
}

void tst_Translation::germanPageFitsItsForm()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<Plugin> plugin = startPlugin(dir, QStringLiteral("de"));
    QVERIFY(plugin);
    Core::IOptionsPage *page = findPage();
    QVERIFY(page);
    QWidget *widget = page->widget();
    QVERIFY(widget);

    widget->resize(FORM_SIZE);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    QCOMPARE(widget->size(), FORM_SIZE);
    // With the installed example that the scan finds, as the picture below shows it.
    const auto installed = widget->findChild<QListWidget *>(QStringLiteral("examplesListWidget"));
    QVERIFY(installed);
    QTRY_COMPARE(installed->count(), 1);

    // At the form's size every text gets the room it asks for.
    const auto labels = widget->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    const auto buttons = widget->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        if (!button->isVisible())
            continue; // e.g. the filter's clear button while there is no text
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    }
    const auto groups = widget->findChildren<QGroupBox *>();
    for (const QGroupBox *group : groups) {
        const int titleWidth = group->fontMetrics().horizontalAdvance(group->title());
        QVERIFY2(group->width() > titleWidth, qPrintable(group->title()));
    }

    const QString folder = QStringLiteral(SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    const QString fileName = folder + QLatin1String("/options-page-de.png");
    QVERIFY2(widget->grab().save(fileName), qPrintable(fileName));
}

void tst_Translation::catalogueIsComplete_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("translations");

    QString language;
    QString error;
    const QList<CatalogueMessage> messages = readCatalogue(QStringLiteral(TRANSLATION_SOURCE),
                                                           &language, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!messages.isEmpty());
    QVERIFY2(language.startsWith(QLatin1String("de")), qPrintable(language));

    for (const CatalogueMessage &message : messages) {
        const QString tag = message.context + QLatin1String(": ") + message.source.left(60);
        QTest::newRow(qPrintable(tag)) << message.source << message.type << message.translations;
    }
}

void tst_Translation::catalogueIsComplete()
{
    QFETCH(QString, source);
    QFETCH(QString, type);
    QFETCH(QStringList, translations);

    QVERIFY2(type.isEmpty(), qPrintable(type)); // not unfinished, obsolete or vanished
    QVERIFY(!translations.isEmpty());
    for (const QString &translation : std::as_const(translations)) {
        QVERIFY(!translation.trimmed().isEmpty());
        QCOMPARE(placeholders(translation), placeholders(source));
        QCOMPARE(markup(translation), markup(source));
    }
}

QTEST_MAIN(tst_Translation)

#include "tst_translation.moc"
