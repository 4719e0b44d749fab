/*
 * Declares the hooks for starting and stopping a plug-in, with defaults that do nothing, so that a
 * plug-in overrides only what it needs.
 */
#pragma once

#include "extensionsystem_global.h"

#include <QObject>
#include <QStringList>

namespace ExtensionSystem {

// Base class of every plug-in that the plug-in manager loads.
class EXTENSIONSYSTEM_EXPORT IPlugin : public QObject
{
    Q_OBJECT

public:
    enum ShutdownFlag { SynchronousShutdown, AsynchronousShutdown };

    IPlugin();
    ~IPlugin() override;

    virtual bool initialize(const QStringList &arguments, QString *errorString);
    virtual void extensionsInitialized() {}
    virtual bool delayedInitialize() { return false; }
    virtual ShutdownFlag aboutToShutdown() { return SynchronousShutdown; }

signals:
    // Shutdown waits in an event loop for this signal from plug-ins that were stopped with
    // AsynchronousShutdown.
    void asynchronousShutdownFinished();

protected:
    virtual void initialize() {}
};

} // namespace ExtensionSystem
