#include "document/TextDocument.h"

#include "document/HeaderFooterControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/UIDevice.h"

#include <map>
#include <mutex>

namespace quill {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;
using platform::web::DMWebView;

namespace {

std::mutex makersMutex;
std::map<EditorClass, EditorMaker>& makers()
{
    static std::map<EditorClass, EditorMaker> table;
    return table;
}

// The Markdown editor is held process-wide rather than by its document.
std::shared_ptr<kestrin::KUIDocumentViewController>& markdownEditor()
{
    static std::shared_ptr<kestrin::KUIDocumentViewController> editor;
    return editor;
}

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

void TextDocument::setScale(double scale)
{
    scale_ = scale;
    if (auto controller = documentViewController())
        controller->setScale(scale);
}

std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::keep(EditorClass editorClass)
{
    textViewController_.reset();
    textViewController_ = make(editorClass, *this);
    textViewControllerIsNativeView_ = editorClass == EditorClass::RTFTextViewController;
    return textViewController_;
}

std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeViewController() { return keep(EditorClass::TextViewController); }
std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeLKTextViewController() { return keep(EditorClass::LKTextViewController); }
std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeHTMLViewController() { return keep(EditorClass::LKTextViewController); }
std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeLKOutlineViewController() { return keep(EditorClass::LKOutlineViewController); }
std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeRTFViewController() { return keep(EditorClass::RTFTextViewController); }

std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::makeMDViewController()
{
    auto editor = make(EditorClass::MDTextViewController, *this);
    markdownEditor() = editor;
    scale_ = 1.0;
    return editor;
}

std::shared_ptr<kestrin::KUIDocumentViewController> TextDocument::currentTextViewController() const { return textViewController_; }

std::shared_ptr<WebEditorViewController> TextDocument::webEditor() const
{
    return std::dynamic_pointer_cast<WebEditorViewController>(textViewController_);
}

std::shared_ptr<DMWebView> TextDocument::editorWebView() const
{
    auto editor = webEditor();
    return editor ? editor->webViewEditor() : nullptr;
}

std::shared_ptr<DocumentNavigationController> TextDocument::viewControllerToPresent()
{
    if (navigationController_)
        return navigationController_;
    auto root = documentViewController();
    auto navigation = std::make_shared<DocumentNavigationController>(root);
    if (root && root == markdownEditor()) {
        navigation->barStyle = 1;
        navigation->translucent = false;
        navigation->barBackgroundColor = kestrin::UIThemes::KUIDocumentViewTopToolBarBackgroundColor();
        navigation->barTintColor = kestrin::UIThemes::KUIDocumentViewTopToolBarBackgroundColor();
        navigation->tintColor = kestrin::UIThemes::KUIPickerNavigationBarTintColor();
    }
    if (fd::UserDefaults::standardUserDefaults()->boolForKey("darknightMode")) {
        navigation->viewBackgroundColor = platform::graphics::UIColor::colorWithRed(47 / 255.0, 47 / 255.0, 47 / 255.0);
        navigation->viewOpaque = true;
    }
    navigationController_ = navigation;
    return navigation;
}

void TextDocument::updateViewControllerToPresent()
{
    auto navigation = viewControllerToPresent();
    std::vector<std::shared_ptr<platform::ui::UIViewController>> controllers;
    if (auto controller = documentViewController())
        controllers.push_back(controller);
    navigation->setViewControllers(std::move(controllers), false);
}

void TextDocument::didClose()
{
    KUIDocument::didClose();
    auto controller = documentViewController();
    bool isNativeView = controller && textViewControllerIsNativeView_ && controller == textViewController_;
    if (controller && !isNativeView)
        controller->documentDidClose();
    navigationController_.reset();
}

int TextDocument::getDeviceScreenSize() const
{
    const auto& device = platform::ui::UIDevice::currentDevice();
    if (device.userInterfaceIdiom() != platform::ui::UIUserInterfaceIdiom::Phone)
        return 0;
    platform::ui::CGSize screen = platform::ui::UIScreen::mainScreen().bounds().size;
    if (device.isLandscape())
        return screen.width > 480 ? 2 : 1;
    return screen.height >= 568 ? 2 : 1;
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
    fd::dispatchSyncMain([&] {
        auto view = editorWebView();
        if (!view)
            return;
        for (auto& part : parts) {
            const std::string element = std::string("document.getElementById('") + part.element + "')";
            auto read = [&](const std::string& script) { return view->stringByEvaluatingJavaScript(element + script, PageTimeout).value_or(""); };
            auto text = view->stringByEvaluatingJavaScript(element + ".textContent", PageTimeout);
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
