/*
 * Parses style sheet text into rules and works out the style that applies to an element. The
 * parser cuts the text into selector groups and blocks; each block becomes a cleaned set of
 * declarations that the selectors of its group share until one of them is changed. Rules keep the
 * order of first appearance, and a hash index finds them by selector. Selectors with spaces are
 * also split into parts and listed in a second index, sorted by the hash of the right-most part,
 * which must be rebuilt after such rules are added and before elements are matched.
 */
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
// Applies to small sheets: up to 32768 bytes, twice the length is no more than this 65536.
constexpr std::size_t MinimumDeclarationBudget = 1 << 16;

// Calls `visit` with every piece of `text` between single spaces, empty pieces included.
template <typename Visit>
void forEachSpaceSeparated(std::string_view text, Visit visit)
{
    // "a  b" gives "a", "" and "b"; an empty text gives one empty piece, so callers that do not
    // want those must test for them.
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
    // Only the space character separates here; tabs and line breaks stay inside the pieces.
    out.clear();
    forEachSpaceSeparated(text, [&out](std::string_view part) {
        if (part.empty())
            return;
        if (!out.empty())
            out += ' ';
        out += part;
    });
}

bool isASCIIWhitespace(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

std::string_view trimmed(std::string_view text)
{
    // Most texts begin and end with a visible ASCII character and need no scanning.
    if (text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 && !isASCIIWhitespace(text.front()) &&
                         static_cast<unsigned char>(text.back()) < 0x80 && !isASCIIWhitespace(text.back())))
        return text;
    // Reached also when an end is not ASCII, since such a character may be white space that only
    // the scanner can judge.
    RVCSSScanner scanner(text);
    scanner.skipWhitespace();
    text.remove_prefix(scanner.scanLocation());
    // Trailing white space: step back over whole characters.
    while (!text.empty()) {
        // Finds the first byte of the last UTF-8 character: continuation bytes have the form
        // 10xxxxxx, and a character has at most four bytes, so the step back stops there even in
        // malformed text.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4)
            --start;
        RVCSSScanner tail(text.substr(start));
        tail.skipWhitespace();
        // Unless the scanner consumed this whole character, it is not white space and the text
        // ends with it.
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
        // "div .note #top" weighs 1 + 10 + 100 = 111. Only the first character of a part decides,
        // so "p.note" counts 1.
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
            // Too little text is left for the word, and a later "!" would have even less.
            if (value.size() - bang < Important.size())
                break;
            bool same = true;
            // Setting bit 0x20 turns ASCII capitals into small letters, so "!IMPORTANT" matches
            // too. The "!" itself was already found, hence the start at 1.
            for (std::size_t k = 1; k < Important.size() && same; ++k)
                same = (value[bang + k] | 0x20) == Important[k];
            if (same) {
                kept.append(value, from, bang - from);
                from = bang + Important.size();
                // The loop looks on from bang + 1, which is then the first character after the
                // removed word.
                bang = from - 1;
            }
        }
        // `from` is still 0 when nothing was removed, and the value is then left untouched.
        if (from) {
            kept.append(value, from);
            value = std::move(kept);
        }
    }
    // "red !important" has become "red " by now and ends as "red". `inner` points into `value`, so
    // a separate string is made before the assignment.
    const std::string_view inner = trimmed(value);
    if (inner.size() != value.size())
        value = std::string(inner);
}

} // namespace

namespace {
// Marks a free slot in index_.
constexpr std::uint32_t NoRule = UINT32_MAX;
std::size_t selectorHash(std::string_view selector) { return std::hash<std::string_view>{}(selector); }
} // namespace

const RVCSSStylesheet::Rule* RVCSSStylesheet::rule(std::string_view selector) const
{
    if (index_.empty())
        return nullptr;
    const std::size_t hash = selectorHash(selector);
    const std::size_t mask = index_.size() - 1;
    // Probing ends at a free slot, and there is one because insertIntoIndex keeps the index at
    // most half full.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t position = index_[slot];
        if (position == NoRule)
            return nullptr;
        const Rule& r = rules_[position];
        // The hash is compared first, and the text settles collisions. The pointer goes into
        // rules_, so it is good only until a rule is added.
        if (r.hash == hash && selectorOf(r) == selector)
            return &r;
    }
}

