/*
 * Shows the notes window at 640 by 480 and runs the event loop.
 */
#include "noteswindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    NotesWindow window;
    window.resize(640, 480);
    window.show();
    return app.exec();
}
