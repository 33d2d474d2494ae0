#pragma once

#include "rivlet/RVCSSElement.h"
#include "rivlet/RVCSSStyle.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    enum class PartKind { Tag, Class, Id, Empty };
    struct Part {
        PartKind kind;
        std::string name; // without "#" or "."
        std::size_t hash; // of kind and name, see factHash
    };
    struct Rule {
        std::string selector;
        unsigned weight = 0;
        RVCSSStyle style;
        std::vector<Part> parts; // right to left; filled for descendant selectors only
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    // What matching reads of an element and its ancestors, read once per match.
    struct ElementFacts {
        std::string_view name;
        std::optional<std::string_view> id;
        std::vector<std::string_view> classes;
        std::size_t nameHash = 0;
        std::size_t idHash = 0;
        std::vector<std::size_t> classHashes;
    };
    struct Lineage {
        std::vector<ElementFacts> elements; // the element, then its ancestors up to the root
        // Bits of the hashes of every ancestor's name, id and classes: a part whose bit is
        // clear matches no ancestor, which rejects most descendant rules at once.
        std::array<std::uint64_t, 16> ancestorBits{};
        bool mayHaveAncestor(std::size_t hash) const { return (ancestorBits[(hash >> 6) & 15] >> (hash & 63)) & 1; }
    };

    void addRule(std::string_view selectorGroup, std::string_view declarations, std::size_t& budget);
    void addStyle(std::string_view selector, RVCSSStyle style);
    const Rule* rule(std::string_view selector) const;
    static std::size_t factHash(PartKind kind, std::string_view name);
    static bool matches(const Rule& rule, const Lineage& lineage);
    std::vector<std::size_t> matchingComplexRules(const RVCSSElement& element) const;

    std::vector<Rule> rules_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> ruleIndex_;
    std::vector<std::size_t> complexRules_; // positions in rules_ of descendant selectors
};

} // namespace quill
