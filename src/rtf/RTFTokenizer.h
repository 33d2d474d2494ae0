#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Splits RTF text into tokens: group braces, control words with their numeric parameter,
// control symbols, "\'hh" bytes, "\bin" data and runs of plain text. CR and LF outside a
// control symbol are dropped, as RTF ignores them. The tokenizer never reads past the end:
// a truncated word, parameter, hexadecimal byte or binary run ends where the input ends.
namespace quill {

enum class RTFTokenKind : std::uint8_t {
    End,
    GroupStart,    // "{"
    GroupEnd,      // "}"
    ControlWord,   // "\name" with an optional parameter
    ControlSymbol, // "\" and one non-letter: `symbol`
    HexByte,       // "\'hh": `byte`
    Binary,        // the data after "\binN": `text`
    Text,          // a run of characters up to the next "\", "{", "}", CR or LF
};

struct RTFToken {
    RTFTokenKind kind = RTFTokenKind::End;
    std::string_view text; // the word's letters, the binary data or the text run
    std::optional<std::int32_t> parameter;
    std::uint32_t nameHash = 0; // a control word's: the hash findControlWord files its name under
    char symbol = 0;
    unsigned char byte = 0;
};

class RTFTokenizer {
public:
    // Parameters beyond these bounds saturate rather than overflow.
    static constexpr std::int32_t MaximumParameter = 2147483647;
    static constexpr std::int32_t MinimumParameter = -2147483647 - 1;

    explicit RTFTokenizer(std::string_view input) : input_(input) {}

    RTFToken next();

    // Skips to the end of the group the tokenizer is in, the closing brace included; answers
    // false when the input ends first. Escaped braces and "\bin" data do not count as braces.
    bool skipGroup();

    std::size_t position() const { return position_; }
    bool atEnd() const { return position_ >= input_.size(); }

private:
    // Reads a control word, or the data after "\bin", into `token` (still of kind End).
    void controlWord(RTFToken& token);
    std::int32_t parameterDigits(bool negative);

    std::string_view input_;
    std::size_t position_ = 0;
};

} // namespace quill
