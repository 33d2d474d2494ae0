/*
 * Parses CSS text into rules and computes the style that applies to an element. parseStyleBlock
 * splits the text into selector groups and bodies, addRule cleans a body and hands it to addStyle
 * for each selector, and addStyle appends a rule or merges into the one already stored under that
 * selector. Rules keep the order of their first appearance and are found through a hash index;
 * those with a space in the selector also get an entry in complexIndex_, which must be rebuilt
 * after such rules are added and before elements are matched. mergedStyleDictionaryForElement
 * collects the declarations that apply, weakest first, and mergeDeclarations folds them into one
 * style, the inline style last.
 */
#include "rivlet/css/RVCSSStylesheet.h"

#include "rivlet/css/NSStringCSS.h"
#include "rivlet/css/RVCSSScanner.h"
#include "rivlet/css/RVCSSShorthands.h"

#include <algorithm>
#include <bit>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace quill {
namespace {

// Declarations copied into rules may exceed the text's length by this factor (a selector
// group shares its declarations with each selector) before further rules are dropped.
constexpr std::size_t CopiedDeclarationsPerByte = 2;
// The floor matters for small sheets: at two declarations per byte, a text of up to 32768 bytes
// gets this budget of 65536 rather than its own length's share.
constexpr std::size_t MinimumDeclarationBudget = 1 << 16;

// Calls `visit` with every piece of `text` between single spaces, empty pieces included.
template <typename Visit>
void forEachSpaceSeparated(std::string_view text, Visit visit)
{
    // A text with n spaces gives n + 1 pieces, so a selector containing a space gives at least
    // two, which rebuildComplexIndex relies on when it divides by the part count less one. An
    // empty text gives one empty piece.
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

// The group with runs of spaces made single and spaces at its ends dropped, into `out`.
void normalizeSelectorGroup(std::string_view text, std::string& out)
{
    out.clear();
    forEachSpaceSeparated(text, [&out](std::string_view part) {
        // Two spaces in a row, or one at an end, show up as an empty piece; skipping those is what
        // collapses the runs: " a  b " becomes "a b".
        if (part.empty())
            return;
        if (!out.empty())
            out += ' ';
        out += part;
    });
}

// The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage return.
bool isASCIIWhitespace(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The result is a view into `text`, so it lives no longer than the caller's characters. White
// space beyond ASCII is left to RVCSSScanner to recognise, which is why a non-ASCII byte at either
// end takes the slow path.
std::string_view trimmed(std::string_view text)
{
    // Most texts begin and end with a visible ASCII character and need no scanning.
    if (text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 && !isASCIIWhitespace(text.front()) &&
                         static_cast<unsigned char>(text.back()) < 0x80 && !isASCIIWhitespace(text.back())))
        return text;
    RVCSSScanner scanner(text);
    scanner.skipWhitespace();
    text.remove_prefix(scanner.scanLocation());
    // Trailing white space: step back over whole characters.
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // UTF-8 continuation bytes have the form 10xxxxxx; stepping over them finds the first byte
        // of the last character. The bound of four bytes, the longest UTF-8 sequence, keeps
        // malformed text from being scanned far back.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4)
            --start;
        RVCSSScanner tail(text.substr(start));
        tail.skipWhitespace();
        // The last character is white space only if the scanner consumed all of it; otherwise the
        // visible end has been reached.
        if (tail.scanLocation() != text.size() - start)
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// Adds 100 for a part starting with "#", 10 for one starting with "." and 1 for another, so "#nav
// .item a" weighs 111. Empty pieces add nothing.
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
        // `kept` collects the text between the markers and `from` is where the text not yet copied
        // begins. For "red !IMPORTANT", the marker is found at 4, `kept` becomes "red ", `from`
        // becomes 14, and the final trim leaves "red".
        std::string kept;
        std::size_t from = 0;
        for (; bang != std::string::npos; bang = value.find('!', bang + 1)) {
            // Too little text is left for a whole marker, here or at a later "!"; the remainder is
            // still copied below.
            if (value.size() - bang < Important.size())
                break;
            bool same = true;
            // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form, and the
            // marker after its "!" is letters alone, so the comparison ignores case.
            for (std::size_t k = 1; k < Important.size() && same; ++k)
                same = (value[bang + k] | 0x20) == Important[k];
            if (same) {
                kept.append(value, from, bang - from);
                from = bang + Important.size();
                // The loop goes on searching from bang + 1, which is then exactly `from`, the
                // first character after the marker.
                bang = from - 1;
            }
        }
        // A removal leaves `from` at 10 or more, so zero means that nothing was removed and the
        // value needs no rewriting.
        if (from) {
            kept.append(value, from);
            value = std::move(kept);
        }
    }
    // `inner` points into `value`, so a new string is built from it before `value` is replaced.
    const std::string_view inner = trimmed(value);
    if (inner.size() != value.size())
        value = std::string(inner);
}

} // namespace

