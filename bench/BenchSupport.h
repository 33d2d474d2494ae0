#pragma once

// What several benchmarks share: the peak memory of one call, for their "memory_x" counters, and
// libxml2's push parser alone over an HTML text, the floor under the HTML reader.

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include <algorithm>

#include <libxml/HTMLparser.h>
#include <malloc.h>

namespace quill::bench {

// One "VmRSS:" / "VmHWM:" figure of /proc/self/status, in bytes.
inline std::size_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::stoull(line.substr(length)) * 1024;
    return 0;
}

// The peak resident growth of one call: freed memory goes back to the system first and the
// kernel's high-water mark is reset, so the figure is this call's own.
inline std::size_t peakGrowth(const std::function<void()>& work)
{
    malloc_trim(0);
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    const std::size_t before = statusBytes("VmRSS:");
    work();
    const std::size_t peak = statusBytes("VmHWM:");
    return peak > before ? peak - before : 0;
}

// Parses `html` with libxml2's push parser and callbacks that do nothing, fed as the HTML reader
// feeds it (64 KB chunks, the same options).
inline void parseWithLibraryAlone(std::string_view html)
{
    constexpr std::size_t ChunkSize = 64 * 1024;
    htmlSAXHandler sax{};
    sax.startElement = [](void*, const xmlChar*, const xmlChar**) {};
    sax.endElement = [](void*, const xmlChar*) {};
    sax.characters = [](void*, const xmlChar*, int) {};
    sax.ignorableWhitespace = sax.characters;
    sax.initialized = XML_SAX2_MAGIC;
    htmlParserCtxtPtr context = htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(context, HTML_PARSE_NONET | HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    for (std::size_t offset = 0; offset < html.size(); offset += ChunkSize) {
        const std::size_t length = std::min(ChunkSize, html.size() - offset);
        htmlParseChunk(context, html.data() + offset, static_cast<int>(length), offset + length == html.size());
    }
    htmlFreeParserCtxt(context);
}

} // namespace quill::bench
