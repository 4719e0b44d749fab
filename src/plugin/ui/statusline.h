#pragma once

#include "repositorystatus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QLabel;
class QProgressBar;
QT_END_NAMESPACE

namespace Quorlet::Internal {

class DownloadService;

// The options page's status line: where the shown repository stands and its latest event, the
// page's own or the service's, Retry beside it while listing the repository again may help, the
// countdown while the server is asked again later, and the bar of the installs under way.
class StatusLine
{
    Q_DECLARE_TR_FUNCTIONS(Quorlet::Internal::OptionsWidget)

public:
    // refresh shows the line again, every second of a countdown.
    StatusLine(QLabel *label, QAbstractButton *retry, QProgressBar *bar,
               const std::function<void()> &refresh);

    // An event of the page, which stands until the service reports the next.
    void addEvent(const QString &repository, const QString &text, const QDateTime &time);
    void show(const DownloadService *service, const QString &name,
              const RepositoryStatus::Listing &state, const InstallCount &counts);

private:
    class Event
    {
    public:
        QString text;
        QDateTime time;
    };

    QString latestEvent(const DownloadService *service, const QString &name) const;
    void showProgress(const DownloadService *service, const QString &name);

    QLabel *m_label;
    QAbstractButton *m_retry;
    QProgressBar *m_bar;
    QHash<QString, Event> m_events; // the page's own latest events, by repository
    QTimer m_countdown;             // while the server is asked again later
};

} // namespace Quorlet::Internal
