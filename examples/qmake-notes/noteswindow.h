/*
 * Declares a window that edits one file and remembers its name for saving.
 */
#pragma once

#include <QMainWindow>

class QPlainTextEdit;

class NotesWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit NotesWindow(QWidget *parent = nullptr);

private:
    void openFile();
    void saveFile();

    QPlainTextEdit *m_editor;
    QString m_fileName;
};
