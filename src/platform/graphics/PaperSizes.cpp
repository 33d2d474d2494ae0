/*
 * Builds one table of named paper sizes on first use and answers name lookups from it by linear
 * search. The upright rows are written out, and the landscape rows are derived from them, so a
 * size is stated only once. Both lookup functions fall back to the Letter size rather than report
 * an unknown name.
 */
#include "platform/graphics/PaperSizes.h"

namespace quill::platform::graphics {

namespace {

std::vector<PaperSize> makeTable()
{
    std::vector<PaperSize> table = {
        {"Letter", {612, 792}},
        {"Government Letter", {576, 756}},
        {"Legal", {612, 1008}},
        {"Junior Legal", {612, 360}},
        {"DL Envelope", {311.76, 624.24}},
        {"Ledger", {1224, 792}},
        {"Tabloid", {792, 1224}},
        {"A0", {2383.92, 3370.32}},
        {"A1", {1684.08, 2383.92}},
        {"A2", {1190.88, 1684.08}},
        {"A3", {841.68, 1190.88}},
        {"A4", {595.44, 841.68}},
        {"A5", {419.76, 595.44}},
        {"A6", {297.36, 419.76}},
        {"A7", {209.52, 297.36}},
        {"A8", {147.6, 209.52}},
        {"A9", {105.12, 147.6}},
        {"A10", {73.44, 105.12}},
        {"B0", {2834.64, 4008.24}},
        {"B1", {2003.76, 2834.64}},
        {"B2", {1417.68, 2003.76}},
        {"B3", {1000.8, 1417.68}},
        {"B4", {708.48, 1000.8}},
        {"B5", {498.96, 708.48}},
        {"B6", {354.24, 498.96}},
        {"B7", {249.12, 354.24}},
        {"B8", {175.68, 249.12}},
        {"B9", {124.56, 175.68}},
        {"B10", {87.84, 124.56}},
        {"C0", {2599.2, 3676.32}},
        {"C1", {1836.72, 2599.2}},
        {"C2", {1298.16, 1836.72}},
        {"C3", {918.72, 1298.16}},
        {"C4", {649.44, 918.72}},
        {"C5", {459.36, 649.44}},
        {"C6", {323.28, 459.36}},
        {"C7", {229.68, 323.28}},
        {"C8", {161.28, 229.68}},
        {"C9", {113.04, 161.28}},
        {"C10", {79.2, 113.04}},
        {"Japanese B0", {2919.6, 4127.04}},
        {"Japanese B1", {2063.52, 2919.6}},
        {"Japanese B2", {1460.16, 2063.52}},
        {"Japanese B3", {1031.76, 1460.16}},
        {"Japanese B4", {728.64, 1031.76}},
        {"Japanese B5", {516.24, 728.64}},
        {"Japanese B6", {362.88, 516.24}},
        {"Japanese B7", {257.76, 362.88}},
        {"Japanese B8", {181.44, 257.76}},
        {"Japanese B9", {127.44, 181.44}},
        {"Japanese B10", {90.72, 127.44}},
        {"Japanese B11", {62.64, 90.72}},
        {"Japanese B12", {45.36, 62.64}},
    };
    // The landscape forms: the named row with width and height exchanged ("Junior Legal" is
    // wide already, so its landscape form is the upright one).
    static const char* const landscape[] = {
        "Letter Landscape", "Legal Landscape", "Junior Legal Landscape", "DL Envelope Landscape",
        "Ledger Landscape", "Tabloid Landscape", "A3 Landscape", "A4 Landscape", "A5 Landscape",
        "Japanese B3 Landscape", "Japanese B4 Landscape", "Japanese B5 Landscape",
    };
    // Taken before anything is appended, so the search below covers the upright rows only. The
    // rows are reached by index because push_back may move the table's storage, which would
    // invalidate iterators.
    const std::size_t upright = table.size();
    for (const char* name : landscape) {
        std::string_view base(name);
        // Every name in the list must end in " Landscape", as ten characters are cut without a
        // check. "A3 Landscape" becomes "A3", whose 841.68 x 1190.88 is appended as 1190.88 x
        // 841.68. A base name without an upright row would add nothing.
        base.remove_suffix(std::string_view(" Landscape").size());
        for (std::size_t i = 0; i < upright; ++i)
            if (base == table[i].name)
                table.push_back({name, {table[i].size.height, table[i].size.width}});
    }
    return table;
}

} // namespace

const std::vector<PaperSize>& paperSizes()
{
    // Built once, even when threads make the first call together; the returned reference stays
    // valid until the program's static objects are destroyed.
    static const std::vector<PaperSize> table = makeTable();
    return table;
}

Size sizeFromPageSize(std::string_view name)
{
    for (const auto& paper : paperSizes())
        if (name == paper.name)
            return paper.size;
    // Must stay equal to the "Letter" row and to the fallback in the overload below.
    return {612, 792};
}

Size sizeFromPageSize(const std::optional<std::string>& name)
{
    // The explicit string_view picks the overload above; a plain std::string converts to either
    // parameter type, which would make the call ambiguous.
    return name ? sizeFromPageSize(std::string_view(*name)) : Size{612, 792};
}

} // namespace quill::platform::graphics
