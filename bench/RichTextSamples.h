/*
 * Builds each document by drawing from a seeded generator and appending whole blocks until the
 * requested size is reached, then closing it, so a sample ends up somewhat longer than asked. The
 * four makers share the generator, the word table and appendWords, and each starts from its own
 * fixed seed. Every draw moves the generator on, so adding or removing one changes all the text
 * after it and makes earlier timings poor to compare with. peakResidentBytes stands apart from
 * them and reads the process's memory high-water mark.
 */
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
        // Unsigned arithmetic wraps modulo 2^64, which is the generator's modulus, so the overflow
        // is part of the method.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 31 bits, since the low bits of such a generator repeat after short
        // periods. Results run from 0 to 2^31 - 1.
        return std::uint32_t(state_ >> 33);
    }
    // Gives 0 to limit - 1. The limit must not be zero, as the remainder would then be undefined.
    std::uint32_t below(std::uint32_t limit) { return next() % limit; }

private:
    std::uint64_t state_;
};

// appendWords takes the table's length from sizeof, so words can be added freely, but any change
// to the table alters the text of all samples.
inline const char* const SampleWords[] = {
    "the",     "manuscript", "chapter", "writer",  "evening", "window", "letters", "harbour", "quietly",
    "garden",  "remembered", "and",     "of",      "a",       "river",  "house",   "stone",   "light",
    "through", "morning",    "before",  "said",    "she",     "he",     "they",    "were",    "under",
};

