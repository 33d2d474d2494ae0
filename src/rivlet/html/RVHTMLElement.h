#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/RecentValues.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Geometry.h"
#include "rivlet/css/NSStringCSS.h"
#include "rivlet/css/RVCSSElement.h"
#include "rivlet/text/RVCSSListStyle.h"
#include "rivlet/css/RVCSSStyle.h"
#include "rivlet/html/RVHTMLBuilderOptions.h"
#include "rivlet/html/RVHTMLNodeStorage.h"
#include "rivlet/html/RVHTMLTag.h"
#include "rivlet/attachments/RVTextAttachment.h"
#include "rivlet/text/RivletFontDescriptor.h"
#include "rivlet/text/RivletParagraphStyle.h"
#include "rivlet/entities/UIColorHTML.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The element tree of the HTML reader. The builder makes one element per start tag
// (RVHTMLElement::elementWithName), lets it inherit the style of its parent
// (inheritAttributesFromElement), reads its HTML attributes (interpretAttributes), applies the
// style sheet's cascaded style (applyStyleDictionary), adds it to its parent (addChildNode),
// and when a top-level block ends has it append its rich text to the result (appendRichText),
// made from its children's rich text and its own run attributes.
//
// Threads: the builder makes the tree and turns each finished block into rich text on the one
// thread that reads the HTML, and lets the block go there. Nodes may outlive the reading (an
// object attachment keeps its element's child nodes, a builder may be asked to keep the tree)
// and be read on other threads, so each node guards its child list with a lock of its own
// (RVHTMLNodeLock). Its output flag is atomic (it is asked for several times per element as
// the rich text is made); style fields are written only before the element is handed over,
// and the run-attribute cache is filled by the thread that makes the rich text.
namespace quill {

using platform::foundation::AttributedString;
using platform::foundation::AttributeDictionary;
using platform::foundation::MutableAttributedString;

class RVHTMLElement;
class RVTextHTMLElement;

// A node of the parsed document: a tag name, its HTML attributes, a parent and children.
class RVHTMLParserNode : public RVCSSElement, public std::enable_shared_from_this<RVHTMLParserNode> {
public:
    RVHTMLParserNode(std::string name, RVHTMLAttributeMap attributes);
    ~RVHTMLParserNode() override;

    // RVCSSElement.
    std::string_view name() const override { return name_; }
    // The tag of the name, for the tags the reader treats apart (Other for the rest).
    RVHTMLTag tag() const { return tag_; }
    std::optional<std::string_view> attribute(std::string_view attributeName) const override;
    const RVCSSElement* parentElement() const override;

    const RVHTMLAttributeMap& attributes() const { return attributes_; }
    virtual void setAttributes(RVHTMLAttributeMap attributes) { attributes_ = std::move(attributes); }

    std::shared_ptr<RVHTMLParserNode> parentNode() const { return parent_.lock(); }
    // A copy of the child list (taken under the node's lock).
    std::vector<std::shared_ptr<RVHTMLParserNode>> childNodes() const;
    std::shared_ptr<RVHTMLParserNode> lastChildNode() const;
    // Calls `visit` with each child in order, under the node's lock (no copy of the list);
    // `visit` must not change this node's children.
    template <class Visit>
    void forEachChildNode(Visit&& visit) const
    {
        std::lock_guard guard(lock_);
        for (const auto& child : children_)
            visit(*child);
    }
    // The same for the children before `until` (all of them when it is nullptr or not a child),
    // which are then removed.
    template <class Visit>
    void forEachChildNodeBeforeRemoving(const RVHTMLParserNode* until, Visit&& visit)
    {
        std::lock_guard guard(lock_);
        auto end = children_.begin();
        while (end != children_.end() && end->get() != until)
            visit(**end++);
        children_.erase(children_.begin(), end);
    }
    std::size_t childCount() const;
    // Sets the child's parent and appends it.
    void addChildNode(const std::shared_ptr<RVHTMLParserNode>& child);
    void removeChildNode(const RVHTMLParserNode* child);
    void removeAllChildNodes();

    // The characters of the child text nodes, concatenated (a style element's CSS).
    virtual std::string text() const;

