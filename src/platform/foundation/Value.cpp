/*
 * Converts a stored bool, integer or double to the number type asked for by trying those
 * alternatives in turn; a value of another type falls through to false or 0.
 */
#include "platform/foundation/Value.h"

#include "platform/foundation/Numbers.h"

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
    if (auto d = get<double>())
        return saturatingInteger(*d);
    return 0;
}

double Value::doubleValue() const
{
    if (auto b = get<bool>())
        return *b ? 1.0 : 0.0;
    // Integers beyond 2^53 in magnitude may round here, because a double cannot hold them all
    // exactly.
    if (auto i = get<std::int64_t>())
        return static_cast<double>(*i);
    if (auto d = get<double>())
        return *d;
    return 0;
}

} // namespace quill::platform::foundation
