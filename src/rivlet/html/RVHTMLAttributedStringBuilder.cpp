#include "rivlet/html/RVHTMLAttributedStringBuilder.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/URL.h"
#include "rivlet/text/NSAttributedStringRivlet.h"
#include "rivlet/text/RVLinkAddress.h"
#include "rivlet/html/RVHTMLElement.h"
#include "rivlet/attachments/RVTextAttachment.h"

#include <algorithm>
#include <utility>

namespace quill {

using platform::foundation::format;
using platform::foundation::MutableAttributedString;
using platform::foundation::URL;
using platform::foundation::URLCharacterSet;

namespace {

// Whether nothing needs separating from what follows: the text is empty or ends a paragraph.
bool endsParagraph(const MutableAttributedString& text)
{
    return text.length() == 0 || text.string().back() == u'\n';
}

std::string trimmedLink(std::string_view href)
{
    std::string link;
    for (char c : href) {
        if (c != '\n' && c != '\r')
            link += c;
    }
    const auto first = link.find_first_not_of(" \t\f");
    if (first == std::string::npos)
        return {};
    const auto last = link.find_last_not_of(" \t\f");
    return link.substr(first, last - first + 1);
}

// A link's URL: as written, relative to the base when it has no scheme, else percent-encoded
// as a path first. None for an address that may not be a link.
std::optional<URL> linkURL(const std::string& href, const std::optional<URL>& base)
{
    if (!isAllowedLinkAddress(href))
        return std::nullopt;
    if (auto url = URL::URLWithString(href)) {
        if (!url->scheme().empty() || !base)
            return url;
        if (auto resolved = URL::URLWithString(href, *base))
            return resolved;
    }
    const std::string encoded = platform::foundation::percentEncode(href, URLCharacterSet::Path);
    if (base) {
        if (auto resolved = URL::URLWithString(encoded, *base))
            return resolved;
    }
    return URL::URLWithString(encoded);
}

std::optional<std::string> attributeOf(const RVHTMLElement& element, std::string_view name)
{
    auto value = element.attribute(name);
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

} // namespace

RVHTMLAttributedStringBuilder::RVHTMLAttributedStringBuilder(std::string data, RVHTMLBuilderOptions options)
    : ownData_(std::move(data)), data_{ownData_}, dataSize_(ownData_.size()), options_(std::move(options))
{
    willFlushCallback_ = options_.willFlushBlockCallBack;
}

RVHTMLAttributedStringBuilder::RVHTMLAttributedStringBuilder(BorrowedData, std::span<const std::string_view> pieces,
                                                             RVHTMLBuilderOptions options)
    : data_(pieces.begin(), pieces.end()), options_(std::move(options))
{
    for (std::string_view piece : data_)
        dataSize_ += piece.size();
    willFlushCallback_ = options_.willFlushBlockCallBack;
}

RVHTMLAttributedStringBuilder::~RVHTMLAttributedStringBuilder() = default;

const std::optional<MutableAttributedString>& RVHTMLAttributedStringBuilder::generatedAttributedString()
{
    if (!built_) {
        built_ = true;
        build();
    }
    return result_;
}

std::optional<MutableAttributedString> RVHTMLAttributedStringBuilder::takeGeneratedAttributedString()
{
    generatedAttributedString();
    if (!result_)
        return std::nullopt;
    // Handed over without the dictionary caches the building filled: a long document's would
    // otherwise stay with the text for as long as it lives.
    MutableAttributedString text(std::move(static_cast<platform::foundation::AttributedString&>(*result_)));
    result_.reset();
    return text;
}

void RVHTMLAttributedStringBuilder::prepareDefaults()
{
    textScale_ = options_.textSizeMultiplier.value_or(0);
    if (!(textScale_ > 0))
        textScale_ = 1.0;

    globalStyleSheet_ = RVCSSStylesheet::defaultStyleSheet();
    if (options_.defaultStyleSheet)
        globalStyleSheet_.mergeStylesheet(*options_.defaultStyleSheet);

    defaultFontDescriptor_ = RivletFontDescriptor();
    if (const auto& family = options_.defaultFontFamily; family && !family->empty()) {
        defaultFontDescriptor_.setFontFamily(*family);
        defaultFontDescriptor_.setPointSize(static_cast<double>(options_.defaultFontSize));
    } else {
        defaultFontDescriptor_.setPointSize(12);
    }

    if (options_.defaultLinkColor) {
        if (auto hex = RVHexStringFromRVColor(*options_.defaultLinkColor))
            globalStyleSheet_.parseStyleBlock(format("a {color:#%@;}", *hex));
    }
    if (options_.defaultLinkDecoration && !*options_.defaultLinkDecoration)
        globalStyleSheet_.parseStyleBlock("a {text-decoration:none;}");
    if (options_.defaultLinkHighlightColor) {
        if (auto hex = RVHexStringFromRVColor(*options_.defaultLinkHighlightColor))
            globalStyleSheet_.parseStyleBlock(format("a:active {color:#%@;}", *hex));
    }

    forgetCascadedStyles();

    defaultParagraphStyle_ = RivletParagraphStyle::defaultParagraphStyle();
    if (options_.defaultLineHeightMultiplier)
        defaultParagraphStyle_.setLineHeightMultiple(*options_.defaultLineHeightMultiplier);
    if (options_.defaultTextAlignment)
        defaultParagraphStyle_.setAlignment(static_cast<std::int8_t>(*options_.defaultTextAlignment & 0xFF));
    if (options_.defaultFirstLineHeadIndent)
        defaultParagraphStyle_.setFirstLineHeadIndent(static_cast<double>(*options_.defaultFirstLineHeadIndent));
    if (options_.defaultHeadIndent)
        defaultParagraphStyle_.setHeadIndent(static_cast<double>(*options_.defaultHeadIndent));

    defaultTag_ = std::make_shared<RVHTMLElement>(std::string(), RVHTMLAttributeMap());
    defaultTag_->setFontDescriptor(defaultFontDescriptor_);
    defaultTag_->setParagraphStyle(defaultParagraphStyle_);
    defaultTag_->setTextScale(textScale_);
    defaultTag_->setCurrentTextSize(defaultFontDescriptor_.pointSize());
    defaultTag_->setTextColor(options_.defaultTextColor.value_or(RVColor::blackColor()));
}

void RVHTMLAttributedStringBuilder::build()
{
    if (dataSize_ == 0)
        return;
    prepareDefaults();
    result_.emplace();
    // Room for about as many characters as the input has bytes and a run per few words, taken
    // at once: grown step by step, the text would leave each smaller buffer behind it in the
    // heap, and the pages not yet written take no memory. Bounded, so that a huge input asks
    // for no more address space than it may need; past that the text grows as it goes.
    static constexpr std::size_t MaximumReservedCharacters = std::size_t{1} << 25;
    result_->reserve(std::min(dataSize_, MaximumReservedCharacters), std::min(dataSize_, MaximumReservedCharacters) / 16);
    rootNode_.reset();
    bodyElement_.reset();
    currentTag_.reset();
    droppedBodyChildren_ = false;
    inParts_.clear();
    compactAtLength_ = CompactionInterval;
    depth_ = skippedDepth_ = 0;
    breakBeforeInline_ = false;
    ignoreParseEvents_ = false;

    RVHTMLParser parser(data_, options_.textEncodingName);
    parser.setDelegate(this);
    parser.parse();
    if (!inParts_.empty()) {
        // The parser stopped inside a block (it closes every element it started unless it gives
        // up): a block's text is the result's only once the block ends, so none of it is kept.
        const std::size_t length = inParts_.front().resultLength;
        result_->deleteCharactersInRange({length, result_->length() - length});
        inParts_.clear();
    }
    damaged_ = parser.isDamaged();
    errors_ = parser.errors();
    // An unknown character set: nothing could be read, which is a failure, not empty text.
    if (!parser.couldRead())
        result_.reset();
    currentTag_.reset();
    defaultTag_.reset();
}

void RVHTMLAttributedStringBuilder::didStartElement(std::string_view name, RVHTMLAttributes::Map attributes)
{
    if (ignoreParseEvents_)
        return;
    if (depth_ >= MaximumDepth) {
        ++skippedDepth_;
        return;
    }
    std::shared_ptr<RVHTMLElement> element = RVHTMLElement::elementWithName(name, std::move(attributes), options_);
    std::shared_ptr<RVHTMLParserNode> previousLast;
    std::shared_ptr<RVHTMLElement> parent = currentTag_;
    if (currentTag_) {
        element->inheritAttributesFromElement(*currentTag_);
        element->interpretAttributes();
        previousLast = currentTag_->lastChildNode();
        currentTag_->addChildNode(element);
        if (!bodyElement_ && element->tag() == RVHTMLTag::Body)
            bodyElement_ = element;
    } else {
        rootNode_ = element;
        element->inheritAttributesFromElement(*defaultTag_);
        element->interpretAttributes();
    }
    applyCascadedStyle(*element);

    // Whitespace between blocks is layout of the source, not text.
    if (element->displayStyle() != RVHTMLElement::DisplayInline && previousLast && currentTag_) {
        const RVTextHTMLElement* text = previousLast->asTextElement();
        if (text && text->isWhitespace())
            currentTag_->removeChildNode(text);
    }
    currentTag_ = element;
    ++depth_;
    startHandler(*element);
    if (parent)
        childAdded(*parent, *element);
}

void RVHTMLAttributedStringBuilder::childAdded(RVHTMLElement& parent, RVHTMLElement& child)
{
    const auto shared = [&] { return std::static_pointer_cast<RVHTMLElement>(child.shared_from_this()); };
    if (!inParts_.empty() && inParts_.back().element.get() == &parent) {
        // The children before this one are finished (a whitespace text that the new child made
        // layout of the source is gone already).
        BlockInParts& block = inParts_.back();
        block.element->appendFinishedChildrenRichText(*result_, block.parts, &child);
        compactResultIfDue();
        if (inParts_.size() < MaximumBlocksInParts && child.canAppendRichTextInParts()) {
            const std::size_t length = result_->length();
            if (block.element->beginChildRichText(*result_, block.parts, child)) {
                BlockInParts inner{shared(), {}, length};
                child.beginRichText(*result_, inner.parts, block.parts.depth);
                inParts_.push_back(std::move(inner));
            }
        }
        return;
    }
    // A block of the body, which would be flushed at its end; not when the tree is kept or each
    // block is shown to a callback before its text is made.
    if (&parent != bodyElement_.get() || keepTree_ || willFlushCallback_ || !child.canAppendRichTextInParts())
        return;
    BlockInParts block{shared(), {}, result_->length()};
    beforeFlushedText(child);
    child.beginRichText(*result_, block.parts, 0);
    inParts_.push_back(std::move(block));
}

void RVHTMLAttributedStringBuilder::finishBlockInParts()
{
    BlockInParts block = std::move(inParts_.back());
    inParts_.pop_back();
    RVHTMLElement& element = *block.element;
    element.appendFinishedChildrenRichText(*result_, block.parts, nullptr);
    element.endRichText(*result_, block.parts);
    if (inParts_.empty()) {
        afterFlushedText(element);
    } else {
        // Its parent's walk is past it.
        inParts_.back().element->removeChildNode(&element);
        compactResultIfDue();
    }
}

RVHTMLAttributedStringBuilder::TagCascade& RVHTMLAttributedStringBuilder::tagCascade(const RVHTMLElement& element)
{
    const auto made = [&] {
        TagCascade cascade;
        cascade.byTag = !globalStyleSheet_.descendantRuleEndsAtTag(element.name());
        return cascade;
    };
    if (element.tag() != RVHTMLTag::Other) {
        std::optional<TagCascade>& known = knownTagCascades_[static_cast<std::size_t>(element.tag())];
        if (!known)
            known = made();
        return *known;
    }
    auto other = otherTagCascades_.find(element.name());
    if (other == otherTagCascades_.end()) {
        // A document can make up any number of tags.
        static constexpr std::size_t MaximumOtherTags = 256;
        if (otherTagCascades_.size() >= MaximumOtherTags)
            otherTagCascades_.clear();
        other = otherTagCascades_.emplace(std::string(element.name()), made()).first;
    }
    return other->second;
}

void RVHTMLAttributedStringBuilder::applyCascadedStyle(RVHTMLElement& element)
{
    TagCascade& tag = tagCascade(element);
    // Most elements have no attributes at all: nothing to look up.
    const bool identified = !element.attributes().empty() && RVCSSStylesheet::hasIdOrClass(element);
    if (identified || !tag.byTag) {
        if (auto style = globalStyleSheet_.mergedStyleDictionaryForElement(element, nullptr, ignoreInlineStyles_))
            element.applyStyleDictionary(*style);
        return;
    }
    // The cascade follows from the tag and the style attribute alone, and runs repeat a few of
    // those many times over: each is worked out once.
    const auto inlineStyle = ignoreInlineStyles_ ? std::nullopt : element.attribute("style");
    const auto cascade = [&]() -> std::optional<CascadedStyle> {
        if (auto style = globalStyleSheet_.mergedStyleDictionaryForElement(element, nullptr, ignoreInlineStyles_))
            return CascadedStyle(std::move(*style));
        return std::nullopt;
    };
    const std::optional<CascadedStyle>* style = nullptr;
    if (!inlineStyle) {
        if (!tag.styleMade) {
            tag.style = cascade();
            tag.styleMade = true;
        }
        style = &tag.style;
    } else {
        static constexpr std::size_t MaximumInlineStyles = 256;
        inlineStyleKey_.assign(element.name());
        inlineStyleKey_ += '\0'; // no tag name holds a NUL
        inlineStyleKey_ += *inlineStyle;
        auto known = inlineStyles_.find(inlineStyleKey_);
        if (known == inlineStyles_.end()) {
            if (inlineStyles_.size() >= MaximumInlineStyles)
                inlineStyles_.clear();
            known = inlineStyles_.emplace(inlineStyleKey_, cascade()).first;
        }
        style = &known->second;
    }
    if (*style)
        element.applyStyleDictionary((*style)->style, (*style)->values);
}

void RVHTMLAttributedStringBuilder::forgetCascadedStyles()
{
    for (auto& known : knownTagCascades_)
        known.reset();
    otherTagCascades_.clear();
    inlineStyles_.clear();
}

void RVHTMLAttributedStringBuilder::startHandler(RVHTMLElement& element)
{
    const RVHTMLTag tag = element.tag();
    if (tag == RVHTMLTag::Blockquote) {
        element.paragraphStyle().setParagraphSpacing(defaultFontDescriptor_.pointSize());
    } else if (tag == RVHTMLTag::A) {
        if (element.isColorInherited() || !element.textColor()) {
            element.setTextColor(options_.defaultLinkColor);
            element.setColorInherited(false);
        }
        element.setAnchorName(attributeOf(element, "name"));
        if (auto href = attributeOf(element, "href")) {
            std::string link = trimmedLink(*href);
            if (!link.empty()) {
                // Documents link to the same address many times over: the last one is read once.
                if (!lastLink_ || lastLink_->first != link)
                    lastLink_.emplace(link, linkURL(link, options_.baseURL));
                element.setLink(lastLink_->second);
            }
        }
    } else if (element.isListElement()) {
        RivletParagraphStyle& style = element.paragraphStyle();
        style.setFirstLineHeadIndent(style.headIndent());
        RVTextLists lists = style.textLists().value_or(RVTextLists());
        lists.push_back(element.listStyle());
        style.setTextLists(std::move(lists));
    } else if (const int level = RVHTMLHeadingLevel(tag)) {
        element.setHeaderLevel(level);
    } else if (tag == RVHTMLTag::Font) {
        static constexpr double Sizes[] = {10, 13, 16, 18, 24, 32, 48};
        double size = element.fontDescriptor().pointSize();
        if (auto value = attributeOf(element, "size")) {
            if (value->size() == 1 && (*value)[0] >= '1' && (*value)[0] <= '7')
                size = Sizes[(*value)[0] - '1'] * textScale_;
            else
                size = defaultFontDescriptor_.pointSize();
        }
        if (auto face = attributeOf(element, "face"); face && !face->empty()) {
            RivletFontDescriptor descriptor;
            descriptor.setFontName(*face);
            descriptor.setPointSize(size);
            element.setFontDescriptor(std::move(descriptor));
        } else {
            element.fontDescriptor().setPointSize(size);
        }
        if (auto color = attributeOf(element, "color")) {
            if (auto parsed = RVColorCreateWithHTMLName(*color))
                element.setTextColor(*parsed);
        }
    } else if (tag == RVHTMLTag::P) {
        // Set only when it differs, so that a plain paragraph keeps sharing its parent's run
        // attributes.
        const double indent = defaultParagraphStyle_.firstLineHeadIndent();
        if (std::as_const(element).paragraphStyle().firstLineHeadIndent() != indent)
            element.paragraphStyle().setFirstLineHeadIndent(indent);
    }
}

void RVHTMLAttributedStringBuilder::endHandler(RVHTMLElement& element)
{
    const RVHTMLTag tag = element.tag();
    if (tag == RVHTMLTag::Object) {
        if (auto attachment = std::dynamic_pointer_cast<RVObjectTextAttachment>(element.textAttachment()))
            attachment->setChildNodes(element.childNodes());
    } else if (tag == RVHTMLTag::Video) {
        auto& attachment = element.textAttachment();
        if (attachment && dynamic_cast<RVVideoTextAttachment*>(attachment.get()) && !attachment->contentURL()) {
            for (const auto& child : element.childNodes()) {
                if (child->tag() != RVHTMLTag::Source)
                    continue;
                if (auto src = child->attribute("src")) {
                    auto url = options_.baseURL ? URL::URLWithString(*src, *options_.baseURL) : URL::URLWithString(*src);
                    attachment->setContentURL(url);
                }
                break;
            }
        }
    } else if (tag == RVHTMLTag::Style) {
        globalStyleSheet_.parseStyleBlock(element.text());
        forgetCascadedStyles();
    } else if (tag == RVHTMLTag::Link) {
        auto type = attributeOf(element, "type");
        auto href = attributeOf(element, "href");
        if (!type || !href)
            return;
        std::string lower = *type;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower != "text/css")
            return;
        auto url = options_.baseURL ? URL::URLWithString(*href, *options_.baseURL) : URL::URLWithString(*href);
        // Only local style sheets in the folders a document may read; nothing is fetched.
        if (!url || !url->isFileURL())
            return;
        auto allowed = options_.folders ? RVAllowedImagePath(url->path(), *options_.folders) : RVAllowedImagePath(url->path());
        if (!allowed)
            return;
        if (auto data = platform::foundation::readFile(*allowed, nullptr)) {
            globalStyleSheet_.parseStyleBlock(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
            forgetCascadedStyles();
        }
    }
}

void RVHTMLAttributedStringBuilder::didEndElement(std::string_view name)
{
    if (ignoreParseEvents_ || !currentTag_)
        return;
    if (skippedDepth_ > 0) {
        --skippedDepth_;
        return;
    }
    endHandler(*currentTag_);
    if (!inParts_.empty() && inParts_.back().element == currentTag_)
        finishBlockInParts();
    else if (currentTag_->displayStyle() != RVHTMLElement::DisplayNone && bodyElement_ &&
             (currentTag_ == bodyElement_ || currentTag_->parentNode() == bodyElement_))
        flush(*currentTag_);

    // The parser ends every element it started, so the names match; should they not, the
    // elements left open are closed with it.
    std::shared_ptr<RVHTMLElement> element = currentTag_;
    std::size_t closed = 1;
    while (element && element->name() != name && element->parentElementNode()) {
        element = element->parentElementNode();
        ++closed;
    }
    if (!element || element->name() != name) {
        element = currentTag_;
        closed = 1;
    }
    // Blocks in parts closed along with it end with it.
    const auto closedWithIt = [&](const RVHTMLElement* block) {
        std::shared_ptr<RVHTMLElement> open = currentTag_;
        for (std::size_t i = 0; open && i < closed; ++i, open = open->parentElementNode())
            if (open.get() == block)
                return true;
        return false;
    };
    while (closed > 1 && !inParts_.empty() && closedWithIt(inParts_.back().element.get()))
        finishBlockInParts();
    if (element == rootNode_)
        ignoreParseEvents_ = true;
    currentTag_ = element->parentElementNode();
    depth_ = depth_ > closed ? depth_ - closed : 0;
}

void RVHTMLAttributedStringBuilder::foundCharacters(std::string_view text)
{
    if (ignoreParseEvents_ || text.empty())
        return;
    auto element = RVTextHTMLElement::textElementWithString(text);
    if (!currentTag_) {
        // Text before any element: it is kept with the base style.
        element->inheritAttributesFromElement(*defaultTag_);
        flush(*element);
        return;
    }
    element->inheritAttributesFromElement(*currentTag_);
    currentTag_->addChildNode(element);
    if (currentTag_ == bodyElement_)
        flush(*element);
    else
        childAdded(*currentTag_, *element);
}

void RVHTMLAttributedStringBuilder::foundCDATA(std::string_view bytes)
{
    if (ignoreParseEvents_ || !currentTag_)
        return;
    currentTag_->addChildNode(std::make_shared<RVHTMLParserTextNode>(std::string(bytes)));
}

void RVHTMLAttributedStringBuilder::flush(RVHTMLElement& element)
{
    // The body's output children may have been dropped (below): without them it is left with
    // nothing to output, as when it still held them.
    if (droppedBodyChildren_ && &element == bodyElement_.get() && element.childCount() == 0)
        return;
    // Only the body can hold output already. A block of the body whose children are all hidden
    // is written where it stands (an empty paragraph); left for the body's end, it came out after
    // the text that followed it.
    if (&element == bodyElement_.get() && !element.needsOutput())
        return;
    if (willFlushCallback_)
        willFlushCallback_(element);
    beforeFlushedText(element);
    element.appendRichText(*result_);
    afterFlushedText(element);
}

void RVHTMLAttributedStringBuilder::beforeFlushedText(const RVHTMLElement& element)
{
    // Blocks directly in the body are paragraphs of their own even when no line break of the
    // source separates them from the text around them ("a<div>b</div>c", "<p>a</p><p>b</p>");
    // whitespace text between them adds no break of its own.
    const bool block = element.displayStyle() != RVHTMLElement::DisplayInline;
    const RVTextHTMLElement* text = element.asTextElement();
    const bool whitespace = text && text->isWhitespace();
    if ((block || (breakBeforeInline_ && !whitespace)) && element.hasRichText() && !endsParagraph(*result_))
        appendEndOfParagraph(*result_);
}

void RVHTMLAttributedStringBuilder::compactResultIfDue()
{
    // The result's dictionary caches grow with it and hold dictionaries no run uses any more;
    // a long document starts them afresh now and then (they are only caches).
    if (result_->length() >= compactAtLength_) {
        MutableAttributedString text(std::move(static_cast<platform::foundation::AttributedString&>(*result_)));
        result_ = std::move(text);
        compactAtLength_ = result_->length() + CompactionInterval;
    }
}

void RVHTMLAttributedStringBuilder::afterFlushedText(RVHTMLElement& element)
{
    const bool block = element.displayStyle() != RVHTMLElement::DisplayInline;
    const RVTextHTMLElement* text = element.asTextElement();
    const bool whitespace = text && text->isWhitespace();
    if (block)
        breakBeforeInline_ = !endsParagraph(*result_);
    else if (!whitespace || endsParagraph(*result_))
        breakBeforeInline_ = false;
    element.setDidOutput(true);
    compactResultIfDue();
    if (keepTree_)
        return;
    element.removeAllChildNodes();
    // An output block of the body is not looked at again: the body lets it go, so that a long
    // document is not held whole until its end.
    if (bodyElement_ && &element != bodyElement_.get() && element.parentNode() == bodyElement_) {
        bodyElement_->removeChildNode(&element);
        droppedBodyChildren_ = true;
    }
}

std::optional<MutableAttributedString> initWithHTMLData(std::string_view data, const RVHTMLBuilderOptions& options,
                                                        bool* inputWasDamaged)
{
    return initWithHTMLData(std::span<const std::string_view>(&data, 1), options, inputWasDamaged);
}

std::optional<MutableAttributedString> initWithHTMLData(std::span<const std::string_view> pieces, const RVHTMLBuilderOptions& options,
                                                        bool* inputWasDamaged)
{
    if (inputWasDamaged)
        *inputWasDamaged = false;
    if (std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) { return piece.empty(); }))
        return std::nullopt;
    // The bytes outlive the builder here: they are read in place, not copied.
    RVHTMLAttributedStringBuilder builder{RVHTMLAttributedStringBuilder::BorrowedData{}, pieces, options};
    auto result = builder.takeGeneratedAttributedString();
    if (inputWasDamaged)
        *inputWasDamaged = builder.inputWasDamaged();
    return result;
}

std::optional<MutableAttributedString> initWithHTMLData_baseURL(std::string_view data, const std::optional<URL>& baseURL,
                                                                bool* inputWasDamaged)
{
    RVHTMLBuilderOptions options;
    options.baseURL = baseURL;
    return initWithHTMLData(data, options, inputWasDamaged);
}

} // namespace quill
