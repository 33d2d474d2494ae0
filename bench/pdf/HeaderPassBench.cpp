// The PDF maker's header pass: printed pages copied onto the exact paper with a header and a
// footer drawn on each. Target: under 0.5 s per 100 pages. No display needed.
#include "export/pdf/PDFHeaderFooter.h"
#include "platform/kestrin/DLPRRenderer.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <glib.h>

#include <filesystem>
#include <string>

namespace {

// A PDF of `pages` A4 pages (whole points, as the engine prints them), each full of text.
std::string printedPages(const std::filesystem::path& folder, int pages)
{
    std::string path = (folder / "printed.pdf").string();
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    for (int p = 0; p < pages; ++p) {
        for (int line = 0; line < 48; ++line) {
            // Baselines run from 90 to 90 + 47 * 14.5 = 771.5 points, so all 48 lines fit on the
            // 842-point page.
            cairo_move_to(cr, 72, 90 + line * 14.5);
            cairo_show_text(cr, "The quick brown fox jumps over the lazy dog, line after line of a long report.");
        }
        // Emits the page and begins an empty one; the font set before the loop stays in force.
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Cairo completes the PDF when the surface's last reference goes. The context holds one too,
    // so both are released before the path is returned for reading.
    cairo_surface_destroy(surface);
    return path;
}

void HeaderPass100Pages(benchmark::State& state)
{
    auto folder = std::filesystem::temp_directory_path() / ("quill-header-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string printed = printedPages(folder, 100);
    std::string output = (folder / "paged.pdf").string();
    // Parsed once, outside the timed loop; the bracketed page numbers are filled in for each page
    // inside it.
    auto header = quill::headerFooterFromControl(std::string("Helvetica::12::right::black::0.5::YES::Report - Page [pagenumber] of [totalpages]"));
    auto footer = quill::headerFooterFromControl(std::string("Helvetica::10::left::#336699::0.5::YES::Footer [pagenumber]"));
    for (auto _ : state) {
        std::size_t count = 0;
        // The paper is 0.44 points wider and 0.32 points shorter than the 595 by 842 pages copied
        // onto it. Every iteration writes to the same output path.
        bool ok = quill::platform::kestrin::copyPagesOntoPaper(
            printed, output, {595.44, 841.68},
            [&](const quill::platform::kestrin::DLPRRenderer::PageContext& page) {
                quill::drawHeaderFooter(page.cr, header, quill::fillPageNumbers(header.text, page.index, page.count), false, 76.2, 535.44,
                                        page.paperSize.height);
                quill::drawHeaderFooter(page.cr, footer, quill::fillPageNumbers(footer.text, page.index, page.count), true, 76.2, 535.44,
                                        page.paperSize.height);
            },
            &count, nullptr);
        // The count is checked as well as the result, since a pass that copied fewer than 100
        // pages would look faster than it is.
        if (!ok || count != 100)
            state.SkipWithError("the header pass failed");
    }
    std::filesystem::remove_all(folder);
}
// Iterations are repeated until about two seconds have been measured, which steadies the mean.
BENCHMARK(HeaderPass100Pages)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
