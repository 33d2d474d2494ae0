#pragma once

#include <cstdint>
#include <string_view>

// The RTF control words the reader knows, in one sorted table. Each word has a kind, which
// decides how its parameter is taken and which dispatcher runs it, an action, and a value:
// - Flag: runs with `value` and ignores any parameter (forced values such as "\uld" 257);
// - Value: runs with the parameter, or with `value` when there is none;
// - Toggle: on without a parameter or with a non-zero one, off with 0;
// - Symbol: inserts the character `value`;
// - Destination: the group it opens collects or discards its text (`value` unused).
// A word that is not in the table is ignored with its parameter.
namespace quill {

enum class RTFControlKind : std::uint8_t { Flag, Value, Toggle, Symbol, Destination };

enum class RTFAction : std::uint8_t {
    None,
    // Text and paragraphs
    NewParagraph,
    PageBreak,
    HorizontalRule,
    UnicodeCharacter,
    UnicodeSkipCount,
    AnsiCodePage,
    DocumentCharset, // flag with the code page as value
    // Character formatting
    FontNumber,
    FontSize,
    FontMilliSize,
    Bold,
    Italic,
    Strike,
    Underline,      // toggle: "\ul", "\ul0"
    UnderlineStyle, // flag with the style as value
    SuperSubScript,
    ForegroundColor,
    BackgroundColor,
    Plain,
    FootnoteTable,
    // Paragraph formatting
    ParagraphDefault,
    Alignment,
    WritingDirection,
    FirstLineIndent,
    LeftIndent,
    RightIndent,
    LineSpacing,
    SpacingAfter,
    SpacingBefore,
    // Header tables
    FontCharset,
    ColorRed,
    ColorGreen,
    ColorBlue,
    ListStart,
    ListLevelStart,
    LevelNumberFormat,
    LevelStartAt,
    // Lists in the body
    ListID,
    ListLevel,
    // Paragraph numbering the older way ("{\*\pn ...}")
    NumberingLevel,    // value: "\pnlvlN"
    NumberingBody,     // flag with the level's kind: "\pnlvlbody", "\pnlvlblt"
    NumberingContinue, // "\pnlvlcont": a paragraph of the item before, without a marker
    NumberingKind,     // flag with the kind: "\pndec", "\pnucltr", ...
    NumberingStart,
    // Page set-up
    MarginLeft,
    MarginRight,
    MarginTop,
    MarginBottom,
    // Fields and objects
    Field,
    PictureType,
    PictureWidth,
    PictureHeight,
    PictureWidthGoal,
    PictureHeightGoal,
    WrapText,
    GraphicWidth,
    GraphicHeight,
    // Destinations
    SkipDestination,
    FontTable,
    ColorTable,
    ListTable,
    LevelMarker,
    ListText,
    NumberText,
    ParagraphNumbering,
    PageHeader,
    PageFooter,
    Footnote,
    Annotation,
    AnnotationAuthor,
    FieldInstruction,
    FieldResult,
    Picture,
    ShapePicture,
    NisusFileName,
    NeXTGraphic,
    DrawingObject,
    AnnotationsSidecar,
};

struct RTFControlWord {
    std::string_view name; // without the backslash; case matters
    RTFControlKind kind;
    RTFAction action;
    std::int32_t value;
};

// The entry of a word, or nullptr when the reader does not know it.
const RTFControlWord* findControlWord(std::string_view name);
// The same for a name whose hash the caller built as it read the letters, with
// controlWordHashStep from ControlWordHashSeed (the tokenizer does, so that the name is not
// read twice).
const RTFControlWord* findControlWord(std::string_view name, std::uint32_t hash);

// FNV-1a, a letter at a time.
constexpr std::uint32_t ControlWordHashSeed = 2166136261u;
constexpr std::uint32_t controlWordHashStep(std::uint32_t hash, char letter)
{
    return (hash ^ static_cast<unsigned char>(letter)) * 16777619u;
}

} // namespace quill
