/*
 * Decodes bytes in legacy code pages to UTF-16 or UTF-8, encodes text as Windows-1252, and guesses
 * the charset of unlabelled bytes. A `CodePageDecoder` finds its number in the sorted `CodePages`
 * table, and the row found decides how `decode` works: a built-in table, an ICU converter, or
 * Johab composition. Converters for code pages are opened once into a process-wide cache behind a
 * mutex and cloned for each decoder, while the free `decode` opens one by name on each call.
 * Undecodable input turns into U+FFFD instead of failing the text, and an unknown code page is
 * read as Windows-1252.
 */
#include "platform/foundation/Encodings.h"

#include "platform/foundation/Unicode.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace quill::platform::foundation {

namespace {

// --- Windows-1252 ---

constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Only 0x80 to 0x9F differ from Latin-1: 0x80 gives U+20AC by the table, 0xE9 gives U+00E9
// directly. Bytes without an assigned character, such as 0x81, map to the control of the same
// number, so every byte decodes.
char16_t windows1252Character(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? Windows1252High[byte - 0x80] : char16_t(byte);
}

// The inverse of `windows1252Character`. U+2019 is found at index 18 and gives 0x92. The controls
// U+0080 to U+009F also go through the table, so U+0081 has a byte but U+0080 has none.
std::optional<unsigned char> windows1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; ++i)
        if (Windows1252High[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// Encodes code points; `lossy` writes "?" for those without a byte, otherwise the first one
// fails the whole text.
template <class Next>
std::optional<std::string> encode1252(std::size_t size, Next next, bool lossy)
{
    std::string out;
    // `size` counts input units (UTF-16 units or UTF-8 bytes). A code point takes at least one
    // unit and yields at most one byte, so this is enough room.
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        // `next` must move `i` past what it read; the loop has no step of its own and would not
        // end otherwise.
        std::optional<char32_t> c = next(i);
        std::optional<unsigned char> byte = c ? windows1252Byte(*c) : std::nullopt;
        if (byte)
            out += static_cast<char>(*byte);
        else if (lossy)
            out += '?';
        else
            return std::nullopt;
    }
    return out;
}

// nullopt for a lone surrogate, which no code page can encode.
auto utf16Reader(std::u16string_view text)
{
    // The reader holds the view, not the characters, so the text must outlive it.
    return [text](std::size_t& i) -> std::optional<char32_t> {
        char32_t c = decodeUtf16(text, i);
        return isSurrogate(c) ? std::nullopt : std::optional<char32_t>(c);
    };
}

auto utf8Reader(std::string_view text)
{
    // Ill-formed parts read as U+FFFD, which has no byte either.
    return [text](std::size_t& i) -> std::optional<char32_t> { return decodeUtf8(text, i); };
}

// --- ICU converters ---

// Unmapped and malformed input becomes U+FFFD (ICU's own default writes U+001A for some
// single-byte code pages).
void U_CALLCONV writeReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                 UConverterCallbackReason reason, UErrorCode* error)
{
    // Reasons above `UCNV_IRREGULAR` only report a reset, close or clone, with no input to
    // replace. For the others the error is set on entry; clearing it tells ICU to go on after the
    // bad bytes instead of stopping there.
    if (reason > UCNV_IRREGULAR)
        return;
    *error = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterDeleter>;

// Null when ICU does not know the name or the callback cannot be set, so a converter returned from
// here replaces bad input with U+FFFD. Clones keep the callback.
ConverterPtr openConverter(const char* name)
{
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &error));
    if (U_FAILURE(error) || !converter)
        return nullptr;
    ucnv_setToUCallBack(converter.get(), writeReplacement, nullptr, nullptr, nullptr, &error);
    return U_SUCCESS(error) ? std::move(converter) : nullptr;
}