namespace {
// Marks a free slot in the hash index, where a probe stops.
constexpr std::uint32_t NoRule = UINT32_MAX;
std::size_t selectorHash(std::string_view selector) { return RVCSSNameTable::hash(selector); }
} // namespace

// Linear probing from the hash's slot until the selector or a free slot turns up. The comparison
// is of exact text, so callers must pass the selector as it was stored. The pointer aims into
// rules_ and is invalid once addStyle appends a rule.
const RVCSSStylesheet::Rule* RVCSSStylesheet::rule(std::string_view selector) const
{
    if (index_.empty())
        return nullptr;
    const std::size_t hash = selectorHash(selector);
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t position = index_[slot];
        if (position == NoRule)
            return nullptr;
        const Rule& r = rules_[position];
        // The stored hash is compared first so that the text is read only for likely matches; the
        // text still decides, since different selectors may share a hash.
        if (r.hash == hash && selectorOf(r) == selector)
            return &r;
    }
}

// The rule must already be in rules_ with its hash set, and its selector must not be indexed yet:
// no duplicate check is made here.
void RVCSSStylesheet::insertIntoIndex(std::uint32_t position)
{
    // The table stays at most half full, so a probe always meets a free slot and ends. The first
    // rule makes 64 slots; the 33rd needs 66 and doubles them to 128.
    if ((rules_.size()) * 2 > index_.size()) {
        std::size_t capacity = index_.empty() ? 64 : index_.size() * 2;
        while (capacity < rules_.size() * 2)
            capacity *= 2;
        index_.assign(capacity, NoRule);
        // Rules are re-entered from their stored hashes. The recursion goes one level deep,
        // because the new table is already large enough for rules_.size(); `position` is left out
        // here since it is entered below.
        for (std::uint32_t i = 0; i < rules_.size(); ++i)
            if (i != position)
                insertIntoIndex(i);
    }
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = rules_[position].hash & mask;
    while (index_[slot] != NoRule)
        slot = (slot + 1) & mask;
    index_[slot] = position;
}

// Answers nullptr for an unknown selector. The pointer should not be kept across changes to the
// sheet: a merge in addStyle may give the rule a new Declarations object and release this one.
const RVCSSStyle* RVCSSStylesheet::style(std::string_view selector) const
{
    const Rule* found = rule(selector);
    return found ? &found->declarations->style : nullptr;
}

// Zero means that no such rule exists, but it is also the weight of a rule stored under an empty
// selector.
unsigned RVCSSStylesheet::weightOfSelector(std::string_view selector) const
{
    const Rule* found = rule(selector);
    return found ? found->weight : 0;
}

// The views refer to the sheet's own selector text, so they must not outlive it or be used after
// rules are added.
std::vector<std::string_view> RVCSSStylesheet::orderedSelectors() const
{
    std::vector<std::string_view> selectors;
    selectors.reserve(rules_.size());
    for (const Rule& r : rules_)
        selectors.push_back(selectorOf(r));
    return selectors;
}

std::string RVCSSStylesheet::description() const
{
    std::string out = "{\n";
    for (const Rule& r : rules_) {
        out += "    ";
        out += selectorOf(r);
        out += " = ";
        out += r.declarations->style.description();
        out += ";\n";
    }
    out += '}';
    return out;
}

// Builds declarations whose propertyIds run parallel to the style's entries: the id at index i
// names the property of entry i. The ids come from this sheet's propertyNames_ and mean nothing in
// another sheet.
std::shared_ptr<RVCSSStylesheet::Declarations> RVCSSStylesheet::makeDeclarations(RVCSSStyle style)
{
    auto made = std::make_shared<Declarations>();
    made->style = std::move(style);
    made->propertyIds.reserve(made->style.size());
    internNewProperties(*made);
    return made;
}

void RVCSSStylesheet::internNewProperties(Declarations& declarations)
{
    // Properties already present keep their place when set again, so only those past the
    // known ids are new.
    auto& ids = declarations.propertyIds;
    // With three entries known and five now in the style, interning starts at the fourth. This
    // holds as long as entries are neither removed nor reordered after getting their ids.
    for (auto it = declarations.style.begin() + static_cast<std::ptrdiff_t>(ids.size()); it != declarations.style.end(); ++it)
        ids.push_back(propertyNames_.intern(it->first));
}

