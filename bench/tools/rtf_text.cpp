// The helper of bench/rtf-fixed-point: prints the text of an RTF file as the RTF reader reads
// it, decoded as a document opens it (UTF-8, else Windows-1252), one line per paragraph that
// has text. Characters that are no text are left out: those that only stand for list markers
// and attachments (U+FEFF, U+FFFC, and any character that carries an attachment, such as the
// "¬" after a picture of an RTFD file), control characters, which HTML cannot carry, and
// U+FFFD, which stands for them after a save. Each run of white space (no-break spaces and tabs included) is one space,
// none at either end of a line: a save may write white space differently, but it must keep
// every word and every paragraph break between words.
//   quill_rtf_text FILE

#include "platform/foundation/Encodings.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UserDefaults.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rtf/KUIRTFReader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    namespace fd = quill::platform::foundation;
    if (argc != 2) {
        std::fprintf(stderr, "usage: quill_rtf_text FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quill_rtf_text: cannot read '%s'\n", argv[1]);
        return 1;
    }
    std::string rtf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!fd::isValidUtf8(rtf))
        rtf = fd::decodeWindows1252ToUtf8(rtf);
    fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
    const fd::AttributedString read = quill::KUIRTFReader::parseRTFString(rtf);
    std::u16string text = read.string();
    for (std::size_t run = 0; run < read.runCount(); ++run) {
        if (read.runAttributesAt(run).count(std::string(quill::NSAttachmentAttributeName)) != 0) {
            const fd::Range range = read.runRangeAt(run);
            std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(range.location), range.length, u'\uFFFC');
        }
    }
    std::u16string lines;
    bool space = false;
    for (const char16_t c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\f' || c == u'\u2028' || c == u'\u2029') {
            if (!lines.empty() && lines.back() != u'\n')
                lines.push_back(u'\n');
            space = false;
        } else if (c == u' ' || c == u'\t' || c == u'\u00A0') {
            space = !lines.empty() && lines.back() != u'\n';
        } else if (c == u'\uFEFF' || c == u'\uFFFC' || c == u'\uFFFD' || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            continue;
        } else {
            if (space)
                lines.push_back(u' ');
            space = false;
            lines.push_back(c);
        }
    }
    if (!lines.empty() && lines.back() != u'\n')
        lines.push_back(u'\n');
    const std::string utf8 = fd::utf8(lines);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
