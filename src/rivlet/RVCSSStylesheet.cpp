#include "rivlet/RVCSSStylesheet.h"

#include "rivlet/NSStringCSS.h"
#include "rivlet/RVCSSScanner.h"
#include "rivlet/RVCSSShorthands.h"

#include <algorithm>
#include <unordered_set>

namespace quill {
namespace {

// Declarations copied into rules may exceed the text's length by this factor (a selector
// group shares its declarations with each selector) before further rules are dropped.
constexpr std::size_t CopiedDeclarationsPerByte = 2;
constexpr std::size_t MinimumDeclarationBudget = 1 << 16;

// Calls `visit` with every piece of `text` between single spaces, empty pieces included.
template <typename Visit>
void forEachSpaceSeparated(std::string_view text, Visit visit)
{
    for (std::size_t i = 0;;) {
        const std::size_t space = text.find(' ', i);
        if (space == std::string_view::npos) {
            visit(text.substr(i));
            return;
        }
        visit(text.substr(i, space - i));
        i = space + 1;
    }
}

std::string normalizedSelectorGroup(std::string_view text)
{
    std::string out;
    forEachSpaceSeparated(text, [&out](std::string_view part) {
        if (part.empty())
            return;
        if (!out.empty())
            out += ' ';
        out += part;
    });
    return out;
}

std::string_view trimmed(std::string_view text)
{
    RVCSSScanner scanner(text);
    scanner.skipWhitespace();
    text.remove_prefix(scanner.scanLocation());
    // Trailing white space: step back over whole characters.
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4)
            --start;
        RVCSSScanner tail(text.substr(start));
        tail.skipWhitespace();
        if (tail.scanLocation() != text.size() - start)
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

unsigned selectorWeight(std::string_view selector)
{
    unsigned weight = 0;
    forEachSpaceSeparated(selector, [&weight](std::string_view part) {
        if (part.empty())
            return;
        weight += part.front() == '#' ? 100 : part.front() == '.' ? 10 : 1;
    });
    return weight;
}

// "!important", in any case, removed from a value, which is then trimmed.
void removeImportant(std::string& value)
{
    static constexpr std::string_view Important = "!important";
    std::size_t bang = value.find('!');
    if (bang != std::string::npos) {
        std::string kept;
        std::size_t from = 0;
        for (; bang != std::string::npos; bang = value.find('!', bang + 1)) {
            if (value.size() - bang < Important.size())
                break;
            bool same = true;
            for (std::size_t k = 1; k < Important.size() && same; ++k)
                same = (value[bang + k] | 0x20) == Important[k];
            if (same) {
                kept.append(value, from, bang - from);
                from = bang + Important.size();
                bang = from - 1;
            }
        }
        if (from) {
            kept.append(value, from);
            value = std::move(kept);
        }
    }
    const std::string_view inner = trimmed(value);
    if (inner.size() != value.size())
        value = std::string(inner);
}

} // namespace

const RVCSSStylesheet::Rule* RVCSSStylesheet::rule(std::string_view selector) const
{
    const auto it = ruleIndex_.find(selector);
    return it == ruleIndex_.end() ? nullptr : &rules_[it->second];
}

const RVCSSStyle* RVCSSStylesheet::style(std::string_view selector) const
{
    const Rule* found = rule(selector);
    return found ? &found->style : nullptr;
}

unsigned RVCSSStylesheet::weightOfSelector(std::string_view selector) const
{
    const Rule* found = rule(selector);
    return found ? found->weight : 0;
}

std::vector<std::string_view> RVCSSStylesheet::orderedSelectors() const
{
    std::vector<std::string_view> selectors;
    selectors.reserve(rules_.size());
    for (const Rule& r : rules_)
        selectors.push_back(r.selector);
    return selectors;
}

std::string RVCSSStylesheet::description() const
{
    std::string out = "{\n";
    for (const Rule& r : rules_)
        out += "    " + r.selector + " = " + r.style.description() + ";\n";
    out += '}';
    return out;
}

void RVCSSStylesheet::addStyle(std::string_view selector, RVCSSStyle style)
{
    if (const auto it = ruleIndex_.find(selector); it != ruleIndex_.end()) {
        rules_[it->second].style.addEntriesFrom(std::move(style));
        return;
    }
    Rule added;
    added.selector = std::string(selector);
    added.weight = selectorWeight(selector);
    added.style = std::move(style);
    std::vector<std::string_view> parts;
    forEachSpaceSeparated(selector, [&parts](std::string_view part) { parts.push_back(part); });
    if (parts.size() >= 2) {
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            const std::string_view part = *it;
            PartKind kind = PartKind::Tag;
            std::string_view name = part;
            if (part.empty())
                kind = PartKind::Empty;
            else if (part.front() == '#')
                kind = PartKind::Id, name.remove_prefix(1);
            else if (part.front() == '.')
                kind = PartKind::Class, name.remove_prefix(1);
            added.parts.push_back({kind, std::string(name), factHash(kind, name)});
        }
        complexRules_.push_back(rules_.size());
    }
    ruleIndex_.emplace(added.selector, rules_.size());
    rules_.push_back(std::move(added));
}