// Adds a rule, or sets the declarations over those of an existing rule, which keeps its place in
// the sheet. It leaves complexIndex_ alone: a caller that adds selectors with spaces must call
// rebuildComplexIndex afterwards.
void RVCSSStylesheet::addStyle(std::string_view selector, std::shared_ptr<Declarations> declarations)
{
    if (const Rule* found = rule(selector)) {
        // rule() answers a const pointer; its distance from the start of rules_ gives the position
        // of the same rule for changing.
        Rule& existing = rules_[static_cast<std::size_t>(found - rules_.data())];
        // Without the copy, a later "a { }" rule would also change "b" when both came from "a, b {
        // }".
        if (existing.declarations.use_count() > 1) // shared: change a copy of its own
            existing.declarations = std::make_shared<Declarations>(*existing.declarations);
        RVCSSStyle& style = existing.declarations->style;
        // A count of one means that the caller gave up its reference, so the entries can be moved
        // out. For "a, a { }" the second "a" first gets its own copy above, which releases the
        // rule's hold on the shared one, and only then is the count tested.
        if (declarations.use_count() == 1)
            style.addEntriesFrom(std::move(declarations->style));
        else
            style.addEntriesFrom(declarations->style);
        internNewProperties(*existing.declarations);
        return;
    }
    Rule added;
    // An offset and a length are kept instead of a view, because selectorText_ may move its
    // characters when it grows.
    added.selectorOffset = static_cast<std::uint32_t>(selectorText_.size());
    added.selectorLength = static_cast<std::uint32_t>(selector.size());
    selectorText_ += selector;
    added.hash = selectorHash(selector);
    added.weight = selectorWeight(selector);
    added.declarations = std::move(declarations);
    // Only selectors with a space are split into parts; the others are found by their full text
    // through rule().
    if (selector.find(' ') != std::string_view::npos) {
        added.firstPart = static_cast<std::uint32_t>(parts_.size());
        // Parts are visited left to right and reversed afterwards.
        forEachSpaceSeparated(selector, [&](std::string_view part) {
            if (part.empty()) {
                parts_.push_back(EmptyPart);
                return;
            }
            PartKind kind = PartKind::Tag;
            if (part.front() == '#')
                kind = PartKind::Id, part.remove_prefix(1);
            else if (part.front() == '.')
                kind = PartKind::Class, part.remove_prefix(1);
            // The leading "#" or "." is kept as the part's kind and dropped from its name, so
            // ".note" and "note" share a name id but have different keys.
            parts_.push_back(factKey(kind, selectorNames_.intern(part)));
        });
        added.partCount = static_cast<std::uint32_t>(parts_.size() - added.firstPart);
        // After reversal the right-most part, which the element itself must match, comes first and
        // the ancestors follow from the nearest outward: "ul li .note" is stored as .note, li, ul.
        std::reverse(parts_.begin() + added.firstPart, parts_.end());
        ++complexRuleCount_;
    }
    rules_.push_back(std::move(added));
    insertIntoIndex(static_cast<std::uint32_t>(rules_.size() - 1));
}

// Rebuilds the sorted list from rules_. Entries hold rule positions, so merging new declarations
// into an existing rule does not make it stale, but adding a rule with a space in its selector
// does.
void RVCSSStylesheet::rebuildComplexIndex()
{
    complexIndex_.clear();
    complexIndex_.reserve(complexRuleCount_);
    for (std::uint32_t i = 0; i < rules_.size(); ++i) {
        const Rule& r = rules_[i];
        const FactKey* parts = parts_.data() + r.firstPart;
        // A rule with an empty part (a selector ending in a stray space) matches nothing.
        if (!r.partCount || std::find(parts, parts + r.partCount, EmptyPart) != parts + r.partCount)
            continue;
        // parts[0] is the right-most part and serves as the lookup key; the rule's weight is
        // copied in so that sorting need not go back to the rule.
        ComplexEntry entry{parts[0], r.weight, i, {}};
        // The nearest ancestor parts, repeated when there are fewer than four.
        for (std::uint32_t k = 0; k < entry.ancestorBits.size(); ++k)
            entry.ancestorBits[k] = ancestorBit(parts[1 + k % (r.partCount - 1)]);
        complexIndex_.push_back(entry);
    }
    // Sorting by key first makes each right-most part a contiguous run for binary search. Within a
    // run, weight and then position give the cascade order, which lets matchingComplexEntries skip
    // a sort when a single run matched.
    std::sort(complexIndex_.begin(), complexIndex_.end(), [](const ComplexEntry& a, const ComplexEntry& b) {
        return std::tie(a.key, a.weight, a.position) < std::tie(b.key, b.weight, b.position);
    });
}

