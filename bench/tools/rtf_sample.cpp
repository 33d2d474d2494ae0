// The helper of bench/compare-rtf and bench/whole-process: writes a generated RTF sample to a
// file, or reads an RTF file through the RTF reader and the HTML writer and writes the HTML to
// standard output. The kinds of sample: "mixed" (the default, the benchmarks' 20 MB sample),
// "office" (an office suite's form, with tables) and "runs" (plain paragraphs of bold and italic
// runs).
//   quill_rtf_sample --write-sample FILE [MEGABYTES [KIND]]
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
    std::fprintf(stderr, "usage: quill_rtf_sample --write-sample FILE [MEGABYTES [mixed|office|runs]] | --to-html FILE\n");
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
        const std::string kind = argc > 4 ? argv[4] : "mixed";
        const std::size_t bytes = std::size_t(megabytes) << 20;
        std::string rtf;
        if (kind == "mixed")
            rtf = quill::bench::makeRTFSample(bytes);
        else if (kind == "office")
            rtf = quill::bench::makeWordProcessorRTFSample(bytes);
        else if (kind == "runs")
            rtf = quill::bench::makeRunsRTFSample(bytes);
        else
            return usage();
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
