#include "statusline.h"

#include "downloadservice.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <chrono>

namespace Quorlet::Internal {

namespace {

const int PROGRESS_STEPS = 1000;
const std::chrono::seconds COUNTDOWN_INTERVAL(1);

} // namespace

StatusLine::StatusLine(QLabel *label, QAbstractButton *retry, QProgressBar *bar,
                       const std::function<void()> &refresh)
    : m_label(label)
    , m_retry(retry)
    , m_bar(bar)
{
    m_countdown.setInterval(COUNTDOWN_INTERVAL);
    QObject::connect(&m_countdown, &QTimer::timeout, label, refresh);
}

void StatusLine::addEvent(const QString &repository, const QString &text, const QDateTime &time)
{
    m_events.insert(repository, {text, time});
}

// Where the repository stands, then its latest event; Retry beside it while listing it again
// may help. While the server is asked again later, the wait counts down.
void StatusLine::show(const DownloadService *service, const QString &name,
                      const RepositoryStatus::Listing &state, const InstallCount &counts)
{
    QStringList lines;
    if (service && !name.isEmpty())
        lines << RepositoryStatus::summary(state, counts, QDateTime::currentDateTime());
    const QString event = latestEvent(service, name);
    if (!event.isEmpty())
        lines << event;
    m_label->setText(lines.join(QLatin1Char('\n')));
    // One button: a repository configured after the start is started, a failed one listed again.
    const bool start = RepositoryStatus::canStart(state);
    m_retry->setText(start ? tr("&List Now") : tr("Re&try"));
    m_retry->setVisible(start || RepositoryStatus::canRetry(state));

    const bool waiting = RepositoryStatus::isWaiting(state);
    if (waiting && !m_countdown.isActive())
        m_countdown.start();
    else if (!waiting)
        m_countdown.stop();
    showProgress(service, name);
}

// The latest of the page's own event and the service's, in the page's words.
QString StatusLine::latestEvent(const DownloadService *service, const QString &name) const
{
    const auto own = m_events.constFind(name);
    const InstallTracker::Event event = service ? service->tracker()->event(name)
                                                : InstallTracker::Event();
    if (own != m_events.cend() && (event.kind == InstallTracker::Event::None
                                   || own->time >= event.time))
        return RepositoryStatus::event(own->text, own->time);
    if (!service)
        return {};
    return RepositoryStatus::event(
        RepositoryStatus::eventText(event, service->tracker()->checkSummary(name)), event.time);
}

// The bar counts what still runs: the bytes of the downloads under way, and how many unpack.
// Downloads that wait for the server's retry are the status line's.
void StatusLine::showProgress(const DownloadService *service, const QString &name)
{
    const InstallCount progress = service ? service->tracker()->progress(name)
                                                      : InstallCount();
    const bool running = progress.downloading + progress.unpacking > 0;
    m_bar->setVisible(running);
    if (!running)
        return;
    if (progress.downloading == 0) {
        m_bar->setRange(0, 1);
        m_bar->setValue(1);
        m_bar->setFormat(tr("Unpacking: %1").arg(progress.unpacking));
        return;
    }
    if (progress.total <= 0) {
        m_bar->setRange(0, 0); // busy: the server sent no length
        return;
    }
    m_bar->setRange(0, PROGRESS_STEPS);
    m_bar->setValue(int(std::min(progress.received, progress.total) * PROGRESS_STEPS
                        / progress.total));
    const QString downloading = progress.unpacking > 0
                                    ? tr("Downloading: %1 (%p%), unpacking: %2")
                                          .arg(progress.downloading)
                                          .arg(progress.unpacking)
                                    : tr("Downloading: %1 (%p%)").arg(progress.downloading);
    m_bar->setFormat(downloading);
}

} // namespace Quorlet::Internal
