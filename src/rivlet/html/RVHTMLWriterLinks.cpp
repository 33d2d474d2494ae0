#include "rivlet/html/RVHTMLWriterBuild.h"


namespace quill::html_writer_detail {

// What rangeOfLinkAtIndex answers for a character of `run`, found from the runs next to it: the
// runs around it whose links are an equal address.
Range Build::linkRange(std::size_t run, const std::string** address)
{
    const std::string* target = infoFor(string_.runAttributesAt(run)).linkAddress;
    if (!target)
        return Range{Range::NotFound, 0};
    // URLs are equal by their addresses, which are interned.
    auto sameLink = [&](std::size_t other) { return infoFor(string_.runAttributesAt(other)).linkAddress == target; };
    std::size_t first = run;
    while (first > 0 && sameLink(first - 1))
        --first;
    std::size_t last = run;
    while (last + 1 < string_.runCount() && sameLink(last + 1))
        ++last;
    *address = target;
    const std::size_t start = string_.runRangeAt(first).location;
    return Range{start, string_.runRangeAt(last).end() - start};
}

void Build::openLink(const DictionaryInfo& info, std::size_t run, std::size_t index, const Paragraph& paragraph)
{
    std::vector<Attribute> linkAttributes;
    Range range{Range::NotFound, 0};
    const std::string* address = nullptr;
    if (info.link)
        range = linkRange(run, &address);
    const AttributeValue* anchor = info.anchor;
    if (range.location == Range::NotFound && anchor && anchor->string()) {
        // The anchor's own runs around this index: another anchor of the same name elsewhere
        // must not decide where this one ends.
        string_.attribute(RVAnchorAttribute, index, &range, Range{paragraph.start, paragraph.length});
    }
    if (range.location == Range::NotFound)
        return;
    if (anchor && anchor->string())
        linkAttributes.emplace_back("name", *anchor->string());
    if (info.html) {
        for (const auto& [name, value] : info.html->attributes()) {
            Range own = rangeOfHTMLAttribute(string_, name, index);
            if (own.location == range.location && own.length == range.length && name != "href" && name != "name")
                linkAttributes.emplace_back(name, value);
        }
    }
    out_ += "<a";
    if (address) {
        // Documents link to few addresses many times: each address is escaped once.
        std::string& href = hrefs_[address];
        if (href.empty())
            href = " href=\"" + escapeHTMLAttribute(*address) + "\"";
        out_ += href;
    }
    appendAttributes(out_, linkAttributes);
    out_ += ">";
    openLink_ = range;
}

void Build::closeLink()
{
    closeSpan();
    if (!openLink_)
        return;
    out_ += "</a>";
    openLink_.reset();
}

} // namespace quill::html_writer_detail