// Parses a body once and adds it under each selector of a comma-separated group. `budget` is
// shared by the whole parse and is reduced here.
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
    // Expansion comes after the removal of "!important", so that the marker is not taken for one
    // of a shorthand's components.
    expandCSSShorthands(cleaned);
    // The selectors of the group share one copy of the declarations.
    std::shared_ptr<Declarations> shared;
    // The budget counts declarations as if each selector had its own copy, so that what a
    // sheet keeps does not depend on how it is stored.
    const std::size_t cost = std::max<std::size_t>(cleaned.size(), 1);

    // The bound is inclusive, so an empty group still gives one pass with an empty selector, and
    // "a," gives "a" and then an empty one.
    for (std::size_t start = 0; start <= selectorGroup.size();) {
        std::size_t comma = selectorGroup.find(',', start);
        if (comma == std::string_view::npos)
            comma = selectorGroup.size();
        std::string_view selector = trimmed(selectorGroup.substr(start, comma - start));
        start = comma + 1;

        // Ends the group but not the parse: a later rule with fewer declarations may still fit.
        // Ten declarations under three selectors cost 30, and an empty body costs 1 per selector,
        // so even empty rules use up the budget.
        if (cost > budget)
            return;
        budget -= cost;

        const std::size_t colon = selector.find(':');
        if (colon == std::string_view::npos) {
            if (!shared)
                shared = makeDeclarations(std::move(cleaned));
            // The last selector hands its reference over, so that a merge may move from it.
            addStyle(selector, start > selectorGroup.size() ? std::move(shared) : shared);
            continue;
        }
        // "a:active { color: red }" is stored as "active:color" under "a".
        const RVCSSStyle& declared = shared ? shared->style : cleaned;
        const std::string_view pseudoClass = selector.substr(colon + 1);
        RVCSSStyle prefixed;
        prefixed.reserve(declared.size());
        for (const auto& [name, value] : declared) {
            std::string property;
            property.reserve(pseudoClass.size() + 1 + name.size());
            property.append(pseudoClass).append(":").append(name);
            prefixed.set(std::move(property), value);
        }
        // The prefixed style belongs to this selector alone and is passed as the sole reference,
        // so a merge may move from it.
        addStyle(selector.substr(0, colon), makeDeclarations(std::move(prefixed)));
    }
}

// Scans the text once, tracking brace depth. A rule is added when depth returns to zero, so braces
// nested in a body stay part of that body's text, and a block still open at the end adds nothing.
// Repeated calls add to the rules already present.
void RVCSSStylesheet::parseStyleBlock(std::string_view css)
{
    std::size_t budget = std::max(css.size() * CopiedDeclarationsPerByte, MinimumDeclarationBudget);
    std::size_t level = 0;
    std::size_t mark = 0;
    // Uses a member string as the buffer so that its storage serves from one rule and call to the
    // next; addRule receives a view of it.
    std::string& selector = scratch_;
    selector.clear();
    // Text of the current selector or block that came before a comment.
    std::string pending;
    auto segment = [&](std::size_t end) -> std::string_view {
        if (pending.empty())
            return css.substr(mark, end - mark);
        pending.append(css, mark, end - mark);
        return pending;
    };

    const std::size_t complexBefore = complexRuleCount_;
    for (std::size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (c != '/' && c != '{' && c != '}')
            continue;
        if (c == '/') {
            if (i + 1 < css.size() && css[i + 1] == '*') {
                const std::size_t close = css.find("*/", i + 2);
                if (close == std::string_view::npos)
                    break; // an unclosed comment runs to the end
                pending.append(css, mark, i - mark);
                mark = close + 2;
                // The loop's own increment then moves to the first character after the comment,
                // where `mark` already stands.
                i = close + 1;
            }
        } else if (c == '{') {
            // Only the outermost "{" ends a selector; an inner one just deepens the level, leaving
            // `mark` and `pending` on the body being read.
            if (level == 0) {
                normalizeSelectorGroup(segment(i), selector);
                pending.clear();
                mark = i + 1;
            }
            ++level;
        } else {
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
    // The count grows only when a new rule with a space in its selector is added, the one change
    // that the sorted index has to follow.
    if (complexRuleCount_ != complexBefore)
        rebuildComplexIndex();
}

void RVCSSStylesheet::mergeStylesheet(const RVCSSStylesheet& other)
{
    if (&other == this)
        return; // every rule would be set over itself
    const std::size_t complexBefore = complexRuleCount_;
    // Property ids belong to each sheet: the declarations are taken over with ids of this one,
    // still one copy for the selectors that share them.
    std::unordered_map<const Declarations*, std::shared_ptr<Declarations>> taken;
    for (const Rule& r : other.rules_) {
        // The map keeps a reference to each converted copy throughout the loop, so addStyle sees
        // it as shared and copies from it instead of emptying it for the selectors still to come.
        std::shared_ptr<Declarations>& ours = taken[r.declarations.get()];
        if (!ours)
            ours = makeDeclarations(r.declarations->style);
        addStyle(other.selectorOf(r), ours);
    }
    if (complexRuleCount_ != complexBefore)
        rebuildComplexIndex();
}

// Writes the element and then its ancestors, nearest first, as runs in `facts`: a count followed
// by that many keys. An element with a known tag and id under a parent with only a known tag gives
// 2, tag, id, 1, tag. The caller passes the element's own id and classes, already read; those of
// the ancestors are read here.
void RVCSSStylesheet::gatherLineage(const RVCSSElement& element, std::optional<std::string_view> id,
                                    std::optional<std::string_view> classes, Lineage& lineage) const
{
    bool ancestor = false;
    // Names that no selector part mentions cannot match and are left out.
    auto add = [&](PartKind kind, std::string_view name) {
        const std::uint32_t nameId = selectorNames_.find(name);
        if (nameId == RVCSSNameTable::NoName)
            return;
        const FactKey key = factKey(kind, nameId);
        lineage.facts.push_back(key);
        if (ancestor) {
            const std::uint8_t bit = ancestorBit(key);
            // The key's bit picks one of 256 positions over 64-bit words: bit 200 is bit 8 of word
            // 3. Keys may share a bit, so a set bit shows only that the name may be present. The
            // element's own keys are left out, since they cannot satisfy an ancestor part.
            lineage.ancestorBits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
    };
    for (const RVCSSElement* e = &element; e; e = e->parentElement()) {
        ancestor = e != &element;
        const std::size_t count = lineage.facts.size();
        // Holds the place of the count, filled in once the keys are known. An element with no
        // known names keeps a count of 0 and still takes its place among the ancestors.
        lineage.facts.push_back(0);
        add(PartKind::Tag, e->name());
        if (ancestor) {
            id = e->attribute("id");
            classes = e->attribute("class");
        }
        if (id)
            add(PartKind::Id, *id);
        if (classes)
            forEachSpaceSeparated(*classes, [&](std::string_view word) { add(PartKind::Class, word); });
        lineage.facts[count] = lineage.facts.size() - count - 1;
    }
}

namespace {
// Marks a free slot in the holders table, so no real fact key may have this value.
constexpr std::uint64_t NoKey = UINT64_MAX;
// Takes the top `bits` bits of the product as the slot. `bits` must be at least 1, as a shift by
// 64 is undefined; indexAncestors starts at 4.
std::size_t holderSlot(std::uint64_t key, unsigned bits) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits)); }
} // namespace

