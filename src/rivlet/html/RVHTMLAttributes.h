#pragma once

#include "platform/foundation/Object.h"

#include <map>
#include <string>

namespace quill {

// Extra HTML attributes of a run (name to value), the value of "RVCustomAttributes". Compares
// by value, so runs with equal attributes merge.
class RVHTMLAttributes : public platform::foundation::Object {
public:
    using Map = std::map<std::string, std::string, std::less<>>;

    RVHTMLAttributes() = default;
    explicit RVHTMLAttributes(Map attributes) : attributes_(std::move(attributes)) {}

    const Map& attributes() const { return attributes_; }

    bool isEqual(const platform::foundation::Object& other) const override
    {
        const RVHTMLAttributes* html = sameType(*this, other);
        return html && html->attributes_ == attributes_;
    }
    std::size_t hash() const override
    {
        std::size_t h = attributes_.size();
        for (const auto& [name, value] : attributes_)
            h = platform::foundation::hashCombine(h, std::hash<std::string>{}(name) ^ std::hash<std::string>{}(value));
        return h;
    }

private:
    Map attributes_;
};

} // namespace quill