void RVCSSStylesheet::addRule(std::string_view selectorGroup, std::string_view declarations, std::size_t& budget)
{
    RVCSSStyle cleaned = dictionaryOfCSSStyles(declarations);
    cleaned.forEachValue([](RVCSSValue& value) {
        if (auto* text = std::get_if<std::string>(&value)) {
            removeImportant(*text);
        } else {
            for (std::string& item : std::get<std::vector<std::string>>(value))
                removeImportant(item);
        }
    });
    expandCSSShorthands(cleaned);

    for (std::size_t start = 0; start <= selectorGroup.size();) {
        std::size_t comma = selectorGroup.find(',', start);
        if (comma == std::string_view::npos)
            comma = selectorGroup.size();
        std::string_view selector = trimmed(selectorGroup.substr(start, comma - start));
        start = comma + 1;

        const std::size_t cost = std::max<std::size_t>(cleaned.size(), 1);
        if (cost > budget)
            return;
        budget -= cost;

        const std::size_t colon = selector.find(':');
        if (colon == std::string_view::npos) {
            // The last selector of the group takes the declarations themselves.
            addStyle(selector, start > selectorGroup.size() ? std::move(cleaned) : cleaned);
            continue;
        }
        // "a:active { color: red }" is stored as "active:color" under "a".
        const std::string_view pseudoClass = selector.substr(colon + 1);
        RVCSSStyle prefixed;
        for (const auto& [name, value] : cleaned) {
            std::string property;
            property.reserve(pseudoClass.size() + 1 + name.size());
            property.append(pseudoClass).append(":").append(name);
            prefixed.set(std::move(property), value);
        }
        addStyle(selector.substr(0, colon), std::move(prefixed));
    }
}

void RVCSSStylesheet::parseStyleBlock(std::string_view css)
{
    std::size_t budget = std::max(css.size() * CopiedDeclarationsPerByte, MinimumDeclarationBudget);
    std::size_t level = 0;
    std::size_t mark = 0;
    std::string selector;
    // Text of the current selector or block that came before a comment.
    std::string pending;
    auto segment = [&](std::size_t end) -> std::string_view {
        if (pending.empty())
            return css.substr(mark, end - mark);
        pending.append(css, mark, end - mark);
        return pending;
    };

    for (std::size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '/') {
            if (i + 1 < css.size() && css[i + 1] == '*') {
                const std::size_t close = css.find("*/", i + 2);
                if (close == std::string_view::npos)
                    return; // an unclosed comment runs to the end
                pending.append(css, mark, i - mark);
                mark = close + 2;
                i = close + 1;
            }
        } else if (c == '{') {
            if (level == 0) {
                selector = normalizedSelectorGroup(segment(i));
                pending.clear();
                mark = i + 1;
            }
            ++level;
        } else if (c == '}') {
            if (level == 0) {
                // A stray "}" closes nothing; what follows it is read afresh.
                pending.clear();
                mark = i + 1;
            } else if (--level == 0) {
                addRule(selector, segment(i), budget);
                pending.clear();
                mark = i + 1;
            }
        }
    }
}

void RVCSSStylesheet::mergeStylesheet(const RVCSSStylesheet& other)
{
    if (&other == this)
        return; // every rule would be set over itself
    for (const Rule& r : other.rules_)
        addStyle(r.selector, r.style);
}

std::size_t RVCSSStylesheet::factHash(PartKind kind, std::string_view name)
{
    return std::hash<std::string_view>{}(name) * 4 + static_cast<std::size_t>(kind);
}

bool RVCSSStylesheet::matches(const Rule& r, const Lineage& lineage)
{
    auto partMatches = [](const Part& part, const ElementFacts& candidate) {
        switch (part.kind) {
        case PartKind::Tag:
            return candidate.nameHash == part.hash && candidate.name == part.name;
        case PartKind::Id:
            return candidate.id && candidate.idHash == part.hash && *candidate.id == part.name;
        case PartKind::Class:
            for (std::size_t k = 0; k < candidate.classHashes.size(); ++k)
                if (candidate.classHashes[k] == part.hash && candidate.classes[k] == part.name)
                    return true;
            return false;
        case PartKind::Empty:
            break;
        }
        return false;
    };
    const auto& elements = lineage.elements;
    if (!partMatches(r.parts.front(), elements.front()))
        return false;
    for (std::size_t i = 1; i < r.parts.size(); ++i)
        if (r.parts[i].kind == PartKind::Empty || !lineage.mayHaveAncestor(r.parts[i].hash))
            return false;
    // Each further part (right to left) must match an ancestor above the previous match; the
    // nearest one is always the best choice, so no backtracking is needed.
    std::size_t current = 0;
    for (std::size_t i = 1; i < r.parts.size(); ++i) {
        do
            ++current;
        while (current < elements.size() && !partMatches(r.parts[i], elements[current]));
        if (current >= elements.size())
            return false;
    }
    return true;
}