    // This node as an element (without a dynamic cast); nullptr for plain nodes.
    virtual const RVHTMLElement* asElement() const { return nullptr; }
    // This node as a text run (without a dynamic cast); nullptr for other nodes.
    virtual const RVTextHTMLElement* asTextElement() const { return nullptr; }

    // "<Class name='tag'>".
    virtual std::string description() const;
    // An indented outline of the node and its descendants: elements with their attributes
    // sorted by name, text nodes quoted with their whitespace normalised.
    std::string debugDescription() const;

protected:
    virtual void appendDebugDescription(std::string& out, int level) const;
    virtual const char* className() const { return "RVHTMLParserNode"; }

    mutable html_detail::RVHTMLNodeLock lock_;
    // The index of an li among the li children of its parent, from 0.
    std::int64_t itemIndex_ = 0;

private:
    std::int64_t itemCount_ = 0;
    std::string name_;
    RVHTMLTag tag_;
    RVHTMLAttributeMap attributes_;
    std::weak_ptr<RVHTMLParserNode> parent_;
    const RVHTMLParserNode* parentPointer_ = nullptr; // the parent_ node, read without a reference
    using ChildList = std::vector<std::shared_ptr<RVHTMLParserNode>, html_detail::RVChildListAllocator<std::shared_ptr<RVHTMLParserNode>>>;
    ChildList children_;
};

// Plain text (CDATA, a style element's text); its name is "#TEXT#".
class RVHTMLParserTextNode : public RVHTMLParserNode {
public:
    explicit RVHTMLParserTextNode(std::string characters);
    const std::string& characters() const { return characters_; }
    std::string description() const override;

protected:
    void appendDebugDescription(std::string& out, int level) const override;
    const char* className() const override { return "RVHTMLParserTextNode"; }

private:
    std::string characters_;
};

// Text shadows as an attribute value ("RVShadows"); compares by value.
class RVShadowList : public platform::foundation::Object {
public:
    explicit RVShadowList(std::vector<RVCSSShadow> shadows) : shadows_(std::move(shadows)) {}
    const std::vector<RVCSSShadow>& shadows() const { return shadows_; }
    bool isEqual(const platform::foundation::Object& other) const override;
    std::size_t hash() const override;

private:
    std::vector<RVCSSShadow> shadows_;
};

// An element with the text style it has after inheritance and CSS.
class RVHTMLElement : public RVHTMLParserNode {
public:
    using Size = platform::graphics::Size;
    using URL = platform::foundation::URL;

    // CSS pixels are this many points larger than the rich text's sizes.
    static constexpr int FONTSIZEOFFSET = 6;

    enum DisplayStyle : std::int64_t { DisplayInline = 0, DisplayNone = 1, DisplayBlock = 2, DisplayListItem = 3, DisplayTable = 4 };
    enum FloatStyle : std::int64_t { FloatNone = 0, FloatLeft = 1, FloatRight = 2 };

    RVHTMLElement(std::string name, RVHTMLAttributeMap attributes);

    const RVHTMLElement* asElement() const override { return this; }

    // A new element of the class for the tag: a, br, div, hr, li, style, the attachment tags
    // (img, object, video, iframe and any registered tag), else RVHTMLElement. The name is
    // taken as given (the parser reports lower case). An attachment element makes its
    // attachment here.
    static std::shared_ptr<RVHTMLElement> elementWithName(std::string_view name, RVHTMLAttributeMap attributes,
                                                          const RVHTMLBuilderOptions& options);

    // Also sets `size` from the "width" and "height" attributes (0 when absent or not numbers).
    void setAttributes(RVHTMLAttributeMap attributes) override;

    // Takes the parent's style: copies of its font descriptor, paragraph style (lists and blocks
    // shared), shadows, link and anchor name, and its header level, font variant, decorations,
    // letter spacing, colours, text size and scale. The colour then counts as inherited.
    void inheritAttributesFromElement(const RVHTMLElement& parent);
    // HTML attributes: class "Apple-converted-space", dir and align.
    virtual void interpretAttributes();

protected:
    struct InheritedStyle;

public:
    // The state of a walk over the children as their rich text is made.
    struct ChildWalk {
        bool afterCell = false;  // a table cell came before: the next one is separated by a tab
        bool afterBlock = false; // a block came before: text after it starts a paragraph
    };