// Puts spaces between the words only, none before or after, so callers add their own separators.
// It takes one draw per word, and a count of zero adds nothing and draws nothing.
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
    // Room for the last block and the closing tags, which go past the requested size. It only
    // saves reallocations; the string still grows if a block needs more.
    out.reserve(bytes + 4096);
    static const char* const colours[] = {"#c00000", "#0040a0", "#206020", "#404040"};
    static const char* const fonts[] = {"Georgia", "Helvetica", "Courier"};
    // The size is checked only between blocks, so every element is closed, and a request for zero
    // bytes still gives a complete, empty document.
    while (out.size() < bytes) {
        // Of ten values, 0 to 5 give a paragraph, 6 and 7 a list, 8 a table and 9 a heading.
        const std::uint32_t kind = random.below(10);
        if (kind < 6) {
            // Zero, one draw in three, selects the styled form; the other two give a plain div.
            out += random.below(3) ? "<div>" : "<div style=\"text-indent:18pt;margin-bottom:6pt;\">";
            const int runs = 3 + int(random.below(6));
            for (int r = 0; r < runs; ++r) {
                // Values 5 and 6 have no case of their own, so with the default two runs in seven
                // are plain words.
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
            // One paragraph in five ends with named and numeric entities, so the reader has to
            // decode both kinds.
            out += random.below(5) ? "" : " caf&eacute; &amp; &#8220;quotes&#8221;";
            out += "</div>\n";
        } else if (kind < 8) {
            const bool ordered = random.below(2);
            out += ordered ? "<ol>" : "<ul>";
            const int items = 2 + int(random.below(4));
            for (int i = 0; i < items; ++i) {
                out += "<li>";
                appendWords(out, random, 3 + random.below(6));
                // One item in three ends in a bold run, which puts inline markup inside list items
                // too.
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
    // A different seed from the HTML sample, so the two do not follow the same sequence of draws.
    SampleRandom random(7);
    // The tables come first because the body refers to them by number: \f0 to \f3, \cf1 to \cf4,
    // and \ls1 and \ls2 for the bulleted and the numbered list. In \leveltext the first byte is
    // the length: \'02\'00. means two characters, the number of level 0 and a full stop, and
    // \levelnumbers says the number stands at position 1.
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
            // Resets paragraph and character formatting; without it a paragraph would inherit the
            // indents, spacing and alignment of the one before.
            out += "\\pard\\plain";
            if (random.below(2))
                out += "\\fi360\\li" + std::to_string(random.below(4) * 360);
            if (random.below(3) == 0)
                out += "\\sb120\\sa240";
            if (random.below(4) == 0)
                out += random.below(2) ? "\\qc" : "\\qj";
            // Sizes are in half-points, so \fs20 to \fs28 mean 10 to 14 points. The closing space
            // ends the control word and is not part of the text.
            out += "\\f" + std::to_string(random.below(4)) + "\\fs" + std::to_string(20 + 2 * random.below(5)) + " ";
            const int runs = 3 + int(random.below(6));
            for (int r = 0; r < runs; ++r) {
                switch (random.below(9)) {
                // The braces limit the bold to this run; the formatting before the group comes
                // back at the closing brace.
                case 0: out += "{\\b "; appendWords(out, random, 2 + random.below(4)); out += "}"; break;
                case 1: out += "{\\i "; appendWords(out, random, 2 + random.below(4)); out += "}"; break;
                case 2: out += "{\\ul "; appendWords(out, random, 1 + random.below(3)); out += "}"; break;
                case 3:
                    // The colour table opens with an empty entry, number 0, so \cf2 to \cf4 are
                    // its red, blue and green.
                    out += "{\\cf" + std::to_string(2 + random.below(3)) + "\\f" + std::to_string(random.below(4)) +
                           "\\fs" + std::to_string(18 + 2 * random.below(8)) + " ";
                    appendWords(out, random, 2 + random.below(5));
                    out += "}";
                    break;
                case 4: out += "caf\\'e9 na\\'efve \\'93quoted\\'94"; break;
                case 5: out += "\\u8220\\'93curly\\u8221\\'94 \\u8212\\'97 \\u26085?"; break;
                case 6:
                    // Only one such draw in eight writes a link, about one run in 72; the others
                    // fall through to plain words.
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
                // The \listtext group carries the marker as ordinary text for readers that do not
                // know lists. Readers that do should skip it and build the marker from \ls, or it
                // would appear twice.
                out += "{\\listtext\\pard\\plain ";
                out += list == 1 ? "\\u8226 ?" : std::to_string(i + 1) + ".";
                out += "\\tab}\\pard\\plain\\fi-360\\li720\\ls" + std::to_string(list) + "\\f0\\fs24 ";
                appendWords(out, random, 3 + random.below(6));
                out += "\\par\n";
            }
        } else {
            // A heading here is just large bold text, with no style behind it. Bold is switched
            // off by \b0 because no group encloses it.
            out += "\\pard\\plain\\f1\\fs32\\b ";
            appendWords(out, random, 3);
            out += "\\b0\\par\n";
        }
    }
    // Closes the group opened by {\rtf1; without it the document would be cut short.
    out += "}\n";
    return out;
}

// RTF of about `bytes` bytes in the form a word processor of the office-suite kind writes: a
// long header (fonts with alternatives, 18 colours, a style sheet, list table with nine levels per
// list, page styles), every run in a group of its own with \loch, paragraphs that repeat their
// style's values, bulleted and numbered lists with nested levels given as \ilvl before \ls,
// tables of bordered cells, links, headings and non-ASCII text with \u and \'hh.
inline std::string makeWordProcessorRTFSample(std::size_t bytes)
{
    SampleRandom random(11);
    std::string out =
        "{\\rtf1\\ansi\\deff3\\adeflang1025\n"
        "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f1\\froman\\fprq2\\fcharset2 Symbol;}"
        "{\\f2\\fswiss\\fprq2\\fcharset0 Arial;}{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}"
        "{\\f4\\fnil\\fprq0\\fcharset2 OpenSymbol{\\*\\falt Arial Unicode MS};}{\\f5\\fswiss\\fprq2\\fcharset0 Liberation Sans{\\*\\falt Arial};}"
        "{\\f6\\fnil\\fprq2\\fcharset0 Liberation Sans Unicode MS;}{\\f7\\fmodern\\fprq1\\fcharset0 Liberation Mono{\\*\\falt Courier New};}}\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;\\red0\\green255\\blue0;"
        "\\red255\\green0\\blue255;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red255\\green255\\blue255;\\red0\\green0\\blue128;"
        "\\red0\\green128\\blue128;\\red0\\green128\\blue0;\\red128\\green0\\blue128;\\red128\\green0\\blue0;\\red128\\green128\\blue0;"
        "\\red128\\green128\\blue128;\\red192\\green192\\blue192;\\red192\\green0\\blue0;\\red153\\green204\\blue255;}\n"
        "{\\stylesheet{\\s0\\snext0\\rtlch\\af7\\afs24\\alang1081 \\ltrch\\lang1033\\langfe2052\\hich\\af3\\loch\\nowidctlpar\\hyphpar0"
        "\\ltrpar\\cf0\\f3\\fs24\\lang1033\\dbch\\af7\\langfe2052 Normal;}\n"
        "{\\s1\\sbasedon30\\snext29\\rtlch\\afs44\\ab \\ltrch\\hich\\af6\\loch\\sb240\\sa283\\keepn\\f6\\fs48\\b Heading 1;}\n"
        "{\\s2\\sbasedon30\\snext29\\rtlch\\afs36\\ab \\ltrch\\hich\\af6\\loch\\sb200\\sa120\\keepn\\f6\\fs36\\b Heading 2;}\n"
        "{\\*\\cs17\\snext17\\loch\\cf9\\ul\\ulc0 Internet Link;}\n"
        "{\\*\\cs18\\snext18\\rtlch\\af4 \\ltrch\\hich\\af4\\loch\\f4\\dbch\\af4 Bullets;}\n"
        "{\\s22\\sbasedon29\\snext22\\loch\\sb0\\sa283 Table Contents;}\n"
        "{\\s29\\sbasedon0\\snext29\\loch\\sb0\\sa283 Text Body;}\n"
        "{\\s30\\sbasedon0\\snext29\\rtlch\\afs28 \\ltrch\\hich\\af5\\loch\\sb240\\sa283\\keepn\\f5\\fs28 Heading;}\n"
        "}{\\*\\listtable";
    // List 1 has the same bullet on all nine levels, list 2 a number. For level 3 of list 2 the
    // text is \'02\'03., that level's number and a full stop; the single digit after \'0 works
    // because levels stop at 8.
    for (int list = 1; list <= 2; ++list) {
        out += "{\\list\\listtemplateid" + std::to_string(list) + "\n";
        for (int level = 0; level < 9; ++level) {
            // Twips, growing by 709 a level: 709 for the first, 1418 for the second, 6381 for the
            // ninth. The list items below use the same formula and must stay in step with it.
            const std::string indent = std::to_string(709 * (level + 1));
            if (list == 1)
                out += "{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1\\levelfollow0{\\leveltext \\'01\\u8226 ?;}{\\levelnumbers;}"
                       "\\f4\\rtlch\\af4 \\ltrch\\loch\\fi-283\\li" + indent + "}\n";
            else
                out += "{\\listlevel\\levelnfc0\\leveljc0\\levelstartat1\\levelfollow0{\\leveltext \\'02\\'0" + std::to_string(level) +
                       ".;}{\\levelnumbers\\'01;}\\fi-283\\li" + indent + "}\n";
        }
        out += "\\listid" + std::to_string(list) + "}\n";
    }
    // Closes the list table, then ties \ls1 and \ls2 to the list ids written in the loop above.
    out += "}{\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}{\\listoverride\\listid2\\listoverridecount0\\ls2}}"
           "{\\*\\generator Office/7.4}{\\info{\\creatim\\yr0\\mo0\\dy0\\hr0\\min0}{\\revtim\\yr0\\mo0\\dy0\\hr0\\min0}}{\\*\\userprops}\n"
           "\\hyphauto1\\viewscale100\n"
           "{\\*\\pgdsctbl\n{\\pgdsc0\\pgdscuse451\\pgwsxn11906\\pghsxn16838\\marglsxn1134\\margrsxn1134\\margtsxn1134\\margbsxn1134"
           "\\pgdscnxt0 Default Page Style;}}\n"
           "\\formshade{\\*\\pgdscno0}\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134\\sectd\\sbknone\\pgndec"
           "\\sftnnar\\saftnnrlc\\sectunlocked1\\pgwsxn11906\\pghsxn16838\\marglsxn1134\\margrsxn1134\\margtsxn1134\\margbsxn1134"
           "\\ftnbj\\ftnstart1\\ftnrstcont\\ftnnar\\aenddoc\\aftnrstcont\\aftnstart1\\aftnnrlc\n{\\*\\ftnsep\\chftnsep}\\pgndec";
    out.reserve(bytes + 8192);
    // Writes one paragraph's runs and its \par. Each case leaves exactly one group open, which the
    // end of the loop closes, so a new case must keep to that or the braces no longer balance.
    auto runs = [&](int count) {
        for (int r = 0; r < count; ++r) {
            switch (random.below(10)) {
            case 0: out += "{\\loch\\b\\loch\n"; appendWords(out, random, 2 + random.below(4)); break;
            case 1: out += "{\\loch\\i\\loch\n"; appendWords(out, random, 2 + random.below(4)); break;
            case 2: out += "{\\loch\\ul\\ulc0\\loch\n"; appendWords(out, random, 1 + random.below(3)); break;
            case 3:
                // Picks \cf2 to \cf17, all within the table's 18 colours.
                out += "{\\loch\\cf" + std::to_string(2 + random.below(16)) + "\\loch\n";
                appendWords(out, random, 2 + random.below(5));
                break;
            case 4:
                out += "{\\loch\\f" + std::to_string(random.below(2) ? 5 : 7) + "\\fs" + std::to_string(18 + 2 * random.below(8)) + "\\loch\n";
                appendWords(out, random, 2 + random.below(5));
                break;
            case 5: out += "{\\loch\nCaf\\u233\\'e9 na\\u239\\'ef ve \\u8220\\'93quoted\\u8221\\'94 \\u8212\\'97"; break;
            case 6:
                if (random.below(6) == 0) {
                    // The address ends in 0 to 49, so links differ from one another. Two braces
                    // open before \field: the closing run after the words ends the result's inner
                    // group, an empty group, the result and the field, and leaves the outermost
                    // for the shared line below.
                    out += "{{\\field{\\*\\fldinst HYPERLINK \"https://example.com/a?b=" + std::to_string(random.below(50)) +
                           "\" }{\\fldrslt {\\loch\\loch\\cf9\\ul\\ulc0\\loch\n";
                    appendWords(out, random, 2);
                    out += "}{}}}";
                    break;
                }
                [[fallthrough]];
            default: out += "{\\loch\n"; appendWords(out, random, 4 + random.below(10)); break;
            }
            // Between runs the space goes inside the group, so it takes that run's formatting; the
            // last run has none.
            out += r + 1 < count ? " }" : "}";
        }
        out += "\n\\par ";
    };
    while (out.size() < bytes) {
        // Twelve values in twenty give a paragraph, four a list, two a table and two a heading.
        const std::uint32_t kind = random.below(20);
        if (kind < 12) {
            out += "\\pard\\plain \\s29\\loch\\sb0\\sa283";
            if (random.below(4) == 0)
                out += random.below(2) ? "\\qc" : "\\qj";
            else
                out += "\\ql";
            if (random.below(3) == 0)
                out += "\\fi" + std::to_string(283 * (1 + random.below(2)));
            out += "\\sb0\\sa283\\ltrpar";
            runs(2 + int(random.below(6)));
        } else if (kind < 16) {
            const int list = 1 + int(random.below(2));
            const int items = 2 + int(random.below(5));
            int number[9] = {};
            int level = 0;
            for (int i = 0; i < items; ++i) {
                // After the first item, one in three goes a level deeper, or from level 2 straight
                // back to 0. Otherwise a nested item has one chance in three of coming up a level.
                // Only levels 0 to 2 occur.
                if (i && random.below(3) == 0)
                    level = level < 2 ? level + 1 : 0;
                else if (level && random.below(3) == 0)
                    --level;
                ++number[level];
                // A deeper level starts again at 1 once a shallower item has come between. Items
                // at levels 0, 1, 1, 0, 1 are numbered 1, 1, 2, 2, 1.
                for (int deeper = level + 1; deeper < 9; ++deeper)
                    number[deeper] = 0;
                const std::string indent = std::to_string(709 * (level + 1));
                out += "\\pard\\plain \\s29\\loch\\sb0\\sa283{\\listtext\\pard\\plain ";
                out += list == 1 ? "\\rtlch\\af4 \\ltrch\\hich\\af4\\loch\\f4\\dbch\\af4 \\u8226\\'95\\tab}"
                                 : " " + std::to_string(number[level]) + ".\\tab}";
                // Writes \li0 and later the level's real indent, so a reader has to let the later
                // value win. \ilvl comes before \ls, so the level must be kept until the list is
                // known.
                out += "\\ilvl" + std::to_string(level) + "\\ls" + std::to_string(list) + " \\li0\\ri0\\lin0\\rin0\\fi-283\\ql\\tx" +
                       indent + "\\li" + indent + "\\ri0\\lin" + indent + "\\rin0\\fi-283\\sb0\\sa0\\ltrpar";
                runs(1 + int(random.below(3)));
            }
        } else if (kind < 18) {
            const int columns = 2 + int(random.below(3));
            const int rows = 2 + int(random.below(4));
            // Built once per table but written before every row, since in RTF each row carries its
            // own definition, started afresh by \trowd.
            std::string rowHeader = "\\trowd\\trql\\trleft-55\\ltrrow\\trpaddft3\\trpaddt55\\trpaddfl3\\trpaddl55\\trpaddfb3\\trpaddb55"
                                    "\\trpaddfr3\\trpaddr55";
            // \cellx gives a cell's right edge, not its width. Multiplying before dividing keeps
            // the last edge exact: three columns end at 3212, 6424 and 9637.
            for (int column = 0; column < columns; ++column)
                rowHeader += "\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1"
                             "\\clbrdrr\\brdrs\\brdrw10\\brdrcf1\\cellx" + std::to_string(9637 * (column + 1) / columns);
            for (int row = 0; row < rows; ++row) {
                out += rowHeader + "\\pgndec";
                for (int column = 0; column < columns; ++column) {
                    out += "\\pard\\plain \\s22\\loch\\sb0\\sa283\\intbl\\ql\\ltrpar{\\loch\n";
                    appendWords(out, random, 1 + random.below(4));
                    out += "}\\cell";
                }
                out += "\\row";
            }
            // Drops \intbl, so that what follows is no longer taken as part of the table.
            out += "\\pard\n";
        } else {
            out += "\\pard\\plain \\s1\\rtlch\\afs44\\ab \\ltrch\\hich\\af6\\loch\\sb240\\sa283\\keepn\\f6\\fs48\\b\\ql\\sb240\\sa283\\ltrpar{\\loch\n";
            appendWords(out, random, 3);
            out += "}\n\\par ";
        }
    }
    out += "}\n";
    return out;
}

// RTF of about `bytes` bytes of short plain paragraphs (one to four runs, some bold or italic):
// the shape of a manuscript with much dialogue, no tables, lists or links.
inline std::string makeRunsRTFSample(std::size_t bytes)
{
    SampleRandom random(5);
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}}\n"
                      "{\\colortbl;\\red0\\green0\\blue0;}\n\\paperw11900\\paperh16840\\margl1440\\margr1440\\margt1440\\margb1440\n";
    out.reserve(bytes + 4096);
    while (out.size() < bytes) {
        out += "\\pard\\plain\\f0\\fs24 ";
        const int runs = 1 + int(random.below(4));
        for (int r = 0; r < runs; ++r) {
            // A quarter of the runs are bold, a quarter italic and half plain, so formatting
            // changes every few words.
            switch (random.below(4)) {
            case 0: out += "{\\b "; appendWords(out, random, 1 + random.below(3)); out += "}"; break;
            case 1: out += "{\\i "; appendWords(out, random, 1 + random.below(3)); out += "}"; break;
            default: appendWords(out, random, 2 + random.below(5)); break;
            }
            out += r + 1 < runs ? " " : "";
        }
        out += "\\par\n";
    }
    out += "}\n";
    return out;
}

// The peak resident set size of the process so far, in bytes.
inline std::size_t peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in units of 1024 bytes; other systems may use another unit. The mark
    // never falls, so work that stays below an earlier peak shows no growth.
    return std::size_t(usage.ru_maxrss) * 1024;
}

} // namespace quill::bench
