/*
 * Shows an alert as a libadwaita message dialog and turns the dialog's answer back into one of the
 * alert's actions. Each button carries an id made from its action's index; the response signal
 * brings that id to responded, which takes the dialog down and then runs the handler. Choosing an
 * action from code goes through the same signal. The dialog pointer is set while the alert is
 * shown, and teardown starts by clearing it.
 */
#include "platform/ui/UIAlertController.h"
#include "platform/ui/Signals.h"

#include "platform/ui/UIMenu.h"
#include "platform/ui/UIWindow.h"

#include <adwaita.h>

namespace quill::platform::ui {

namespace {

// The id ties a button to a position in actions_ (index 2 gives "action2"), so the order of the
// actions must not change while the dialog is shown.
std::string responseId(std::size_t index) { return "action" + std::to_string(index); }

} // namespace

std::shared_ptr<UIAlertAction> UIAlertAction::actionWithTitle(std::string title, UIAlertActionStyle style, Handler handler)
{
    return std::make_shared<UIAlertAction>(std::move(title), style, std::move(handler));
}

std::shared_ptr<UIAlertController> UIAlertController::alertControllerWithTitle(std::string title, std::string message,
                                                                               UIAlertControllerStyle style)
{
    return std::make_shared<UIAlertController>(std::move(title), std::move(message), style);
}

UIAlertController::UIAlertController(std::string title, std::string message, UIAlertControllerStyle style)
    : message_(std::move(message)), style_(style)
{
    setTitle(std::move(title));
}

// The dialog's signal holds a plain pointer to this object, so it has to be disconnected before
// the object goes.
UIAlertController::~UIAlertController() { hidePresentation(false); }

void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action)
{
    if (action)
        actions_.push_back(std::move(action));
}

void UIAlertController::addTextFieldWithConfigurationHandler(const std::function<void(UITextField&)>& configure)
{
    if (textFields_.empty())
        textFields_.push_back(std::make_shared<UITextField>());
    if (configure)
        configure(*textFields_.front());
}

void UIAlertController::showPresentation(UIViewController& presenter, bool)
{
    UIWindow* window = presenter.presentationWindow();
    // Takes a reference of our own, which keeps the dialog object valid past gtk_window_destroy
    // until hidePresentation's idle source drops it.
    dialog_ = ADW_MESSAGE_DIALOG(
        g_object_ref_sink(adw_message_dialog_new(window ? window->gtkWindow() : nullptr, nullptr, nullptr)));
    // Outside text is shown as written: plain heading and body, literal underscores in buttons.
    adw_message_dialog_set_heading_use_markup(dialog_, FALSE);
    adw_message_dialog_set_body_use_markup(dialog_, FALSE);
    adw_message_dialog_set_heading(dialog_, title().c_str());
    adw_message_dialog_set_body(dialog_, message_.c_str());

    std::shared_ptr<UIAlertAction> suggested = preferred_;
    // Without a preferred action, a single default one is suggested; with two or more, none is.
    if (!suggested) {
        std::shared_ptr<UIAlertAction> onlyDefault;
        int defaults = 0;
        for (auto& action : actions_)
            if (action->style() == UIAlertActionStyle::Default) {
                ++defaults;
                onlyDefault = action;
            }
        if (defaults == 1)
            suggested = onlyDefault;
    }
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        const auto& action = actions_[i];
        std::string id = responseId(i);
        adw_message_dialog_add_response(dialog_, id.c_str(), mnemonicSafe(action->title()).c_str());
        adw_message_dialog_set_response_enabled(dialog_, id.c_str(), action->isEnabled());
        // Destructive styling wins over the suggested look, but a destructive action that is
        // preferred still becomes the default response below.
        if (action->style() == UIAlertActionStyle::Destructive)
            adw_message_dialog_set_response_appearance(dialog_, id.c_str(), ADW_RESPONSE_DESTRUCTIVE);
        else if (action == suggested)
            adw_message_dialog_set_response_appearance(dialog_, id.c_str(), ADW_RESPONSE_SUGGESTED);
        if (action == suggested)
            adw_message_dialog_set_default_response(dialog_, id.c_str());
        if (action->style() == UIAlertActionStyle::Cancel)
            adw_message_dialog_set_close_response(dialog_, id.c_str());
    }
    if (!textFields_.empty()) {
        GtkWidget* field = textFields_.front()->widget();
        // A widget has one parent at a time, so a field still attached elsewhere is detached
        // before the dialog takes it.
        if (gtk_widget_get_parent(field))
            gtk_widget_unparent(field);
        // Enter in the field then triggers the default response.
        gtk_entry_set_activates_default(textFields_.front()->entry(), TRUE);
        adw_message_dialog_set_extra_child(dialog_, field);
    }
    g_signal_connect_swapped(dialog_, "response", detail::signalHandler(+[](UIAlertController* self, const char* response) {
                                 self->responded(response ? response : "");
                             }),
                             this);
    gtk_window_present(GTK_WINDOW(dialog_));
}

void UIAlertController::hidePresentation(bool)
{
    if (!dialog_)
        return;
    // The member is cleared first, so a nested call returns early. Disconnecting before the
    // destroy keeps the closing window from answering again.
    AdwMessageDialog* dialog = dialog_;
    dialog_ = nullptr;
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_window_destroy(GTK_WINDOW(dialog));
    // The dialog may be inside its own response signal: our reference goes at the next turn.
    g_idle_add_full(
        G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, dialog, g_object_unref);
}

void UIAlertController::responded(const std::string& response)
{
    // Escape without a cancel action answers "close": the alert goes and nothing runs.
    std::shared_ptr<UIAlertAction> chosen;
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (responseId(i) == response)
            chosen = actions_[i];
    // Keeps the controller alive to the end of this method, since closing or the handler may
    // release its other owners.
    std::shared_ptr<UIViewController> keep = sharedAs<UIViewController>();
    presentationClosedByUser();
    hidePresentation(false);
    if (chosen && chosen->handler_)
        chosen->handler_(*chosen);
}

bool UIAlertController::chooseAction(const std::string& title)
{
    // The first action with this title decides: if it is disabled the result is false, even when a
    // later one has the same title.
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i]->title() == title)
            return chooseActionAtIndex(i);
    return false;
}

bool UIAlertController::chooseActionAtIndex(std::size_t index)
{
    if (!dialog_ || index >= actions_.size())
        return false;
    std::string id = responseId(index);
    if (!adw_message_dialog_get_response_enabled(dialog_, id.c_str()))
        return false;
    // The signal is emitted synchronously, so the alert is closed and the handler has run by the
    // time this returns.
    adw_message_dialog_response(dialog_, id.c_str());
    return true;
}

} // namespace quill::platform::ui