    // The values of a style's properties that applyStyleDictionary reads, as text (trimmed and
    // lower-cased where keywords are compared), made once: a document applies the same few
    // cascaded styles to thousands of elements, and the builder keeps these with them. They
    // also remember what applying them made (below), so one is used on one thread at a time.
    class StyleValues {
    public:
        enum Property : std::uint8_t {
            Direction, BeforeContent, FontSize, Color, BackgroundColor, Float, FontStyle, FontWeight,
            TextDecoration, TextAlign, VerticalAlign, LetterSpacing, TextShadow, LineHeight, TextIndent,
            MarginBottom, WebkitMarginAfter, MarginTop, MarginLeft, FontVariant, Width, Height, Display,
            BorderColor, BorderWidth, BorderRadius, CoreTextFontName, PropertyCount
        };
        explicit StyleValues(const RVCSSStyle& styles);
        // The property's text; nullopt when the style does not have it.
        const std::optional<std::string>& operator[](Property property) const { return values_[property]; }
        // Whether any margin or padding property is present.
        bool anyMargin() const { return anyMargin_; }
        bool anyPadding() const { return anyPadding_; }

    private:
        friend class RVHTMLElement;
        // What applying the style made of a newly made element, for the next one in the same
        // state (the bold runs of a paragraph): the style it ended with, shared, so that those
        // elements share their run attributes too, and the other fields the style sets.
        struct Applied {
            // The state applied to.
            std::shared_ptr<InheritedStyle> from;
            std::optional<std::string> parentFontFamily;
            std::uint64_t currentTextSize = 0; // bits of the doubles
            std::uint64_t textScale = 0;
            std::uint64_t width = 0;
            std::uint64_t height = 0;
            std::int64_t fontVariant = 0;
            std::uint64_t fontGeneration = 0;
            bool colorInherited = false;
            bool listElement = false;
            // What it became.
            std::shared_ptr<InheritedStyle> style;
            std::optional<std::string> beforeContent;
            std::int64_t fontVariantAfter = 0;
            std::int64_t displayStyle = 0;
            std::int64_t floatStyle = 0;
            std::int64_t textAttachmentAlignment = 0;
            double currentTextSizeAfter = 0;
            double listIndent = 0;
            Size size;
            platform::graphics::EdgeInsets margins;
            platform::graphics::EdgeInsets padding;
            bool colorInheritedAfter = false;
        };

        std::array<std::optional<std::string>, PropertyCount> values_;
        bool anyMargin_ = false;
        bool anyPadding_ = false;
        mutable platform::foundation::RecentValues<Applied, 4> applied_;
    };
    // Applies a cascaded CSS style; an empty style changes nothing.
    void applyStyleDictionary(const RVCSSStyle& styles) { applyStyleDictionary(styles, StyleValues(styles)); }
    // The same with the style's values made before (`values` of `styles`).
    virtual void applyStyleDictionary(const RVCSSStyle& styles, const StyleValues& values);

