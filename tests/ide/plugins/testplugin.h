#pragma once

#include <extensionsystem/iplugin.h>

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

// The test plug-ins write what the plug-in manager does with them into one list kept as a
// property of the application object, which the test reads and clears.
inline void recordPluginEvent(const QString &event)
{
    QCoreApplication *app = QCoreApplication::instance();
    QStringList events = app->property("pluginEvents").toStringList();
    events << event;
    app->setProperty("pluginEvents", events);
}
