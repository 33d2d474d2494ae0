/*
 * Holds a moment as one double, so that differences and offsets are plain arithmetic in seconds.
 * Values are immutable apart from assignment: adding an interval gives a new one.
 */
#pragma once

#include <chrono>

namespace quill::platform::foundation {

// A point in time: seconds since 1970-01-01 00:00:00 UTC, with fractions.
class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

    static Date now()
    {
        using namespace std::chrono;
        return Date(duration<double>(system_clock::now().time_since_epoch()).count());
    }

    constexpr double timeIntervalSince1970() const { return seconds_; }
    constexpr Date dateByAddingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }
    constexpr double timeIntervalSinceDate(Date other) const { return seconds_ - other.seconds_; }

    // Comparison follows the double, so the ordering is partial: a NaN date is neither before,
    // after nor equal to another date.
    friend constexpr auto operator<=>(Date, Date) = default;

private:
    double seconds_ = 0;
};

} // namespace quill::platform::foundation
