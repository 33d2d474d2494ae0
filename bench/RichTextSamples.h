#pragma once

// Deterministic sample documents for the reader and writer benchmarks and for bench/compare-rtf:
// a mix of paragraphs, styled runs, lists and tables (HTML) or of fonts, sizes, colours,
// bold/italic/underline runs, lists, indented and spaced paragraphs, \u escapes, \'hh bytes and a
// few links (RTF). The same size always gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/resource.h>

namespace quill::bench {

// A small linear congruential generator: the samples must not depend on the standard library's
// random engines.
class SampleRandom {
public:
    explicit SampleRandom(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(state_ >> 33);
    }
    std::uint32_t below(std::uint32_t limit) { return next() % limit; }

private:
    std::uint64_t state_;
};

inline const char* const SampleWords[] = {
    "the",     "manuscript", "chapter", "writer",  "evening", "window", "letters", "harbour", "quietly",
    "garden",  "remembered", "and",     "of",      "a",       "river",  "house",   "stone",   "light",
    "through", "morning",    "before",  "said",    "she",     "he",     "they",    "were",    "under",
};

inline void appendWords(std::string& out, SampleRandom& random, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += SampleWords[random.below(sizeof SampleWords / sizeof *SampleWords)];
    }
}

// HTML of about `bytes` bytes: paragraphs of styled runs, lists and tables.
inline std::string makeHTMLSample(std::size_t bytes)
{
    SampleRandom random(42);
    std::string out = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sample</title></head><body>\n";
    out.reserve(bytes + 4096);
    static const char* const colours[] = {"#c00000", "#0040a0", "#206020", "#404040"};
    static const char* const fonts[] = {"Georgia", "Helvetica", "Courier"};
    while (out.size() < bytes) {
        const std::uint32_t kind = random.below(10);
        if (kind < 6) {
            out += random.below(3) ? "<div>" : "<div style=\"text-indent:18pt;margin-bottom:6pt;\">";
            const int runs = 3 + int(random.below(6));
            for (int r = 0; r < runs; ++r) {
                switch (random.below(7)) {
                case 0: out += "<b>"; appendWords(out, random, 2 + random.below(4)); out += "</b>"; break;
                case 1: out += "<i>"; appendWords(out, random, 2 + random.below(4)); out += "</i>"; break;
                case 2: out += "<u>"; appendWords(out, random, 1 + random.below(3)); out += "</u>"; break;
                case 3:
                    out += "<span style=\"color:";
                    out += colours[random.below(4)];
                    out += ";font-family:";
                    out += fonts[random.below(3)];
                    out += ";\">";
                    appendWords(out, random, 2 + random.below(5));
                    out += "</span>";
                    break;
                case 4: out += "<a href=\"https://example.com/page\">"; appendWords(out, random, 2); out += "</a>"; break;
                default: appendWords(out, random, 4 + random.below(10)); break;
                }
                out += r + 1 < runs ? " " : "";
            }
            out += random.below(5) ? "" : " caf&eacute; &amp; &#8220;quotes&#8221;";
            out += "</div>\n";
        } else if (kind < 8) {
            const bool ordered = random.below(2);
            out += ordered ? "<ol>" : "<ul>";
            const int items = 2 + int(random.below(4));
            for (int i = 0; i < items; ++i) {
                out += "<li>";
                appendWords(out, random, 3 + random.below(6));
                if (random.below(3) == 0) {
                    out += " <b>";
                    appendWords(out, random, 2);
                    out += "</b>";
                }
                out += "</li>";
            }
            out += ordered ? "</ol>\n" : "</ul>\n";
        } else if (kind == 8) {
            out += "<table><tbody>";
            const int rows = 2 + int(random.below(3));
            for (int row = 0; row < rows; ++row) {
                out += "<tr>";
                for (int cell = 0; cell < 3; ++cell) {
                    out += "<td>";
                    appendWords(out, random, 1 + random.below(4));
                    out += "</td>";
                }
                out += "</tr>";
            }
            out += "</tbody></table>\n";
        } else {
            out += "<h2>";
            appendWords(out, random, 3);
            out += "</h2>\n";
        }
    }
    out += "</body></html>\n";
    return out;
}

