#include "editor/PageEvents.h"

#include <charconv>
#include <cctype>

namespace quill::editor {

namespace {

using enum PageMatch;
using enum PageAction;

// The content-editable page, in the order the editor tests them.
const std::vector<PageEventRule> textRules = {
    {EndsWith, "onkeydownEvent", false, KeyPress},
    {Contains, "noImageTouchedEvent", true, NoImageTouched},
    {EndsWith, "dirtyEvent", false, Dirty},
    {BeginsWith, "rte://imagesInserted", false, ImagesInserted},
    {BeginsWith, "rte://linkTouchedEvent", false, LinkTouched},
    {Contains, "showAnnotation", false, ShowAnnotation},
    {Contains, "showFootnote", false, ShowFootnote},
    {Contains, "copyEventList", false, CopyList},
    {Contains, "cutEventList", false, CutList},
    {Contains, "cutEvent", false, Cut},
    {EndsWith, "startScrollEvent", true, StartScroll},
    {EndsWith, "bodyScroll", true, BodyScroll},
    {Contains, "endScrollEvent", true, EndScroll},
    {Contains, "imageTouchedEvent", true, ImageTouched},
    {Contains, "pasteEvent", true, Paste},
    {Contains, "insertTabEvent", false, InsertTab},
    {Contains, "endSpeechUtteranceEvent", false, EndSpeech},
};

// The LK text page: the readiness event first; no image-edit end or inserted-images events; the
// math event after the dirty test; scrolling starts with any event ending in "scrollEvent".
const std::vector<PageEventRule> lkTextRules = [] {
    std::vector<PageEventRule> rules{{EndsWith, "DOMLoaded", false, DOMLoaded}};
    for (const auto& rule : textRules) {
        if (rule.action == NoImageTouched || rule.action == ImagesInserted)
            continue;
        rules.push_back(rule.action == StartScroll ? PageEventRule{EndsWith, "scrollEvent", true, StartScroll} : rule);
        if (rule.action == Dirty)
            rules.push_back({BeginsWith, "rte://mathliveHTMLEvent", false, MathLive});
    }
    return rules;
}();

// The outline page: as the LK text page without the math event, with the long press after
// the key press and the drawing command after the dirty test.
const std::vector<PageEventRule> lkOutlineRules = [] {
    std::vector<PageEventRule> rules;
    for (const auto& rule : lkTextRules) {
        if (rule.action == MathLive)
            continue;
        rules.push_back(rule);
        if (rule.action == KeyPress)
            rules.push_back({BeginsWith, "rte://onlongpressEvent", false, LongPress});
        if (rule.action == Dirty)
            rules.push_back({BeginsWith, "rte://command_draw", false, DrawCommand});
    }
    return rules;
}();

bool matches(const PageEventRule& rule, std::string_view url)
{
    switch (rule.match) {
    case EndsWith: return url.ends_with(rule.text);
    case BeginsWith: return url.starts_with(rule.text);
    case Contains: return url.find(rule.text) != std::string_view::npos;
    }
    return false;
}

bool readNumber(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

} // namespace

const std::vector<PageEventRule>& pageEventRules(EditorVariant variant)
{
    switch (variant) {
    case EditorVariant::Text: return textRules;
    case EditorVariant::LKText: return lkTextRules;
    case EditorVariant::LKOutline: return lkOutlineRules;
    }
    return textRules;
}

std::optional<PageAction> pageActionFor(EditorVariant variant, std::string_view url, bool pageIsReady)
{
    // The rules read the event's name, the text before its payload's "#": a payload (a link's
    // address from the document) cannot pass for another event.
    std::string_view name = url.substr(0, url.find('#'));
    for (const auto& rule : pageEventRules(variant))
        if ((!rule.whenReady || pageIsReady) && matches(rule, name))
            return rule.action;
    return std::nullopt;
}

std::optional<std::string> linkEventAddress(std::string_view url)
{
    auto hash = url.find('#');
    if (hash == std::string_view::npos || hash + 1 == url.size())
        return std::nullopt;
    return std::string(url.substr(hash + 1));
}

std::optional<std::string> browsableAddress(std::string_view address)
{
    // A scheme is letters first, then letters, digits, "+", "-" or ".", ended by ":".
    std::size_t colon = 0;
    while (colon < address.size() && (std::isalnum(static_cast<unsigned char>(address[colon])) || address[colon] == '+' || address[colon] == '-' || address[colon] == '.'))
        ++colon;
    bool hasScheme = colon > 0 && colon < address.size() && address[colon] == ':' && std::isalpha(static_cast<unsigned char>(address[0]));
    if (!hasScheme)
        return address.empty() ? std::nullopt : std::optional<std::string>("http://" + std::string(address));
    std::string scheme;
    for (char c : address.substr(0, colon))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel")
        return std::string(address);
    // "host:8080/path" is a bare host with a port, not a scheme.
    if (colon + 1 < address.size() && std::isdigit(static_cast<unsigned char>(address[colon + 1])))
        return "http://" + std::string(address);
    return std::nullopt;
}

std::optional<NotePoint> notePointOf(std::string_view url)
{
    auto hash = url.find('#');
    if (hash == std::string_view::npos)
        return std::nullopt;
    auto pieces = split(url.substr(hash + 1), '_');
    NotePoint point;
    if (pieces.size() < 4 || pieces[1].empty() || !readNumber(pieces[2], point.x) || !readNumber(pieces[3], point.y))
        return std::nullopt;
    // The id names an element in later page commands: only letters, digits and hyphens.
    for (char c : pieces[1])
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            return std::nullopt;
    point.identifier = std::string(pieces[1]);
    return point;
}

std::optional<std::pair<long long, long long>> scrollPositionOf(std::string_view url)
{
    auto pieces = split(url, '_');
    if (pieces.size() < 3)
        return std::nullopt;
    double offset = 0, height = 0;
    if (!readNumber(pieces[1], offset) || !readNumber(pieces[2], height))
        return std::nullopt;
    return std::make_pair(static_cast<long long>(offset), static_cast<long long>(height));
}

} // namespace quill::editor
