#include "infobar.h"

#include "qtcsettings.h"

#include <QBoxLayout>
#include <QColor>
#include <QPalette>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace Utils {

namespace {

const char SUPPRESSED_WARNINGS_KEY[] = "SuppressedWarnings";

QSet<Id> &globallySuppressed()
{
    static QSet<Id> ids;
    return ids;
}

QtcSettings *&suppressionSettings()
{
    static QtcSettings *settings = nullptr;
    return settings;
}

} // namespace

InfoBarEntry::InfoBarEntry(Id id, const QString &infoText, GlobalSuppression globalSuppression)
    : m_id(id)
    , m_infoText(infoText)
    , m_globalSuppression(globalSuppression)
{}

void InfoBarEntry::addCustomButton(const QString &buttonText, CallBack callBack,
                                   const QString &tooltip, ButtonAction action)
{
    m_buttons.append({buttonText, std::move(callBack), tooltip, action});
}

void InfoBarEntry::setCancelButtonInfo(CallBack callBack)
{
    m_useCancelButton = true;
    m_cancelButtonCallBack = std::move(callBack);
}

void InfoBarEntry::setCancelButtonInfo(const QString &cancelButtonText, CallBack callBack)
{
    m_useCancelButton = true;
    m_cancelButtonText = cancelButtonText;
    m_cancelButtonCallBack = std::move(callBack);
}

void InfoBarEntry::removeCancelButton()
{
    m_useCancelButton = false;
    m_cancelButtonText.clear();
    m_cancelButtonCallBack = {};
}

void InfoBar::addInfo(const InfoBarEntry &info)
{
    m_infoBarEntries.append(info);
    emit changed();
}

void InfoBar::removeInfo(Id id)
{
    const auto removed = m_infoBarEntries.removeIf(
        [id](const InfoBarEntry &entry) { return entry.m_id == id; });
    if (removed > 0)
        emit changed();
}

bool InfoBar::containsInfo(Id id) const
{
    return std::any_of(m_infoBarEntries.cbegin(), m_infoBarEntries.cend(),
                       [id](const InfoBarEntry &entry) { return entry.m_id == id; });
}

void InfoBar::suppressInfo(Id id)
{
    removeInfo(id);
    m_suppressed.insert(id);
}

bool InfoBar::canInfoBeAdded(Id id) const
{
    return !containsInfo(id) && !m_suppressed.contains(id) && !globallySuppressed().contains(id);
}

void InfoBar::unsuppressInfo(Id id)
{
    m_suppressed.remove(id);
}

void InfoBar::clear()
{
    if (m_infoBarEntries.isEmpty())
        return;
    m_infoBarEntries.clear();
    emit changed();
}

void InfoBar::globallySuppressInfo(Id id)
{
    globallySuppressed().insert(id);
    writeGloballySuppressedToSettings();
}

void InfoBar::globallyUnsuppressInfo(Id id)
{
    globallySuppressed().remove(id);
    writeGloballySuppressedToSettings();
}

void InfoBar::clearGloballySuppressed()
{
    globallySuppressed().clear();
    if (QtcSettings *settings = suppressionSettings())
        settings->remove(SUPPRESSED_WARNINGS_KEY);
}

bool InfoBar::anyGloballySuppressed()
{
    return !globallySuppressed().isEmpty();
}

void InfoBar::initialize(QtcSettings *settings)
{
    suppressionSettings() = settings;
    globallySuppressed().clear();
    if (!settings)
        return;
    const QStringList ids = settings->value(SUPPRESSED_WARNINGS_KEY).toStringList();
    for (const QString &id : ids)
        globallySuppressed().insert(Id::fromString(id));
}

void InfoBar::writeGloballySuppressedToSettings()
{
    QtcSettings *settings = suppressionSettings();
    if (!settings)
        return;
    QStringList ids;
    for (const Id &id : std::as_const(globallySuppressed()))
        ids << id.toString();
    ids.sort();
    if (ids.isEmpty())
        settings->remove(SUPPRESSED_WARNINGS_KEY);
    else
        settings->setValue(SUPPRESSED_WARNINGS_KEY, ids);
    settings->sync();
}

InfoBarDisplay::InfoBarDisplay(QObject *parent)
    : QObject(parent)
{}

