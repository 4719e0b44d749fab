#include "notificationdump.h"

#include <coreplugin/icore.h>
#include <coreplugin/progressmanager/futureprogress.h>
#include <coreplugin/progressmanager/progressview.h>
#include <utils/infobar.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace Ide::Internal {

namespace {

QString field(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString stateOf(const Core::FutureProgress *progress)
{
    const QProgressBar *bar = progress->findChild<QProgressBar *>(QLatin1String("FutureProgressBar"));
    if (!bar)
        return {};
    if (progress->future().isFinished())
        return progress->hasError() ? QStringLiteral("canceled") : QStringLiteral("done");
    if (bar->maximum() <= bar->minimum())
        return QStringLiteral("busy");
    const qint64 percent = qint64(bar->value() - bar->minimum()) * 100
                           / (bar->maximum() - bar->minimum());
    return QString::number(percent) + QLatin1Char('%');
}

} // namespace

NotificationDump::NotificationDump(QWidget *window, const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    if (fileName == QLatin1String("-")) {
        m_file = stdout;
    } else {
        const QString path = QFileInfo(fileName).absoluteFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        m_file = std::fopen(QFile::encodeName(path).constData(), "w");
        m_ownsFile = m_file != nullptr;
    }
    if (!m_file)
        return;
    // Queued: the info bar's display and the progress area change first.
    connect(Core::ICore::infoBar(), &Utils::InfoBar::changed, this, &NotificationDump::update,
            Qt::QueuedConnection);
    if (auto view = Core::Internal::ProgressView::current())
        connect(view, &Core::Internal::ProgressView::tasksChanged, this,
                &NotificationDump::update, Qt::QueuedConnection);
    QTimer::singleShot(0, this, &NotificationDump::update);
}

NotificationDump::~NotificationDump()
{
    if (m_ownsFile)
        std::fclose(m_file);
}

QHash<QString, QString> NotificationDump::taskLines(const QWidget *window)
{
    QHash<QString, QString> lines;
    for (const Core::FutureProgress *progress : window->findChildren<Core::FutureProgress *>()) {
        if (progress->isHidden())
            continue;
        lines.insert(progress->title(),
                     QStringList{QStringLiteral("task"), field(progress->title()),
                                 stateOf(progress), field(progress->future().progressText())}
                         .join(QLatin1Char('\t')));
    }
    return lines;
}

QHash<QString, QString> NotificationDump::infoLines(const QWidget *window)
{
    QHash<QString, QString> lines;
    for (const QWidget *entry : window->findChildren<QWidget *>(QLatin1String("InfoBarEntry"))) {
        if (entry->isHidden())
            continue;
        const QLabel *label = entry->findChild<QLabel *>(QLatin1String("InfoBarText"));
        if (!label)
            continue;
        QStringList buttons;
        for (const QAbstractButton *button : entry->findChildren<QAbstractButton *>()) {
            if (button->objectName() != QLatin1String("InfoBarCancel"))
                buttons << field(button->text());
        }
        lines.insert(label->text(), QStringList{QStringLiteral("info"), field(label->text()),
                                                buttons.join(QLatin1Char('|'))}
                                        .join(QLatin1Char('\t')));
    }
    return lines;
}

void NotificationDump::update()
{
    write(taskLines(m_window), &m_tasks, "task-removed");
    write(infoLines(m_window), &m_infos, "info-removed");
}

void NotificationDump::write(const QHash<QString, QString> &now, QHash<QString, QString> *written,
                             const char *removedKind)
{
    QStringList lines;
    for (auto it = written->cbegin(); it != written->cend(); ++it) {
        if (!now.contains(it.key()))
            lines << QLatin1String(removedKind) + QLatin1Char('\t') + field(it.key());
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (written->value(it.key()) != it.value())
            lines << it.value();
    }
    *written = now;
    for (const QString &line : std::as_const(lines))
        std::fprintf(m_file, "%s\n", line.toUtf8().constData());
    std::fflush(m_file);
}

} // namespace Ide::Internal
