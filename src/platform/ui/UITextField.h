#pragma once

#include "platform/foundation/Unicode.h"
#include "platform/ui/UIControls.h"

#include <string>

namespace quill::platform::ui {

class UITextField;

enum class UIKeyboardType { Default, NumberPad, DecimalPad, EmailAddress, URL, PhonePad };
enum class UIReturnKeyType { Default, Go, Done, Search, Next, Send };

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    virtual bool textFieldShouldEndEditing(UITextField&) { return true; }
    virtual void textFieldDidEndEditing(UITextField&) {}
    // `range` in UTF-16 units of the current text; false refuses the change.
    virtual bool textFieldShouldChangeCharactersInRange(UITextField&, foundation::Range range, const std::string& replacement)
    {
        (void)range;
        (void)replacement;
        return true;
    }
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
};

// A one-line text entry (GtkEntry): plain text, a placeholder, secure entry, a keyboard type
// as an input purpose; a delegate is asked before each change a person types and told when
// editing begins and ends (focus in and out) and when Return is pressed.
class UITextField : public UIControl {
public:
    explicit UITextField(CGRect frame = {});
    ~UITextField() override;

    std::string text() const;
    // Changes the text from code: no delegate question, no actions.
    void setText(const std::string& text);
    std::string placeholder() const;
    void setPlaceholder(const std::string& placeholder);
    bool isSecureTextEntry() const;
    void setSecureTextEntry(bool secure);
    UIKeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(UIKeyboardType type);
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType type) { returnKeyType_ = type; }
    // Not owned: the delegate outlives the field.
    UITextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(UITextFieldDelegate* delegate) { delegate_ = delegate; }
    bool isEditing() const { return editing_; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return editing_; }

    // Types `text` at the caret (or over the selection) as a person does: the delegate is asked.
    void typeText(const std::string& text);
    // Presses Return.
    void pressReturn();

    GtkEntry* entry() const { return GTK_ENTRY(contentWidget()); }

private:
    void beginEditing();
    void endEditing();

    UITextFieldDelegate* delegate_ = nullptr;
    UIKeyboardType keyboardType_ = UIKeyboardType::Default;
    UIReturnKeyType returnKeyType_ = UIReturnKeyType::Default;
    bool editing_ = false;
    bool programmatic_ = false;
};

} // namespace quill::platform::ui
