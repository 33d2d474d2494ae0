#pragma once

#include "platform/foundation/Error.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::editor {

// An editing page's template: text with named slots written "{{name}}". Every slot is filled
// by the caller with a value already made safe for where the slot stands (the escaper of that
// context, or a value checked against what the slot takes); filling checks that each slot the
// template names gets a value and that no value is given for a slot it does not have.
class PageTemplate {
public:
    explicit PageTemplate(std::string text);

    // The template of that name in the application's page folder ("TextViewController" reads
    // "TextViewController.html"); read once per process.
    static std::optional<PageTemplate> named(const std::string& name, platform::foundation::Error* error);

    // The slot names in the order they first appear.
    const std::vector<std::string>& slots() const { return slots_; }

    // The page with every slot replaced; nothing, with the reason, when a slot has no value or
    // a value names no slot.
    std::optional<std::string> fill(const std::map<std::string, std::string>& values, platform::foundation::Error* error) const;

private:
    struct Piece {
        std::size_t offset = 0; // literal text before the slot, in text_
        std::size_t length = 0;
        std::string slot;      // empty for the last piece
    };
    std::string text_;
    std::vector<Piece> pieces_;
    std::vector<std::string> slots_;
};

} // namespace quill::editor