    // The run attributes of the element's text.
    AttributeDictionary attributesForAttributedStringRepresentation() const;
    // The same as one shared dictionary for runs of `text`, made once per style: an element that
    // inherits its parent's style and changes nothing of it (a text run) shares its parent's
    // dictionary, and elements of equal styles share one.
    std::shared_ptr<const AttributeDictionary> sharedRunAttributes(MutableAttributedString& text) const;
    // The element's rich text; nullopt when it is display none or was already output.
    std::optional<MutableAttributedString> attributedString() const;
    // Whether the element has rich text to give (attributedString() is not nullopt).
    virtual bool hasRichText() const;
    // Appends the element's rich text (when it has some) to `out`: the same text that
    // attributedString() answers, built in place. Only the part from `out`'s length on entry is
    // looked at, so the text before it does not change the result.
    virtual void appendRichText(MutableAttributedString& out) const;
    // The rich text of a long block made a part at a time while the reader reads on, so that a
    // document held in one div is not kept whole: what comes before the children when the
    // block starts (beginRichText), its children's as they end, each then let go
    // (appendFinishedChildrenRichText), and what comes after them when it ends (endRichText).
    // Together the same text as appendRichText gives at the end. A child that makes its own text
    // in parts gets what goes before it from beginChildRichText, and the rest from itself.
    struct RichTextParts {
        std::size_t start = 0; // where the element's text begins in `out`
        int depth = 0;         // the nesting depth the children's text is made at
        ChildWalk walk;
    };
    // Whether the element can make its rich text in parts: a displayed div without an attachment.
    bool canAppendRichTextInParts() const;
    // `depth`: the nesting depth appendRichText would be called at (0 for a block of the body).
    void beginRichText(MutableAttributedString& out, RichTextParts& parts, int depth) const;
    void appendFinishedChildrenRichText(MutableAttributedString& out, RichTextParts& parts, const RVHTMLParserNode* until);
    // What goes before `child`; false when the child has no text to give, and then the element's
    // walk passes over it as it would anyway.
    bool beginChildRichText(MutableAttributedString& out, RichTextParts& parts, const RVHTMLElement& child) const;
    void endRichText(MutableAttributedString& out, const RichTextParts& parts) const;
    // True when the element has no children, or a child that is displayed and not yet output.
    bool needsOutput() const;
    bool didOutput() const;
    void setDidOutput(bool output);

    // A list (of a "ul" or "ol" element) made from `styles`, numbered from the "start" attribute
    // when there is one.
    std::shared_ptr<RVCSSListStyle> listStyle() const;

    // Style state. The references to change the font descriptor or paragraph style are for
    // changes made at once, before any child inherits the style.
    RivletFontDescriptor& fontDescriptor() { return ownStyle().fontDescriptor; }
    const RivletFontDescriptor& fontDescriptor() const { return style().fontDescriptor; }
    void setFontDescriptor(RivletFontDescriptor descriptor) { ownStyle().fontDescriptor = std::move(descriptor); }
    RivletParagraphStyle& paragraphStyle() { return ownStyle().paragraphStyle; }
    const RivletParagraphStyle& paragraphStyle() const { return style().paragraphStyle; }
    void setParagraphStyle(RivletParagraphStyle style) { ownStyle().paragraphStyle = std::move(style); }
    const std::optional<RVColor>& textColor() const { return style().textColor; }
    void setTextColor(std::optional<RVColor> color);
    const std::optional<RVColor>& backgroundColor() const { return style().backgroundColor; }
    void setBackgroundColor(std::optional<RVColor> color) { ownStyle().backgroundColor = std::move(color); }
    bool isColorInherited() const { return isColorInherited_; }
    void setColorInherited(bool inherited) { isColorInherited_ = inherited; }
    const std::optional<URL>& link() const { return style().link; }
    // Also makes a new link GUID and hands link and GUID to the attachment.
    void setLink(std::optional<URL> link);
    const std::string& linkGUID() const { return style().linkGUID; }
    const std::optional<std::string>& anchorName() const { return style().anchorName; }
    void setAnchorName(std::optional<std::string> name) { ownStyle().anchorName = std::move(name); }
    std::int64_t underlineStyle() const { return style().underlineStyle; }
    void setUnderlineStyle(std::int64_t style) { ownStyle().underlineStyle = style; }
    bool strikeOut() const { return style().strikeOut; }
    void setStrikeOut(bool on) { ownStyle().strikeOut = on; }
    std::int64_t superscriptStyle() const { return style().superscriptStyle; }
    void setSuperscriptStyle(std::int64_t style) { ownStyle().superscriptStyle = style; }
    std::int64_t headerLevel() const { return style().headerLevel; }
    void setHeaderLevel(std::int64_t level) { ownStyle().headerLevel = level; }
    const std::vector<RVCSSShadow>& shadows() const { return style().shadows; }
    double letterSpacing() const { return style().letterSpacing; }
    // 1 normal, 2 small capitals; 0 defers to the parent (1 at the root).
    std::int64_t fontVariant() const;
    void setFontVariant(std::int64_t variant) { fontVariant_ = variant; }
    std::int64_t displayStyle() const { return displayStyle_; }
    void setDisplayStyle(std::int64_t style) { displayStyle_ = style; }
    std::int64_t floatStyle() const { return floatStyle_; }
    const std::shared_ptr<RVTextAttachment>& textAttachment() const { return textAttachment_; }
    // Hands the element's vertical alignment, link GUID and size (as display size) to it.
    void setTextAttachment(std::shared_ptr<RVTextAttachment> attachment);
    std::int64_t textAttachmentAlignment() const { return textAttachmentAlignment_; }
    Size size() const { return size_; }
    void setSize(Size size) { size_ = size; }
    const platform::graphics::EdgeInsets& margins() const { return margins_; }
    const platform::graphics::EdgeInsets& padding() const { return padding_; }
    double listIndent() const { return listIndent_; }
    // The style applied last; kept for list elements only, the one use of it being listStyle().
    const RVCSSStyle& styles() const;
    const std::optional<std::string>& beforeContent() const { return beforeContent_; }
    double textScale() const { return textScale_; }
    void setTextScale(double scale) { textScale_ = scale; }
    // The text size that relative CSS lengths use; 0 defers to the parent.
    double currentTextSize() const;
    void setCurrentTextSize(double size) { currentTextSize_ = size; }
    bool preserveNewlines() const { return preserveNewlines_; }
    bool containsAppleConvertedSpace() const { return containsAppleConvertedSpace_; }
    const std::optional<RVColor>& backgroundStrokeColor() const { return style().backgroundStrokeColor; }
    double backgroundStrokeWidth() const { return style().backgroundStrokeWidth; }
    double backgroundCornerRadius() const { return style().backgroundCornerRadius; }

