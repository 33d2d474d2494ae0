/*
 * Holds a colour as a space and up to five components, and converts it to RGB, to hexadecimal text
 * and to an archived array. The hexadecimal text is built on getRed, which decides what counts as
 * RGB. The archive carries bare numbers, so reading goes by how many there are.
 */
#include "platform/graphics/UIColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quill::platform::graphics {

UIColor::UIColor(Space space, std::initializer_list<double> components) : space_(space)
{
    count_ = std::min(components.size(), MaxComponents);
    // Components past the fifth are dropped. Unused slots keep their zeros, which equality relies
    // on because it compares the whole array.
    std::copy_n(components.begin(), count_, components_.begin());
}

bool UIColor::getRed(double* red, double* green, double* blue, double* alpha) const
{
    double r, g, b, a;
    if (space_ == Space::RGB && count_ == 4) {
        r = components_[0], g = components_[1], b = components_[2], a = components_[3];
    } else if (space_ == Space::Gray && count_ == 2) {
        r = g = b = components_[0], a = components_[1];
    } else {
        return false;
    }
    // Each output may be null when the caller does not want it; on a false return none has been
    // written.
    if (red)
        *red = r;
    if (green)
        *green = g;
    if (blue)
        *blue = b;
    if (alpha)
        *alpha = a;
    return true;
}

std::size_t UIColor::hash() const
{
    std::size_t h = static_cast<std::size_t>(space_);
    for (std::size_t i = 0; i < count_; ++i)
        h = foundation::hashCombine(h, std::hash<double>{}(components_[i]));
    return h;
}

foundation::Value UIColor::archive() const
{
    foundation::Array components;
    for (std::size_t i = 0; i < count_; ++i)
        components.emplace_back(components_[i]);
    return components;
}

std::optional<UIColor> UIColor::fromArchive(const foundation::Value& archive)
{
    const foundation::Array* components = archive.array();
    if (!components || !std::all_of(components->begin(), components->end(),
                                    [](const foundation::Value& v) { return v.isNumber(); }))
        return std::nullopt;
    // Used only after the size is checked, since it indexes without a bounds test.
    auto at = [&](std::size_t i) { return (*components)[i].doubleValue(); };
    if (components->size() == 2)
        return colorWithWhite(at(0), at(1));
    if (components->size() == 4)
        return colorWithRed(at(0), at(1), at(2), at(3));
    return std::nullopt;
}

namespace {

unsigned byteOf(double component)
{
    // Truncation as the stored files expect; out-of-range and NaN components are clamped so
    // that the text is always six digits.
    double v = std::isnan(component) ? 0.0 : std::clamp(component * 255.0, 0.0, 255.0);
    // The clamp comes before this cast because converting an out-of-range double to unsigned is
    // undefined. A component of 0.5 gives 127.5, cut to 127, or "7f".
    return static_cast<unsigned>(v);
}

} // namespace

std::string UIColor::htmlHexString() const
{
    double r, g, b;
    if ((count_ != 4 && count_ != 2) || !getRed(&r, &g, &b, nullptr))
        return "000000";
    // Six digits and the terminating null fit, as byteOf never exceeds 255.
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", byteOf(r), byteOf(g), byteOf(b));
    return text;
}

} // namespace quill::platform::graphics
