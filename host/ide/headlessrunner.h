#pragma once

#include "commandline.h"
#include "examplesreader.h"

#include <QObject>

namespace Ide::Internal {

class MainWindow;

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

private:
    bool waitForExamples();
    void processEventsBriefly();
    void listExamples();
    bool saveWelcomeScreenshot();
    bool saveOptionsScreenshot();

    MainWindow *m_window;
    CommandLine m_options;
};

} // namespace Ide::Internal