// RTF of about `bytes` bytes in the form other word processors write.
inline std::string makeRTFSample(std::size_t bytes)
{
    SampleRandom random(7);
    std::string out =
        "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0"
        "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss\\fcharset0 Helvetica;}"
        "{\\f2\\fmodern\\fcharset0 Courier New;}{\\f3\\froman\\fcharset0 Georgia;}}\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;\\red0\\green64\\blue160;\\red32\\green96\\blue32;}\n"
        "{\\*\\listtable"
        "{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\leveljc0{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}"
        "\\fi-360\\li720}{\\listname ;}\\listid1}"
        "{\\list\\listtemplateid2{\\listlevel\\levelnfc0\\leveljc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
        "\\fi-360\\li720}{\\listname ;}\\listid2}}\n"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid2\\listoverridecount0\\ls2}}\n"
        "\\paperw11900\\paperh16840\\margl1440\\margr1440\\margt1440\\margb1440\n";
    out.reserve(bytes + 4096);
    while (out.size() < bytes) {
        const std::uint32_t kind = random.below(10);
        if (kind < 7) {
            out += "\\pard\\plain";
            if (random.below(2))
                out += "\\fi360\\li" + std::to_string(random.below(4) * 360);
            if (random.below(3) == 0)
                out += "\\sb120\\sa240";
            if (random.below(4) == 0)
                out += random.below(2) ? "\\qc" : "\\qj";
            out += "\\f" + std::to_string(random.below(4)) + "\\fs" + std::to_string(20 + 2 * random.below(5)) + " ";
            const int runs = 3 + int(random.below(6));
            for (int r = 0; r < runs; ++r) {
                switch (random.below(9)) {
                case 0: out += "{\\b "; appendWords(out, random, 2 + random.below(4)); out += "}"; break;
                case 1: out += "{\\i "; appendWords(out, random, 2 + random.below(4)); out += "}"; break;
                case 2: out += "{\\ul "; appendWords(out, random, 1 + random.below(3)); out += "}"; break;
                case 3:
                    out += "{\\cf" + std::to_string(2 + random.below(3)) + "\\f" + std::to_string(random.below(4)) +
                           "\\fs" + std::to_string(18 + 2 * random.below(8)) + " ";
                    appendWords(out, random, 2 + random.below(5));
                    out += "}";
                    break;
                case 4: out += "caf\\'e9 na\\'efve \\'93quoted\\'94"; break;
                case 5: out += "\\u8220\\'93curly\\u8221\\'94 \\u8212\\'97 \\u26085?"; break;
                case 6:
                    if (random.below(8) == 0) {
                        out += "{\\field{\\*\\fldinst{HYPERLINK \"https://example.com/page\"}}{\\fldrslt{\\ul\\cf3 ";
                        appendWords(out, random, 2);
                        out += "}}}";
                        break;
                    }
                    [[fallthrough]];
                default: appendWords(out, random, 4 + random.below(10)); break;
                }
                out += r + 1 < runs ? " " : "";
            }
            out += "\\par\n";
        } else if (kind < 9) {
            const int list = 1 + int(random.below(2));
            const int items = 2 + int(random.below(4));
            for (int i = 0; i < items; ++i) {
                out += "{\\listtext\\pard\\plain ";
                out += list == 1 ? "\\u8226 ?" : std::to_string(i + 1) + ".";
                out += "\\tab}\\pard\\plain\\fi-360\\li720\\ls" + std::to_string(list) + "\\f0\\fs24 ";
                appendWords(out, random, 3 + random.below(6));
                out += "\\par\n";
            }
        } else {
            out += "\\pard\\plain\\f1\\fs32\\b ";
            appendWords(out, random, 3);
            out += "\\b0\\par\n";
        }
    }
    out += "}\n";
    return out;
}

// The peak resident set size of the process so far, in bytes.
inline std::size_t peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::size_t(usage.ru_maxrss) * 1024;
}

} // namespace quill::bench
