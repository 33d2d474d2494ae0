/*
 * Detects the charset of raw file bytes and converts between those bytes and UTF-8. ICU does the
 * conversion, with UTF-16 as the step between, except for windows-1252, which goes through the
 * project's own functions in both directions. Failures come back as an empty optional, so a caller
 * has to test the result before using it. Detection goes through ICU's guesses in order, drops
 * those that are not taken here or are too weak, and accepts the first one with which the strict
 * decoder reads the whole input. No state is kept between calls.
 */
#include "platform/foundation/TextFileEncoding.h"

#include "platform/foundation/Encodings.h"
#include "platform/foundation/Unicode.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quill::platform::foundation {

namespace {

struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterDeleter>;

// ICU's name comparison ignores case and separators, so "Windows_1252" matches too. An alias such
// as "cp1252" does not match and is left to ICU's own converter.
bool isWindows1252(std::string_view charset)
{
    return ucnv_compareNames(std::string(charset).c_str(), "windows-1252") == 0;
}

// A converter for a charset named by a document; nothing for a name no charset has, and for
// names with characters no charset name holds.
ConverterPtr openConverter(std::string_view charset)
{
    // ICU reads a comma in a converter name as the start of options, so the name is checked before
    // it gets there.
    const bool plain = !charset.empty() && charset.size() <= 64 && std::all_of(charset.begin(), charset.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
               c == ':' || c == '+';
    });
    if (!plain)
        return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    // The view need not end in NUL, hence the copy into a string. U_SUCCESS also lets ICU's
    // warnings pass, such as the one for an ambiguous alias.
    ConverterPtr converter(ucnv_open(std::string(charset).c_str(), &error));
    return U_SUCCESS(error) ? std::move(converter) : nullptr;
}

// The charsets the detector may name that are read here: the double-byte East Asian ones, and
// the single-byte ones that keep ASCII (the detector's UTF-16 and UTF-32 guesses without a
// byte-order mark, ISO-2022 and EBCDIC are not taken).
constexpr std::array<std::string_view, 5> DoubleByteCharsets = {"Shift_JIS", "GB18030", "EUC-JP", "EUC-KR", "Big5"};

// An exact, case-sensitive match: the names are spelled as ICU's detector returns them.
bool isDoubleByte(std::string_view name)
{
    return std::find(DoubleByteCharsets.begin(), DoubleByteCharsets.end(), name) != DoubleByteCharsets.end();
}

bool isTakenSingleByte(std::string_view name)
{
    return name.starts_with("ISO-8859-") || name.starts_with("windows-125") || name == "KOI8-R";
}

// Whether the non-ASCII bytes mostly come in pairs (at least three in four), as in East Asian
// double-byte text; in Latin text an accented letter stands between ASCII letters.
bool highBytesComeInPairs(std::string_view bytes)
{
    std::size_t high = 0, paired = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80)
            continue;
        ++high;
        // A high byte followed by another counts as a pair and both are consumed, so a run of
        // three gives one pair and one single byte.
        if (i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80) {
            ++high;
            paired += 2;
            ++i;
        }
    }
    // Three pairs and two single high bytes give paired 6 and high 8, and 24 >= 24 still passes.
    // Without the test for paired > 0, pure ASCII would pass as 0 >= 0.
    return paired > 0 && paired * 4 >= high * 3;
}

// Characters that text in the right charset does not hold: C1 controls and private use.
bool hasUnlikelyCharacters(std::string_view utf8)
{
    // decodeUtf8 moves i past the character it reads, so the loop has no step of its own.
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = decodeUtf8(utf8, i);
        if ((c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF))
            return true;
    }
    return false;
}

} // namespace