void RVCSSStylesheet::insertIntoIndex(std::uint32_t position)
{
    // The new rule is already in rules_ when this runs. The 33rd rule (66 > 64) takes the index
    // from 64 to 128 slots; the other rules are then inserted again by recursion, which cannot
    // grow the index a second time, and the new one follows below.
    if ((rules_.size()) * 2 > index_.size()) {
        std::size_t capacity = index_.empty() ? 64 : index_.size() * 2;
        while (capacity < rules_.size() * 2)
            capacity *= 2;
        index_.assign(capacity, NoRule);
        for (std::uint32_t i = 0; i < rules_.size(); ++i)
            if (i != position)
                insertIntoIndex(i);
    }
    const std::size_t mask = index_.size() - 1;
    // There is no test for an equal selector: addStyle has already looked and found none.
    std::size_t slot = rules_[position].hash & mask;
    while (index_[slot] != NoRule)
        slot = (slot + 1) & mask;
    index_[slot] = position;
}

const RVCSSStyle* RVCSSStylesheet::style(std::string_view selector) const
{
    const Rule* found = rule(selector);
    // The style still belongs to the sheet, and a later addStyle may replace or change it.
    return found ? found->style.get() : nullptr;
}

unsigned RVCSSStylesheet::weightOfSelector(std::string_view selector) const
{
    const Rule* found = rule(selector);
    return found ? found->weight : 0;
}

std::vector<std::string_view> RVCSSStylesheet::orderedSelectors() const
{
    // The views refer to the sheet's own selector text, so they must not be kept while the sheet
    // is being added to.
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
        out += r.style->description();
        out += ";\n";
    }
    out += '}';
    return out;
}

void RVCSSStylesheet::addStyle(std::string_view selector, std::shared_ptr<RVCSSStyle> style)
{
    if (const Rule* found = rule(selector)) {
        // A selector seen again keeps its first position and weight; only its declarations are
        // merged. The lookup returns a const rule, so its position is used to reach the one that
        // may be changed.
        Rule& existing = rules_[static_cast<std::size_t>(found - rules_.data())];
        if (existing.style.use_count() > 1) // shared: change a copy of its own
            existing.style = std::make_shared<RVCSSStyle>(*existing.style);
        // With one reference left nobody else can read these entries, so they may be moved out;
        // otherwise they belong to other rules too and must be copied.
        if (style.use_count() == 1)
            existing.style->addEntriesFrom(std::move(*style));
        else
            existing.style->addEntriesFrom(*style);
        return;
    }
    Rule added;
    // Selectors are kept as offsets, which stay right when selectorText_ grows and its characters
    // move.
    added.selectorOffset = static_cast<std::uint32_t>(selectorText_.size());
    added.selectorLength = static_cast<std::uint32_t>(selector.size());
    selectorText_ += selector;
    added.hash = selectorHash(selector);
    added.weight = selectorWeight(selector);
    added.style = std::move(style);
    // Only selectors with a space need parts; the others are found by their full text through the
    // index.
    if (selector.find(' ') != std::string_view::npos) {
        added.firstPart = static_cast<std::uint32_t>(parts_.size());
        // Parts are visited left to right and reversed afterwards.
        forEachSpaceSeparated(selector, [&](std::string_view part) {
            PartKind kind = PartKind::Tag;
            std::string_view name = part;
            if (part.empty())
                kind = PartKind::Empty;
            else if (part.front() == '#')
                kind = PartKind::Id, name.remove_prefix(1);
            else if (part.front() == '.')
                kind = PartKind::Class, name.remove_prefix(1);
            // The offset counts from the start of selectorText_ and skips the "#" or ".": with
            // "div .note" stored at 20, the name "note" is at 25 with length 4.
            const auto offset = static_cast<std::uint32_t>(added.selectorOffset + (name.data() - selector.data()));
            parts_.push_back({kind, offset, static_cast<std::uint32_t>(name.size()), factHash(kind, name)});
        });
        added.partCount = static_cast<std::uint32_t>(parts_.size() - added.firstPart);
        // The right-most part comes first, as it is the one the element itself must match: "div
        // .note" is kept as "note", then "div".
        std::reverse(parts_.begin() + added.firstPart, parts_.end());
        // Callers compare this count before and after adding, to learn whether the complex index
        // has to be rebuilt.
        ++complexRuleCount_;
    }
    rules_.push_back(std::move(added));
    // The rule has to be in rules_ first, because the insertion reads its hash from there.
    insertIntoIndex(static_cast<std::uint32_t>(rules_.size() - 1));
}

