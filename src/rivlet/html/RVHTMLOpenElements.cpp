/*
 * Keeps a stack of open element names and, beside it, the depths at which each name and each rank
 * above 100 is open. Pushing and popping change all of these together, so a depth list's last
 * entry is its innermost open element. The end tag test reads only those last entries and never
 * walks the stack.
 */
#include "rivlet/html/RVHTMLOpenElements.h"

namespace quill::detail {

int RVHTMLOpenElements::closingRank(std::string_view name)
{
    // The library's table of end priorities (libxml2 2.9, HTMLparser.c); 100 for the rest.
    if (name == "div")
        return 150;
    if (name == "td" || name == "th")
        return 160;
    if (name == "tr")
        return 170;
    if (name == "thead" || name == "tbody" || name == "tfoot")
        return 180;
    if (name == "table")
        return 190;
    if (name == "head" || name == "body")
        return 200;
    if (name == "html")
        return 220;
    return 100;
}

std::size_t RVHTMLOpenElements::rankSlot(int rank)
{
    for (std::size_t i = 0; i < RanksAboveDefault.size(); ++i)
        if (RanksAboveDefault[i] == rank)
            return i;
    // Rank 100 gets no list: the test looks only for higher ranks.
    return RanksAboveDefault.size();
}

void RVHTMLOpenElements::push(std::string_view name)
{
    const std::size_t depth = names_.size();
    names_.emplace_back(name);
    auto it = depthsByName_.find(names_.back());
    if (it == depthsByName_.end())
        it = depthsByName_.emplace(names_.back(), std::vector<std::size_t>()).first;
    it->second.push_back(depth);
    if (std::size_t slot = rankSlot(closingRank(name)); slot < depthsByRank_.size())
        depthsByRank_[slot].push_back(depth);
}

void RVHTMLOpenElements::pop()
{
    if (names_.empty())
        return;
    // This refers into names_, so the entry itself must go last.
    const std::string& name = names_.back();
    if (auto it = depthsByName_.find(name); it != depthsByName_.end() && !it->second.empty())
        it->second.pop_back();
    if (std::size_t slot = rankSlot(closingRank(name)); slot < depthsByRank_.size() && !depthsByRank_[slot].empty())
        depthsByRank_[slot].pop_back();
    names_.pop_back();
}

bool RVHTMLOpenElements::endTagClosesNothing(std::string_view name) const
{
    auto it = depthsByName_.find(name);
    // pop leaves emptied lists in the map, so a found name may not be open.
    if (it == depthsByName_.end() || it->second.empty())
        return true;
    const std::size_t match = it->second.back();
    const int rank = closingRank(name);
    // With div, table, tr and td open at depths 0 to 3, "</div>" (150) matches 0, but td (160)
    // lies at 3: true. "</table>" (190) meets nothing higher: false.
    for (std::size_t slot = 0; slot < RanksAboveDefault.size(); ++slot)
        if (RanksAboveDefault[slot] > rank && !depthsByRank_[slot].empty() && depthsByRank_[slot].back() > match)
            return true;
    return false;
}

} // namespace quill::detail
