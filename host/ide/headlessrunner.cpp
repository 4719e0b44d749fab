/*
 * Drives the main window without a user and reports through files, standard output and the exit
 * code. run() shows the window, waits for the examples if asked to, and then carries out the
 * requested steps in a fixed order. Both steps for the options page go through withOptionsPage(),
 * which opens a dialog for the length of one callback. Text output is made of tab-separated lines,
 * with each value passed through field() so that it cannot break a line or column. Errors go to
 * standard error, which keeps standard output clear for the requested data.
 */
#include "headlessrunner.h"

#include "examplesmodel.h"
#include "mainwindow.h"
#include "optionsdialog.h"
#include "welcomescreen.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QSaveFile>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>

namespace Ide::Internal {

namespace {

const char OPTIONS_PAGE_ID[] = "Kiv.Quorlet.Plugin.Settings.Page";
const QSize WINDOW_SIZE(1280, 900);
const QSize OPTIONS_SIZE(960, 620);

// Replaces each tab and line break by one space; "a\r\nb" therefore gets two.
QString field(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
}

void printError(const QString &text)
{
    std::fprintf(stderr, "quorlet-ide: %s\n", qPrintable(text));
    std::fflush(stderr);
}

bool saveGrab(QWidget *widget, const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // Creates missing parent folders, as save() does not. If that fails, save() fails too and
    // reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!widget->grab().save(path, "PNG")) {
        printError(HeadlessRunner::tr("Cannot save the screenshot %1").arg(path));
        return false;
    }
    return true;
}

QString progressText(const QProgressBar *bar)
{
    // An empty range is how a bar shows activity without a known end; catching it here also
    // prevents a division by zero below.
    if (bar->maximum() <= bar->minimum())
        return QStringLiteral("busy");
    // Widened to 64 bits before multiplying, so large values do not overflow. A range of 0 to 200
    // at 50 gives 5000 / 200, so "25%".
    const qint64 done = qint64(bar->value() - bar->minimum()) * 100
                        / (bar->maximum() - bar->minimum());
    return QString::number(done) + QLatin1Char('%');
}

// One line for a widget that shows something to the user; nothing for containers.
QStringList elementLines(const QWidget *widget)
{
    // Puts the object name between kind and text, so a script can find an element whose text is
    // translated. The column is empty for unnamed widgets.
    const auto line = [widget](const char *kind, const QString &text) {
        return QStringList{field(QLatin1String(kind)), field(widget->objectName()), field(text)}
            .join(QLatin1Char('\t'));
    };
    if (auto box = qobject_cast<const QGroupBox *>(widget))
        return {line("group", box->title())};
    if (auto label = qobject_cast<const QLabel *>(widget))
        return {line("label", label->text())};
    if (auto combo = qobject_cast<const QComboBox *>(widget))
        return {line("combo", combo->currentText())};
    if (auto spin = qobject_cast<const QSpinBox *>(widget))
        return {line("spinbox", spin->text())};
    if (auto bar = qobject_cast<const QProgressBar *>(widget))
        return {line("progress", progressText(bar))};
    if (auto button = qobject_cast<const QAbstractButton *>(widget)) {
        if (button->text().isEmpty())
            return {}; // tool buttons inside other widgets
        return {line(button->isEnabled() ? "button" : "button-disabled", button->text())};
    }
    if (auto edit = qobject_cast<const QLineEdit *>(widget)) {
        if (qobject_cast<const QSpinBox *>(widget->parentWidget()))
            return {};
        return {line("edit", edit->text())};
    }
    if (auto list = qobject_cast<const QListWidget *>(widget)) {
        // The number counts hidden rows as well, while the loop leaves them out: five items with
        // two hidden give "5" followed by three "row" lines.
        QStringList lines{line("list", QString::number(list->count()))};
        for (int row = 0; row < list->count(); ++row) {
            const QListWidgetItem *item = list->item(row);
            if (item->isHidden())
                continue;
            // The last field is left empty rather than dropped, so each "row" line has four
            // columns.
            lines << QStringList{QStringLiteral("row"), field(item->text()),
                                 field(item->statusTip()),
                                 item->isSelected() ? QStringLiteral("selected") : QString()}
                         .join(QLatin1Char('\t'));
        }
        return lines;
    }
    return {};
}

void collectLines(const QWidget *page, const QWidget *widget, QStringList *lines)
{
    // Visibility is asked relative to the page, so what counts is whether something up to the page
    // hides the widget, not whether the window is on screen. Returning here skips the whole
    // subtree.
    if (!widget->isVisibleTo(page) && widget != page)
        return;
    *lines << elementLines(widget);
    // These widgets are covered by elementLines(); their children are inner parts such as the line
    // edit of a spin box, which would show up as extra elements.
    if (qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QSpinBox *>(widget)
        || qobject_cast<const QComboBox *>(widget))
        return;
    const QObjectList children = widget->children();
    for (const QObject *child : children) {
        // Children that are windows of their own, such as dialogs, are not part of the page even
        // though it owns them.
        if (auto childWidget = qobject_cast<const QWidget *>(child); childWidget
            && !childWidget->isWindow())
            collectLines(page, childWidget, lines);
    }
}

} // namespace

