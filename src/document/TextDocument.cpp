/*
 * Holds the basic state of a document and connects it with the editor that shows it. Makers are
 * installed in a process-wide table; a factory method looks one up by editor class, runs it and,
 * except for Markdown, stores the result as the document's current editor. Page content is reached
 * through that stored editor, while scaling and closing address the controller that
 * `documentViewController()` returns. A maker therefore has to be installed before its factory is
 * called, or the factory yields nullptr.
 */
#include "document/TextDocument.h"

#include "document/HeaderFooterControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"

#include <map>
#include <mutex>

namespace quill {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;

namespace {

// Guards the table below; `makers()` takes no lock itself, so its callers must hold this one.
std::mutex makersMutex;
// The table is a local static, built on first use, so a maker can be installed even while other
// globals are still being initialised.
std::map<EditorClass, EditorMaker>& makers()
{
    static std::map<EditorClass, EditorMaker> table;
    return table;
}

// Copies the maker under the lock and runs it after the lock is released. The mutex is not
// recursive, so a maker that called `setEditorMaker` or another factory with the lock held would
// deadlock.
std::shared_ptr<kestrin::KUIDocumentViewController> make(EditorClass editorClass, TextDocument& document)
{
    EditorMaker maker;
    {
        std::lock_guard lock(makersMutex);
        auto it = makers().find(editorClass);
        if (it != makers().end())
            maker = it->second;
    }
    return maker ? maker(document) : nullptr;
}

} // namespace

std::shared_ptr<kestrin::KUIDocumentViewController>& TextDocument::markdownEditor()
{
    static std::shared_ptr<kestrin::KUIDocumentViewController> editor;
    return editor;
}

// A second maker for the same class replaces the first, and an empty one uninstalls it, so the
// table never holds a maker that cannot be called.
void setEditorMaker(EditorClass editorClass, EditorMaker maker)
{
    std::lock_guard lock(makersMutex);
    if (maker)
        makers()[editorClass] = std::move(maker);
    else
        makers().erase(editorClass);
}

TextDocument::TextDocument(fd::URL fileURL) : KUIDocument(std::move(fileURL)) {}

TextDocument::~TextDocument() = default;

bool TextDocument::initWithContentsOfTemplateAtURL(const std::optional<fd::URL>& templateURL, const fd::URL& saveURL, fd::Error* error)
{
    if (!KUIDocument::initWithContentsOfTemplateAtURL(templateURL, saveURL, error))
        return false;
    // With a template only the file is put in place: the fields below stay as they were, and the
    // template's text reaches the document when the file is read.
    if (templateURL) {
        fd::copyItem(templateURL->path(), saveURL.path(), nullptr);
        return true;
    }
    text_.clear();
    scrollOffsetBookmark_ = "0";
    docLeftMargin_ = docRightMargin_ = docTopMargin_ = docBottomMargin_ = "2.54";
    scale_ = 1.0;
    return true;
}

bool TextDocument::initWithContentsOfTemplateAtURL(const std::optional<fd::URL>& templateURL, const fd::URL& saveURL,
                                                   const std::string&, fd::Error* error)
{
    return initWithContentsOfTemplateAtURL(templateURL, saveURL, error);
}

void TextDocument::setText(const std::string& text)
{
    if (text != text_)
        text_ = text;
}

void TextDocument::setRTFtext(const std::string& text)
{
    if (text != rtfText_)
        rtfText_ = text;
}

// The scale is stored even when no editor is presented yet.
void TextDocument::setScale(double scale)
{
    scale_ = scale;
    if (auto controller = documentViewController())
        controller->setScale(scale);
}

std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::keep(EditorClass editorClass)
{
    // The old editor is let go before the new one is made, so the document does not hold two at
    // once. While the maker runs, `currentTextViewController()` returns nullptr.
    textViewController_.reset();
    textViewController_ = make(editorClass, *this);
    // Set even when no maker was found; the flag has meaning only together with a non-null
    // `textViewController_`.
    textViewControllerIsNativeView_ = editorClass == EditorClass::RTFTextViewController;
    return textViewController_;
}

std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeViewController() { return keep(EditorClass::TextViewController); }
std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeLKTextViewController() { return keep(EditorClass::LKTextViewController); }
// HTML has no editor class of its own and shares the LK text maker.
std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeHTMLViewController() { return keep(EditorClass::LKTextViewController); }
std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeLKOutlineViewController() { return keep(EditorClass::LKOutlineViewController); }
std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeRTFViewController() { return keep(EditorClass::RTFTextViewController); }

std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeMDViewController()
{
    auto editor = make(EditorClass::MDTextViewController, *this);
    // One slot serves the whole process, so a later Markdown editor replaces this one whichever
    // document made it. `textViewController_` is not touched, and `webEditor()` therefore never
    // returns the Markdown editor made here.
    markdownEditor() = editor;
    scale_ = 1.0;
    return editor;
}

std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::currentTextViewController() const { return textViewController_; }

std::shared_ptr<WebEditorViewController> TextDocument::webEditor() const
{
    // The downcast is unchecked at run time: it relies on `hostsEditingPage()` being true only for
    // a `WebEditorViewController`.
    if (!textViewController_ || !textViewController_->hostsEditingPage())
        return nullptr;
    return std::static_pointer_cast<WebEditorViewController>(textViewController_);
}

void TextDocument::didClose()
{
    KUIDocument::didClose();
    auto controller = documentViewController();
    // The flag describes only the editor stored by `keep`, hence the pointer comparison: a
    // different presented controller is still told about the close.
    bool isNativeView = controller && textViewControllerIsNativeView_ && controller == textViewController_;
    if (controller && !isNativeView)
        controller->documentDidClose();
    navigationController_.reset();
}

void TextDocument::updateHTMLcontent()
{
    if (textViewController_)
        textViewController_->documentWillSave();
}

DocumentAttributes& TextDocument::addPageHeaderAndFooter(DocumentAttributes& attributes)
{
    struct Part {
        const char* element;
        const char* marginAttribute;
        const char* settingsKey;
        std::optional<std::string> control;
    } parts[] = {
        {"pageHeader", "data-topMargin", "currentDocumentHeaderControl", std::nullopt},
        {"pageFooter", "data-bottomMargin", "currentDocumentFooterControl", std::nullopt},
    };
    // The block captures `parts` by reference, which works because this call returns only after
    // the block has run.
    fd::dispatchSyncMain([&] {
        auto editor = webEditor();
        if (!editor)
            return;
        for (auto& part : parts) {
            // Each script is this prefix plus a suffix, such as
            // `document.getElementById('pageHeader')` followed by `.textContent`.
            const std::string element = std::string("document.getElementById('") + part.element + "')";
            auto read = [&](const std::string& script) { return editor->evaluatePageScript(element + script, PageTimeout).value_or(""); };
            auto text = editor->evaluatePageScript(element + ".textContent", PageTimeout);
            // No answer and an empty text are treated alike: `control` stays unset and the loop
            // below takes the removal branch. A style that gives no answer merely becomes an empty
            // string.
            if (!text || text->empty())
                continue;
            HeaderFooterControl control{read(".style.fontFamily"),
                                        read(".style.fontSize"),
                                        read(".style.textAlign"),
                                        read(".style.color"),
                                        read(std::string(".getAttribute('") + part.marginAttribute + "');"),
                                        read(".getAttribute('data-enabled');"),
                                        *text};
            part.control = control.controlString();
        }
    });
    auto defaults = fd::UserDefaults::standardUserDefaults();
    for (const auto& part : parts) {
        if (part.control) {
            attributes[part.element] = *part.control;
        } else {
            defaults->removeObjectForKey(part.settingsKey);
            defaults->synchronize();
        }
    }
    return attributes;
}

} // namespace quill
