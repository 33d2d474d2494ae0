// Prints the HTML and plain-text forms of Markdown files, so that two builds can be compared on
// the outside Markdown corpus (diff their outputs). A file in the examples format of the
// CommonMark specifications ("````...```` example" blocks; "→" is a tab) gives each example
// separately; any other file is one document.
//
//   quill_markdown_corpus FILE... > out.txt

#include "markdown/QLMMarkdown.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Fence(32, '`');

void print(const std::string& label, const std::string& markdown)
{
    quill::QLMMarkdown converter(markdown);
    std::cout << "## " << label << "\n" << converter.html() << "-- text\n" << converter.plainText() << "\n";
}

// The Markdown of each example: the lines after the opening fence, up to a line ".".
std::vector<std::string> examples(const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line, current;
    enum { Outside, Markdown, Expected } state = Outside;
    while (std::getline(lines, line)) {
        if (state == Outside && line.rfind(Fence + " example", 0) == 0) {
            state = Markdown;
            current.clear();
        } else if (state == Markdown && line == ".") {
            for (std::size_t at; (at = current.find("\u2192")) != std::string::npos;)
                current.replace(at, 3, "\t");
            found.push_back(current);
            state = Expected;
        } else if (state == Markdown) {
            current += line + "\n";
        } else if (state == Expected && line.rfind(Fence, 0) == 0) {
            state = Outside;
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::ostringstream bytes;
        bytes << file.rdbuf();
        const std::string text = bytes.str();
        if (text.find(Fence + " example") == std::string::npos) {
            print(argv[i], text);
            continue;
        }
        const std::vector<std::string> all = examples(text);
        for (std::size_t n = 0; n < all.size(); ++n)
            print(std::string(argv[i]) + " #" + std::to_string(n + 1), all[n]);
    }
    return 0;
}
