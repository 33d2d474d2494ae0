/*
 * Turns the name of an RTF control word into its constant entry: a kind, an action and a number
 * whose sense depends on the entry, such as the character code 0x2022 for bullet or 2 for the
 * alignment word qc. The entries stand in one list, which is checked while compiling. A lookup
 * does not read that list directly but goes through an array of pointers into it, placed by hash.
 * Filling and searching must use the same hash and the same probing, or listed words would not be
 * found. Nothing here changes at run time, so lookups share no mutable state.
 */
#include "rtf/RTFControlWords.h"

#include "rivlet/text/RVCSSListStyle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace quill {

namespace {

using K = RTFControlKind;
using A = RTFAction;

// Sorted by name in byte order (upper case before lower case); checked at compile time.
constexpr RTFControlWord Words[] = {
    {"NeXTGraphic", K::Destination, A::NeXTGraphic, 0},
    {"annotation", K::Destination, A::Annotation, 0},
    {"ansicpg", K::Value, A::AnsiCodePage, 1252},
    {"atnauthor", K::Destination, A::SkipDestination, 0},
    {"atnid", K::Destination, A::AnnotationAuthor, 0},
    {"author", K::Destination, A::SkipDestination, 0},
    {"b", K::Toggle, A::Bold, 1},
    {"background", K::Destination, A::SkipDestination, 0},
    {"blue", K::Value, A::ColorBlue, 0},
    {"bullet", K::Symbol, A::None, 0x2022},
    {"buptim", K::Destination, A::SkipDestination, 0},
    {"cb", K::Value, A::BackgroundColor, 0},
    {"cell", K::Flag, A::NewParagraph, 0},
    {"cf", K::Value, A::ForegroundColor, 0},
    {"colortbl", K::Destination, A::ColorTable, 0},
    {"comment", K::Destination, A::SkipDestination, 0},
    {"creatim", K::Destination, A::SkipDestination, 0},
    {"dibitmap", K::Flag, A::PictureType, 0},
    {"do", K::Destination, A::DrawingObject, 0},
    {"doccomm", K::Destination, A::SkipDestination, 0},
    {"dpline", K::Flag, A::HorizontalRule, 0},
    {"emdash", K::Symbol, A::None, 0x2014},
    {"emfblip", K::Destination, A::SkipDestination, 0},
    {"emspace", K::Symbol, A::None, 0x2003},
    {"endash", K::Symbol, A::None, 0x2013},
    {"enspace", K::Symbol, A::None, 0x2002},
    {"f", K::Value, A::FontNumber, 0},
    {"fcharset", K::Value, A::FontCharset, 0},
    {"fi", K::Value, A::FirstLineIndent, 0},
    {"field", K::Flag, A::Field, 0},
    {"fldinst", K::Destination, A::FieldInstruction, 0},
    {"fldrslt", K::Destination, A::FieldResult, 0},
    {"fonttbl", K::Destination, A::FontTable, 0},
    {"footer", K::Destination, A::SkipDestination, 0},
    {"footerf", K::Destination, A::SkipDestination, 0},
    {"footerl", K::Destination, A::SkipDestination, 0},
    {"footerr", K::Destination, A::SkipDestination, 0},
    {"footnote", K::Destination, A::Footnote, 0},
    {"footnotetable", K::Value, A::FootnoteTable, 1},
    {"fs", K::Value, A::FontSize, 24},
    {"fsmilli", K::Value, A::FontMilliSize, 12000},
    {"ftncn", K::Destination, A::SkipDestination, 0},
    {"ftnsep", K::Destination, A::SkipDestination, 0},
    {"ftnsepc", K::Destination, A::SkipDestination, 0},
    {"generator", K::Destination, A::SkipDestination, 0},
    {"green", K::Value, A::ColorGreen, 0},
    {"header", K::Destination, A::SkipDestination, 0},
    {"headerf", K::Destination, A::SkipDestination, 0},
    {"headerl", K::Destination, A::SkipDestination, 0},
    {"headerr", K::Destination, A::SkipDestination, 0},
    {"height", K::Value, A::GraphicHeight, 0},
    {"i", K::Toggle, A::Italic, 1},
    {"ilvl", K::Value, A::ListLevel, 0},
    {"info", K::Destination, A::SkipDestination, 0},
    {"jarte", K::Destination, A::SkipDestination, 0},
    {"jpegblip", K::Flag, A::PictureType, 0},
    {"keywords", K::Destination, A::SkipDestination, 0},
    {"ldblquote", K::Symbol, A::None, 0x201C},
    {"levelmarker", K::Destination, A::LevelMarker, 0},
    {"levelnfc", K::Value, A::LevelNumberFormat, 0},
    {"levelstartat", K::Value, A::LevelStartAt, 1},
    {"li", K::Value, A::LeftIndent, 0},
    {"line", K::Flag, A::NewParagraph, 0},
    {"list", K::Flag, A::ListStart, 0},
    {"listlevel", K::Flag, A::ListLevelStart, 0},
    {"listoverridetable", K::Destination, A::SkipDestination, 0},
    {"listtable", K::Destination, A::ListTable, 0},
    {"listtext", K::Destination, A::ListText, 1},
    {"lquote", K::Symbol, A::None, 0x2018},
    {"ls", K::Value, A::ListID, 0},
    {"ltrpar", K::Flag, A::WritingDirection, 0},
    {"mac", K::Flag, A::DocumentCharset, 10000},
    {"macpict", K::Flag, A::PictureType, 0},
    {"margb", K::Value, A::MarginBottom, 0},
    {"margl", K::Value, A::MarginLeft, 0},
    {"margr", K::Value, A::MarginRight, 0},
    {"margt", K::Value, A::MarginTop, 0},
    {"nestcell", K::Flag, A::NewParagraph, 0},
    {"nisusfilename", K::Destination, A::NisusFileName, 0},
    // The text of a nested table again, for readers that do not know nested tables: the
    // nested cells have already been read where they stand.
    {"nonesttables", K::Destination, A::SkipDestination, 0},
    {"nonshppict", K::Destination, A::SkipDestination, 0},
    {"nosupersub", K::Flag, A::SuperSubScript, 0},
    {"objdata", K::Destination, A::SkipDestination, 0},
    {"object", K::Destination, A::SkipDestination, 0},
    {"operator", K::Destination, A::SkipDestination, 0},
    {"page", K::Flag, A::PageBreak, 0},
    {"pageFooter", K::Destination, A::PageFooter, 0},
    {"pageHeader", K::Destination, A::PageHeader, 0},
    {"papercolor", K::Destination, A::SkipDestination, 0},
    {"par", K::Flag, A::NewParagraph, 0},
    {"pard", K::Flag, A::ParagraphDefault, 0},
    {"pardirnatural", K::Flag, A::NewParagraph, 0},
    {"pc", K::Flag, A::DocumentCharset, 437},
    {"pca", K::Flag, A::DocumentCharset, 850},
    {"pich", K::Value, A::PictureHeight, 0},
    {"pichgoal", K::Value, A::PictureHeightGoal, 0},
    {"pict", K::Destination, A::Picture, 0},
    {"picw", K::Value, A::PictureWidth, 0},
    {"picwgoal", K::Value, A::PictureWidthGoal, 0},
    {"plain", K::Flag, A::Plain, 0},
    {"pn", K::Destination, A::ParagraphNumbering, 0},
    {"pndec", K::Flag, A::NumberingKind, RVCSSListStyleTypeDecimal},
    {"pngblip", K::Flag, A::PictureType, 0},
    {"pnlcltr", K::Flag, A::NumberingKind, RVCSSListStyleTypeLowerAlpha},
    {"pnlcrm", K::Flag, A::NumberingKind, RVCSSListStyleTypeLowerRoman},
    {"pnlvl", K::Value, A::NumberingLevel, 1},
    {"pnlvlblt", K::Flag, A::NumberingBody, RVCSSListStyleTypeDisc},
    {"pnlvlbody", K::Flag, A::NumberingBody, RVCSSListStyleTypeDecimal},
    {"pnlvlcont", K::Flag, A::NumberingContinue, 0},
    {"pnstart", K::Value, A::NumberingStart, 1},
    {"pntext", K::Destination, A::NumberText, 0},
    {"pnucltr", K::Flag, A::NumberingKind, RVCSSListStyleTypeUpperAlpha},
    {"pnucrm", K::Flag, A::NumberingKind, RVCSSListStyleTypeUpperRoman},
    {"printim", K::Destination, A::SkipDestination, 0},
    {"private", K::Destination, A::SkipDestination, 0},
    {"qc", K::Flag, A::Alignment, 2},
    {"qj", K::Flag, A::Alignment, 3},
    {"ql", K::Flag, A::Alignment, 0},
    {"qmspace", K::Symbol, A::None, 0x2005},
    {"qr", K::Flag, A::Alignment, 1},
    {"rdblquote", K::Symbol, A::None, 0x201D},
    {"red", K::Value, A::ColorRed, 0},
    {"revtim", K::Destination, A::SkipDestination, 0},
    {"ri", K::Value, A::RightIndent, 0},
    {"row", K::Flag, A::NewParagraph, 0},
    {"rquote", K::Symbol, A::None, 0x2019},
    {"rtlpar", K::Flag, A::WritingDirection, 1},
    {"rxe", K::Destination, A::SkipDestination, 0},
    {"sa", K::Value, A::SpacingAfter, 0},
    {"sb", K::Value, A::SpacingBefore, 0},
    {"sect", K::Flag, A::NewParagraph, 0},
    {"shppict", K::Destination, A::ShapePicture, 0},
    {"sl", K::Value, A::LineSpacing, 0},
    {"strike", K::Toggle, A::Strike, 1},
    {"stylesheet", K::Destination, A::SkipDestination, 0},
    {"sub", K::Flag, A::SuperSubScript, -1},
    {"subject", K::Destination, A::SkipDestination, 0},
    {"super", K::Flag, A::SuperSubScript, 1},
    {"tab", K::Symbol, A::None, 0x0009},
    {"tc", K::Destination, A::SkipDestination, 0},
    {"title", K::Destination, A::SkipDestination, 0},
    {"txe", K::Destination, A::SkipDestination, 0},
    {"u", K::Value, A::UnicodeCharacter, 0},
    {"uc", K::Value, A::UnicodeSkipCount, 1},
    {"ul", K::Toggle, A::Underline, 1},
    {"uld", K::Flag, A::UnderlineStyle, 257},
    {"uldash", K::Flag, A::UnderlineStyle, 513},
    {"uldashd", K::Flag, A::UnderlineStyle, 769},
    {"uldashdd", K::Flag, A::UnderlineStyle, 1025},
    {"uldb", K::Flag, A::UnderlineStyle, 9},
    {"ulhwave", K::Flag, A::UnderlineStyle, 2},
    {"ulldash", K::Flag, A::UnderlineStyle, 513},
    {"ulnone", K::Flag, A::UnderlineStyle, 0},
    {"ulth", K::Flag, A::UnderlineStyle, 2},
    {"ulthd", K::Flag, A::UnderlineStyle, 258},
    {"ulthdash", K::Flag, A::UnderlineStyle, 514},
    {"ulthdashd", K::Flag, A::UnderlineStyle, 770},
    {"ulthdashdd", K::Flag, A::UnderlineStyle, 1026},
    {"ulthldash", K::Flag, A::UnderlineStyle, 514},
    {"ululdbwave", K::Flag, A::UnderlineStyle, 9},
    {"ulwave", K::Flag, A::UnderlineStyle, 1},
    {"vellumixannotations", K::Destination, A::AnnotationsSidecar, 0},
    {"width", K::Value, A::GraphicWidth, 0},
    {"wmetafile", K::Flag, A::PictureType, 0},
    {"wraptext", K::Value, A::WrapText, 0},
    {"xe", K::Destination, A::SkipDestination, 0},
};

// Compares each name with the one before it, which is enough to prove the whole list ordered.
// Order goes by byte value, so the N (78) of NeXTGraphic precedes the a (97) of annotation, and a
// name comes before a longer one that begins with it, as f before fcharset.
constexpr bool isSorted()
{
    for (std::size_t i = 1; i < std::size(Words); ++i) {
        // Strictly less, so two equal neighbours fail as well; in a sorted list equal names could
        // only be neighbours.
        if (!(Words[i - 1].name < Words[i].name))
            return false;
    }
    return true;
}
// The lookup goes by hash and would work with any order; what it needs from this check is that
// names are unique. A repeated name would get a second slot further along the probe path, and the
// search, which stops at the first match, would never return it.
static_assert(isSorted(), "the control word table must be sorted by name, each name once");

} // namespace

