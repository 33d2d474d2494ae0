#pragma once

#include "rivlet/RVCSSElement.h"
#include "rivlet/RVCSSStyle.h"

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
    enum class PartKind : std::uint8_t { Tag, Class, Id, Empty };
    // One space-separated part of a descendant selector: its name is
    // selectorText_[offset, offset + length) without "#" or ".".
    struct Part {
        PartKind kind;
        std::uint32_t offset;
        std::uint32_t length;
        std::size_t hash; // of kind and name, see factHash
    };
    struct Rule {
        std::uint32_t selectorOffset = 0; // in selectorText_
        std::uint32_t selectorLength = 0;
        unsigned weight = 0;
        std::size_t hash = 0; // of the selector, for the index
        // Shared by the selectors of a group (and by copies of the sheet) until one changes it.
        std::shared_ptr<RVCSSStyle> style;
        std::uint32_t firstPart = 0; // in parts_, right to left; descendant selectors only
        std::uint32_t partCount = 0;
    };

    // What matching reads of an element and its ancestors, read once per match.
    struct ElementFacts {
        std::string_view name;
        std::optional<std::string_view> id;
        std::size_t nameHash = 0;
        std::size_t idHash = 0;
        std::uint32_t firstClass = 0; // in Lineage::classes
        std::uint32_t classCount = 0;
    };
    struct ClassFact {
        std::string_view name;
        std::size_t hash;
    };
    struct Lineage {
        std::vector<ElementFacts> elements; // the element, then its ancestors up to the root
        std::vector<ClassFact> classes;
        // Bits of the hashes of every ancestor's name, id and classes: a part whose bit is
        // clear matches no ancestor, which rejects most descendant rules at once.
        std::array<std::uint64_t, 16> ancestorBits{};
        bool mayHaveAncestor(std::size_t hash) const { return (ancestorBits[(hash >> 6) & 15] >> (hash & 63)) & 1; }
    };

    std::string_view selectorOf(const Rule& rule) const
    {
        return std::string_view(selectorText_).substr(rule.selectorOffset, rule.selectorLength);
    }
    std::string_view nameOf(const Part& part) const
    {
        return std::string_view(selectorText_).substr(part.offset, part.length);
    }
    void addRule(std::string_view selectorGroup, std::string_view declarations, std::size_t& budget);
    void addStyle(std::string_view selector, std::shared_ptr<RVCSSStyle> style);
    void insertIntoIndex(std::uint32_t position);
    void rebuildComplexIndex();
    const Rule* rule(std::string_view selector) const;
    static std::size_t factHash(PartKind kind, std::string_view name);
    bool partMatches(const Part& part, const ElementFacts& candidate, const Lineage& lineage) const;
    bool matches(const Rule& rule, const Lineage& lineage) const;
    std::vector<std::uint32_t> matchingComplexRules(const RVCSSElement& element) const;

    std::vector<Rule> rules_;
    std::string selectorText_; // every selector, one after another
    std::vector<Part> parts_;
    // Open addressing over positions in rules_ (NoRule when free); a power of two in size.
    std::vector<std::uint32_t> index_;
    // Descendant rules by the hash of their right-most part, then by position: the cascade
    // looks only at the rules whose right-most part names the element's tag, id or a class.
    std::vector<std::pair<std::size_t, std::uint32_t>> complexIndex_;
    std::size_t complexRuleCount_ = 0;
    std::string scratch_; // the normalized selector group while parsing
};

} // namespace quill