void RVCSSStylesheet::rebuildComplexIndex()
{
    complexIndex_.clear();
    complexIndex_.reserve(complexRuleCount_);
    for (std::uint32_t i = 0; i < rules_.size(); ++i) {
        const Rule& r = rules_[i];
        // A rule whose right-most part is empty matches nothing and is left out.
        if (r.partCount && parts_[r.firstPart].kind != PartKind::Empty)
            complexIndex_.emplace_back(parts_[r.firstPart].hash, i);
    }
    // Sorted pairs put rules with the same hash side by side, in sheet order, which is what the
    // binary search in matchingComplexRules needs.
    std::sort(complexIndex_.begin(), complexIndex_.end());
}

void RVCSSStylesheet::addRule(std::string_view selectorGroup, std::string_view declarations, std::size_t& budget)
{
    // The declarations are cleaned before shorthands are expanded, so that the properties made
    // from a shorthand do not carry "!important" along.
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
    // The selectors of the group share one copy of the declarations.
    std::shared_ptr<RVCSSStyle> shared;
    // The budget counts declarations as if each selector had its own copy, so that what a
    // sheet keeps does not depend on how it is stored.
    const std::size_t cost = std::max<std::size_t>(cleaned.size(), 1);

    // The "<=" lets the empty piece after a last comma count as a selector too: "a," gives "a" and
    // "". The loop ends once `start` has passed the end.
    for (std::size_t start = 0; start <= selectorGroup.size();) {
        std::size_t comma = selectorGroup.find(',', start);
        if (comma == std::string_view::npos)
            comma = selectorGroup.size();
        std::string_view selector = trimmed(selectorGroup.substr(start, comma - start));
        start = comma + 1;

        // Four declarations under three selectors cost 12. When the budget runs short the rest of
        // the group is dropped, but a later, cheaper rule may still fit.
        if (cost > budget)
            return;
        budget -= cost;

        const std::size_t colon = selector.find(':');
        if (colon == std::string_view::npos) {
            // `cleaned` is emptied by this move, at the first selector without a colon; from then
            // on `shared` holds the declarations.
            if (!shared)
                shared = std::make_shared<RVCSSStyle>(std::move(cleaned));
            // The last selector hands its reference over, so that a merge may move from it.
            addStyle(selector, start > selectorGroup.size() ? std::move(shared) : shared);
            continue;
        }
        // "a:active { color: red }" is stored as "active:color" under "a".
        const RVCSSStyle& declared = shared ? *shared : cleaned;
        // Prefixed names form a style of their own, so the declarations shared by the group stay
        // as they are.
        const std::string_view pseudoClass = selector.substr(colon + 1);
        auto prefixed = std::make_shared<RVCSSStyle>();
        prefixed->reserve(declared.size());
        for (const auto& [name, value] : declared) {
            std::string property;
            property.reserve(pseudoClass.size() + 1 + name.size());
            property.append(pseudoClass).append(":").append(name);
            prefixed->set(std::move(property), value);
        }
        addStyle(selector.substr(0, colon), std::move(prefixed));
    }
}

void RVCSSStylesheet::parseStyleBlock(std::string_view css)
{
    // One budget serves the whole call, so every group draws on what the earlier ones left.
    std::size_t budget = std::max(css.size() * CopiedDeclarationsPerByte, MinimumDeclarationBudget);
    std::size_t level = 0;
    std::size_t mark = 0;
    std::string& selector = scratch_;
    selector.clear();
    // Text of the current selector or block that came before a comment.
    std::string pending;
    // Without a comment in between this is a view straight into `css`; otherwise the pieces are
    // joined in `pending`. Each caller uses the result before it clears `pending`.
    auto segment = [&](std::size_t end) -> std::string_view {
        if (pending.empty())
            return css.substr(mark, end - mark);
        pending.append(css, mark, end - mark);
        return pending;
    };

    // The complex index is rebuilt once at the end, not for each rule, so it is out of date while
    // the loop runs.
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
                // This is the closing "/", and the loop's own step then moves past it, to where
                // `mark` already is.
                i = close + 1;
            }
        } else if (c == '{') {
            if (level == 0) {
                // The selector is copied out here because `pending` is needed again for the block.
                normalizeSelectorGroup(segment(i), selector);
                pending.clear();
                mark = i + 1;
            }
            // Only the outermost braces delimit a rule, so a nested block goes to addRule as part
            // of the outer block's text.
            ++level;
        } else {
            if (level == 0) {
                // A stray "}" closes nothing; what follows it is read afresh.
                pending.clear();
                mark = i + 1;
            } else if (--level == 0) {
                // Rules are added only at a closing brace, so a block still open at the end of the
                // text adds nothing.
                addRule(selector, segment(i), budget);
                pending.clear();
                mark = i + 1;
            }
        }
    }
    // Merging into existing selectors moves no rule, so an unchanged count means that the index
    // still holds.
    if (complexRuleCount_ != complexBefore)
        rebuildComplexIndex();
}

