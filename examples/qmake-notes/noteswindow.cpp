/*
 * Edits one UTF-8 text file at a time in a plain text widget. The File menu calls openFile() and
 * saveFile(), which share m_fileName: it is empty until a file is opened or a name for saving is
 * chosen.
 */
#include "noteswindow.h"

#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>

NotesWindow::NotesWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_editor(new QPlainTextEdit(this))
{
    setCentralWidget(m_editor);
    setWindowTitle(tr("Notes"));

    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(tr("&Open..."), QKeySequence::Open, this, &NotesWindow::openFile);
    fileMenu->addAction(tr("&Save"), QKeySequence::Save, this, &NotesWindow::saveFile);
    fileMenu->addSeparator();
    fileMenu->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);
    statusBar()->showMessage(tr("Ready"));
}

void NotesWindow::openFile()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open Note"));
    // An empty name means the dialog was cancelled; the current note stays.
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QMessageBox::warning(this, tr("Notes"), file.errorString());
        return;
    }
    m_editor->setPlainText(QString::fromUtf8(file.readAll()));
    // Set only once the file could be opened, so a failed attempt leaves both the text and the
    // save target as they were.
    m_fileName = fileName;
    statusBar()->showMessage(tr("Opened %1").arg(fileName), 3000);
}

void NotesWindow::saveFile()
{
    // The name is asked for only while there is none. If the dialog is cancelled, it stays empty
    // and the next save asks again.
    if (m_fileName.isEmpty())
        m_fileName = QFileDialog::getSaveFileName(this, tr("Save Note"));
    if (m_fileName.isEmpty())
        return;
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QMessageBox::warning(this, tr("Notes"), file.errorString());
        return;
    }
    file.write(m_editor->toPlainText().toUtf8());
    statusBar()->showMessage(tr("Saved %1").arg(m_fileName), 3000);
}
