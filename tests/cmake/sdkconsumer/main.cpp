// Uses one class of each library of the package, as a plug-in does, and reads the plug-in that
// add_qtc_plugin built as the host's plug-in manager does.
#include <coreplugin/dialogs/ioptionspage.h>
#include <extensionsystem/pluginspec.h>
#include <utils/filepath.h>
#include <utils/id.h>

#include <QLibrary>

#include <cstdio>

namespace {

class ConsumerPage : public Core::IOptionsPage
{
public:
    ConsumerPage()
    {
        setId("Consumer.Page");
        // The creator's type is the real SDK's: it makes an IOptionsPageWidget.
        const WidgetCreator creator = [] { return new Core::IOptionsPageWidget; };
        setWidgetCreator(creator);
    }
};

int fail(const char *what)
{
    std::fprintf(stderr, "sdkconsumer: %s\n", what);
    return 1;
}

// The metadata configured from Consumer.json.in and the visibility of the plug-in's symbols.
int checkPlugin()
{
    using ExtensionSystem::PluginDependency;
    const auto spec = ExtensionSystem::PluginSpec::fromLibrary(QStringLiteral(CONSUMER_PLUGIN_FILE));
    if (spec->hasError())
        return fail("the plug-in's metadata cannot be read");
    if (spec->id() != QLatin1String("consumer") || spec->version() != QLatin1String(IDE_VERSION)
        || spec->compatVersion() != QLatin1String(IDE_VERSION)) {
        return fail("the plug-in's identifier or versions are not those of its .json.in");
    }
    const QList<PluginDependency> expected{
        {QStringLiteral("core"), QStringLiteral(IDE_VERSION), PluginDependency::Required},
        {QStringLiteral("help"), QStringLiteral(IDE_VERSION), PluginDependency::Optional}};
    if (spec->dependencies() != expected)
        return fail("the plug-in's dependencies are not those of PLUGIN_DEPENDS and PLUGIN_MANUAL_DEPENDS");

    QLibrary library(QStringLiteral(CONSUMER_PLUGIN_FILE));
    if (!library.load())
        return fail("the plug-in's library cannot be loaded");
    if (!library.resolve("consumerExportedFunction"))
        return fail("the plug-in's exported function is not visible");
    if (library.resolve("consumerHiddenFunction"))
        return fail("the plug-in's symbols are visible without being exported");
    return 0;
}

} // namespace

int main()
{
    ConsumerPage page;
    if (!Core::IOptionsPage::allOptionsPages().contains(&page))
        return fail("the page is not registered");
    if (page.id() != Utils::Id("Consumer.Page"))
        return fail("the page has another identifier");
    if (Utils::FilePath::fromString("/sdk/lib/plugins").fileName() != "plugins")
        return fail("FilePath::fileName is wrong");
    if (ExtensionSystem::PluginSpec::versionCompare("16.0.1", "16.0.0") <= 0)
        return fail("PluginSpec::versionCompare is wrong");
    if (const int failed = checkPlugin())
        return failed;
    std::printf("sdkconsumer: QtCreator package in use\n");
    return 0;
}