void RVCSSStylesheet::mergeStylesheet(const RVCSSStylesheet& other)
{
    if (&other == this)
        return; // every rule would be set over itself
    const std::size_t complexBefore = complexRuleCount_;
    // Styles are passed on by reference count, not copied. Since `other` keeps its reference,
    // addStyle copies the entries when it merges, and copies a shared style before changing it.
    for (const Rule& r : other.rules_)
        addStyle(other.selectorOf(r), r.style);
    if (complexRuleCount_ != complexBefore)
        rebuildComplexIndex();
}

std::size_t RVCSSStylesheet::factHash(PartKind kind, std::string_view name)
{
    // Room is left below the name's hash for the kind, so that "top" hashes differently as a tag,
    // an id and a class.
    return std::hash<std::string_view>{}(name) * 4 + static_cast<std::size_t>(kind);
}

bool RVCSSStylesheet::partMatches(const Part& part, const ElementFacts& candidate, const Lineage& lineage) const
{
    switch (part.kind) {
    case PartKind::Tag:
        // Equal hashes only suggest a match; the comparison of names confirms it.
        return candidate.nameHash == part.hash && candidate.name == nameOf(part);
    case PartKind::Id:
        return candidate.id && candidate.idHash == part.hash && *candidate.id == nameOf(part);
    case PartKind::Class:
        for (std::uint32_t k = 0; k < candidate.classCount; ++k) {
            // The classes of the whole lineage lie in one array, and each element owns a run of
            // it.
            const ClassFact& fact = lineage.classes[candidate.firstClass + k];
            if (fact.hash == part.hash && fact.name == nameOf(part))
                return true;
        }
        return false;
    case PartKind::Empty:
        break;
    }
    return false;
}

bool RVCSSStylesheet::matches(const Rule& r, const Lineage& lineage) const
{
    const Part* parts = parts_.data() + r.firstPart;
    const auto& elements = lineage.elements;
    // The ancestor bits reject most rules before any name is compared.
    for (std::uint32_t i = 1; i < r.partCount; ++i)
        if (parts[i].kind == PartKind::Empty || !lineage.mayHaveAncestor(parts[i].hash))
            return false;
    // The first stored part is the selector's right-most, and it is tested against the element
    // itself.
    if (!partMatches(parts[0], elements.front(), lineage))
        return false;
    // Each further part (right to left) must match an ancestor above the previous match; the
    // nearest one is always the best choice, so no backtracking is needed.
    std::size_t current = 0;
    for (std::uint32_t i = 1; i < r.partCount; ++i) {
        // Stepping up before testing keeps one element from serving two parts: "div div" needs two
        // nested div elements.
        do
            ++current;
        while (current < elements.size() && !partMatches(parts[i], elements[current], lineage));
        if (current >= elements.size())
            return false;
    }
    return true;
}

