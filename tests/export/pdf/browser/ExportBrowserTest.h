#pragma once

#include "export/pdf/PQHTMLtoPDF.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/BrowserTest.h"

#include <cstdlib>
#include <memory>
#include <string>

// Exports through the real engine, with settings of the test's own and the application's
// folders inside the test's folder.
class ExportBrowserTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        defaults = quill::platform::foundation::UserDefaults::inMemory();
        quill::platform::foundation::UserDefaults::setStandardUserDefaults(defaults);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        std::filesystem::create_directories(folder / "data/quillaria/DocumentData");
    }

    // Keeps a made file for a person to look at when QUILL_KEEP_EXPORTS names a folder.
    void keep(const std::string& path) const
    {
        if (const char* to = std::getenv("QUILL_KEEP_EXPORTS"))
            std::filesystem::copy_file(path, std::filesystem::path(to) / std::filesystem::path(path).filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }

    struct Outcome : quill::PQHTMLtoPDFDelegate {
        int succeeded = 0;
        int failed = 0;
        void HTMLtoPDFDidSucceed(quill::PQHTMLtoPDF&) override { ++succeeded; }
        void HTMLtoPDFDidFail(quill::PQHTMLtoPDF&) override { ++failed; }
        bool done() const { return succeeded + failed > 0; }
    };

    // Makes a PDF and waits for its outcome.
    std::shared_ptr<quill::PQHTMLtoPDF> makePDF(const std::string& html, const std::string& path, const std::string& fileType,
                                                quill::PDFPageMargins margins, quill::PDFRequestDecorations decorations = {},
                                                std::int32_t action = 0, const std::string& name = "Report")
    {
        outcome = Outcome{};
        auto maker = quill::PQHTMLtoPDF::createPDFWithHTML(html, name, path, &outcome, {612, 810}, margins, action, fileType, std::move(decorations));
        EXPECT_TRUE(waitUntil([&] { return outcome.done(); }, 60));
        return maker;
    }

    std::shared_ptr<quill::platform::foundation::UserDefaults> defaults;
    Outcome outcome;
};