    // A style value by key path (RVHTMLElementInheritance.cpp); an ancestor's when nil, 0 or "inherit".
    std::optional<platform::foundation::AttributeValue> valueForKeyPathWithInheritance(std::string_view keyPath) const;

    // Whether this element is a ul or ol.
    bool isListElement() const { return tag() == RVHTMLTag::Ul || tag() == RVHTMLTag::Ol; }
    std::shared_ptr<RVHTMLElement> parentElementNode() const;

protected:
    const char* className() const override { return "RVHTMLElement"; }
    // What children inherit and the run attributes are made from. Elements share one until
    // either changes it (copy on write): most elements, and every text run, change nothing of
    // their parent's style, and a copy of it is large.
    struct InheritedStyle {
        RivletFontDescriptor fontDescriptor;
        RivletParagraphStyle paragraphStyle;
        std::optional<RVColor> textColor;
        std::optional<RVColor> backgroundColor;
        std::optional<RVColor> backgroundStrokeColor;
        std::optional<URL> link;
        std::string linkGUID;
        std::optional<std::string> anchorName;
        std::vector<RVCSSShadow> shadows;
        std::int64_t underlineStyle = 0;
        std::int64_t superscriptStyle = 0;
        std::int64_t headerLevel = 0;
        bool strikeOut = false;
        double letterSpacing = 0;
        double backgroundStrokeWidth = 0;
        double backgroundCornerRadius = 0;
        // The run attributes (without an attachment's) made from this style, filled on first
        // use; a copy starts without.
        std::shared_ptr<const AttributeDictionary> runAttributes;

        InheritedStyle() = default;
        InheritedStyle(const InheritedStyle& other);
        InheritedStyle& operator=(const InheritedStyle&) = delete;
    };
    const InheritedStyle& style() const { return style_ ? *style_ : defaultStyle(); }
    // The style to change: the element's own from now on (a copy when it is shared), without
    // the run attributes made before. Called by whatever changes the style.
    InheritedStyle& ownStyle();
    // Says that the style is about to change: ownStyle, for changes made through it afterwards.
    void styleDidChange() { ownStyle(); }
    // Sets both head indents of the paragraph style to `indent`. Elements that start from one
    // style and take one indent (the items of a list) share the style this makes.
    void setHeadIndentsSharingStyle(double indent);
    // The general rich text of an element, appended to `out`.
    void appendGeneralRichText(MutableAttributedString& out) const;
    // What comes after the children in it; the element's text began at `start`.
    void appendGeneralRichTextEnd(MutableAttributedString& out, std::size_t start) const;
    // The rich text of the displayed children, in order. The element's own text began at
    // `ownStart` in `out` (anything it put before its children counts for the separators).
    void appendChildrenRichText(MutableAttributedString& out, std::size_t ownStart) const;
    // A div with the footnote table's id marks the last character of its text (from `start`).
    void markFootnoteTable(MutableAttributedString& out, std::size_t start) const;
    // One step of that walk: appends what goes before `child` and notes it in `walk`; the child
    // as an element when its text comes next, nullptr when it has none.
    const RVHTMLElement* beforeChildRichText(MutableAttributedString& out, const RVHTMLParserNode& child, std::size_t ownStart,
                                             ChildWalk& walk) const;