std::vector<std::uint32_t> RVCSSStylesheet::matchingComplexRules(const RVCSSElement& element) const
{
    std::vector<std::uint32_t> matched;
    if (complexIndex_.empty())
        return matched;
    Lineage lineage;
    lineage.elements.reserve(16);
    lineage.classes.reserve(16);
    // The bits form a filter of 16 words of 64: hash 200 sets bit 8 of word 3. Different names may
    // share a bit, so a set bit means "perhaps" and a clear one "certainly not".
    auto note = [&lineage](std::size_t hash) { lineage.ancestorBits[(hash >> 6) & 15] |= std::uint64_t{1} << (hash & 63); };
    for (const RVCSSElement* e = &element; e; e = e->parentElement()) {
        // The element itself is not noted, since the further parts of a selector must match above
        // it.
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
        // Taken before the classes are appended, this is where the element's run starts; the count
        // below is what was added since.
        facts.firstClass = static_cast<std::uint32_t>(lineage.classes.size());
        if (const auto classes = e->attribute("class")) {
            forEachSpaceSeparated(*classes, [&](std::string_view word) {
                const std::size_t hash = factHash(PartKind::Class, word);
                lineage.classes.push_back({word, hash});
                if (ancestor)
                    note(hash);
            });
        }
        facts.classCount = static_cast<std::uint32_t>(lineage.classes.size() - facts.firstClass);
    }

    // Only the rules whose right-most part hashes like the element's tag, id or a class.
    auto collect = [&](std::size_t hash) {
        // Zero is the lowest position, so the search lands on the first rule with this hash.
        auto it = std::lower_bound(complexIndex_.begin(), complexIndex_.end(), std::make_pair(hash, std::uint32_t{0}));
        for (; it != complexIndex_.end() && it->first == hash; ++it)
            if (matches(rules_[it->second], lineage))
                matched.push_back(it->second);
    };
    const ElementFacts& self = lineage.elements.front();
    collect(self.nameHash);
    if (self.id)
        collect(self.idHash);
    for (std::uint32_t k = 0; k < self.classCount; ++k) {
        const std::size_t hash = lineage.classes[self.firstClass + k].hash;
        bool repeated = false; // a class written twice gives its rules once
        for (std::uint32_t j = 0; j < k && !repeated; ++j)
            repeated = lineage.classes[self.firstClass + j].hash == hash;
        if (!repeated)
            collect(hash);
    }
    // Rules were gathered by tag, id and class; sorting positions restores the sheet's order, on
    // which the sort by weight relies for ties.
    std::sort(matched.begin(), matched.end());
    return matched;
}

std::vector<std::string> RVCSSStylesheet::matchingComplexCascadingSelectorsForElement(const RVCSSElement& element) const
{
    std::vector<std::string> selectors;
    for (const std::uint32_t position : matchingComplexRules(element))
        selectors.emplace_back(selectorOf(rules_[position]));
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
        // Nothing is recorded unless the caller asked, and a selector met twice, such as through a
        // repeated class, is listed once.
        if (matchedSelectors && seen.emplace(selector).second)
            matched.emplace_back(selector);
    };

    // Styles are laid over each other in a fixed order: tag, descendant rules, classes, id, inline
    // style. A plain ".note" rule therefore goes on top of a descendant rule of whatever weight.
    // The tag's own rule is not recorded as matched.
    const std::string_view tag = element.name();
    if (const RVCSSStyle* tagStyle = style(tag))
        merged = *tagStyle;

    std::vector<std::uint32_t> descendantRules = matchingComplexRules(element);
    // Lighter rules come first, so that heavier ones are laid over them. The sort is stable: of
    // "div p" and "ul p", both of weight 2, the one later in the sheet is applied later.
    std::stable_sort(descendantRules.begin(), descendantRules.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return rules_[a].weight < rules_[b].weight; });
    for (const std::uint32_t position : descendantRules) {
        merged.addEntriesFrom(*rules_[position].style);
        record(selectorOf(rules_[position]));
    }

    if (const auto classes = element.attribute("class")) {
        std::string selector;
        // Classes apply in the order the attribute lists them, not in the order of the sheet's
        // rules.
        forEachSpaceSeparated(*classes, [&](std::string_view className) {
            selector.clear();
            selector += '.';
            selector += className;
            if (const RVCSSStyle* classStyle = style(selector)) {
                merged.addEntriesFrom(*classStyle);
                // A class rule is recorded without its dot, as "note", while the tag and class
                // form below is recorded whole, as "p.note".
                record(className);
            }
            // Looked up second, so that "p.note" goes on top of ".note" for the same class.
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
            // Inline shorthands are expanded just as in the sheet's rules, so both use the same
            // property names when they are merged.
            expandCSSShorthands(inlineStyle);
            merged.addEntriesFrom(std::move(inlineStyle));
        }
    }

    // The caller's list is replaced even when no style results, so no old entries remain in it.
    if (matchedSelectors)
        *matchedSelectors = std::move(matched);
    // No declarations at all is reported as no style rather than as an empty one.
    if (merged.empty())
        return std::nullopt;
    return merged;
}

} // namespace quill
