#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>

namespace quill::platform::graphics {

// A colour value: grey (white level and alpha), RGB (red, green, blue, alpha) or components in
// some other colour space, which the HTML helpers cannot express. Components are 0 to 1.
// Colours compare by value, also as attribute values.
class UIColor : public foundation::Object {
public:
    enum class Space { Gray, RGB, Other };

    static constexpr std::size_t MaxComponents = 5;

    static UIColor colorWithRed(double red, double green, double blue, double alpha = 1.0)
    {
        return UIColor(Space::RGB, {red, green, blue, alpha});
    }
    static UIColor colorWithWhite(double white, double alpha = 1.0) { return UIColor(Space::Gray, {white, alpha}); }
    // Components in a colour space other than grey or RGB (CMYK and alpha, for instance).
    static UIColor colorWithOtherComponents(std::initializer_list<double> components)
    {
        return UIColor(Space::Other, components);
    }

    static UIColor blackColor() { return colorWithWhite(0); }
    static UIColor whiteColor() { return colorWithWhite(1); }
    static UIColor clearColor() { return colorWithWhite(0, 0); }

    Space space() const { return space_; }
    std::size_t numberOfComponents() const { return count_; }
    double component(std::size_t index) const { return index < count_ ? components_[index] : 0.0; }
    double alpha() const { return count_ ? components_[count_ - 1] : 1.0; }

    // Red, green and blue of a grey or RGB colour (grey gives its level three times);
    // false for other spaces.
    bool getRed(double* red, double* green, double* blue, double* alpha) const;

    // Six lower-case hexadecimal digits of red, green and blue, each component times 255 and
    // truncated (clamped to 0-255 first); a grey colour repeats its level; any other number of
    // components gives "000000".
    std::string htmlHexString() const;

    // The archived form: the components in order (two for grey, four for RGB, as many as the
    // colour has otherwise). `fromArchive` reads grey and RGB back; anything else gives nullopt.
    foundation::Value archive() const;
    static std::optional<UIColor> fromArchive(const foundation::Value& archive);

    friend bool operator==(const UIColor& a, const UIColor& b)
    {
        return a.space_ == b.space_ && a.count_ == b.count_ && a.components_ == b.components_;
    }

    bool isEqual(const foundation::Object& other) const override
    {
        const UIColor* color = sameType(*this, other);
        return color && *color == *this;
    }
    std::size_t hash() const override;

private:
    UIColor(Space space, std::initializer_list<double> components);

    Space space_;
    std::size_t count_ = 0;
    std::array<double, MaxComponents> components_{};
};

} // namespace quill::platform::graphics
