// Small readings of CSS and attribute text that the element sources share. Internal to the
// element tree.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace quill::html_detail {

inline std::string lowercased(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

inline std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The leading number of a value ("20px" -> 20); nullopt when it does not start with one.
inline std::optional<double> leadingNumber(std::string_view text)
{
    std::string copy(trimmed(text).substr(0, 64));
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The unit after a value's leading number, lower-cased ("px", "em", "%", "").
inline std::string unitOf(std::string_view text)
{
    std::string_view t = trimmed(text);
    std::size_t i = 0;
    while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.' || t[i] == '-' || t[i] == '+'))
        ++i;
    return lowercased(trimmed(t.substr(i)));
}

// A size side from outside text: finite, not negative, bounded.
inline double sanitizedSide(double value)
{
    if (!std::isfinite(value) || value < 0)
        return 0;
    return std::min(value, 100000.0);
}

} // namespace quill::html_detail