std::vector<std::size_t> RVCSSStylesheet::matchingComplexRules(const RVCSSElement& element) const
{
    std::vector<std::size_t> matched;
    if (complexRules_.empty())
        return matched;
    Lineage lineage;
    auto note = [&lineage](std::size_t hash) { lineage.ancestorBits[(hash >> 6) & 15] |= std::uint64_t{1} << (hash & 63); };
    for (const RVCSSElement* e = &element; e; e = e->parentElement()) {
        const bool ancestor = e != &element;
        ElementFacts& facts = lineage.elements.emplace_back();
        facts.name = e->name();
        facts.nameHash = factHash(PartKind::Tag, facts.name);
        if (ancestor)
            note(facts.nameHash);
        facts.id = e->attribute("id");
        if (facts.id) {
            facts.idHash = factHash(PartKind::Id, *facts.id);
            if (ancestor)
                note(facts.idHash);
        }
        if (const auto classes = e->attribute("class")) {
            forEachSpaceSeparated(*classes, [&](std::string_view word) {
                facts.classes.push_back(word);
                facts.classHashes.push_back(factHash(PartKind::Class, word));
                if (ancestor)
                    note(facts.classHashes.back());
            });
        }
    }
    for (const std::size_t position : complexRules_)
        if (matches(rules_[position], lineage))
            matched.push_back(position);
    return matched;
}

std::vector<std::string> RVCSSStylesheet::matchingComplexCascadingSelectorsForElement(const RVCSSElement& element) const
{
    std::vector<std::string> selectors;
    for (const std::size_t position : matchingComplexRules(element))
        selectors.push_back(rules_[position].selector);
    return selectors;
}

std::optional<RVCSSStyle> RVCSSStylesheet::mergedStyleDictionaryForElement(const RVCSSElement& element,
                                                                           std::vector<std::string>* matchedSelectors,
                                                                           bool ignoreInlineStyle) const
{
    RVCSSStyle merged;
    std::vector<std::string> matched;
    std::unordered_set<std::string> seen;
    auto record = [&](std::string_view selector) {
        if (matchedSelectors && seen.emplace(selector).second)
            matched.emplace_back(selector);
    };

    const std::string_view tag = element.name();
    if (const RVCSSStyle* tagStyle = style(tag))
        merged = *tagStyle;

    std::vector<std::size_t> descendantRules = matchingComplexRules(element);
    std::stable_sort(descendantRules.begin(), descendantRules.end(),
                     [this](std::size_t a, std::size_t b) { return rules_[a].weight < rules_[b].weight; });
    for (const std::size_t position : descendantRules) {
        merged.addEntriesFrom(rules_[position].style);
        record(rules_[position].selector);
    }

    if (const auto classes = element.attribute("class")) {
        std::string selector;
        forEachSpaceSeparated(*classes, [&](std::string_view className) {
            selector.clear();
            selector += '.';
            selector += className;
            if (const RVCSSStyle* classStyle = style(selector)) {
                merged.addEntriesFrom(*classStyle);
                record(className);
            }
            selector.assign(tag);
            selector += '.';
            selector += className;
            if (const RVCSSStyle* tagClassStyle = style(selector)) {
                merged.addEntriesFrom(*tagClassStyle);
                record(selector);
            }
        });
    }

    if (const auto id = element.attribute("id")) {
        std::string selector(1, '#');
        selector.append(*id);
        if (const RVCSSStyle* idStyle = style(selector)) {
            merged.addEntriesFrom(*idStyle);
            record(selector);
        }
    }

    if (!ignoreInlineStyle) {
        if (const auto inlineText = element.attribute("style")) {
            RVCSSStyle inlineStyle = dictionaryOfCSSStyles(*inlineText);
            expandCSSShorthands(inlineStyle);
            merged.addEntriesFrom(std::move(inlineStyle));
        }
    }

    if (matchedSelectors)
        *matchedSelectors = std::move(matched);
    if (merged.empty())
        return std::nullopt;
    return merged;
}

} // namespace quill