// Builds a table from each ancestor key to a mask of the ancestors that have it, bit 0 being the
// parent. gatherLineage must have filled `facts` first, as the first run is skipped as the
// element's own.
void RVCSSStylesheet::Lineage::indexAncestors()
{
    const FactKey* element = facts.data();
    const FactKey* const end = element + facts.size();
    element += 1 + *element; // the first ancestor
    // This also counts the length words, so it is at least the number of distinct keys and the
    // table stays at most half full. A value of 10 gives 32 slots.
    const std::size_t ancestorKeys = static_cast<std::size_t>(end - element);
    holderBits = 4;
    while ((std::size_t{1} << holderBits) < ancestorKeys * 2)
        ++holderBits;
    holders.assign(std::size_t{1} << holderBits, Holders{NoKey, 0});
    const std::size_t mask = holders.size() - 1;
    for (unsigned depth = 0; element != end; element += 1 + *element, ++depth) {
        if (depth == 64) {
            // An empty table tells matchesAncestors to walk `facts` instead. This happens from the
            // 65th ancestor on, for which a 64-bit mask has no bit.
            holders.clear(); // too deep for the masks
            return;
        }
        for (const FactKey key : std::span(element + 1, *element)) {
            std::size_t slot = holderSlot(key, holderBits);
            while (holders[slot].key != NoKey && holders[slot].key != key)
                slot = (slot + 1) & mask;
            holders[slot].key = key;
            holders[slot].ancestors |= std::uint64_t{1} << depth;
        }
    }
}

// Requires a table built by indexAncestors and not cleared for depth; with no slots, the mask
// would wrap around. A key held by no ancestor gives 0.
std::uint64_t RVCSSStylesheet::Lineage::ancestorsWith(FactKey key) const
{
    const std::size_t mask = holders.size() - 1;
    for (std::size_t slot = holderSlot(key, holderBits);; slot = (slot + 1) & mask) {
        if (holders[slot].key == key)
            return holders[slot].ancestors;
        if (holders[slot].key == NoKey)
            return 0;
    }
}

bool RVCSSStylesheet::matchesAncestors(const Rule& r, const Lineage& lineage) const
{
    const FactKey* parts = parts_.data() + r.firstPart;
    // Each part left of the right-most one (which the index matched) must match an ancestor
    // above the previous match; the nearest one is always the best choice, so no backtracking
    // is needed.
    if (!lineage.holders.empty()) {
        // For "ul li a" under li, ul, li, ul from the parent outward, li has mask 0101 and ul
        // 1010. The nearest li is bit 0, which leaves bits 1 and up; the nearest ul there is bit
        // 1, so the rule matches.
        std::uint64_t above = ~std::uint64_t{0}; // the ancestors above the last match
        for (std::uint32_t i = 1; i < r.partCount; ++i) {
            const std::uint64_t candidates = lineage.ancestorsWith(parts[i]) & above;
            if (!candidates)
                return false;
            const int nearest = std::countr_zero(candidates);
            // Bit 63 is the furthest ancestor a mask can hold, so nothing lies above it; it is
            // handled apart because shifting by 64 is undefined.
            above = nearest == 63 ? 0 : ~std::uint64_t{0} << (nearest + 1);
        }
        return true;
    }
    // The walk gives the same answer without masks. It steps before looking, so the first part
    // tested meets the parent, and each later part starts above the ancestor that the previous one
    // matched.
    const FactKey* element = lineage.facts.data();
    const FactKey* const end = element + lineage.facts.size();
    for (std::uint32_t i = 1; i < r.partCount; ++i) {
        for (;;) {
            element += 1 + *element; // the next ancestor
            if (element == end)
                return false;
            const FactKey* const keys = element + 1;
            if (std::find(keys, keys + *element, parts[i]) != keys + *element)
                break;
        }
    }
    return true;
}

