#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Reading PDFs back with the real tools (poppler-utils, qpdf).
namespace pdftest {

struct ToolResult {
    int status = -1;
    std::string output;
};

// Runs a shell command of fixed text with quoted paths; stdout and stderr together.
inline ToolResult run(const std::string& command)
{
    ToolResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

struct Word {
    int page = 0; // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

struct Page {
    double width = 0, height = 0;
};

inline double attribute(const std::string& tag, const std::string& name)
{
    auto at = tag.find(name + "=\"");
    return at == std::string::npos ? -1 : std::atof(tag.c_str() + at + name.size() + 2);
}

// The words of `pdftotext -bbox`, with their page and box (points from the top left).
inline std::vector<Word> words(const std::string& pdfPath, std::vector<Page>* pages = nullptr)
{
    auto result = run("pdftotext -bbox " + quoted(pdfPath) + " -");
    std::vector<Word> list;
    int page = 0;
    const std::string& out = result.output;
    for (std::size_t at = 0; (at = out.find('<', at)) != std::string::npos;) {
        auto end = out.find('>', at);
        if (end == std::string::npos)
            break;
        std::string tag = out.substr(at, end - at + 1);
        if (tag.rfind("<page ", 0) == 0) {
            ++page;
            if (pages)
                pages->push_back({attribute(tag, "width"), attribute(tag, "height")});
        } else if (tag.rfind("<word ", 0) == 0) {
            auto close = out.find("</word>", end);
            Word w{page, attribute(tag, "xMin"), attribute(tag, "yMin"), attribute(tag, "xMax"), attribute(tag, "yMax"),
                   out.substr(end + 1, close - end - 1)};
            list.push_back(w);
        }
        at = end + 1;
    }
    return list;
}

// Where the words `phrase` (split at blanks) follow one another on `page`; nullptr when they do not.
inline std::vector<const Word*> findPhrase(const std::vector<Word>& list, int page, const std::vector<std::string>& phrase)
{
    for (std::size_t i = 0; i + phrase.size() <= list.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < phrase.size() && match; ++k)
            match = list[i + k].page == page && list[i + k].text == phrase[k];
        if (match) {
            std::vector<const Word*> found;
            for (std::size_t k = 0; k < phrase.size(); ++k)
                found.push_back(&list[i + k]);
            return found;
        }
    }
    return {};
}

} // namespace pdftest

namespace pdftest {

// The colour of the pixel at (`x`, `y`) points of page `page` (from 1), as "RRGGBB".
inline std::string pixelColor(const std::string& pdfPath, int page, double x, double y)
{
    // 72 dpi: a pixel per point.
    std::string ppm = pdfPath + ".pixel";
    auto result = run("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile " + quoted(pdfPath) + " " +
                      quoted(ppm));
    FILE* file = fopen((ppm + ".ppm").c_str(), "rb");
    if (!file)
        return "(no image: " + result.output + ")";
    int width = 0, height = 0, max = 0;
    if (fscanf(file, "P6 %d %d %d", &width, &height, &max) != 3) {
        fclose(file);
        return "(bad image)";
    }
    fgetc(file);
    long offset = (long(y) * width + long(x)) * 3;
    fseek(file, offset, SEEK_CUR);
    unsigned char rgb[3] = {0, 0, 0};
    std::size_t got = fread(rgb, 1, 3, file);
    fclose(file);
    std::remove((ppm + ".ppm").c_str());
    if (got != 3)
        return "(outside)";
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
    return text;
}

} // namespace pdftest