std::u16string convert(UConverter* converter, std::string_view bytes)
{
    // The converter is reused between texts; without the reset, a shift state or half a character
    // left from the previous text could affect this one.
    ucnv_resetToUnicode(converter);
    std::u16string out;
    out.reserve(bytes.size());
    const char* source = bytes.data();
    const char* sourceEnd = source + bytes.size();
    UChar buffer[2048];
    for (;;) {
        // Each round refills the buffer from its start, while `source` keeps the position ICU
        // reached. The error is cleared too, because ICU functions do nothing when handed a
        // failure. 5000 bytes of a single-byte page take three rounds: 2048, 2048 and 904 units.
        UChar* target = buffer;
        UErrorCode error = U_ZERO_ERROR;
        // The flush argument is true because `bytes` is the whole text: a character cut off at the
        // end is then reported to the callback instead of being held back for more input.
        ucnv_toUnicode(converter, &target, buffer + std::size(buffer), &source, sourceEnd, nullptr, true, &error);
        out.append(buffer, static_cast<std::size_t>(target - buffer));
        // A full buffer is the normal way to continue, so it has to be tested before `U_FAILURE`,
        // which also counts it as a failure.
        if (error == U_BUFFER_OVERFLOW_ERROR)
            continue;
        // Any other failure ends the text: what was decoded so far is kept, with one U+FFFD in
        // place of the rest.
        if (U_FAILURE(error))
            out += char16_t(ReplacementCharacter);
        return out;
    }
}

// One opened converter per code page for the life of the process, with its lead bytes. Each
// decoder clones it: a clone is cheap, and a converter may not be used by two threads at once.
struct CachedConverter {
    // Null when ICU could not open the name. The entry is cached all the same, so the attempt is
    // not repeated.
    ConverterPtr prototype;
    // Stays all false for single-byte pages, and also when ICU cannot list the lead bytes.
    std::array<bool, 256> leadBytes{};
    bool doubleByte = false;
};

// Returns a clone the caller owns, or null when the converter cannot be opened or cloned.
// `*cached` is set in either case and stays valid afterwards, since entries are held by pointer
// and never erased.
ConverterPtr cloneCachedConverter(const char* name, const CachedConverter** cached)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CachedConverter>, std::less<>> converters;
    // Held through the clone as well as the lookup, so that no two threads work on the map or on a
    // prototype at once.
    std::lock_guard lock(mutex);
    // The key is the ICU name, not the page number, so pages 932 and 10001 share one entry.
    // `std::less<>` lets the lookup use a view without building a string.
    auto it = converters.find(std::string_view(name));
    if (it == converters.end()) {
        auto entry = std::make_unique<CachedConverter>();
        entry->prototype = openConverter(name);
        if (entry->prototype) {
            UErrorCode error = U_ZERO_ERROR;
            UBool starters[256] = {};
            UConverterType type = ucnv_getType(entry->prototype.get());
            // ICU lists starter bytes only for multi-byte converters. Copying starts at 0x80, so
            // an ASCII byte is never reported as a lead byte.
            if (type == UCNV_DBCS || type == UCNV_MBCS) {
                ucnv_getStarters(entry->prototype.get(), starters, &error);
                if (U_SUCCESS(error))
                    for (int b = 0x80; b < 256; ++b)
                        entry->leadBytes[b] = starters[b];
            }
            entry->doubleByte = std::any_of(entry->leadBytes.begin(), entry->leadBytes.end(), [](bool b) { return b; });
        }
        it = converters.emplace(name, std::move(entry)).first;
    }
    *cached = it->second.get();
    if (!it->second->prototype)
        return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr clone(ucnv_clone(it->second->prototype.get(), &error));
    return U_SUCCESS(error) ? std::move(clone) : nullptr;
}

// --- Code pages ---

enum class Decoding : std::uint8_t { Windows1252, Icu, Table, Symbol, Johab };