// Tells whether some descendant selector has this name as its right-most part. A name that was
// never interned answers without a search.
bool RVCSSStylesheet::complexRuleEndsAt(PartKind kind, std::string_view name) const
{
    const std::uint32_t nameId = selectorNames_.find(name);
    if (nameId == RVCSSNameTable::NoName)
        return false;
    const FactKey key = factKey(kind, nameId);
    auto first = std::lower_bound(complexIndex_.begin(), complexIndex_.end(), key,
                                  [](const ComplexEntry& entry, FactKey wanted) { return entry.key < wanted; });
    return first != complexIndex_.end() && first->key == key;
}

// True when the tag's own rule is all that can contribute to the element's style: no id or class,
// no descendant rule ending at the tag, and no inline style unless the caller ignores it.
bool RVCSSStylesheet::cascadesByTagAlone(const RVCSSElement& element, bool ignoreInlineStyle) const
{
    return (ignoreInlineStyle || !element.attribute("style")) && cascadesByTagAndInlineStyle(element);
}

bool RVCSSStylesheet::cascadesByTagAndInlineStyle(const RVCSSElement& element) const
{
    return !hasIdOrClass(element) && !descendantRuleEndsAtTag(element.name());
}

bool RVCSSStylesheet::hasIdOrClass(const RVCSSElement& element)
{
    // Presence is what counts: an attribute that no rule mentions, or an empty one, also answers
    // true.
    return element.attribute("id") || element.attribute("class");
}

bool RVCSSStylesheet::descendantRuleEndsAtTag(std::string_view tag) const
{
    return complexRuleEndsAt(PartKind::Tag, tag);
}

// Appends to `matched` the indices in complexIndex_, not in rules_, of the descendant rules that
// match. The result is true when they are already in cascade order, including when there are none,
// so that the caller can skip sorting.
bool RVCSSStylesheet::matchingComplexEntries(const RVCSSElement& element, std::optional<std::string_view> id,
                                             std::optional<std::string_view> classes,
                                             std::vector<std::uint32_t>& matched) const
{
    if (complexIndex_.empty())
        return true;
    // Most elements are the right-most part of no descendant rule: their ancestors need not be
    // read at all.
    bool anyRuleEndsHere = complexRuleEndsAt(PartKind::Tag, element.name());
    if (id && !anyRuleEndsHere)
        anyRuleEndsHere = complexRuleEndsAt(PartKind::Id, *id);
    if (classes && !anyRuleEndsHere)
        forEachSpaceSeparated(*classes, [&](std::string_view word) {
            anyRuleEndsHere = anyRuleEndsHere || complexRuleEndsAt(PartKind::Class, word);
        });
    if (!anyRuleEndsHere)
        return true;

    Lineage lineage;
    lineage.facts.reserve(64);
    gatherLineage(element, id, classes, lineage);
    lineage.indexAncestors();

    // Only the rules whose right-most part is the element's tag, id or one of its classes; a
    // class written twice gives its rules once.
    const auto self = lineage.facts.begin() + 1;
    const auto selfEnd = self + static_cast<std::ptrdiff_t>(lineage.facts.front());
    // Sorting brings duplicate keys together for the check below. Only the element's own run is
    // reordered; its count and the ancestors' runs stay as they were.
    std::sort(self, selfEnd);
    std::size_t bucketsMatched = 0;
    for (auto key = self; key != selfEnd; ++key) {
        if (key != self && key[-1] == *key)
            continue;
        struct ByKey {
            bool operator()(const ComplexEntry& entry, FactKey wanted) const { return entry.key < wanted; }
            bool operator()(FactKey wanted, const ComplexEntry& entry) const { return wanted < entry.key; }
        };
        const auto [first, last] = std::equal_range(complexIndex_.begin(), complexIndex_.end(), *key, ByKey{});
        const std::size_t before = matched.size();
        // Reserving just the needed size for each key could reallocate every time; at least
        // doubling the capacity keeps the total copying linear.
        if (matched.capacity() < before + static_cast<std::size_t>(last - first))
            matched.reserve(std::max(before + static_cast<std::size_t>(last - first), 2 * matched.capacity()));
        for (auto it = first; it != last; ++it)
            if (lineage.mayMatch(*it) && matchesAncestors(rules_[it->position], lineage))
                matched.push_back(static_cast<std::uint32_t>(it - complexIndex_.begin()));
        bucketsMatched += matched.size() != before;
    }
    // One run of complexIndex_ is already ordered by weight and position, but the matches of two
    // runs are merely placed one after the other and need sorting.
    return bucketsMatched <= 1;
}

