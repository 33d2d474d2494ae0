#pragma once

#include "rivlet/css/RVCSSElement.h"
#include "rivlet/css/RVCSSNameTable.h"
#include "rivlet/css/RVCSSStyle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A CSS style sheet of the small CSS that rich-text conversion understands: tag, ".class",
// "#id", "tag.class" and "tag:pseudo" selectors and space-separated descendant chains.
// Rules are kept per selector, in the order selectors first appear; each selector has a
// weight (100 per "#" part, 10 per "." part, 1 per other part) that orders descendant rules
// in the cascade. "!important" is removed and ignored.
namespace quill {

class RVCSSStylesheet {
public:
    RVCSSStylesheet() = default;
    // A sheet parsed from CSS text.
    explicit RVCSSStylesheet(std::string_view styleBlock) { parseStyleBlock(styleBlock); }

    // The built-in sheet of HTML's default presentation; made once, then only read.
    static const RVCSSStylesheet& defaultStyleSheet();

    // Adds the rules of a CSS text. Comments are dropped wherever they are; a stray "}" is
    // skipped; an unclosed last block is ignored. Any text gives a result in time linear in
    // its length: rules that would copy declarations beyond a generous multiple of the text's
    // size (thousands of selectors sharing thousands of declarations) are dropped.
    void parseStyleBlock(std::string_view styleBlock);

    // Adds every rule of `other`, in its order, over the rules for the same selectors.
    void mergeStylesheet(const RVCSSStylesheet& other);

    // The cascaded style of an element: its tag's rule, the matching descendant rules by
    // ascending weight (ties in sheet order), its class rules (".class", then "tag.class"
    // per class), its id rule, and unless ignored its style attribute. nullopt when empty.
    // `matchedSelectors`, when given, receives the selectors that contributed (a class rule
    // as the bare class name), each once.
    std::optional<RVCSSStyle> mergedStyleDictionaryForElement(const RVCSSElement& element,
                                                               std::vector<std::string>* matchedSelectors,
                                                               bool ignoreInlineStyle) const;

    // Whether the element's cascaded style is its tag's alone, the same for every element of
    // that tag: it has no id, no class and (unless ignored) no style attribute, and no
    // descendant rule ends at its tag.
    bool cascadesByTagAlone(const RVCSSElement& element, bool ignoreInlineStyle) const;
    // Whether it is its tag's and its style attribute's alone, the same for every element of that
    // tag and inline style: it has no id and no class, and no descendant rule ends at its tag.
    bool cascadesByTagAndInlineStyle(const RVCSSElement& element) const;
    // The two parts of the above: whether the element has an id or a class (rules may match it
    // apart from its tag), and whether a descendant rule ends at the tag ("div p" at p), the same
    // for every element of it.
    static bool hasIdOrClass(const RVCSSElement& element);
    bool descendantRuleEndsAtTag(std::string_view tag) const;

    // The descendant selectors ("div p", ".note em") that match the element, in sheet order.
    std::vector<std::string> matchingComplexCascadingSelectorsForElement(const RVCSSElement& element) const;

    // The style stored for a selector; nullptr when there is none.
    const RVCSSStyle* style(std::string_view selector) const;
    std::vector<std::string_view> orderedSelectors() const;
    // 0 for an unknown selector.
    unsigned weightOfSelector(std::string_view selector) const;
    // Every selector and its style, in sheet order.
    std::string description() const;

private:
    // A rule's declarations with the interned ids of their property names (in the style's
    // order), so that the cascade merges by integer. Shared by the selectors of a group (and by
    // copies of the sheet) until one changes them.
    struct Declarations {
        RVCSSStyle style;
        std::vector<std::uint32_t> propertyIds;
    };
    struct Rule {
        std::uint32_t selectorOffset = 0; // in selectorText_
        std::uint32_t selectorLength = 0;
        unsigned weight = 0;
        std::size_t hash = 0; // of the selector, for the index
        std::shared_ptr<Declarations> declarations;
        std::uint32_t firstPart = 0; // in parts_, right to left; descendant selectors only
        std::uint32_t partCount = 0;
    };

