#include "headlessrunner.h"

#include "examplesmodel.h"
#include "mainwindow.h"
#include "optionsdialog.h"
#include "welcomescreen.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace Ide::Internal {

namespace {

const char OPTIONS_PAGE_ID[] = "Kiv.Quorlet.Plugin.Settings.Page";
const QSize WINDOW_SIZE(1280, 900);
const QSize OPTIONS_SIZE(960, 620);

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
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!widget->grab().save(path, "PNG")) {
        printError(HeadlessRunner::tr("Cannot save the screenshot %1").arg(path));
        return false;
    }
    return true;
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
    if (m_options.waitExamples >= 0)
        ok = waitForExamples();
    processEventsBriefly();

    if (m_options.listExamples)
        listExamples();
    if (!m_options.screenshot.isEmpty())
        ok = saveWelcomeScreenshot() && ok;
    if (!m_options.optionsScreenshot.isEmpty())
        ok = saveOptionsScreenshot() && ok;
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
    lines.sort();
    return lines;
}

bool HeadlessRunner::waitForExamples()
{
    ExamplesModel *model = m_window->welcomeScreen()->model();
    const int wanted = m_options.waitExamples;
    if (model->rowCount() >= wanted)
        return true;

    QEventLoop loop;
    connect(model, &ExamplesModel::reloaded, &loop, [&] {
        if (model->rowCount() >= wanted)
            loop.exit(0);
    });
    QTimer::singleShot(m_options.timeoutSeconds * 1000, &loop, [&loop] { loop.exit(1); });
    if (loop.exec() == 0)
        return true;
    printError(tr("Timed out after %1 s: %2 of %3 examples are listed.")
                   .arg(m_options.timeoutSeconds)
                   .arg(model->rowCount())
                   .arg(wanted));
    return false;
}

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

bool HeadlessRunner::saveOptionsScreenshot()
{
    OptionsDialog dialog(m_window);
    if (!dialog.selectPage(OPTIONS_PAGE_ID)) {
        printError(
            tr("The options page %1 is not registered.").arg(QLatin1String(OPTIONS_PAGE_ID)));
        return false;
    }
    dialog.resize(OPTIONS_SIZE);
    dialog.show();
    processEventsBriefly();
    const bool saved = saveGrab(&dialog, m_options.optionsScreenshot);
    dialog.reject();
    return saved;
}

} // namespace Ide::Internal
