#pragma once

#include <memory>

namespace Ide::Internal {
class OptionsDialog;
}

namespace Quorlet::Internal {
class OptionsPage;
class OptionsWidget;
} // namespace Quorlet::Internal

// The plug-in's options page as the user reaches it: the host's options dialog, shown, with the
// page selected. Apply, OK and Cancel are its buttons, clicked. Where no plug-in object has
// registered the page, the dialog has one of its own, made as the plug-in makes it.
class PageDialog
{
public:
    PageDialog();
    ~PageDialog();

    // Null when the dialog could not show the page.
    Quorlet::Internal::OptionsWidget *page() const;
    Quorlet::Internal::OptionsWidget &widget() const { return *page(); }

    void apply();
    // OK and Cancel end the dialog: the page's widget goes.
    void accept();
    void cancel();

private:
    void click(int button);

    std::unique_ptr<Quorlet::Internal::OptionsPage> m_ownPage;
    std::unique_ptr<Ide::Internal::OptionsDialog> m_dialog;
};
