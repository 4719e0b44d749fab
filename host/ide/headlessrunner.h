#pragma once

#include "commandline.h"
#include "examplesreader.h"

#include <QObject>

#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace Ide::Internal {

class MainWindow;
class OptionsDialog;

// Runs quorlet-ide for scripts: waits for examples, prints them, saves screenshots.
class HeadlessRunner : public QObject
{
    Q_OBJECT

public:
    HeadlessRunner(MainWindow *window, const CommandLine &options, QObject *parent = nullptr);

    // Returns the program's exit code: 0 on success, 1 on time-out or a failed step.
    int run();

    // The lines of --list-examples, sorted: set, name, projectPath, imageUrl, fileToOpen,
    // tags (comma-separated), separated by tabs.
    static QStringList exampleLines(const QList<ExampleItem> &examples);

    // The lines of --dump-options: one per visible element of the page, in the order of the
    // widget tree, kind and text separated by tabs; a list gives one "row" line per visible row
    // with its text and state (its status tip).
    static QStringList pageLines(const QWidget *page);

private:
    bool waitForExamples();
    void processEventsBriefly();
    void listExamples();
    bool saveWelcomeScreenshot();
    bool withOptionsPage(const std::function<bool(OptionsDialog &)> &use);
    bool saveOptionsScreenshot();
    bool dumpOptions();

    MainWindow *m_window;
    CommandLine m_options;
};

} // namespace Ide::Internal
