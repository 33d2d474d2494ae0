#pragma once

#include "document/TextDocument.h"
#include "platform/kestrin/KUIDocumentController.h"

#include <memory>
#include <string>

namespace quill {

// The application's answers to the framework's document hooks: TextDocument for every URL,
// whatever its type (reading refuses the kinds it cannot open), and the type identifier of each
// kind of new file. Shared by the application controller (with windows) and the shell's
// document controller (without).
template <class Controller> class DocumentHooks : public Controller {
public:
    platform::kestrin::DocumentClass documentClassForURL(const platform::foundation::URL&) override
    {
        return {"TextDocument", [](const platform::foundation::URL& url) { return std::make_shared<TextDocument>(url); }};
    }

    std::string documentStoreDocumentTypeForNewFiles(const void*) override { return "public.rtf"; }
    std::string documentStoreDocumentTypeForNewTemplateFiles(const void*) override { return "public.rtf"; }
    std::string documentStoreDocumentTypeForLKTextFiles(const void*) override { return "com.velmora.lktext"; }
    std::string documentStoreDocumentTypeForHTMLFiles(const void*) override { return "public.html"; }
    std::string documentStoreDocumentTypeForLKOutlineFiles(const void*) override { return "com.velmora.lkoutline"; }
    std::string documentStoreDocumentTypeForMarkdownFiles(const void*) override { return "net.daringfireball.markdown"; }
    std::string documentStoreDocumentTypeForTeXFiles(const void*) override { return "com.corvane.tex"; }
    std::string documentStoreDocumentTypeForTXTFiles(const void*) override { return "public.text"; }
    std::string documentStoreDocumentTypeForPDFFiles(const void*) override { return "com.adobe.pdf"; }
    std::string documentStoreDocumentTypeForInkFiles(const void*) override { return "com.corvane.inknote"; }
    std::string documentStoreDocumentTypeForPencilFiles(const void*) override { return "com.corvane.drawing"; }
    std::string documentStoreDocumentTypeForSketchFiles(const void*) override { return "com.velmora.pencilnote"; }
    std::string documentStoreDocumentTypeForSketchDrawingFiles(const void*) override { return "com.velmora.skt"; }
    std::string documentStoreDocumentTypeForScribbleFiles(const void*) override { return "com.velmora.scb"; }
    std::string documentStoreDocumentTypeForRichPDFFiles(const void*) override { return "com.velmora.rpdf"; }
};

// The documents of the shell's commands: the framework's documents with the application's
// hooks, and no windows.
using DocumentController = DocumentHooks<platform::kestrin::KUIDocumentController>;

} // namespace quill
