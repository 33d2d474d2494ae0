#pragma once

#include <optional>
#include <string_view>

// What style matching needs of an HTML element: its tag name, its attributes ("id", "class"
// and "style") and its parent. The element tree implements it.
namespace quill {

class RVCSSElement {
public:
    virtual ~RVCSSElement() = default;

    virtual std::string_view name() const = 0;
    // The attribute's value; nullopt when the element has no such attribute.
    virtual std::optional<std::string_view> attribute(std::string_view attributeName) const = 0;
    // nullptr at the root.
    virtual const RVCSSElement* parentElement() const = 0;
};

} // namespace quill
