#pragma once

#include "utils_global.h"

#include "id.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QBoxLayout;
QT_END_NAMESPACE

namespace Utils {

class InfoBar;
class QtcSettings;

// One message of an info bar: a text, the buttons that act on it and whether the user may
// suppress it for good ("Do Not Show Again").
class UTILS_EXPORT InfoBarEntry
{
public:
    enum class GlobalSuppression { Disabled, Enabled };
    // What a custom button does to its entry after its callback ran.
    enum class ButtonAction { None, Hide, Suppress, SuppressPersistently };
    using CallBack = std::function<void()>;

    InfoBarEntry(Id id, const QString &infoText,
                 GlobalSuppression globalSuppression = GlobalSuppression::Disabled);

    void addCustomButton(const QString &buttonText, CallBack callBack,
                         const QString &tooltip = {}, ButtonAction action = ButtonAction::None);
    // The close button's callback; with a text the button shows that text instead of a cross.
    void setCancelButtonInfo(CallBack callBack);
    void setCancelButtonInfo(const QString &cancelButtonText, CallBack callBack);
    void removeCancelButton();

    Id id() const { return m_id; }
    QString text() const { return m_infoText; }

private:
    class Button
    {
    public:
        QString text;
        CallBack callback;
        QString tooltip;
        ButtonAction action = ButtonAction::None;
    };

    Id m_id;
    QString m_infoText;
    QList<Button> m_buttons;
    QString m_cancelButtonText;
    CallBack m_cancelButtonCallBack;
    GlobalSuppression m_globalSuppression = GlobalSuppression::Disabled;
    bool m_useCancelButton = true;
    friend class InfoBar;
    friend class InfoBarDisplay;
};

// The entries shown in one place of the window. Entries are known by their ids; one that the user
// closed stays suppressed for the session, one suppressed globally for good (in the settings).
class UTILS_EXPORT InfoBar : public QObject
{
    Q_OBJECT

public:
    void addInfo(const InfoBarEntry &info);
    void removeInfo(Id id);
    bool containsInfo(Id id) const;
    void suppressInfo(Id id);
    bool canInfoBeAdded(Id id) const;
    void unsuppressInfo(Id id);
    void clear();

    static void globallySuppressInfo(Id id);
    static void globallyUnsuppressInfo(Id id);
    static void clearGloballySuppressed();
    static bool anyGloballySuppressed();
    // Reads the globally suppressed ids from the settings, where suppressing writes them.
    static void initialize(QtcSettings *settings);

signals:
    void changed();

private:
    static void writeGloballySuppressedToSettings();

    QList<InfoBarEntry> m_infoBarEntries;
    QSet<Id> m_suppressed;
    friend class InfoBarDisplay;
};

// Shows the entries of an info bar as widgets in a layout of the window.
class UTILS_EXPORT InfoBarDisplay : public QObject
{
    Q_OBJECT

public:
    explicit InfoBarDisplay(QObject *parent = nullptr);
    void setTarget(QBoxLayout *layout, int index);
    void setInfoBar(InfoBar *infoBar);
    void setEdge(Qt::Edge edge);
    InfoBar *infoBar() const;

private:
    void update();

    QList<QWidget *> m_infoWidgets;
    QPointer<InfoBar> m_infoBar;
    QPointer<QBoxLayout> m_boxLayout;
    Qt::Edge m_edge = Qt::TopEdge;
    int m_boxIndex = 0;
};

} // namespace Utils