// Answers selectors in sheet order rather than by weight, so the order reported by
// matchingComplexEntries is not needed.
std::vector<std::string> RVCSSStylesheet::matchingComplexCascadingSelectorsForElement(const RVCSSElement& element) const
{
    std::vector<std::uint32_t> matched;
    matchingComplexEntries(element, element.attribute("id"), element.attribute("class"), matched);
    for (std::uint32_t& entry : matched)
        entry = complexIndex_[entry].position;
    // The indices have just been turned into rule positions, so plain numeric order is sheet
    // order.
    std::sort(matched.begin(), matched.end());
    std::vector<std::string> selectors;
    selectors.reserve(matched.size());
    for (const std::uint32_t position : matched)
        selectors.emplace_back(selectorOf(rules_[position]));
    return selectors;
}

// Later declarations win, but a property keeps the place where it was first set: color and margin
// followed by a new color give the new color first, then margin. Entries of `inlineStyle` are
// moved out, so the caller must not read it afterwards.
RVCSSStyle RVCSSStylesheet::mergeDeclarations(const std::vector<const Declarations*>& applied, RVCSSStyle* inlineStyle) const
{
    std::size_t total = inlineStyle ? inlineStyle->size() : 0;
    for (const Declarations* declarations : applied)
        total += declarations->propertyIds.size();
    if (total == 0)
        return {};

    // The last setting of each property, in order of first setting. `slots` maps a property id
    // to its place in `winners`; it is indexed by the id itself when every id fits, else by a
    // hash of it, and is at most half full either way.
    struct Winner {
        std::uint32_t property;
        const RVCSSStyle::Entry* entry;
        std::uint32_t inlinePosition; // of the entry in the inline style, or Free
    };
    constexpr std::uint32_t Free = UINT32_MAX;
    // An upper bound on the different properties: no more than all settings together, nor more
    // than the sheet's known names plus the inline ones. It sizes the table and the winners.
    const std::size_t distinct = std::min(total, propertyNames_.size() + (inlineStyle ? inlineStyle->size() : 0));
    unsigned bits = 4;
    while ((std::size_t{1} << bits) < distinct * 2)
        ++bits;
    const std::size_t size = std::size_t{1} << bits;
    // When all the sheet's ids are below the table size, an id can be its own slot; otherwise ids
    // are hashed and probed.
    const bool direct = propertyNames_.size() <= size;
    std::array<std::uint32_t, 256> onStack;
    std::vector<std::uint32_t> onHeap;
    std::uint32_t* slots = onStack.data();
    // The stack array is enough for up to 128 distinct properties, which need 256 slots; 129 need
    // 512 and go to the heap.
    if (size > onStack.size()) {
        onHeap.resize(size);
        slots = onHeap.data();
    }
    std::fill(slots, slots + size, Free);
    std::vector<Winner> winners;
    winners.reserve(distinct);

    const std::size_t mask = size - 1;
    auto set = [&](std::uint32_t property, const RVCSSStyle::Entry& entry, std::uint32_t inlinePosition) {
        std::size_t slot = direct ? property : static_cast<std::size_t>((std::uint64_t{property} * 0x9E3779B97F4A7C15ull) >> (64 - bits));
        for (;; slot = (slot + 1) & mask) {
            const std::uint32_t place = slots[slot];
            if (place == Free) {
                slots[slot] = static_cast<std::uint32_t>(winners.size());
                winners.push_back({property, &entry, inlinePosition});
                return;
            }
            if (winners[place].property == property) {
                winners[place].entry = &entry;
                winners[place].inlinePosition = inlinePosition;
                return;
            }
        }
    };
    for (const Declarations* declarations : applied) {
        auto entry = declarations->style.begin();
        if (direct) {
            // Every id has a slot of its own: no probing.
            for (const std::uint32_t property : declarations->propertyIds) {
                std::uint32_t& place = slots[property];
                if (place == Free) {
                    place = static_cast<std::uint32_t>(winners.size());
                    winners.push_back({property, &*entry, Free});
                } else {
                    // inlinePosition needs no update here, as the inline style is applied after
                    // the rules and all winners so far have it Free.
                    winners[place].entry = &*entry;
                }
                ++entry;
            }
        } else {
            for (const std::uint32_t property : declarations->propertyIds)
                set(property, *entry++, Free);
        }
    }
    // Applied last so that an inline value replaces that of any rule. Its position is recorded so
    // that the entry can be moved instead of copied.
    if (inlineStyle) {
        for (std::uint32_t i = 0; i < inlineStyle->entries_.size(); ++i) {
            const RVCSSStyle::Entry& entry = inlineStyle->entries_[i];
            // A property that no rule names is new, and the inline style's names are distinct.
            if (const std::uint32_t property = propertyNames_.find(entry.first); property != RVCSSNameTable::NoName)
                set(property, entry, i);
            else
                winners.push_back({RVCSSNameTable::NoName, &entry, i});
        }
    }

    std::vector<RVCSSStyle::Entry> entries;
    entries.reserve(winners.size());
    for (const Winner& winner : winners) {
        // The rules' declarations are copied; the inline style is this call's own.
        if (winner.inlinePosition != Free)
            entries.push_back(std::move(inlineStyle->entries_[winner.inlinePosition]));
        else
            entries.push_back(*winner.entry);
    }
    return RVCSSStyle::fromDistinctEntries(std::move(entries));
}