namespace {

// An open-addressed hash table of the words, built at compile time, instead of a search of
// the sorted list: looked up for every control word of a document.
constexpr std::size_t Slots = 1024; // a power of two, well above the number of words
// Keeps more than half of the slots free: 511 words pass, 512 do not. Free slots keep the probe
// paths short and are also what ends the search for an unknown name; in a full table that search
// would never stop. If the list outgrows the limit, double Slots so that it stays a power of two.
static_assert(std::size(Words) < Slots / 2);

// Folds in the characters one at a time, from first to last, so code that applies the same seed
// and step while it reads a name reaches the same value and can pass it to the two-argument
// lookup.
constexpr std::uint32_t nameHash(std::string_view name)
{
    // An empty name keeps the bare seed as its hash. It still finds nothing, as no entry has an
    // empty name.
    std::uint32_t hash = ControlWordHashSeed;
    for (const char c : name)
        hash = controlWordHashStep(hash, c);
    return hash;
}

// Evaluated by the compiler, so there is no start-up work and no static initialiser can see it
// half filled. It holds pointers, not copies: what a lookup returns is the element of Words
// itself, valid for the whole run of the program.
constexpr std::array<const RTFControlWord*, Slots> Table = [] {
    // The braces set each pointer to null, the mark of a free slot for the filling and for the
    // search.
    std::array<const RTFControlWord*, Slots> slots{};
    // Taken by reference because its address is stored below; a copy would be gone after its turn
    // of the loop.
    for (const RTFControlWord& word : Words) {
        // The mask is 1023 and keeps the low ten bits: a hash of 0x12345 starts at slot 0x345,
        // which is 837.
        std::size_t slot = nameHash(word.name) & (Slots - 1);
        // A word whose slot is taken moves on to the next free one, and the mask leads from slot
        // 1023 back to 0. Entries are never removed, so no gap opens between a word's first slot
        // and its final one, which the search relies on.
        while (slots[slot])
            slot = (slot + 1) & (Slots - 1);
        slots[slot] = &word;
    }
    return slots;
}();

} // namespace