    bool isColorInherited_ = false;
    std::int64_t fontVariant_ = 0;
    std::int64_t displayStyle_ = DisplayInline;
    std::int64_t floatStyle_ = FloatNone;
    std::shared_ptr<RVTextAttachment> textAttachment_;
    std::int64_t textAttachmentAlignment_ = 0;
    Size size_;
    platform::graphics::EdgeInsets margins_;
    platform::graphics::EdgeInsets padding_;
    double listIndent_ = 0;
    std::unique_ptr<RVCSSStyle> styles_; // list elements only
    std::optional<std::string> beforeContent_;
    double textScale_ = 1;
    double currentTextSize_ = 0;
    bool preserveNewlines_ = false;
    bool containsAppleConvertedSpace_ = false;
    std::atomic<bool> didOutput_ = false;
    // The parent's point size when this element was made, for "inherit" and relative sizes.
    double parentPointSize_ = 0;
    // The parent's font family, for "font-family: inherit".
    std::optional<std::string> parentFontFamily_;

private:
    // The hash and equality of styles by what their run attributes are made from, to find the
    // dictionary of an equal style made before (RVHTMLElementText.cpp).
    struct RunStyle;

    // The run attributes, with the link's or without them.
    AttributeDictionary runAttributes(bool withLink) const;
    // Adds the link and its GUID (the style has a link).
    void addLinkAttributes(AttributeDictionary& attributes) const;
    // Applies the style's values (applyStyleDictionary without the repeating of outcomes);
    // true when the element made a text block of its own.
    bool applyStyleValues(const RVCSSStyle& styles, const StyleValues& values);
    // Its steps, in the order it takes them (RVHTMLElementStyle.cpp).
    void applyDirectionAndContent(const StyleValues& values);
    void applyFontSize(const StyleValues& values);
    void applyColorsAndFloat(const StyleValues& values);
    void applyFontFamily(const RVCSSStyle& styles);
    void applyFontStyleAndWeight(const StyleValues& values);
    void applyDecorationAndAlignment(const StyleValues& values);
    void applyLetterSpacingAndShadows(const StyleValues& values, double pointSize);
    void applyParagraphMetrics(const StyleValues& values, double pointSize);
    void applyVariantSizeAndDisplay(const StyleValues& values, double pointSize);
    void applyBorder(const StyleValues& values);
    bool applyBoxes(const RVCSSStyle& styles, const StyleValues& values, double pointSize);
    void applyFontName(const StyleValues& values);
    // An element that has not inherited or changed a style reads the default one.
    static const InheritedStyle& defaultStyle();
    // Null until the element inherits or changes its style; made when its run attributes are
    // first asked for, so that they are cached with it.
    mutable std::shared_ptr<InheritedStyle> style_;
};

// A run of text, exactly as read.
class RVTextHTMLElement : public RVHTMLElement {
public:
    explicit RVTextHTMLElement(std::string_view text);
    const RVTextHTMLElement* asTextElement() const override { return this; }
    // A new text element, made as elementWithName makes elements.
    static std::shared_ptr<RVTextHTMLElement> textElementWithString(std::string_view text);
    std::string text() const override { return std::string(content()); }
    // The text without a copy.
    std::string_view content() const { return {heap_ ? heap_.get() : inline_, size_}; }
    // Whether the text is only HTML white space (layout of the source between blocks).
    bool isWhitespace() const;
    void appendRichText(MutableAttributedString& out) const override;
    std::string description() const override;

protected:
    void appendDebugDescription(std::string& out, int level) const override;
    const char* className() const override { return "RVTextHTMLElement"; }

private:
    // A run is mostly a few words: text up to this size is kept in the element itself, so that
    // the reader's runs cost no allocation of their own. Longer text is kept on the heap.
    static constexpr std::size_t InlineCapacity = 112;
    std::size_t size_;
    std::unique_ptr<char[]> heap_;
    char inline_[InlineCapacity];
};

class RVBreakHTMLElement : public RVHTMLElement {
public:
    using RVHTMLElement::RVHTMLElement;
    void appendRichText(MutableAttributedString& out) const override;

protected:
    const char* className() const override { return "RVBreakHTMLElement"; }
};

// An hr: a page break when its class is exactly "vellumix-pagebreak", else a horizontal rule.
class RVHorizontalRuleHTMLElement : public RVHTMLElement {
public:
    using RVHTMLElement::RVHTMLElement;
    void appendRichText(MutableAttributedString& out) const override;
    bool isPageBreak() const;

protected:
    const char* className() const override { return "RVHorizontalRuleHTMLElement"; }
};

// A div; the footnote table div ("divfootnotetable") marks its last character.
class RVDivHTMLElement : public RVHTMLElement {
public:
    using RVHTMLElement::RVHTMLElement;
    void appendRichText(MutableAttributedString& out) const override;

protected:
    const char* className() const override { return "RVDivHTMLElement"; }
};

// An li: its marker, its content and an end of paragraph.
class RVListItemHTMLElement : public RVHTMLElement {
public:
    using RVHTMLElement::RVHTMLElement;
    using RVHTMLElement::applyStyleDictionary;
    void applyStyleDictionary(const RVCSSStyle& styles, const StyleValues& values) override;
    void appendRichText(MutableAttributedString& out) const override;
    // The marker text with its attributes; empty when the item has none.
    MutableAttributedString listPrefix() const;
    // The same in parts: the text, its attributes, and for a list-style image of the
    // application's resources the image and the index of the U+FFFC that shows it.
    struct ListMarker {
        std::string text;
        std::shared_ptr<const AttributeDictionary> attributes;
        std::shared_ptr<const platform::graphics::UIImage> image;
        std::size_t imageIndex = 0;
    };
    std::optional<ListMarker> listMarker() const;
    // The resource folder a list-style image is read from, when the conversion names one.
    void setResourcesFolder(std::optional<std::string> folder) { resources_ = std::move(folder); }

protected:
    const char* className() const override { return "RVListItemHTMLElement"; }

private:
    std::optional<std::string> resources_;
};

// A style element: no rich text; its text is a style sheet.
class RVStylesheetHTMLElement : public RVHTMLElement {
public:
    using RVHTMLElement::RVHTMLElement;
    bool hasRichText() const override { return false; }

protected:
    const char* className() const override { return "RVStylesheetHTMLElement"; }
};

// An a element; with a highlight colour ("active:color") its text also carries that colour.
class RVAnchorHTMLElement : public RVHTMLElement {
public:
    using RVHTMLElement::RVHTMLElement;
    using RVHTMLElement::applyStyleDictionary;
    void applyStyleDictionary(const RVCSSStyle& styles, const StyleValues& values) override;
    void appendRichText(MutableAttributedString& out) const override;
    const std::optional<RVColor>& highlightedTextColor() const { return highlightedTextColor_; }

protected:
    const char* className() const override { return "RVAnchorHTMLElement"; }

private:
    std::optional<RVColor> highlightedTextColor_;
};

// img, object, video, iframe: U+FFFC with the attachment, and "\n" after it when not inline.
class RVTextAttachmentHTMLElement : public RVHTMLElement {
public:
    using RVHTMLElement::RVHTMLElement;
    using RVHTMLElement::applyStyleDictionary;
    void applyStyleDictionary(const RVCSSStyle& styles, const StyleValues& values) override;
    void appendRichText(MutableAttributedString& out) const override;

protected:
    const char* className() const override { return "RVTextAttachmentHTMLElement"; }
};

} // namespace quill
