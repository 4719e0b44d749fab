#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include <cstdio>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace Ide::Internal {

// Writes, while the IDE runs, what the progress area and the info bar show, for scripts and
// tests without a display: one line per change, fields separated by tabs.
//   task <title> <percentage|busy|done|canceled> <progress text>
//   task-removed <title>
//   info <text> <buttons separated by "|">
//   info-removed <text>
class NotificationDump : public QObject
{
    Q_OBJECT

public:
    // fileName "-" writes to standard output.
    NotificationDump(QWidget *window, const QString &fileName, QObject *parent = nullptr);
    ~NotificationDump() override;

    bool isOpen() const { return m_file != nullptr; }

    // The lines for the current state: tasks first, then info bar entries, each keyed by its
    // title or text.
    static QHash<QString, QString> taskLines(const QWidget *window);
    static QHash<QString, QString> infoLines(const QWidget *window);

private:
    void update();
    void write(const QHash<QString, QString> &now, QHash<QString, QString> *written,
               const char *removedKind);

    QWidget *m_window;
    std::FILE *m_file = nullptr;
    bool m_ownsFile = false;
    QHash<QString, QString> m_tasks;
    QHash<QString, QString> m_infos;
};

} // namespace Ide::Internal
