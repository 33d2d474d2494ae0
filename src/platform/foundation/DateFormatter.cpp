/*
 * Turns locale, time zone and pattern settings into an ICU formatter and uses it to write and read
 * dates. Whatever way the format is chosen, it ends up as one pattern string, from which the
 * formatter is opened on the first conversion and then kept. Each setter that succeeds must end in
 * settingsChanged, directly or through setDateFormat, or conversions would go on with the old
 * formatter. Conversions hold the cache's lock from looking up the formatter until ICU has
 * finished with it.
 */
#include "platform/foundation/DateFormatter.h"

#include "platform/foundation/Unicode.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/uloc.h>

#include <climits>
#include <cmath>
#include <mutex>

namespace quill::platform::foundation {

namespace {

constexpr const char* ErrorDomain = "DateFormatter";

// Reads a string from an ICU function that fills a caller's buffer, growing it once when ICU
// asks for more room. Empty on failure (with `status` set).
template <class Call>
std::u16string readIcuString(Call&& call, UErrorCode& status)
{
    // Most results fit in 64 units. For one of 80, ICU reports an overflow and the length 80, and
    // the second call gets exactly that room. The missing terminator then is only a warning, which
    // U_FAILURE lets pass. The call may thus run twice and must be repeatable.
    std::u16string out(64, u'\0');
    int32_t length = call(out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
        status = U_ZERO_ERROR;
        out.resize(static_cast<std::size_t>(length));
        length = call(out.data(), length, &status);
    }
    if (U_FAILURE(status) || length < 0)
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

UDateFormatStyle icuStyle(DateFormatterStyle style)
{
    switch (style) {
    case DateFormatterStyle::None: return UDAT_NONE;
    case DateFormatterStyle::Short: return UDAT_SHORT;
    case DateFormatterStyle::Medium: return UDAT_MEDIUM;
    case DateFormatterStyle::Long: return UDAT_LONG;
    case DateFormatterStyle::Full: return UDAT_FULL;
    }
    return UDAT_NONE;
}

struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};
using DateFormatPtr = std::unique_ptr<UDateFormat, DateFormatCloser>;

struct PatternGeneratorCloser {
    void operator()(UDateTimePatternGenerator* generator) const { udatpg_close(generator); }
};

// ICU takes lengths as int32_t, and reads -1 as "up to the terminator", so sizes are checked
// before they are narrowed.
bool fitsInt32(std::size_t size)
{
    return size <= static_cast<std::size_t>(INT32_MAX);
}

} // namespace

// The ICU formatter for the current settings, built on first use and shared by the threads
// that format with it (ICU formatters are not safe for concurrent use, hence the lock).
struct DateFormatter::Cache {
    std::mutex mutex;
    DateFormatPtr format;
    // Set even when opening fails, so that rejected settings are not tried again on each
    // conversion; only settingsChanged clears it.
    bool built = false;

    // The formatter, or null when ICU rejects the settings. Call with `mutex` held.
    UDateFormat* formatFor(const std::string& locale, const std::string& timeZone,
                           const std::string& dateFormat)
    {
        // The arguments count only on the first call after a reset; later calls get the stored
        // result, whatever they pass.
        if (built)
            return format.get();
        built = true;
        std::u16string pattern = utf16(dateFormat);
        std::u16string zone = utf16(timeZone);
        if (!fitsInt32(pattern.size()) || !fitsInt32(zone.size()))
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        // UDAT_PATTERN in both style places makes ICU use the pattern given.
        DateFormatPtr opened(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(), zone.data(),
                                       static_cast<int32_t>(zone.size()), pattern.data(),
                                       static_cast<int32_t>(pattern.size()), &status));
        if (U_FAILURE(status))
            return nullptr;
        // Strict parsing refuses field values out of range, such as 30 February, instead of
        // rolling them over into the next month.
        udat_setLenient(opened.get(), false);
        format = std::move(opened);
        return format.get();
    }
};

DateFormatter::DateFormatter() : locale_(uloc_getDefault()), cache_(std::make_unique<Cache>())
{
    UErrorCode status = U_ZERO_ERROR;
    std::u16string zone = readIcuString(
        [](UChar* buffer, int32_t capacity, UErrorCode* s) {
            return ucal_getDefaultTimeZone(buffer, capacity, s);
        },
        status);
    // UTC stands in when ICU cannot name the system's zone, so the setting is not left empty.
    timeZone_ = U_SUCCESS(status) && !zone.empty() ? utf8(zone) : "UTC";
}

// Defined here because destroying or moving the unique_ptr needs the complete Cache type.
DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

// Drops the formatter so that the next conversion builds one from the new settings. A moved-from
// object has given its cache away and gets a new one here. The lock covers the cache alone; the
// setting strings are written outside it.
void DateFormatter::settingsChanged()
{
    if (!cache_) // moved from
        cache_ = std::make_unique<Cache>();
    std::lock_guard lock(cache_->mutex);
    cache_->format.reset();
    cache_->built = false;
}

void DateFormatter::setLocale(std::string_view identifier)
{
    std::string requested(identifier);
    // Canonical form turns "en-US" into "en_US". A result that fails, or fills the buffer without
    // room for its terminator, is dropped in favour of the identifier as given.
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_canonicalize(requested.c_str(), canonical, ULOC_FULLNAME_CAPACITY, &status);
    locale_ = U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING && length >= 0
                  ? std::string(canonical, static_cast<std::size_t>(length))
                  : requested;
    // A pattern taken from the styles belongs to the old locale and is looked up again; a fixed
    // one stays.
    if (usesStyles_)
        patternFromStyles();
    settingsChanged();
}

