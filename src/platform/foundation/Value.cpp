#include "platform/foundation/Value.h"

#include <cmath>
#include <limits>

namespace quill::platform::foundation {

bool Value::boolValue() const
{
    if (auto b = get<bool>())
        return *b;
    if (auto i = get<std::int64_t>())
        return *i != 0;
    if (auto d = get<double>())
        return *d != 0;
    return false;
}

std::int64_t Value::integerValue() const
{
    if (auto b = get<bool>())
        return *b ? 1 : 0;
    if (auto i = get<std::int64_t>())
        return *i;
    if (auto d = get<double>()) {
        // Out-of-range and NaN doubles saturate instead of invoking undefined behaviour.
        if (std::isnan(*d))
            return 0;
        if (*d >= 9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::max();
        if (*d <= -9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

double Value::doubleValue() const
{
    if (auto b = get<bool>())
        return *b ? 1.0 : 0.0;
    if (auto i = get<std::int64_t>())
        return static_cast<double>(*i);
    if (auto d = get<double>())
        return *d;
    return 0;
}

} // namespace quill::platform::foundation