// For callers that have no hash at hand. The name comes without backslash and number: fs is found,
// fs24 is not.
const RTFControlWord* findControlWord(std::string_view name)
{
    return findControlWord(name, nameHash(name));
}

// The hash must be what nameHash gives for this same name. It is not checked: another value starts
// the search elsewhere, and a listed word may then come back as null. Null is also the ordinary
// answer for an unknown word, so callers have to test for it.
const RTFControlWord* findControlWord(std::string_view name, std::uint32_t hash)
{
    // Follows the same path as the filling of the table. It needs no end condition, since the
    // steps reach every slot in turn and some are free.
    for (std::size_t slot = hash & (Slots - 1);; slot = (slot + 1) & (Slots - 1)) {
        const RTFControlWord* word = Table[slot];
        // A free slot proves the name absent: the filling would have put it here or earlier on
        // this path.
        if (!word)
            return nullptr;
        // Compared by hand: the names are a few letters, shorter than the set-up of a memcmp call.
        if (word->name.size() == name.size()) {
            std::size_t i = 0;
            // The lengths are already equal, so one bound serves both names. Case counts:
            // pageheader does not match pageHeader.
            while (i < name.size() && word->name[i] == name[i])
                ++i;
            // Different names can meet on one path, so only a full match ends the search. For fi
            // against fs, i stops at 1, short of 2, and the next slot is tried.
            if (i == name.size())
                return word;
        }
    }
}

} // namespace quill