// Mac Icelandic (10079) and Mac Arabic (10004), bytes 0x80 to 0xFF; ICU has neither.
constexpr char16_t MacIcelandic[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x00DD, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x00D0, 0x00F0, 0x00DE, 0x00FE, 0x00FD, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// The upper half repeats some ASCII characters: 0xA0 gives U+0020, just as 0x20 does. The original
// bytes therefore cannot be recovered from the decoded text.
constexpr char16_t MacArabic[128] = {
    0x00C4, 0x00A0, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x06BA, 0x00AB,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x2026, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00BB, 0x00F4,
    0x00F6, 0x00F7, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x066A, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x060C, 0x002D, 0x002E, 0x002F, 0x0660, 0x0661, 0x0662, 0x0663,
    0x0664, 0x0665, 0x0666, 0x0667, 0x0668, 0x0669, 0x003A, 0x061B, 0x003C, 0x003D, 0x003E, 0x061F, 0x274A,
    0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D,
    0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x0637, 0x0638, 0x0639, 0x063A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0640, 0x0641, 0x0642, 0x0643, 0x0644, 0x0645, 0x0646, 0x0647,
    0x0648, 0x0649, 0x064A, 0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x0651, 0x0652, 0x067E, 0x0679,
    0x0686, 0x06D5, 0x06A4, 0x06AF, 0x0688, 0x0691, 0x007B, 0x007C, 0x007D, 0x0698, 0x06D2,
};

// Mac OS Symbol (the Symbol font's own encoding), bytes 0x20 to 0xFF; 0 where the table has
// no character. Bytes below 0x20 are the ASCII controls.
constexpr char16_t MacSymbol[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0xF8E5, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x20AC, 0x03D2, 0x2032, 0x2264,
    0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9,
    0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA, 0xF8FF, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x0000,
};

// `decoding` tells which pointer is set: `icuName` for `Icu`, `table` for `Table` (128 entries,
// for bytes from 0x80). The other kinds have neither, so check the kind before using one.
struct CodePage {
    int number;
    Decoding decoding;
    const char* icuName;
    const char16_t* table;
};

// Sorted by number.
constexpr CodePage CodePages[] = {
    {SymbolCodePage, Decoding::Symbol, nullptr, nullptr},
    {437, Decoding::Icu, "ibm-437", nullptr},
    {708, Decoding::Icu, "ISO-8859-6", nullptr},
    {720, Decoding::Icu, "ibm-720", nullptr},
    {737, Decoding::Icu, "ibm-737", nullptr},
    {775, Decoding::Icu, "ibm-775", nullptr},
    {850, Decoding::Icu, "ibm-850", nullptr},
    {852, Decoding::Icu, "ibm-852", nullptr},
    {855, Decoding::Icu, "ibm-855", nullptr},
    {857, Decoding::Icu, "ibm-857", nullptr},
    {860, Decoding::Icu, "ibm-860", nullptr},
    {861, Decoding::Icu, "ibm-861", nullptr},
    {862, Decoding::Icu, "ibm-862", nullptr},
    {863, Decoding::Icu, "ibm-863", nullptr},
    {864, Decoding::Icu, "ibm-864", nullptr},
    {865, Decoding::Icu, "ibm-865", nullptr},
    {866, Decoding::Icu, "ibm-866", nullptr},
    {869, Decoding::Icu, "ibm-869", nullptr},
    {874, Decoding::Icu, "windows-874", nullptr},
    {932, Decoding::Icu, "ibm-943_P15A-2003", nullptr},
    {936, Decoding::Icu, "windows-936-2000", nullptr},
    {949, Decoding::Icu, "windows-949-2000", nullptr},
    {950, Decoding::Icu, "windows-950-2000", nullptr},
    {1250, Decoding::Icu, "windows-1250", nullptr},
    {1251, Decoding::Icu, "windows-1251", nullptr},
    {1252, Decoding::Windows1252, nullptr, nullptr},
    {1253, Decoding::Icu, "windows-1253", nullptr},
    {1254, Decoding::Icu, "windows-1254", nullptr},
    {1255, Decoding::Icu, "windows-1255", nullptr},
    {1256, Decoding::Icu, "windows-1256", nullptr},
    {1257, Decoding::Icu, "windows-1257", nullptr},
    {1258, Decoding::Icu, "windows-1258", nullptr},
    {1361, Decoding::Johab, nullptr, nullptr},
    {10000, Decoding::Icu, "macos-0_2-10.2", nullptr},
    {10001, Decoding::Icu, "ibm-943_P15A-2003", nullptr},
    {10002, Decoding::Icu, "windows-950-2000", nullptr},
    {10003, Decoding::Icu, "windows-949-2000", nullptr},
    {10004, Decoding::Table, nullptr, MacArabic},
    {10005, Decoding::Icu, "windows-1255", nullptr},
    {10006, Decoding::Icu, "macos-6_2-10.4", nullptr},
    {10007, Decoding::Icu, "macos-7_3-10.2", nullptr},
    {10008, Decoding::Icu, "windows-936-2000", nullptr},
    {10021, Decoding::Icu, "windows-874", nullptr},
    {10029, Decoding::Icu, "macos-29-10.2", nullptr},
    {10079, Decoding::Table, nullptr, MacIcelandic},
    {10081, Decoding::Icu, "macos-35-10.2", nullptr},
};

const CodePage* findCodePage(int number)
{
    // The binary search needs the table in ascending order; a row out of place could hide itself
    // or others. It stops at the first number not below the one sought, so 951 lands on 1250 and
    // the comparison below rejects it.
    auto it = std::lower_bound(std::begin(CodePages), std::end(CodePages), number,
                               [](const CodePage& page, int n) { return page.number < n; });
    return it != std::end(CodePages) && it->number == number ? it : nullptr;
}

// Used for unknown numbers, for pages whose converter cannot be opened, and for a decoder that has
// been moved from.
constexpr CodePage Fallback = {1252, Decoding::Windows1252, nullptr, nullptr};

// --- Johab (1361) ---
// Hangul is composed from the 5-bit initial, medial and final indexes of the two bytes;
// symbols and hanja are KS X 1001 characters at shifted positions, decoded through the
// Korean Windows code page.

constexpr char16_t CompatibilityInitials[19] = {
    0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E,
};
// Indexed by the final's number within a Hangul syllable, where 0 means no final. `johabFinal`
// reports that case as `Fill`, so the first entry is only a placeholder.
constexpr char16_t CompatibilityFinals[28] = {
    0,      0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A,
    0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145,
    0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E,
};
// `Fill` marks a part the code leaves empty, `Invalid` a bit pattern with no meaning. Both are
// negative because 0 is a real index for initials and medials.
constexpr int Fill = -1;
constexpr int Invalid = -2;

// Leads up to 0xD3 carry Hangul, those from 0xD8 symbols and hanja. 0xD8 counts as a lead here
// although `johabToEucKr` has no character for it.
bool isJohabLead(unsigned char b)
{
    return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
}

int johabInitial(int bits)
{
    return bits == 1 ? Fill : bits >= 2 && bits <= 20 ? bits - 2 : Invalid;
}

// The 21 medials lie in four runs with unused patterns between them, so the offset grows from run
// to run: 7 gives 4, 10 gives 5, 15 gives 10, 18 gives 11, and 29 gives 20.
int johabMedial(int bits)
{
    if (bits == 2)
        return Fill;
    if (bits >= 3 && bits <= 7)
        return bits - 3;
    if (bits >= 10 && bits <= 15)
        return bits - 5;
    if (bits >= 18 && bits <= 23)
        return bits - 7;
    if (bits >= 26 && bits <= 29)
        return bits - 9;
    return Invalid;
}

// Pattern 18 is unused, which shifts the offset by one: 17 gives 16 and 19 gives 17. The last, 29,
// gives 27.
int johabFinal(int bits)
{
    return bits == 1 ? Fill : bits >= 2 && bits <= 17 ? bits - 1 : bits >= 19 && bits <= 29 ? bits - 2 : Invalid;
}

// The two failure results differ for `CodePageDecoder::decode`. 0 means the second byte cannot be
// a trail, so only the lead is dropped; U+FFFD means a well-formed pair without a character, and
// both bytes are consumed.
char16_t johabHangul(unsigned char lead, unsigned char trail)
{
    if (!((trail >= 0x41 && trail <= 0x7E) || (trail >= 0x81 && trail <= 0xFE)))
        return 0;
    // Below the top bit, the 16 bits hold three 5-bit fields: initial, medial and final, from high
    // to low.
    int code = (lead << 8) | trail;
    int initial = johabInitial((code >> 10) & 31);
    int medial = johabMedial((code >> 5) & 31);
    int final = johabFinal(code & 31);
    if (initial == Invalid || medial == Invalid || final == Invalid)
        return ReplacementCharacter;
    // Unicode orders syllables by initial, then 21 medials, then 28 finals counting "none" as 0.
    // The bytes 0xD0 0x65 hold the patterns 20, 3 and 5, that is initial 18, medial 0 and final 4:
    // (18 * 21 + 0) * 28 + 4 = 10588, which gives U+D55C.
    if (initial != Fill && medial != Fill)
        return static_cast<char16_t>(0xAC00 + (initial * 21 + medial) * 28 + (final == Fill ? 0 : final));
    if (initial != Fill && final == Fill)
        return CompatibilityInitials[initial];
    // Lone vowels are contiguous from U+314F in the same order as the medial indexes, so they need
    // no table, unlike lone consonants.
    if (medial != Fill && initial == Fill && final == Fill)
        return static_cast<char16_t>(0x314F + medial);
    if (final != Fill && initial == Fill && medial == Fill)
        return CompatibilityFinals[final];
    // All three parts empty is the Hangul filler, a character in its own right.
    if (initial == Fill && medial == Fill && final == Fill)
        return 0x3164;
    // What remains is a final with only an initial or only a medial, which no single character
    // represents.
    return ReplacementCharacter;
}

// The EUC-KR bytes of a Johab symbol or hanja; false when the pair has none.
bool johabToEucKr(unsigned char lead, unsigned char trail, char out[2])
{
    if (lead == 0xD8 || !((trail >= 0x31 && trail <= 0x7E) || (trail >= 0x91 && trail <= 0xFE)))
        return false;
    // One lead covers two rows of 94 characters, as its trails number 78 + 110 = 188. Subtracting
    // 0x43 from the second trail range closes the gap, so 0x91 becomes column 78, right after 0x7E
    // at 77. For 0xD9 0xA1 the column is 94, which wraps to row 1, column 0, and gives the bytes
    // 0xA2 0xA1.
    int row = lead < 0xE0 ? 2 * (lead - 0xD9) : 2 * lead - 0x197;
    int column = trail < 0x91 ? trail - 0x31 : trail - 0x43;
    if (column >= 94) {
        ++row;
        column -= 94;
    }
    // Rows and columns count from 0 here; EUC-KR bytes start at 0xA1, which is 0x21 with the high
    // bit set.
    out[0] = static_cast<char>((row + 0x21) | 0x80);
    out[1] = static_cast<char>((column + 0x21) | 0x80);
    return true;
}

// Guards the name before it reaches ICU. Commas and equals signs are refused, so a name cannot
// carry ICU converter options, and an embedded NUL is refused too, so `c_str()` in `decode` passes
// the whole name.
bool isValidCharsetName(std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':' || c == '+';
    });
}

} // namespace

