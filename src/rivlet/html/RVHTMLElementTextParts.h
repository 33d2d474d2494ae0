#pragma once

// What the files of the element tree's rich text share (RVHTMLElementText.cpp, RVHTMLElementRuns.cpp,
// RVHTMLElementSpecial.cpp, RVHTMLListItemText.cpp): the pools that make equal attribute values
// one object, and the small text helpers. Internal to rivlet/html.

#include "platform/foundation/RecentValues.h"
#include "rivlet/html/RVHTMLElement.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quill::elementtext {

namespace fd = platform::foundation;
namespace gr = platform::graphics;

// Equal fonts, colours and paragraph styles made on one thread become one object: the
// dictionaries of runs made apart then hold the same values (compared by pointer first), and a
// long document keeps one copy of each. A pool that fills up starts again.
template <class T>
std::shared_ptr<const T> pooled(T value)
{
    static constexpr std::size_t MaximumPooled = 1024;
    thread_local std::unordered_multimap<std::size_t, std::shared_ptr<const T>> pool;
    const std::size_t hash = value.hash();
    for (auto [at, end] = pool.equal_range(hash); at != end; ++at) {
        if (*at->second == value)
            return at->second;
    }
    if (pool.size() >= MaximumPooled)
        pool.clear();
    auto shared = std::make_shared<const T>(std::move(value));
    pool.emplace(hash, shared);
    return shared;
}

// The paragraph style attribute made from a rich-text paragraph style.
std::shared_ptr<const gr::NSParagraphStyle> platformStyle(const RivletParagraphStyle& style);

// An array of the objects (lists or blocks, compared by identity). The runs of one list or
// block ask for the same array many times over: the last few made on this thread are taken
// again when they hold the same objects, so that those runs share one array.
template <class T>
std::shared_ptr<const fd::ObjectArray> objectArray(const std::vector<std::shared_ptr<T>>& objects)
{
    using ArrayPtr = std::shared_ptr<const fd::ObjectArray>;
    thread_local fd::RecentValues<ArrayPtr, 4> made;
    const auto holdsObjects = [&](const ArrayPtr& array) {
        if (array->count() != objects.size())
            return false;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if ((*array)[i].get() != static_cast<const fd::Object*>(objects[i].get()))
                return false;
        }
        return true;
    };
    if (const ArrayPtr* array = made.find(holdsObjects))
        return *array;
    std::vector<fd::ObjectPtr> items(objects.begin(), objects.end());
    return made.remember(std::make_shared<const fd::ObjectArray>(std::move(items)));
}

// The range of the last paragraph of the text from `start` to the end of `text` (after the last
// "\n" before its final character).
fd::Range lastParagraphRange(const AttributedString& text, std::size_t start);
// Raises the paragraph spacing of every paragraph style in `range` to at least `spacing`.
void raiseParagraphSpacing(MutableAttributedString& text, fd::Range range, double spacing);
// Whether the text from `start` to the end of `text` is not empty and ends with "\n".
bool endsWithNewline(const AttributedString& text, std::size_t start);
void appendRun(MutableAttributedString& out, std::u16string_view text, AttributeDictionary attributes);
// Appends `text` with the element's run attributes.
void appendRun(MutableAttributedString& out, std::u16string_view text, const RVHTMLElement& element);
// The attributes a link's text takes from its anchor's highlight colour.
void addLinkHighlightAttributes(AttributeDictionary& attributes, const fd::AttributeValue& color);
bool hasLinkHighlightAttributes(const AttributeDictionary& attributes, const fd::AttributeValue& color);

// Table and definition-list structure. A row, a term and a definition are paragraphs of their
// own; the cells of a row are separated by tabs. Whitespace directly inside the structure
// elements (between rows, cells or items) is layout of the source, not text.
inline bool isTableCell(RVHTMLTag tag) { return tag == RVHTMLTag::Td || tag == RVHTMLTag::Th; }
inline bool isParagraphItem(RVHTMLTag tag) { return tag == RVHTMLTag::Tr || tag == RVHTMLTag::Dt || tag == RVHTMLTag::Dd; }
inline bool startsParagraph(RVHTMLTag tag) { return isParagraphItem(tag) || tag == RVHTMLTag::Table || tag == RVHTMLTag::Dl; }
inline bool isStructureContainer(RVHTMLTag tag)
{
    switch (tag) {
    case RVHTMLTag::Table:
    case RVHTMLTag::Thead:
    case RVHTMLTag::Tbody:
    case RVHTMLTag::Tfoot:
    case RVHTMLTag::Tr:
    case RVHTMLTag::Dl:
        return true;
    default:
        return false;
    }
}

bool isWhitespaceText(const RVHTMLElement& element);

// Equal numbers bit for bit, and paragraph styles equal in every value that way
// (RVHTMLElementRuns.cpp).
bool sameBits(double a, double b);
bool sameParagraphStyle(const RivletParagraphStyle& a, const RivletParagraphStyle& b);

} // namespace quill::elementtext
