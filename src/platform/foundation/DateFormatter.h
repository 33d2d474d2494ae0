#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quill::platform::foundation {

enum class DateFormatterStyle { None, Short, Medium, Long, Full };

// Formats and parses dates with ICU for a locale (an ICU id such as "en_US" or "de_DE") and a
// time zone (an Olson id such as "Europe/Berlin", "UTC", or "GMT+02:00").
//
// The format is either a fixed pattern (setDateFormat), the locale's best pattern for a
// template (setLocalizedDateFormatFromTemplate), or the locale's date and time styles. Styles
// follow later locale changes; a pattern stays as set. A new formatter has both styles None
// and formats every date as "".
//
// Configure first; after that stringFromDate and dateFromString may be called from several
// threads at once.
class DateFormatter {
public:
    // The process locale and the system time zone.
    DateFormatter();
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    const std::string& locale() const { return locale_; }
    void setLocale(std::string_view identifier);

    const std::string& timeZone() const { return timeZone_; }
    // False, with the formatter unchanged, for a time zone ICU does not know.
    bool setTimeZone(std::string_view identifier, Error* error = nullptr);

    // The pattern in use, also when it comes from the styles or a template.
    const std::string& dateFormat() const { return dateFormat_; }
    void setDateFormat(std::string_view pattern);
    // Turns a skeleton such as "yMMMd" into the current locale's pattern for those fields.
    void setLocalizedDateFormatFromTemplate(std::string_view dateTemplate);

    DateFormatterStyle dateStyle() const { return dateStyle_; }
    void setDateStyle(DateFormatterStyle style);
    DateFormatterStyle timeStyle() const { return timeStyle_; }
    void setTimeStyle(DateFormatterStyle style);

    // UTF-8; "" for an empty pattern, a pattern ICU rejects, or a date that is not finite.
    std::string stringFromDate(Date date) const;
    // Parses the whole string strictly (no lenient guessing, nothing left over) with the
    // pattern in use; nullopt when it does not fit.
    std::optional<Date> dateFromString(std::string_view string) const;

private:
    struct Cache; // the ICU formatter built from the settings, made on first use

    void patternFromStyles();
    void settingsChanged();

    std::string locale_;
    std::string timeZone_;
    std::string dateFormat_;
    DateFormatterStyle dateStyle_ = DateFormatterStyle::None;
    DateFormatterStyle timeStyle_ = DateFormatterStyle::None;
    bool usesStyles_ = true;
    std::unique_ptr<Cache> cache_;
};

} // namespace quill::platform::foundation