// --- Windows-1252 ---

std::u16string decodeWindows1252(std::string_view bytes)
{
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = windows1252Character(static_cast<unsigned char>(bytes[i]));
    return out;
}

std::string decodeWindows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // Only a starting size: characters beyond ASCII take more than one byte in UTF-8 (0x80 becomes
    // three), and the string grows as needed.
    out.reserve(bytes.size());
    for (char b : bytes)
        appendUtf8(out, windows1252Character(static_cast<unsigned char>(b)));
    return out;
}

std::optional<std::string> encodeWindows1252(std::u16string_view text)
{
    return encode1252(text.size(), utf16Reader(text), false);
}

std::optional<std::string> encodeWindows1252(std::string_view utf8)
{
    return encode1252(utf8.size(), utf8Reader(utf8), false);
}

std::string encodeWindows1252Lossy(std::u16string_view text)
{
    // Dereferencing is sound because `encode1252` returns nullopt only when `lossy` is false.
    return *encode1252(text.size(), utf16Reader(text), true);
}

std::string encodeWindows1252Lossy(std::string_view utf8)
{
    return *encode1252(utf8.size(), utf8Reader(utf8), true);
}

// --- Any charset ---

std::optional<DetectedCharset> detectCharset(std::string_view bytes)
{
    constexpr std::size_t Sample = 64 * 1024;
    if (bytes.empty())
        return std::nullopt;
    if (bytes.size() > Sample) {
        // Cut the sample before a character that would be split, so UTF-8 stays well-formed.
        std::size_t end = Sample;
        // `bytes[end]` is the first byte left out, and it exists because the text is longer than
        // the sample. If a three-byte character starts at offset 65535, the byte at 65536 is a
        // continuation byte, so `end` moves back to 65535 and the whole character is left out. The
        // bound limits the loss to four bytes when the text is not UTF-8 at all.
        while (end > Sample - 4 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        bytes = bytes.substr(0, end);
    }
    UErrorCode error = U_ZERO_ERROR;
    UCharsetDetector* detector = ucsdet_open(&error);
    if (U_FAILURE(error))
        return std::nullopt;
    std::optional<DetectedCharset> result;
    // The detector refers to the caller's bytes without copying them, so they must stay in place
    // until it is closed.
    ucsdet_setText(detector, bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    // Null without an error means that no charset matched; the result then stays empty.
    const UCharsetMatch* match = U_SUCCESS(error) ? ucsdet_detect(detector, &error) : nullptr;
    if (match && U_SUCCESS(error)) {
        const char* name = ucsdet_getName(match, &error);
        int32_t confidence = ucsdet_getConfidence(match, &error);
        if (U_SUCCESS(error) && name)
            result = DetectedCharset{name, confidence};
    }
    // The match belongs to the detector, so its name and confidence have to be read before this
    // call.
    ucsdet_close(detector);
    return result;
}

std::optional<std::u16string> decode(std::string_view bytes, std::string_view charsetName)
{
    // nullopt is only for a name that is malformed or unknown to ICU; bad bytes become U+FFFD in
    // the result. The converter is not cached, so names from callers do not add to the
    // process-wide cache.
    if (!isValidCharsetName(charsetName))
        return std::nullopt;
    ConverterPtr converter = openConverter(std::string(charsetName).c_str());
    if (!converter)
        return std::nullopt;
    return convert(converter.get(), bytes);
}

// --- Code pages ---

std::optional<int> codePageForCharset(int fcharset)
{
    // Searched from start to end, so the order is free. Every page named here also has a row in
    // `CodePages`. A charset not listed, such as 0, gives nullopt and leaves the choice to the
    // caller.
    static constexpr std::pair<int, int> Charsets[] = {
        {2, SymbolCodePage}, {77, 10000}, {78, 10001}, {79, 10003}, {80, 10008}, {81, 10002}, {83, 10005},
        {84, 10004},         {85, 10006}, {86, 10081}, {87, 10021}, {88, 10029}, {89, 10007}, {128, 932},
        {129, 949},          {130, 1361}, {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
        {177, 1255},         {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {254, 437},
        {255, 850},
    };
    for (auto [charset, codePage] : Charsets)
        if (charset == fcharset)
            return codePage;
    return std::nullopt;
}

// True means the page has a row in the table. A decoder for it can still end up on the fallback if
// ICU cannot open the converter.
bool isKnownCodePage(int codePage)
{
    return findCodePage(codePage) != nullptr;
}

struct CodePageDecoder::State {
    // Starts on the fallback, so the constructor may return early and still leave a usable
    // decoder.
    const CodePage* page = &Fallback;
    ConverterPtr converter; // Icu, and the Korean converter of Johab
    // Not owned: points into the process-wide cache. Set whenever `page` is an `Icu` page, which
    // `isDoubleByte` and `isLeadByte` rely on.
    const CachedConverter* cached = nullptr;
};

// `requested_` keeps the number asked for, while `codePage()` reports the page really in use, so
// the two differ after a fallback.
CodePageDecoder::CodePageDecoder(int codePage) : requested_(codePage), state_(std::make_unique<State>())
{
    const CodePage* page = findCodePage(codePage);
    if (!page)
        return;
    if (page->decoding == Decoding::Icu || page->decoding == Decoding::Johab) {
        const char* name = page->decoding == Decoding::Johab ? "windows-949-2000" : page->icuName;
        state_->converter = cloneCachedConverter(name, &state_->cached);
        // A converter ICU cannot open leaves the decoder on the fallback.
        if (!state_->converter)
            return;
    }
    // Assigned last, once the converter is in hand: `decode` uses the converter of an `Icu` or
    // `Johab` page without checking it.
    state_->page = page;
}

// Defined here because destroying or replacing the `unique_ptr` needs the complete `State`.
CodePageDecoder::~CodePageDecoder() = default;
// Leaves the source without a state; the methods below test for that and treat it as Windows-1252.
CodePageDecoder::CodePageDecoder(CodePageDecoder&&) noexcept = default;
CodePageDecoder& CodePageDecoder::operator=(CodePageDecoder&&) noexcept = default;

int CodePageDecoder::codePage() const
{
    return state_ ? state_->page->number : Fallback.number;
}

bool CodePageDecoder::isDoubleByte() const
{
    if (!state_)
        return false;
    // Johab is answered before the cache is consulted, because its cached entry describes the
    // Korean Windows page, whose lead bytes are different.
    if (state_->page->decoding == Decoding::Johab)
        return true;
    return state_->page->decoding == Decoding::Icu && state_->cached->doubleByte;
}

bool CodePageDecoder::isLeadByte(unsigned char byte) const
{
    if (!state_)
        return false;
    switch (state_->page->decoding) {
    case Decoding::Johab: return isJohabLead(byte);
    case Decoding::Icu: return state_->cached->leadBytes[byte];
    default: return false;
    }
}

std::u16string CodePageDecoder::decode(std::string_view bytes)
{
    const CodePage& page = state_ ? *state_->page : Fallback;
    switch (page.decoding) {
    case Decoding::Windows1252:
        return decodeWindows1252(bytes);
    case Decoding::Icu:
        // Changes the converter's state, so one decoder must not be used by two threads at once;
        // separate decoders have separate clones.
        return convert(state_->converter.get(), bytes);
    case Decoding::Symbol: {
        std::u16string out(bytes.size(), u'\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            auto b = static_cast<unsigned char>(bytes[i]);
            const char16_t c = b < 0x20 ? char16_t(b) : MacSymbol[b - 0x20];
            // A 0 in the table marks a byte without a character: 0x61 gives U+03B1, while 0x80
            // gives U+FFFD.
            out[i] = c != 0 ? c : char16_t(ReplacementCharacter);
        }
        return out;
    }
    case Decoding::Table: {
        std::u16string out(bytes.size(), u'\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            auto b = static_cast<unsigned char>(bytes[i]);
            out[i] = b < 0x80 ? char16_t(b) : page.table[b - 0x80];
        }
        return out;
    }
    // Leaves the switch for the loop below, which handles Johab alone; the other kinds have
    // returned by now.
    case Decoding::Johab:
        break;
    }

    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += char16_t(lead);
            ++i;
            continue;
        }
        // A lead that is the last byte has no trail to read, so it is replaced alone, like a byte
        // that is no lead.
        if (!isJohabLead(lead) || i + 1 >= bytes.size()) {
            out += char16_t(ReplacementCharacter);
            ++i;
            continue;
        }
        auto trail = static_cast<unsigned char>(bytes[i + 1]);
        char16_t hangul = lead <= 0xD3 ? johabHangul(lead, trail) : 0;
        char euc[2];
        // Any nonzero result, U+FFFD included, uses up both bytes.
        if (hangul) {
            out += hangul;
        } else if (lead > 0xD3 && johabToEucKr(lead, trail, euc)) {
            // The pair may still be unassigned in the Korean page; the converter's callback then
            // supplies U+FFFD.
            out += convert(state_->converter.get(), std::string_view(euc, 2));
        } else {
            // The trail byte may be a character of its own (ASCII); only the lead is dropped.
            out += char16_t(ReplacementCharacter);
            // With 0x88 0x20, the space is no valid trail: the output is U+FFFD, and the next
            // round reads the space as itself.
            ++i;
            continue;
        }
        i += 2;
    }
    return out;
}

// Goes through `decode`, so replacements and the fallback are the same in both forms.
std::string CodePageDecoder::decodeToUtf8(std::string_view bytes)
{
    return utf8(decode(bytes));
}

} // namespace quill::platform::foundation