// Collects declarations in the order tag, descendant rules, classes, id and inline style; where
// they set the same property, the later one wins. Answers nullopt when no property results, even
// if rules with empty bodies matched.
std::optional<RVCSSStyle> RVCSSStylesheet::mergedStyleDictionaryForElement(const RVCSSElement& element,
                                                                           std::vector<std::string>* matchedSelectors,
                                                                           bool ignoreInlineStyle) const
{
    std::vector<std::string> matched;
    std::unordered_set<std::string> seen;
    // Keeps the first mention of a selector, so a class written twice is listed once; without a
    // list to fill it does nothing.
    auto record = [&](std::string_view selector) {
        if (matchedSelectors && seen.emplace(selector).second)
            matched.emplace_back(selector);
    };
    // The declarations that apply, weakest first.
    std::vector<const Declarations*> applied;

    const std::string_view tag = element.name();
    const auto id = element.attribute("id");
    const auto classes = element.attribute("class");
    if (const Rule* tagRule = rule(tag))
        applied.push_back(tagRule->declarations.get());

    std::vector<std::uint32_t> descendantEntries;
    const bool ordered = matchingComplexEntries(element, id, classes, descendantEntries);
    applied.reserve(descendantEntries.size() + 8);
    // By ascending weight, ties in sheet order.
    auto weaker = [this](std::uint32_t a, std::uint32_t b) {
        const ComplexEntry& x = complexIndex_[a];
        const ComplexEntry& y = complexIndex_[b];
        return x.weight != y.weight ? x.weight < y.weight : x.position < y.position;
    };
    // `ordered` is false only when matches came from more than one of the element's tag, id and
    // class keys.
    if (!ordered)
        std::sort(descendantEntries.begin(), descendantEntries.end(), weaker);
    for (const std::uint32_t entry : descendantEntries) {
        const Rule& r = rules_[complexIndex_[entry].position];
        applied.push_back(r.declarations.get());
        record(selectorOf(r));
    }

    if (classes) {
        std::string selector;
        // Words are taken in the attribute's order, for each the class rule and then the
        // tag-and-class rule. For a "p" with class "a b" the lookups are ".a", "p.a", ".b", "p.b",
        // and later ones win.
        forEachSpaceSeparated(*classes, [&](std::string_view className) {
            selector.clear();
            selector += '.';
            selector += className;
            if (const Rule* classRule = rule(selector)) {
                applied.push_back(classRule->declarations.get());
                // The bare class name is recorded without its dot, whereas the tag-and-class and
                // id selectors are recorded in full. A match of the tag's own rule is not
                // recorded.
                record(className);
            }
            selector.assign(tag);
            selector += '.';
            selector += className;
            if (const Rule* tagClassRule = rule(selector)) {
                applied.push_back(tagClassRule->declarations.get());
                record(selector);
            }
        });
    }

    if (id) {
        std::string selector(1, '#');
        selector.append(*id);
        if (const Rule* idRule = rule(selector)) {
            applied.push_back(idRule->declarations.get());
            record(selector);
        }
    }

    std::optional<RVCSSStyle> inlineStyle;
    if (!ignoreInlineStyle) {
        if (const auto inlineText = element.attribute("style")) {
            inlineStyle = dictionaryOfCSSStyles(*inlineText);
            // Rules had their shorthands expanded when they were added; doing the same here lets
            // an inline shorthand override the individual properties set by rules.
            expandCSSShorthands(*inlineStyle);
        }
    }
    RVCSSStyle merged = mergeDeclarations(applied, inlineStyle ? &*inlineStyle : nullptr);

    // Replaces what the caller's list held, and does so before the empty check, so the list is
    // filled even when the result is nullopt.
    if (matchedSelectors)
        *matchedSelectors = std::move(matched);
    if (merged.empty())
        return std::nullopt;
    return merged;
}

} // namespace quill