HeadlessRunner::HeadlessRunner(MainWindow *window, const CommandLine &options, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_options(options)
{}

int HeadlessRunner::run()
{
    m_window->resize(WINDOW_SIZE);
    m_window->show();

    bool ok = true;
    // A negative number means no waiting; 0 succeeds at once.
    if (m_options.waitExamples >= 0)
        ok = waitForExamples();
    processEventsBriefly();

    if (m_options.listExamples)
        listExamples();
    if (!m_options.screenshot.isEmpty())
        ok = saveWelcomeScreenshot() && ok;
    if (!m_options.optionsScreenshot.isEmpty())
        ok = saveOptionsScreenshot() && ok;
    if (!m_options.optionsDump.isEmpty())
        ok = dumpOptions() && ok;
    return ok ? 0 : 1;
}

QStringList HeadlessRunner::exampleLines(const QList<ExampleItem> &examples)
{
    QStringList lines;
    for (const ExampleItem &item : examples) {
        lines << QStringList{field(item.setName),     field(item.name),
                             field(item.projectPath), field(item.imageUrl),
                             field(item.fileToOpen),  field(item.tags.join(QLatin1Char(',')))}
                     .join(QLatin1Char('\t'));
    }
    // Sorts by the plain text of the lines, independent of the collator order used in the model,
    // so output can be compared between runs.
    lines.sort();
    return lines;
}

bool HeadlessRunner::waitForExamples()
{
    ExamplesModel *model = m_window->welcomeScreen()->model();
    const int wanted = m_options.waitExamples;
    // Needed before waiting: if the examples are already there, reloaded() might not come again
    // and the loop would run into the time-out.
    if (model->rowCount() >= wanted)
        return true;

    QEventLoop loop;
    // The signal may come several times with too few rows, and each time the count is checked
    // anew. With the loop as context, the connection ends with it, so the lambda cannot run after
    // its captured locals are gone.
    connect(model, &ExamplesModel::reloaded, &loop, [&] {
        if (model->rowCount() >= wanted)
            loop.exit(0);
    });
    // The exit code tells the two endings apart: 1 for the time-out, 0 for enough rows.
    QTimer::singleShot(m_options.timeoutSeconds * 1000, &loop, [&loop] { loop.exit(1); });
    if (loop.exec() == 0)
        return true;
    printError(tr("Timed out after %1 s: %2 of %3 examples are listed.")
                   .arg(m_options.timeoutSeconds)
                   .arg(model->rowCount())
                   .arg(wanted));
    return false;
}

// Runs a real event loop for 300 ms, which lets pending layout, paint and timer events be handled
// before a widget is grabbed or read.
void HeadlessRunner::processEventsBriefly()
{
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

void HeadlessRunner::listExamples()
{
    const QStringList lines = exampleLines(m_window->welcomeScreen()->model()->examples());
    for (const QString &line : lines)
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

bool HeadlessRunner::saveWelcomeScreenshot()
{
    return saveGrab(m_window, m_options.screenshot);
}

// Shows the options dialog on the plug-in's page, hands it to use and closes it again.
bool HeadlessRunner::withOptionsPage(const std::function<bool(OptionsDialog &)> &use)
{
    // Lives on the stack, so the reference given to use is valid during the call and must not be
    // kept.
    OptionsDialog dialog(m_window);
    if (!dialog.selectPage(OPTIONS_PAGE_ID)) {
        printError(
            tr("The options page %1 is not registered.").arg(QLatin1String(OPTIONS_PAGE_ID)));
        return false;
    }
    dialog.resize(OPTIONS_SIZE);
    dialog.show();
    processEventsBriefly();
    const bool result = use(dialog);
    // Closes the dialog by cancelling, after the result has been taken while it was still shown.
    dialog.reject();
    return result;
}

bool HeadlessRunner::saveOptionsScreenshot()
{
    return withOptionsPage([this](OptionsDialog &dialog) {
        return saveGrab(&dialog, m_options.optionsScreenshot);
    });
}

QStringList HeadlessRunner::pageLines(const QWidget *page)
{
    QStringList lines;
    // The page is passed twice: as the fixed reference for visibility and as the start of the
    // recursion.
    collectLines(page, page, &lines);
    return lines;
}

bool HeadlessRunner::dumpOptions()
{
    QByteArray text;
    const bool shown = withOptionsPage([&text](OptionsDialog &dialog) {
        const QWidget *page = dialog.currentPageWidget();
        if (!page) {
            printError(tr("The options page %1 has no widget.").arg(QLatin1String(OPTIONS_PAGE_ID)));
            return false;
        }
        // The text is copied out here because the widgets are gone once withOptionsPage() returns.
        text = (pageLines(page).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        return true;
    });
    if (!shown)
        return false;

    if (m_options.optionsDump == QLatin1String("-")) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return true;
    }
    const QString path = QFileInfo(m_options.optionsDump).absoluteFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Evaluated left to right, so a short write prevents the commit. QSaveFile replaces the target
    // only on commit(), which leaves an existing file as it was after a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        printError(tr("Cannot write the options page to %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace Ide::Internal
