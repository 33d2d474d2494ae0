#include "editor/PageHTMLSanitizer.h"

#include <cctype>

namespace quill::editor {

namespace {

bool isTagName(std::string_view html, std::size_t at, std::string_view name)
{
    if (html.size() - at < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(html[at + i])) != name[i])
            return false;
    std::size_t after = at + name.size();
    return after == html.size() || std::isspace(static_cast<unsigned char>(html[after])) || html[after] == '/' || html[after] == '>';
}

// The end of the tag that starts at `open` (just past its ">"), quoted attribute values
// skipped as the HTML tokenizer skips them.
std::size_t endOfTag(std::string_view html, std::size_t open)
{
    char quote = 0;
    bool inValue = false;
    for (std::size_t i = open + 1; i < html.size(); ++i) {
        char c = html[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '>') {
            return i + 1;
        } else if (c == '=') {
            inValue = true;
        } else if ((c == '"' || c == '\'') && inValue) {
            quote = c;
            inValue = false;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            inValue = false;
        }
    }
    return html.size();
}

} // namespace

std::string sanitizedPageCopy(std::string_view html)
{
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        std::size_t open = html.find('<', i);
        if (open == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, open - i));
        if (html.substr(open, 4) == "<!--") {
            std::size_t close = html.find("-->", open + 4);
            std::size_t end = close == std::string_view::npos ? html.size() : close + 3;
            out.append(html.substr(open, end - open));
            i = end;
            continue;
        }
        std::size_t name = open + 1;
        if (name < html.size() && html[name] == '/')
            ++name;
        if (name < html.size() && std::isalpha(static_cast<unsigned char>(html[name]))) {
            std::size_t end = endOfTag(html, open);
            if (!isTagName(html, name, "meta") && !isTagName(html, name, "base"))
                out.append(html.substr(open, end - open));
            i = end;
            continue;
        }
        out += '<';
        i = open + 1;
    }
    return out;
}

} // namespace quill::editor
