#include "rivlet/html/RVHTMLWriterBuild.h"


namespace quill::html_writer_detail {

// The list styles of a list attribute's value.
std::vector<ListPtr> listsOf(const AttributeValue& value)
{
    std::vector<ListPtr> lists;
    if (auto array = value.as<ObjectArray>()) {
        for (std::size_t i = 0; i < array->count(); ++i) {
            if (auto list = array->objectAtIndex<RVCSSListStyle>(i))
                lists.push_back(std::move(list));
        }
    }
    return lists;
}

// The element name and CSS list type of a list kind.
std::pair<std::string_view, std::string_view> listTag(const RVCSSListStyle& list)
{
    switch (list.type()) {
    case RVCSSListStyleTypeNone: return {"ul", "none"};
    case RVCSSListStyleTypeCircle: return {"ul", "circle"};
    case RVCSSListStyleTypeDecimal: return {"ol", "decimal"};
    case RVCSSListStyleTypeDecimalLeadingZero: return {"ol", "decimal-leading-zero"};
    case RVCSSListStyleTypeSquare: return {"ul", "square"};
    case RVCSSListStyleTypeUpperAlpha: return {"ol", "upper-alpha"};
    case RVCSSListStyleTypeUpperLatin: return {"ol", "upper-latin"};
    case RVCSSListStyleTypeLowerAlpha: return {"ol", "lower-alpha"};
    case RVCSSListStyleTypeLowerLatin: return {"ol", "lower-latin"};
    case RVCSSListStyleTypePlus: return {"ul", "plus"};
    case RVCSSListStyleTypeUpperRoman: return {"ol", "upper-roman"};
    case RVCSSListStyleTypeLowerRoman: return {"ol", "lower-roman"};
    case RVCSSListStyleTypeDiamond: return {"ul", "diamond"};
    case RVCSSListStyleTypeCheck: return {"ul", "check"};
    case RVCSSListStyleTypeHyphen: return {"ul", "hyphen"};
    case RVCSSListStyleTypeUnderscore: return {"ul", "underscore"};
    case RVCSSListStyleTypeImage: return {"ul", "image"};
    default: return {"ul", "disc"};
    }
}

// Closes open lists from the innermost outwards, stopping at the current list: at least one,
// and then those beyond the first `depth`, or all when the paragraph ends all open lists.
// (Closing only one list per paragraph left a paragraph after a nested list, or an item two
// levels up, inside lists that had ended.)
void Build::closeLists(const ListPtr& current, bool endOfAll, std::size_t depth)
{
    while (!openLists_.empty() && openLists_.back() != current) {
        out_ += format("</%@>", listTag(*openLists_.back()).first);
        openLists_.pop_back();
        if (!endOfAll && openLists_.size() <= depth)
            break;
    }
}

void Build::openLists(const std::vector<ListPtr>& lists, std::size_t start)
{
    const bool all = !previousHadLists_;
    for (const ListPtr& list : lists) {
        if (!all && std::find(openLists_.begin(), openLists_.end(), list) != openLists_.end())
            continue;
        if (!all && rangeOfTextList(string_, list.get(), start).location != start)
            continue;
        out_ += listOpeningTag(*list, start);
        openLists_.push_back(list);
    }
}

std::string Build::listOpeningTag(const RVCSSListStyle& list, std::size_t start)
{
    auto [element, typeName] = listTag(list);
    // The first item's paragraph settings with both indents at 0; the head indent sets the
    // list's width and padding.
    std::optional<RivletParagraphStyle> style = paragraphStyle(attributesAt(start));
    const double h = style ? style->headIndent() : 0;
    std::string paragraphCSS;
    if (style) {
        style->setHeadIndent(0);
        style->setFirstLineHeadIndent(0);
        paragraphCSS = style->cssStyleRepresentation().value_or("");
    }
    const double scale = writer_.textScale();
    const double width = (h / -54) * ((h + 20) / scale) * 4 / 100 + 90;
    std::string css = format("list-style:%@;%@;width:%f%%;", typeName, paragraphCSS, width);
    if ((h + 20) / scale > 0)
        css += format("padding-left:%.0fpx;", (h + 20) / scale);
    std::string tag = "<" + std::string(element);
    // A numbered list that starts after 1 (an RTF list that restarts at 7) keeps its start; a
    // list without a first number (0) starts at 1.
    if (element == "ol" && list.startingItemNumber() > 1)
        tag += format(" start=\"%ld\"", list.startingItemNumber());
    if (fragment_)
        tag += " style=\"" + escapeHTMLAttribute(css) + "\">";
    else
        tag += " class=\"" + escapeHTMLAttribute(classFor(element, css)) + "\">";
    return tag;
}

} // namespace quill::html_writer_detail
