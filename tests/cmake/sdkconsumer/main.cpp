// Uses one class of each library of the package, as a plug-in does.
#include <coreplugin/dialogs/ioptionspage.h>
#include <extensionsystem/pluginspec.h>
#include <utils/filepath.h>
#include <utils/id.h>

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
    std::printf("sdkconsumer: QtCreator package in use\n");
    return 0;
}
