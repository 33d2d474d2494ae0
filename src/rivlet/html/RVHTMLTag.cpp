/*
 * Turns an element name into its RVHTMLTag by picking a small table by the name's length and
 * searching it in order. The comparison is exact, so "DIV" gives Other. Names of a length without
 * a case, the empty one included, give Other before any character is read.
 */
#include "rivlet/html/RVHTMLTag.h"

#include <utility>

namespace quill {

namespace {

using Entry = std::pair<std::string_view, RVHTMLTag>;

// `name` must not be empty, as its first character is read unchecked; the cases below ensure that.
template <std::size_t Count>
RVHTMLTag find(std::string_view name, const Entry (&entries)[Count])
{
    // The first character tells most names apart before their comparison.
    for (const Entry& entry : entries)
        if (entry.first[0] == name[0] && entry.first == name)
            return entry.second;
    return RVHTMLTag::Other;
}

} // namespace

RVHTMLTag RVHTMLTagNamed(std::string_view name)
{
    using T = RVHTMLTag;
    // By length first: every name is then compared with the few of its length.
    switch (name.size()) {
    // A new name has to go into the table of its own length, or it is never found.
    case 1: {
        static constexpr Entry entries[] = {{"a", T::A}, {"p", T::P}};
        return find(name, entries);
    }
    case 2: {
        // Counts on H1 to H6 being consecutive in the enum: "h3" gives H1 + 2. "hr" fails the
        // digit test and goes on to the table.
        if (name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
            return RVHTMLTag(int(T::H1) + (name[1] - '1'));
        static constexpr Entry entries[] = {{"li", T::Li}, {"br", T::Br}, {"td", T::Td}, {"tr", T::Tr},
                                            {"ul", T::Ul}, {"ol", T::Ol}, {"th", T::Th}, {"hr", T::Hr},
                                            {"dd", T::Dd}, {"dl", T::Dl}, {"dt", T::Dt}};
        return find(name, entries);
    }
    case 3: {
        static constexpr Entry entries[] = {{"div", T::Div}, {"img", T::Img}};
        return find(name, entries);
    }
    case 4: {
        static constexpr Entry entries[] = {{"span", T::Span}, {"body", T::Body}, {"html", T::Html},
                                            {"font", T::Font}, {"link", T::Link}};
        return find(name, entries);
    }
    case 5: {
        static constexpr Entry entries[] = {{"table", T::Table}, {"tbody", T::Tbody}, {"style", T::Style},
                                            {"thead", T::Thead}, {"tfoot", T::Tfoot}, {"video", T::Video}};
        return find(name, entries);
    }
    case 6: {
        static constexpr Entry entries[] = {{"object", T::Object}, {"iframe", T::Iframe}, {"source", T::Source}};
        return find(name, entries);
    }
    case 10:
        return name == "blockquote" ? T::Blockquote : T::Other;
    default:
        return T::Other;
    }
}

} // namespace quill