// The UTF-32 marks carry an explicit length because they hold NUL bytes, at which a view made from
// a plain literal would end. FF FE 00 00 gives UTF-32LE with length 4, while FF FE 41 00 gives
// UTF-16LE with length 2.
std::optional<ByteOrderMark> byteOrderMark(std::string_view bytes)
{
    // UTF-32LE's mark begins with UTF-16LE's, so it is looked for first.
    static constexpr std::pair<std::string_view, std::string_view> Marks[] = {
        {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
        {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
        {"\xEF\xBB\xBF", "UTF-8"},
        {"\xFF\xFE", "UTF-16LE"},
        {"\xFE\xFF", "UTF-16BE"},
    };
    for (const auto& [mark, charset] : Marks)
        if (bytes.starts_with(mark))
            return ByteOrderMark{std::string(charset), mark.size()};
    return std::nullopt;
}

std::optional<std::string> decodeStrictlyToUtf8(std::string_view bytes, std::string_view charset)
{
    if (isWindows1252(charset))
        return decodeWindows1252ToUtf8(bytes); // every byte has a character
    ConverterPtr converter = openConverter(charset);
    if (!converter)
        return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    // ICU's default is to put a substitute character in place of malformed bytes. The stop
    // callback turns them into an error instead, which is what makes the decoding strict.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    std::u16string text;
    text.reserve(bytes.size());
    const char* source = bytes.data();
    const char* sourceEnd = source + bytes.size();
    UChar buffer[4096];
    for (;;) {
        UChar* target = buffer;
        // Reset on each round, because ICU functions return at once when they are handed a failing
        // code.
        error = U_ZERO_ERROR;
        // Moves source and target forward. The flush flag is true since all the input is present,
        // so a sequence cut off at the end is an error and not held back for a next call.
        ucnv_toUnicode(converter.get(), &target, buffer + std::size(buffer), &source, sourceEnd, nullptr, true, &error);
        text.append(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(target - buffer));
        // A full buffer is no failure: its text is already appended, and the next round goes on
        // from where source now stands.
        if (error == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(error))
            return std::nullopt;
        return utf8(text);
    }
}

std::optional<std::string> encodeFromUtf8(std::string_view utf8Text, std::string_view charset, Unencodable unencodable)
{
    if (!isValidUtf8(utf8Text))
        return std::nullopt;
    if (isWindows1252(charset)) {
        if (unencodable == Unencodable::Fail)
            return encodeWindows1252(utf8Text);
        std::string out;
        out.reserve(utf8Text.size());
        // Goes character by character, so that one the code page lacks can be replaced alone:
        // U+0100 becomes "&#256;".
        for (std::size_t i = 0; i < utf8Text.size();) {
            const std::size_t start = i;
            const char32_t c = decodeUtf8(utf8Text, i);
            if (auto byte = encodeWindows1252(utf8Text.substr(start, i - start)))
                out += *byte;
            else
                out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
        }
        return out;
    }
    ConverterPtr converter = openConverter(charset);
    if (!converter)
        return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    // Both callbacks replace ICU's default substitution. The escape one writes decimal references,
    // in the same form as the windows-1252 branch above.
    if (unencodable == Unencodable::Fail)
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    else
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_DEC, nullptr, nullptr, &error);
    const std::u16string text = utf16(utf8Text);
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    const UChar* sourceEnd = source + text.size();
    std::string out;
    char buffer[8192];
    for (;;) {
        char* target = buffer;
        error = U_ZERO_ERROR;
        // Works like the decoding loop. The flush also lets a stateful charset write its closing
        // sequence.
        ucnv_fromUnicode(converter.get(), &target, buffer + sizeof buffer, &source, sourceEnd, nullptr, true, &error);
        out.append(buffer, static_cast<std::size_t>(target - buffer));
        if (error == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(error))
            return std::nullopt;
        return out;
    }
}

bool isAsciiCompatible(std::string_view charset)
{
    static constexpr std::string_view Markup = "<meta charset=\"x\"> \t\n\r!#$%&'()*+,-./0123456789:;=?@ABCXYZ[]^_`abcxyz{|}~";
    // An unknown charset gives an empty optional, which is unequal to the sample, so the answer is
    // false. The sample has no backslash, so a charset that differs from ASCII only there still
    // passes.
    return encodeFromUtf8(Markup, charset, Unencodable::Fail) == Markup;
}

std::optional<std::string> confidentCharset(std::string_view bytes)
{
    constexpr std::size_t Sample = 64 * 1024;
    const std::string_view sample = bytes.substr(0, Sample);
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&error), &ucsdet_close);
    if (U_FAILURE(error) || sample.empty())
        return std::nullopt;
    // ICU keeps a pointer to the sample and does not copy it. The matches belong to the detector,
    // so both have to outlive the loop below.
    ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &error);
    int32_t count = 0;
    const UCharsetMatch** matches = U_SUCCESS(error) ? ucsdet_detectAll(detector.get(), &count, &error) : nullptr;
    if (!matches || U_FAILURE(error))
        return std::nullopt;
    const bool paired = highBytesComeInPairs(sample);
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode matchError = U_ZERO_ERROR;
        const char* found = ucsdet_getName(matches[i], &matchError);
        const int32_t confidence = ucsdet_getConfidence(matches[i], &matchError);
        if (U_FAILURE(matchError) || !found)
            continue;
        const std::string_view name = found;
        const bool doubleByte = isDoubleByte(name);
        if (!doubleByte && !isTakenSingleByte(name))
            continue;
        // A double-byte guess at confidence 10 is enough when the high bytes are paired; a
        // single-byte guess at 49 is skipped.
        if (confidence < 50 && !(doubleByte && confidence >= 10 && paired))
            continue;
        // Decodes all the bytes and not just the sample, so a malformed byte after the first 64 KB
        // still rules the guess out and the next one is tried.
        auto text = decodeStrictlyToUtf8(bytes, name);
        if (text && !hasUnlikelyCharacters(*text))
            return std::string(name);
    }
    return std::nullopt;
}

} // namespace quill::platform::foundation
