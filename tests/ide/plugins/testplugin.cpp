/*
 * A plug-in that does no work of its own and records each lifecycle call, its destruction
 * included, as "id:event", so that the order of calls can be compared across several plug-ins.
 */
#include "testplugin.h"

// Built once per test plug-in: TEST_PLUGIN_ID names it in the recorded events,
// TEST_PLUGIN_IID and TEST_PLUGIN_JSON give its metadata, TEST_PLUGIN_FAIL makes
// initialize() fail.
class TestPlugin : public ExtensionSystem::IPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TEST_PLUGIN_IID FILE TEST_PLUGIN_JSON)

public:
    ~TestPlugin() override { recordPluginEvent(id() + ":destroyed"); }

    bool initialize(const QStringList &arguments, QString *errorString) override
    {
        // Recorded before the failing branch, so a refused start is in the list as well. Arguments
        // {"a", "b"} end the event with "initialize:a b".
        recordPluginEvent(id() + ":initialize:" + arguments.join(' '));
#ifdef TEST_PLUGIN_FAIL
        *errorString = QStringLiteral("refused on purpose");
        return false;
#else
        Q_UNUSED(errorString)
        return true;
#endif
    }

    void extensionsInitialized() override
    {
        recordPluginEvent(id() + ":extensionsInitialized");
    }

    bool delayedInitialize() override
    {
        recordPluginEvent(id() + ":delayedInitialize");
        return false;
    }

    ShutdownFlag aboutToShutdown() override
    {
        recordPluginEvent(id() + ":aboutToShutdown");
        // Nothing is left running, so the manager has no finished signal to wait for.
        return SynchronousShutdown;
    }

private:
    static QString id()
    {
        return QStringLiteral(TEST_PLUGIN_ID);
    }
};

#include "testplugin.moc"
