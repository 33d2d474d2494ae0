/*
 * Runs a script in the open document's web view, strips the caret holders from the result, puts it
 * on the general pasteboard and tells the user with an alert. The two copy commands differ only in
 * the script, which reads innerText or innerHTML, and in the words of the alert. The copied text
 * is also the return value, so a caller gets it even when the toolkit is not initialized and both
 * pasteboard and alert are skipped. Without a web view or a script result, nothing is returned and
 * the pasteboard keeps its content.
 */
#include "document/AppController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIPasteboard.h"

// The open editor's page copied to the pasteboard as plain text or as HTML source.
namespace quill {

namespace ui = quill::platform::ui;

namespace {

// The zero-width no-break space the pages keep as a caret holder; never part of a copy.
void removeByteOrderMarks(std::string& text)
{
    // The search resumes at the same offset, because the erase has moved the following bytes
    // there; two marks in a row are both removed.
    for (std::size_t at = text.find("\xEF\xBB\xBF"); at != std::string::npos; at = text.find("\xEF\xBB\xBF", at))
        text.erase(at, 3);
}

} // namespace

std::optional<std::string> AppController::copyPageToPasteboard(const std::string& script, const std::string& title, const std::string& message)
{
    auto view = documentUIWebView();
    if (!view)
        return std::nullopt;
    auto text = view->stringByEvaluatingJavaScript(script);
    if (!text)
        return std::nullopt;
    removeByteOrderMarks(*text);
    if (ui::isToolkitInitialized())
        ui::UIPasteboard::generalPasteboard().setString(*text);
    auto editor = openViewController();
    // The alert needs a window to appear on; without one the copy has still been made, only
    // unannounced.
    if (editor && ui::isToolkitInitialized() && editor->presentationWindow()) {
        auto alert = ui::UIAlertController::alertControllerWithTitle(title, message, ui::UIAlertControllerStyle::Alert);
        alert->addAction(ui::UIAlertAction::actionWithTitle(ui::NSLocalizedString("OK", ""), ui::UIAlertActionStyle::Default, nullptr));
        editor->presentViewController(alert, true, nullptr);
    }
    return text;
}

std::optional<std::string> AppController::copyPlainTextToPasteboard()
{
    const std::string table = "KestrinUI";
    return copyPageToPasteboard("document.getElementById('content').innerText",
                                ui::localizedStringForKey("Plain Text/Markdown", "Plain Text/Markdown", table),
                                ui::localizedStringForKey("The document has been converted to plain text and copied into your Pasteboard. You can paste "
                                                          "the text into other apps like Mail or Safari and use it in Wordpress, Blogger, Joomla, "
                                                          "Tumblr, etc.",
                                                          "", table));
}

std::optional<std::string> AppController::copyHTMLToPasteboard()
{
    return copyPageToPasteboard("document.getElementById('content').innerHTML", ui::NSLocalizedString("Copy", ""),
                                ui::NSLocalizedString("The document has been converted to HTML source code and copied into your Pasteboard. You can "
                                                      "paste this HTML into other apps like Mail or Safari and use it in Wordpress, Blogger, "
                                                      "Joomla, Tumblr, etc.",
                                                      ""));
}

} // namespace quill