bool DateFormatter::setTimeZone(std::string_view identifier, Error* error)
{
    std::u16string zone = utf16(identifier);
    UErrorCode status = U_ZERO_ERROR;
    UBool isSystemID = false;
    if (!zone.empty() && fitsInt32(zone.size())) {
        // Only the status matters: ICU fails for an unknown zone, and the canonical name is thrown
        // away. isSystemID is not consulted, so custom zones such as "GMT+02:00" pass too. Nothing
        // is stored before this check has succeeded.
        readIcuString(
            [&](UChar* buffer, int32_t capacity, UErrorCode* s) {
                return ucal_getCanonicalTimeZoneID(zone.data(), static_cast<int32_t>(zone.size()),
                                                   buffer, capacity, &isSystemID, s);
            },
            status);
    }
    if (zone.empty() || !fitsInt32(zone.size()) || U_FAILURE(status))
        return fail(error, ErrorDomain, 1, "unknown time zone \"" + std::string(identifier) + "\"");
    timeZone_ = std::string(identifier);
    settingsChanged();
    return true;
}

void DateFormatter::setDateFormat(std::string_view pattern)
{
    dateFormat_ = std::string(pattern);
    // The two style values are kept, so a later setDateStyle brings back an earlier time style
    // along with it.
    usesStyles_ = false;
    settingsChanged();
}

// The template is resolved once, for the locale of this moment: "yMMMd" becomes "MMM d, y" for
// en_US. Since the result is stored through setDateFormat, a later setLocale does not translate it
// again.
void DateFormatter::setLocalizedDateFormatFromTemplate(std::string_view dateTemplate)
{
    std::u16string skeleton = utf16(dateTemplate);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateTimePatternGenerator, PatternGeneratorCloser> generator(
        udatpg_open(locale_.c_str(), &status));
    std::u16string pattern;
    if (U_SUCCESS(status) && fitsInt32(skeleton.size())) {
        pattern = readIcuString(
            [&](UChar* buffer, int32_t capacity, UErrorCode* s) {
                return udatpg_getBestPattern(generator.get(), skeleton.data(),
                                             static_cast<int32_t>(skeleton.size()), buffer,
                                             capacity, s);
            },
            status);
    }
    // Without a pattern from the locale, the template's fields are the best pattern there is.
    setDateFormat(U_SUCCESS(status) ? utf8(pattern) : std::string(dateTemplate));
}

void DateFormatter::setDateStyle(DateFormatterStyle style)
{
    dateStyle_ = style;
    usesStyles_ = true;
    patternFromStyles();
    settingsChanged();
}

void DateFormatter::setTimeStyle(DateFormatterStyle style)
{
    timeStyle_ = style;
    usesStyles_ = true;
    patternFromStyles();
    settingsChanged();
}

// The locale's pattern for the current date and time styles.
void DateFormatter::patternFromStyles()
{
    // Clearing first means that two None styles, or a failure in ICU, leave an empty pattern,
    // which makes conversions give no result.
    dateFormat_.clear();
    if (dateStyle_ == DateFormatterStyle::None && timeStyle_ == DateFormatterStyle::None)
        return;
    UErrorCode status = U_ZERO_ERROR;
    // Opened only to read its pattern, so the time zone has no effect. ICU takes the time style
    // before the date style.
    DateFormatPtr format(udat_open(icuStyle(timeStyle_), icuStyle(dateStyle_), locale_.c_str(),
                                   u"UTC", -1, nullptr, -1, &status));
    if (U_FAILURE(status))
        return;
    std::u16string pattern = readIcuString(
        [&](UChar* buffer, int32_t capacity, UErrorCode* s) {
            return udat_toPattern(format.get(), false, buffer, capacity, s);
        },
        status);
    if (U_SUCCESS(status))
        dateFormat_ = utf8(pattern);
}

std::string DateFormatter::stringFromDate(Date date) const
{
    const double seconds = date.timeIntervalSince1970();
    if (!std::isfinite(seconds) || dateFormat_.empty() || !cache_)
        return {};
    std::lock_guard lock(cache_->mutex);
    UDateFormat* format = cache_->formatFor(locale_, timeZone_, dateFormat_);
    if (!format)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::u16string text = readIcuString(
        [&](UChar* buffer, int32_t capacity, UErrorCode* s) {
            // ICU counts milliseconds since 1970, Date counts seconds: 1.5 becomes 1500.
            return udat_format(format, seconds * 1000.0, buffer, capacity, nullptr, s);
        },
        status);
    return U_SUCCESS(status) ? utf8(text) : std::string();
}

std::optional<Date> DateFormatter::dateFromString(std::string_view string) const
{
    std::u16string text = utf16(string);
    if (dateFormat_.empty() || !cache_ || text.empty() || !fitsInt32(text.size()))
        return std::nullopt;
    std::lock_guard lock(cache_->mutex);
    UDateFormat* format = cache_->formatFor(locale_, timeZone_, dateFormat_);
    if (!format)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t position = 0;
    UDate milliseconds =
        udat_parse(format, text.data(), static_cast<int32_t>(text.size()), &position, &status);
    // ICU stops quietly at the first character it cannot use. With "yyyy-MM-dd", the text
    // "2024-01-01x" parses up to position 10 of 11 and is refused here.
    if (U_FAILURE(status) || position != static_cast<int32_t>(text.size()) ||
        !std::isfinite(milliseconds))
        return std::nullopt;
    return Date(milliseconds / 1000.0);
}

} // namespace quill::platform::foundation
