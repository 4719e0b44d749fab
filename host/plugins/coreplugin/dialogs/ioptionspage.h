#pragma once

#include "../core_global.h"

#include <utils/id.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace Core {

// The widget of an options page. Its page calls apply() when the user applies or accepts the
// options dialog, cancel() when the dialog is cancelled and finish() before it goes away; nothing
// else can.
class CORE_EXPORT IOptionsPageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit IOptionsPageWidget(QWidget *parent = nullptr);

protected:
    friend class IOptionsPage;
    virtual void apply() {}
    virtual void cancel() {}
    virtual void finish() {}
};

// A page of the host's options dialog. Pages created with registerGlobally set are listed
// by allOptionsPages(), which the options dialog reads, for as long as they exist.
class CORE_EXPORT IOptionsPage
{
    Q_DISABLE_COPY_MOVE(IOptionsPage)

public:
    using WidgetCreator = std::function<IOptionsPageWidget *()>;

    explicit IOptionsPage(bool registerGlobally = true);
    virtual ~IOptionsPage();

    static const QList<IOptionsPage *> allOptionsPages();

    Utils::Id id() const { return m_id; }
    QString displayName() const { return m_displayName; }
    Utils::Id category() const { return m_category; }

    // Creates the widget on first use; the same widget is returned until finish().
    virtual QWidget *widget();
    virtual void apply();
    virtual void cancel();
    virtual void finish();

protected:
    void setId(Utils::Id id) { m_id = id; }
    void setDisplayName(const QString &displayName) { m_displayName = displayName; }
    void setCategory(Utils::Id category) { m_category = category; }
    void setWidgetCreator(const WidgetCreator &creator) { m_widgetCreator = creator; }

private:
    Utils::Id m_id;
    Utils::Id m_category;
    QString m_displayName;
    WidgetCreator m_widgetCreator;
    QPointer<IOptionsPageWidget> m_widget;
    bool m_registered = false;
};

} // namespace Core