    // A selector part or an element fact (tag name, id or class) as one integer: the name's id
    // in selectorNames_ times four plus the kind, so that equal keys mean equal facts.
    enum class PartKind : std::uint8_t { Tag, Class, Id, Empty };
    using FactKey = std::uint64_t;
    static constexpr FactKey EmptyPart = static_cast<FactKey>(PartKind::Empty);
    static FactKey factKey(PartKind kind, std::uint32_t nameId) { return FactKey{nameId} << 2 | static_cast<FactKey>(kind); }
    // The bit of a fact among the 256 of an ancestor filter.
    static std::uint8_t ancestorBit(FactKey key) { return static_cast<std::uint8_t>((key * 0x9E3779B97F4A7C15ull) >> 56); }

    // A descendant rule that can match, filed under the key of its right-most part.
    struct ComplexEntry {
        FactKey key;
        std::uint32_t weight;
        std::uint32_t position; // in rules_
        // Bits (of the 256 of Lineage::ancestorBits) of up to four of its ancestor parts: a rule
        // with one of them clear cannot match, which rejects most rules before any walk.
        std::array<std::uint8_t, 4> ancestorBits;
    };

    // The facts of an element and its ancestors that some selector part names, read once per
    // cascade: for the element, then each ancestor up to the root, the number of its keys
    // followed by the keys.
    struct Lineage {
        std::vector<FactKey> facts;
        std::array<std::uint64_t, 4> ancestorBits{}; // of every ancestor's keys
        // Which ancestors (bit i for the i-th above the element) have each key: an open-
        // addressing table, a power of two in size. Left empty for lineages deeper than 64,
        // whose matching walks `facts` instead.
        struct Holders {
            FactKey key;
            std::uint64_t ancestors;
        };
        std::vector<Holders> holders;
        unsigned holderBits = 0;
        std::uint64_t ancestorsWith(FactKey key) const;
        void indexAncestors();
        bool mayMatch(const ComplexEntry& entry) const
        {
            auto has = [this](std::uint8_t bit) { return (ancestorBits[bit >> 6] >> (bit & 63)) & 1; };
            const auto& bits = entry.ancestorBits;
            return has(bits[0]) && has(bits[1]) && has(bits[2]) && has(bits[3]);
        }
    };

    std::string_view selectorOf(const Rule& rule) const
    {
        return std::string_view(selectorText_).substr(rule.selectorOffset, rule.selectorLength);
    }
    std::shared_ptr<Declarations> makeDeclarations(RVCSSStyle style);
    void internNewProperties(Declarations& declarations);
    void addRule(std::string_view selectorGroup, std::string_view declarations, std::size_t& budget);
    void addStyle(std::string_view selector, std::shared_ptr<Declarations> declarations);
    void insertIntoIndex(std::uint32_t position);
    void rebuildComplexIndex();
    const Rule* rule(std::string_view selector) const;
    void gatherLineage(const RVCSSElement& element, std::optional<std::string_view> id,
                       std::optional<std::string_view> classes, Lineage& lineage) const;
    bool matchesAncestors(const Rule& rule, const Lineage& lineage) const;
    // Whether some descendant rule's right-most part is this tag, id or class.
    bool complexRuleEndsAt(PartKind kind, std::string_view name) const;
    // The complexIndex_ entries of the descendant rules that match; answers whether they are
    // already by ascending weight and sheet order (when they come from one bucket).
    bool matchingComplexEntries(const RVCSSElement& element, std::optional<std::string_view> id,
                                std::optional<std::string_view> classes, std::vector<std::uint32_t>& matched) const;
    // The properties of `applied` (weakest first) and then of the inline style, when given,
    // merged: each property at its first setting's place with its last setting's value. The
    // inline style's values are moved from.
    RVCSSStyle mergeDeclarations(const std::vector<const Declarations*>& applied, RVCSSStyle* inlineStyle) const;

    std::vector<Rule> rules_;
    std::string selectorText_; // every selector, one after another
    std::vector<FactKey> parts_;
    // Open addressing over positions in rules_ (NoRule when free); a power of two in size.
    std::vector<std::uint32_t> index_;
    // Tag names, ids and classes of descendant selectors' parts.
    RVCSSNameTable selectorNames_;
    RVCSSNameTable propertyNames_;
    // Descendant rules by key of their right-most part, then by weight and position: the cascade
    // looks only at the rules whose right-most part is the element's tag, id or a class.
    std::vector<ComplexEntry> complexIndex_;
    std::size_t complexRuleCount_ = 0;
    std::string scratch_; // the normalized selector group while parsing
};

} // namespace quill
