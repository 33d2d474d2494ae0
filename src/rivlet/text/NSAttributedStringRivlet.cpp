/*
 * Appends text and paragraph ends to attributed strings, edits the custom HTML attributes on their
 * runs, and finds how far a list, block, anchor or link reaches. Both HTML edits go through
 * changeHTMLAttributes, which walks the runs, asks a callback for a new set per run, and writes
 * the answers back once the walk is over. The queries for lists, blocks and links take the run at
 * an index and let widenRun grow it over neighbours that pass a test. The one state kept between
 * calls is a small per-thread memory in appendEndOfParagraph.
 */
#include "rivlet/text/NSAttributedStringRivlet.h"

#include "platform/foundation/RecentValues.h"
#include "rivlet/text/NSStringParagraphs.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/html/RVHTMLAttributes.h"

#include <algorithm>

namespace quill {

using platform::foundation::AttributeDictionary;
using platform::foundation::AttributeValue;
using platform::foundation::Object;
using platform::foundation::ObjectArray;
using platform::foundation::RecentValues;
using platform::foundation::URL;

namespace {

constexpr Range NotFoundRange{Range::NotFound, 0};

// Returns a copy, so callers may drop entries without touching the string.
AttributeDictionary lastCharacterAttributes(const AttributedString& string)
{
    return string.length() ? string.attributesAtIndex(string.length() - 1) : AttributeDictionary();
}

// Compares addresses, so an equal but separate object does not match. A missing value, or one that
// is not an object array, counts as not holding the object.
bool arrayHoldsObject(const AttributeValue* value, const Object* object)
{
    auto array = value ? value->as<ObjectArray>() : nullptr;
    if (!array)
        return false;
    return std::any_of(array->objects().begin(), array->objects().end(),
                       [&](const auto& element) { return element.get() == object; });
}

// Widens `run` over the neighbouring runs, back then forward, while `belongs` holds for their
// value of `attribute`.
template <class Belongs>
Range widenRun(const AttributedString& string, std::string_view attribute, Range run, Belongs belongs)
{
    // The lookup fills `before` with the run holding the character just ahead, so each pass moves
    // the start back. If runs {0,3}, {3,2} and {5,4} all pass, a start at {3,2} grows to {0,5}
    // here and to {0,9} in the loop below.
    while (run.location > 0) {
        Range before;
        if (!belongs(string.attribute(attribute, run.location - 1, &before)))
            break;
        run = platform::foundation::unionRange(run, before);
    }
    while (run.end() < string.length()) {
        Range after;
        if (!belongs(string.attribute(attribute, run.end(), &after)))
            break;
        run = platform::foundation::unionRange(run, after);
    }
    return run;
}

// Applies `change` to the custom HTML attributes of every run in `range`; `change` answers
// the new set, or nullptr to leave the run alone.
template <class Change>
void changeHTMLAttributes(MutableAttributedString& string, Range range, Change change)
{
    range = platform::foundation::intersection(range, Range{0, string.length()});
    if (range.length == 0)
        return;
    struct Edit {
        Range range;
        std::shared_ptr<const RVHTMLAttributes> attributes; // null: remove the attribute
    };
    // Edits are gathered first and applied after the enumeration, so the string does not change
    // while its runs are being walked.
    std::vector<Edit> edits;
    string.enumerateAttribute(RVCustomAttributesAttribute, range,
                              AttributedString::LongestEffectiveRangeNotRequired,
                              [&](const AttributeValue* value, Range runRange, bool&) {
                                  auto current = value ? value->as<RVHTMLAttributes>() : nullptr;
                                  // The answer has three cases: an empty optional skips the run, a
                                  // set replaces the current one, and an optional holding a null
                                  // pointer asks for removal. The condition tests the optional,
                                  // not the pointer inside it.
                                  if (auto updated = change(current))
                                      edits.push_back({runRange, *updated});
                              });
    string.beginEditing();
    for (const Edit& edit : edits) {
        if (edit.attributes)
            string.addAttribute(RVCustomAttributesAttribute, edit.attributes, edit.range);
        else
            string.removeAttribute(RVCustomAttributesAttribute, edit.range);
    }
    string.endEditing();
}

} // namespace

void appendString(MutableAttributedString& string, std::u16string_view text)
{
    AttributeDictionary attributes = lastCharacterAttributes(string);
    // hasAttachment tests only that the key is present, so text that inherited the attachment key
    // would itself read as an attachment.
    for (std::string_view dropped : {NSAttachmentAttributeName, kCTRunDelegateAttributeName, RVFieldAttribute}) {
        if (auto it = attributes.find(dropped); it != attributes.end())
            attributes.erase(it);
    }
    string.appendAttributedString(AttributedString(std::u16string(text), std::move(attributes)));
}

void appendString(MutableAttributedString& string, std::u16string_view text, const RivletParagraphStyle* paragraphStyle,
                  const RivletFontDescriptor* fontDescriptor)
{
    AttributeDictionary attributes;
    if (paragraphStyle) {
        attributes.emplace(kCTParagraphStyleAttributeName, std::make_shared<const platform::graphics::NSParagraphStyle>(
                                                               paragraphStyle->createCTParagraphStyle()));
    }
    if (fontDescriptor) {
        if (auto font = fontDescriptor->newMatchingFont())
            attributes.emplace(kCTFontAttributeName, std::make_shared<const platform::graphics::UIFont>(*font));
    }
    string.appendAttributedString(AttributedString(std::u16string(text), std::move(attributes)));
}

void appendEndOfParagraph(MutableAttributedString& string)
{
    if (string.length() == 0) {
        string.appendCharacters(u"\n", nullptr);
        return;
    }
    // Paragraphs end one after another with the same last attributes: what was made from a
    // dictionary is remembered (a few, on this thread) with the dictionary itself.
    struct Made {
        // Holding the source dictionary keeps it alive, so no other dictionary can take its
        // address while the entry exists. The pointer comparison in the lookup relies on that.
        std::shared_ptr<const AttributeDictionary> from;
        std::shared_ptr<const AttributeDictionary> attributes;
    };
    thread_local RecentValues<Made, 8> made;

    std::shared_ptr<const AttributeDictionary> last = string.sharedAttributesAtIndex(string.length() - 1);
    if (const Made* entry = made.find([&](const Made& entry) { return entry.from == last; })) {
        string.appendCharacters(u"\n", entry->attributes);
        return;
    }
    AttributeDictionary attributes;
    for (std::string_view kept : {kCTFontAttributeName, kCTParagraphStyleAttributeName, RVTextBlocksAttribute,
                                  RVTextListsAttribute, kCTForegroundColorAttributeName}) {
        if (auto it = last->find(kept); it != last->end())
            attributes.emplace(it->first, it->second);
    }
    auto shared = string.sharedAttributes(std::move(attributes));
    // `last` may be moved only now, after the loop above has finished reading through it.
    made.remember({std::move(last), shared});
    string.appendCharacters(u"\n", shared);
}

void addHTMLAttribute(MutableAttributedString& string, std::string_view name, std::string_view value, Range range,
                      bool replaceExisting)
{
    using Result = std::optional<std::shared_ptr<const RVHTMLAttributes>>;
    changeHTMLAttributes(string, range, [&](const std::shared_ptr<const RVHTMLAttributes>& current) -> Result {
        // Works on a copy, because the stored set is const and may be shared with other holders.
        RVHTMLAttributes::Map map = current ? current->attributes() : RVHTMLAttributes::Map();
        auto it = map.find(name);
        // With class=a stored, setting class=b changes the run only when `replaceExisting` is
        // true; setting class=a again adds no edit either way.
        if (it != map.end() && (!replaceExisting || it->second == value))
            return std::nullopt;
        map.insert_or_assign(std::string(name), std::string(value));
        return std::make_shared<const RVHTMLAttributes>(std::move(map));
    });
}

void removeHTMLAttribute(MutableAttributedString& string, std::string_view name, Range range)
{
    using Result = std::optional<std::shared_ptr<const RVHTMLAttributes>>;
    changeHTMLAttributes(string, range, [&](const std::shared_ptr<const RVHTMLAttributes>& current) -> Result {
        if (!current || !current->attributes().contains(name))
            return std::nullopt;
        RVHTMLAttributes::Map map = current->attributes();
        map.erase(map.find(name));
        if (map.empty())
            return std::shared_ptr<const RVHTMLAttributes>(); // remove the attribute
        return std::make_shared<const RVHTMLAttributes>(std::move(map));
    });
}

Range rangeOfObjectInArrayBehindAttribute(const AttributedString& string, const Object* object,
                                          std::string_view attribute, std::size_t index)
{
    Range run;
    // The index is tested first, so a position at or past the end is not looked up.
    if (index >= string.length() || !arrayHoldsObject(string.attribute(attribute, index, &run), object))
        return NotFoundRange;
    return widenRun(string, attribute, run, [&](const AttributeValue* value) { return arrayHoldsObject(value, object); });
}

Range rangeOfTextList(const AttributedString& string, const RVCSSListStyle* list, std::size_t index)
{
    Range range = rangeOfObjectInArrayBehindAttribute(string, list, RVTextListsAttribute, index);
    // This must return before the widening, which clamps locations to the text and would turn the
    // not-found marker into an ordinary range. For a found range {2,1} in "a\nbc\n", the widening
    // gives {2,3}: "bc" and its line feed.
    if (range.location == Range::NotFound)
        return range;
    return rangeOfParagraphsContainingRange(string.string(), range);
}

Range rangeOfTextBlock(const AttributedString& string, const RVTextBlock* block, std::size_t index)
{
    return rangeOfObjectInArrayBehindAttribute(string, block, RVTextBlocksAttribute, index);
}

Range rangeOfAnchorNamed(const AttributedString& string, std::string_view name)
{
    Range result = NotFoundRange;
    string.enumerateAttribute(RVAnchorAttribute, Range{0, string.length()},
                              AttributedString::LongestEffectiveRangeNotRequired,
                              [&](const AttributeValue* value, Range range, bool& stop) {
                                  if (value && value->string() && *value->string() == name) {
                                      result = range;
                                      // Stopping keeps the first match; a later run with the same
                                      // name would otherwise overwrite `result`.
                                      stop = true;
                                  }
                              });
    return result;
}

Range rangeOfLinkAtIndex(const AttributedString& string, std::size_t index, std::shared_ptr<const URL>* url)
{
    Range run;
    const AttributeValue* value = index < string.length() ? string.attribute(RVLinkAttribute, index, &run) : nullptr;
    auto target = value ? value->as<URL>() : nullptr;
    if (!target)
        return NotFoundRange;
    // Links match by equal URL, not by identity as lists and blocks do, so neighbouring runs
    // holding separate but equal URL objects form one link.
    auto sameLink = [&](const AttributeValue* other) {
        auto otherURL = other ? other->as<URL>() : nullptr;
        return otherURL && *otherURL == *target;
    };
    Range found = widenRun(string, RVLinkAttribute, run, sameLink);
    // Written only on success; after a not-found return the caller's pointer keeps its former
    // value.
    if (url)
        *url = target;
    return found;
}

} // namespace quill
