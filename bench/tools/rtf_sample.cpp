// The helper of bench/compare-rtf: writes the generated RTF sample to a file, or reads an RTF
// file through the RTF reader and the HTML writer and writes the HTML to standard output.
//   quill_rtf_sample --write-sample FILE [MEGABYTES]
//   quill_rtf_sample --to-html FILE

#include "../RichTextSamples.h"

#include "platform/foundation/UserDefaults.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rtf/KUIRTFReader.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: quill_rtf_sample --write-sample FILE [MEGABYTES] | --to-html FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    const std::string file = argv[2];
    if (mode == "--write-sample") {
        const long megabytes = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 20;
        if (megabytes <= 0 || megabytes > 1024)
            return usage();
        const std::string rtf = quill::bench::makeRTFSample(std::size_t(megabytes) << 20);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(rtf.data(), std::streamsize(rtf.size()));
        if (!out) {
            std::fprintf(stderr, "quill_rtf_sample: cannot write '%s'\n", file.c_str());
            return 1;
        }
        return 0;
    }
    if (mode == "--to-html") {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "quill_rtf_sample: cannot read '%s'\n", file.c_str());
            return 1;
        }
        const std::string rtf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        using quill::platform::foundation::UserDefaults;
        UserDefaults::setStandardUserDefaults(UserDefaults::inMemory());
        const std::string html = quill::htmlString(quill::KUIRTFReader::parseRTFString(rtf));
        std::fwrite(html.data(), 1, html.size(), stdout);
        return std::ferror(stdout) ? 1 : 0;
    }
    return usage();
}