void InfoBarDisplay::setTarget(QBoxLayout *layout, int index)
{
    m_boxLayout = layout;
    m_boxIndex = index;
    update();
}

void InfoBarDisplay::setInfoBar(InfoBar *infoBar)
{
    if (m_infoBar == infoBar)
        return;
    if (m_infoBar)
        disconnect(m_infoBar, nullptr, this, nullptr);
    m_infoBar = infoBar;
    if (m_infoBar)
        connect(m_infoBar, &InfoBar::changed, this, &InfoBarDisplay::update);
    update();
}

void InfoBarDisplay::setEdge(Qt::Edge edge)
{
    m_edge = edge;
    update();
}

InfoBar *InfoBarDisplay::infoBar() const
{
    return m_infoBar;
}

void InfoBarDisplay::update()
{
    for (QWidget *widget : std::as_const(m_infoWidgets)) {
        widget->hide();
        widget->deleteLater();
    }
    m_infoWidgets.clear();
    if (!m_infoBar || !m_boxLayout)
        return;

    for (const InfoBarEntry &info : std::as_const(m_infoBar->m_infoBarEntries)) {
        auto infoWidget = new QFrame;
        infoWidget->setObjectName(QLatin1String("InfoBarEntry"));
        infoWidget->setFrameStyle(m_edge == Qt::TopEdge ? QFrame::StyledPanel : QFrame::NoFrame);
        infoWidget->setAutoFillBackground(true);
        QPalette palette = infoWidget->palette();
        palette.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xce));
        palette.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
        infoWidget->setPalette(palette);

        auto layout = new QHBoxLayout(infoWidget);
        layout->setContentsMargins(8, 4, 4, 4);
        auto label = new QLabel(info.m_infoText);
        label->setObjectName(QLatin1String("InfoBarText"));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label, 1);

        const Id id = info.m_id;
        QPointer<InfoBar> infoBar = m_infoBar;
        for (const InfoBarEntry::Button &button : info.m_buttons) {
            auto pushButton = new QPushButton(button.text);
            pushButton->setToolTip(button.tooltip);
            connect(pushButton, &QAbstractButton::clicked, this, [infoBar, id, button] {
                if (button.callback)
                    button.callback();
                if (!infoBar)
                    return;
                switch (button.action) {
                case InfoBarEntry::ButtonAction::None:
                    break;
                case InfoBarEntry::ButtonAction::Hide:
                    infoBar->removeInfo(id);
                    break;
                case InfoBarEntry::ButtonAction::Suppress:
                    infoBar->suppressInfo(id);
                    break;
                case InfoBarEntry::ButtonAction::SuppressPersistently:
                    infoBar->removeInfo(id);
                    InfoBar::globallySuppressInfo(id);
                    break;
                }
            });
            layout->addWidget(pushButton);
        }

        if (info.m_globalSuppression == InfoBarEntry::GlobalSuppression::Enabled) {
            auto doNotShowAgain = new QPushButton(tr("Do Not Show Again"));
            connect(doNotShowAgain, &QAbstractButton::clicked, this, [infoBar, id] {
                if (infoBar)
                    infoBar->removeInfo(id);
                InfoBar::globallySuppressInfo(id);
            });
            layout->addWidget(doNotShowAgain);
        }

        if (info.m_useCancelButton) {
            QAbstractButton *cancel = nullptr;
            if (info.m_cancelButtonText.isEmpty()) {
                auto toolButton = new QToolButton;
                toolButton->setAutoRaise(true);
                toolButton->setText(QString(QChar(0x2715)));
                toolButton->setToolTip(tr("Close"));
                cancel = toolButton;
            } else {
                cancel = new QPushButton(info.m_cancelButtonText);
            }
            cancel->setObjectName(QLatin1String("InfoBarCancel"));
            const InfoBarEntry::CallBack callBack = info.m_cancelButtonCallBack;
            connect(cancel, &QAbstractButton::clicked, this, [infoBar, id, callBack] {
                if (callBack)
                    callBack();
                if (infoBar)
                    infoBar->suppressInfo(id);
            });
            layout->addWidget(cancel);
        }

        m_boxLayout->insertWidget(m_boxIndex + int(m_infoWidgets.size()), infoWidget);
        m_infoWidgets << infoWidget;
    }
}

} // namespace Utils
