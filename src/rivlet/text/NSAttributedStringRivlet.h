#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/URL.h"
#include "rivlet/text/RVCSSListStyle.h"
#include "rivlet/text/RivletFontDescriptor.h"
#include "rivlet/text/RivletParagraphStyle.h"
#include "rivlet/text/RVTextBlock.h"

#include <memory>
#include <string_view>

// Queries and editing operations of the rich-text model over attributed strings: appending
// text that continues the current formatting, closing a paragraph, custom HTML attributes, and
// the extent of a list, block, anchor or link.
namespace quill {

using platform::foundation::AttributedString;
using platform::foundation::MutableAttributedString;
using platform::foundation::Range;

// ---- Editing ---------------------------------------------------------------------------------

// Appends text with the attributes of the current last character, without its attachment, run
// delegate and list-marker mark; on an empty string the text has no attributes.
void appendString(MutableAttributedString& string, std::u16string_view text);

// Appends text with exactly a paragraph style made from `paragraphStyle` and the font that
// `fontDescriptor` matches, each when given (and, for the font, when one matches); with
// neither, the text has no attributes.
void appendString(MutableAttributedString& string, std::u16string_view text, const RivletParagraphStyle* paragraphStyle,
                  const RivletFontDescriptor* fontDescriptor);

// Appends one "\n" that carries the last character's font, paragraph style, text blocks, text
// lists and foreground colour and nothing else; on an empty string, a bare "\n".
void appendEndOfParagraph(MutableAttributedString& string);

// Sets one HTML attribute in the custom HTML attributes over a range (clamped to the string).
// Without `replaceExisting`, runs whose attributes already hold the name keep their value.
void addHTMLAttribute(MutableAttributedString& string, std::string_view name, std::string_view value, Range range,
                      bool replaceExisting);

// Removes one HTML attribute from the custom HTML attributes over a range (clamped); a set of
// attributes that becomes empty is removed.
void removeHTMLAttribute(MutableAttributedString& string, std::string_view name, Range range);

// ---- Extents ---------------------------------------------------------------------------------

// The largest range around `index` over which the array value of `attribute` holds that very
// object (by identity, not equality). {Range::NotFound, 0} when the run at `index` lacks it.
Range rangeOfObjectInArrayBehindAttribute(const AttributedString& string, const platform::foundation::Object* object,
                                          std::string_view attribute, std::size_t index);

// The extent of a list object around `index`, widened to whole paragraphs.
Range rangeOfTextList(const AttributedString& string, const RVCSSListStyle* list, std::size_t index);

// The extent of a text block object around `index` (not widened).
Range rangeOfTextBlock(const AttributedString& string, const RVTextBlock* block, std::size_t index);

// The first run whose anchor name is `name`; {Range::NotFound, 0} when there is none.
Range rangeOfAnchorNamed(const AttributedString& string, std::string_view name);

// The extent of the link at `index`: the runs around it whose link targets are equal URLs.
// `url` receives the target when asked for. {Range::NotFound, 0} when there is no link.
Range rangeOfLinkAtIndex(const AttributedString& string, std::size_t index,
                         std::shared_ptr<const platform::foundation::URL>* url = nullptr);

} // namespace quill
