/*
 * Runs the editing screen of one open document: it shows the document's text in a text view,
 * carries edits back to the document, and serves undo, styling, preview and the tools menu from
 * the bar. The installed maker calls initWithDocument, which loads the view and bar items before
 * the text view exists, and then sets the text. An edit reaches textViewDidChange, which marks the
 * document and queues syncDocumentText; saving and closing copy the text at once instead. HTML,
 * plain text and statistics are converted from the view's text, so they include edits the document
 * has yet to receive. The document is held weakly, so methods lock it and cope with null.
 */
#include "markdown/editor/MDTextViewController.h"

#include "markdown/QLMMarkdown.h"
#include "markdown/editor/MarkdownPreviewController.h"
#include "pickers/TextCounting.h"
#include "pickers/ToolPanels.h"
#include "pickers/ZoomInspectorSlices.h"
#include "platform/kestrin/KUIInspector.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KUIDocumentAppController.h"
#include "platform/kestrin/KUIDocumentNavigationItem.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/KUIWebViewController.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/web/WebKitPageEngine.h"

#include <filesystem>

namespace quill {

namespace fd = platform::foundation;
namespace gr = platform::graphics;
namespace ui = platform::ui;
namespace kestrin = platform::kestrin;
namespace web = platform::web;
using fd::Range;

namespace {

// The codes of the tools menu, as the framework's tools menu sends them.
enum ToolCode : std::int64_t {
    // These numbers select the case in toolsOptionSelected and also form the menu identifiers, so
    // CopyHTML becomes "md-tool-12". Renumbering one changes both.
    Snapshot = 0,
    Statistics = 1,
    FindAndReplace = 2,
    WordCounter = 8,
    CopyHTML = 12,
    CopyPlainText = 13,
    NameGenerator = 15,
    WebResearch = 16,
};

// One set of hooks serves every editor in the process. Being a local static, it is built at the
// first call, so setTools works however early it runs.
MarkdownEditorTools& toolHooks()
{
    static MarkdownEditorTools hooks;
    return hooks;
}

// The web research browser, closed by its Done item.
class WebResearchCloser : public kestrin::KUIWebViewControllerDelegate {
public:
    // The browser is shown inside a navigation controller, so the dismissal must come from
    // whatever presented that outer controller. With no navigation controller or no presenter,
    // nothing happens.
    void webViewControllerDidClose(kestrin::KUIWebViewController& controller) override
    {
        if (ui::UIViewController* presenter = controller.navigationController() ? controller.navigationController()->presentingViewController() : nullptr)
            presenter->dismissViewControllerAnimated(true, nullptr);
    }
};

// The browser is given a plain pointer to its delegate, so the closer has static lifetime. It
// holds no state, and one object can serve any number of browsers.
WebResearchCloser& webResearchCloser()
{
    static WebResearchCloser closer;
    return closer;
}

// A file name in `folder` that nothing has yet: "name.png", "name 2.png", ...
std::string freeFileName(const std::string& folder, const std::string& stem, const std::string& extension)
{
    // The first try has no number. With "notes.png" and "notes 2.png" present, n reaches 3 and the
    // result is "notes 3.png". The error_code overload keeps exists() from throwing.
    for (int n = 1;; ++n) {
        std::string name = n == 1 ? stem + "." + extension : stem + " " + std::to_string(n) + "." + extension;
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::path(folder) / name, error) && !error)
            return (std::filesystem::path(folder) / name).string();
    }
}

} // namespace

void MDTextViewController::setTools(MarkdownEditorTools tools) { toolHooks() = std::move(tools); }
const MarkdownEditorTools& MDTextViewController::tools() { return toolHooks(); }

MDTextViewController::MDTextViewController() = default;

MDTextViewController::~MDTextViewController()
{
    // The text view was given a plain pointer to this controller, and other holders of its
    // shared_ptr may keep it longer, so the pointer is cleared here.
    if (mdTextView_)
        mdTextView_->setDelegate(nullptr);
    // The slice lets go of its widgets while the inspector still holds them, then they go.
    zoomSlice_.reset();
    textFormatInspector_.reset();
}

std::shared_ptr<MDTextViewController> MDTextViewController::initWithDocument(const std::shared_ptr<TextDocument>& document)
{
    auto controller = std::make_shared<MDTextViewController>();
    controller->document_ = document;
    controller->setDocument(document);
    // Both flags must be set before view() below: loading runs viewDidLoad, which reads
    // forPreviewGeneration_ to decide whether to build bar items, and buildBarItems reads
    // isTeXDocument_ to decide on a preview item.
    controller->isTeXDocument_ = document && document->isTeXDocument();
    controller->forPreviewGeneration_ = document && document->forPreviewGeneration();
    // Touching the view loads it: the bar items exist before the text view.
    std::shared_ptr<ui::UIView> view = controller->view();
    auto textView = ZMMarkdownTextView::initWithFrame_usesTeXFormat(view->bounds(), controller->isTeXDocument_);
    textView->setAutoresizingMask(ui::UIViewAutoresizingFlexibleWidth | ui::UIViewAutoresizingFlexibleHeight);
    textView->setDelegate(controller.get());
    textView->setIsTeXFormat(controller->isTeXDocument_);
    view->addSubview(textView);
    controller->mdTextView_ = textView;
    // The bar items were made while mdTextView_ was still null. This call gives them their first
    // enabled state from the real view.
    controller->updateUndoItems();
    return controller;
}

// Gives null once the document is gone, so callers must test the result. The returned pointer
// keeps the document alive while they use it.
std::shared_ptr<TextDocument> MDTextViewController::textDocument() const { return document_.lock(); }

void MDTextViewController::setScale(double scale)
{
    scale_ = scale;
    if (mdTextView_)
        mdTextView_->setScale(scale);
}

std::string MDTextViewController::html() const
{
    // Reads the view rather than the document, so keystrokes still waiting for syncDocumentText
    // are included. Without a text view an empty string is converted.
    QLMMarkdown converter(mdTextView_ ? mdTextView_->text() : std::string());
    return converter.html();
}

// ---- View ----------------------------------------------------------------------------------

void MDTextViewController::loadView()
{
    // This is a starting size. initWithDocument gives the text view the same bounds with flexible
    // width and height, so it follows later resizing.
    auto view = std::make_shared<ui::UIView>(ui::CGRectMake(0, 0, 800, 600));
    view->setBackgroundColor(gr::UIColor::whiteColor());
    setView(view);
}

void MDTextViewController::viewDidLoad()
{
    // Markdown documents have no page header.
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey("currentDocumentHeaderControl");
    defaults->synchronize();
    kestrin::KUIProgressHUD::dismiss();
    if (!forPreviewGeneration_)
        buildBarItems();
    // The flag is a one-time request: it is cleared as soon as the insertion is scheduled, so the
    // next editor to load does not insert the same text again.
    if (defaults->boolForKey("insertTextFromSagewhirl")) {
        std::weak_ptr<MDTextViewController> weak = std::static_pointer_cast<MDTextViewController>(shared_from_this());
        // The text view does not exist yet at this point, and the maker sets the document's text
        // after that. Inserting at once would find no view, so the work waits one second. The weak
        // pointer drops it if the editor goes away meanwhile.
        fd::performAfterDelay(this, "addContentFromSagewhirl", fd::Value(), 1.0, [weak] {
            if (auto self = weak.lock())
                self->addContentFromSagewhirl();
        });
        defaults->setBool(false, "insertTextFromSagewhirl");
        defaults->synchronize();
    }
}

void MDTextViewController::buildBarItems()
{
    // The handlers capture plain this. The editor holds the items, so a shared pointer in a
    // handler would form a cycle and keep the editor alive.
    undoItem_ = ui::UIBarButtonItem::initWithImage("arrow.uturn.left", ui::UIBarButtonItemStyle::Plain, [this](ui::UIBarButtonItem&) { undoAction(); });
    redoItem_ = ui::UIBarButtonItem::initWithImage("arrow.uturn.forward", ui::UIBarButtonItemStyle::Plain, [this](ui::UIBarButtonItem&) { redoAction(); });
    undoItem_->setTitle(ui::NSLocalizedString("Undo", ""));
    redoItem_->setTitle(ui::NSLocalizedString("Redo", ""));
    // The hook is looked up at each press, not when the item is built, so a later setTools call
    // takes effect on existing editors.
    textStyleItem_ = ui::UIBarButtonItem::initWithImage("paintbrush", ui::UIBarButtonItemStyle::Plain, [this](ui::UIBarButtonItem& item) {
        if (toolHooks().showTextStyleMenu)
            toolHooks().showTextStyleMenu(*this, item);
        else
            showTextStyleInspector(item);
    });
    textStyleItem_->setTitle(ui::NSLocalizedString("Text Style", ""));
    // For TeX documents previewItem_ stays null, which navigationItem tests before adding it to
    // the bar.
    if (!isTeXDocument_) {
        previewItem_ = ui::UIBarButtonItem::initWithImage("eye", ui::UIBarButtonItemStyle::Plain, [this](ui::UIBarButtonItem&) { showPreview(); });
        previewItem_->setTitle(ui::NSLocalizedString("Preview", ""));
    }
}

std::shared_ptr<ui::UINavigationItem> MDTextViewController::navigationItem()
{
    // documentDidClose drops the cached item and sets this flag. Without the test, a late call
    // would build a new item for a closed document.
    if (receivedDocumentDidClose_)
        return nullptr;
    // The item is built once and then reused, so the choices made below on the first call last
    // until the document closes.
    if (documentNavigationItem_)
        return documentNavigationItem_;
    auto document = textDocument();
    auto item = kestrin::KUIDocumentNavigationItem::initWithDocument(document);
    kestrin::KUIDocumentAppController* controller = kestrin::KUIDocumentAppController::controller();
    // In preview generation viewDidLoad skips buildBarItems, so undoItem_ and the others would be
    // null here. In that case, or without an app controller or document, the item is cached
    // without buttons.
    if (controller && document && !forPreviewGeneration_) {
        const kestrin::KUIDocumentBarItems& items = controller->barItemsForDocument(document.get());
        std::vector<std::shared_ptr<ui::UIBarButtonItem>> left = {items.compactClose};
        // The saving indicator needs a real view to wrap, so it is left out when the toolkit is
        // not running.
        if (ui::isToolkitInitialized())
            left.push_back(ui::UIBarButtonItem::initWithCustomView(items.savingIndicator->view()));
        left.push_back(undoItem_);
        left.push_back(redoItem_);
        item->setLeftBarButtonItems(std::move(left));
        std::vector<std::shared_ptr<ui::UIBarButtonItem>> right = {items.share, items.tools, ui::UIBarButtonItem::fixedSpaceItemOfWidth(16),
                                                                   textStyleItem_};
        if (previewItem_) {
            right.push_back(ui::UIBarButtonItem::fixedSpaceItemOfWidth(16));
            right.push_back(previewItem_);
        }
        item->setRightBarButtonItems(std::move(right));
        // The close item is enabled along with the compact one, although this bar shows just the
        // compact one.
        items.compactClose->setEnabled(true);
        items.close->setEnabled(true);
    }
    documentNavigationItem_ = item;
    return item;
}

void MDTextViewController::viewWillAppear(bool)
{
    if (auto* navigation = navigationController())
        kestrin::UIThemes::applyToNavigationBar(navigation->navigationBar());
}

void MDTextViewController::viewDidAppear(bool)
{
    // A missing key row marks a text view that is not set up yet. Once it has one, a later
    // appearance neither repeats this step nor takes the focus again.
    if (mdTextView_ && !mdTextView_->keyRow() && !forPreviewGeneration_) {
        mdTextView_->didMoveToSuperview();
        mdTextView_->becomeFirstResponder();
    }
    // Menu elements are fixed when built, so each appearance rebuilds them to pick up the current
    // word counter mark and the framework's current actions.
    regenerateToolsMenu();
}

// ---- Text and document ---------------------------------------------------------------------

void MDTextViewController::textViewDidChange(ui::UITextView&)
{
    auto document = textDocument();
    if (!document)
        return;
    // The change count is raised when the document goes from clean to changed, not for each key.
    // After a save clears that state, the next edit raises it again.
    if (!document->hasUnsavedChanges())
        document->updateChangeCount(kestrin::UIDocumentChangeKind::Done);
    // The text follows at the next turn (once for a burst of keys); a save takes it at once.
    if (!textSyncPending_) {
        // Five keys typed before the main loop turns queue one block and cause one setText: the
        // first sets this flag and the other four find it set.
        textSyncPending_ = true;
        std::weak_ptr<MDTextViewController> weak = std::static_pointer_cast<MDTextViewController>(shared_from_this());
        fd::dispatchAsyncMain([weak] {
            // A save or close may have copied the text since this was queued. syncDocumentText
            // clears the flag, so the block then has nothing to do and skips a second copy.
            if (auto self = weak.lock(); self && self->textSyncPending_)
                self->syncDocumentText();
        });
    }
    updateUndoItems();
}

void MDTextViewController::textViewDidChangeSelection(ui::UITextView&) {}

void MDTextViewController::syncDocumentText()
{
    // Cleared even if there is no document or view to copy between; left set, it would stop
    // textViewDidChange from ever queuing another sync.
    textSyncPending_ = false;
    if (auto document = textDocument(); document && mdTextView_)
        document->setText(mdTextView_->text());
}

void MDTextViewController::documentWillSave()
{
    // The view finishes its pending work before its text is read. The copy is then made directly,
    // since a queued one might run after the save has taken the document's text.
    if (mdTextView_)
        mdTextView_->flushPendingDisplay();
    syncDocumentText();
}

void MDTextViewController::documentIsDirty()
{
    // Unlike textViewDidChange, this raises the count without asking whether the document is
    // already changed. The insertion methods below call it after putting text in.
    if (auto document = textDocument())
        document->updateChangeCount(kestrin::UIDocumentChangeKind::Done);
}

void MDTextViewController::documentDidClose()
{
    // From here on navigationItem returns null, and regenerateToolsMenu and showTextStyleInspector
    // return early, so the bar is not rebuilt for a closed document.
    receivedDocumentDidClose_ = true;
    documentNavigationItem_.reset();
    if (textFormatInspector_) {
        // The callback is removed before dismiss(), so closing the inspector cannot call back in
        // the middle of the document's closing.
        textFormatInspector_->onDismiss = nullptr;
        textFormatInspector_->dismiss();
        textFormatInspector_->detach();
    }
}

void MDTextViewController::showTextStyleInspector(ui::UIBarButtonItem& item)
{
    auto document = textDocument();
    if (receivedDocumentDidClose_ || !document || !ui::isToolkitInitialized())
        return;
    // The same button opens and closes the inspector: a press while it is visible ends here.
    if (textFormatInspector_ && textFormatInspector_->isVisible()) {
        textFormatInspector_->dismiss();
        return;
    }
    if (!textFormatInspector_) {
        // Slice and inspector are made together on first use and kept for later openings. The
        // slice comes first because its widget goes into the pane.
        zoomSlice_ = std::make_unique<DocumentContentsZoomInspectorSliceMD>(document);
        textFormatInspector_ = std::make_shared<kestrin::KUIInspector>();
        textFormatInspector_->addPane(ui::NSLocalizedString("Layout", ""), {zoomSlice_->widget()});
    }
    // The slice outlives each showing, so its controls are refreshed every time, in case the scale
    // changed while the inspector was hidden.
    zoomSlice_->updateInterfaceFromInspectedObjects(1);
    GtkWidget* anchor = item.widget();
    // A widget without a root is not in any window and cannot anchor a popover. The editor's own
    // view stands in for it, if loaded.
    if (!anchor || !gtk_widget_get_root(anchor))
        anchor = isViewLoaded() ? view()->widget() : nullptr;
    textFormatInspector_->presentFromWidget(anchor, 546);
}

void MDTextViewController::willCloseDocument()
{
    // The text view hears of the closing first, and its final text is copied afterwards, without
    // waiting for a queued sync.
    if (mdTextView_)
        mdTextView_->willCloseDocument();
    syncDocumentText();
}

void MDTextViewController::closeDocument()
{
    // Typing is blocked while the app controller handles the close, and allowed again when the
    // call returns, whatever its outcome.
    if (mdTextView_)
        mdTextView_->setUserInteractionEnabled(false);
    if (auto* controller = kestrin::KUIDocumentAppController::controller())
        controller->closeDocument(nullptr);
    if (mdTextView_)
        mdTextView_->setUserInteractionEnabled(true);
}

std::int64_t MDTextViewController::countWordsOfFile(const std::string& path)
{
    auto bytes = fd::readFile(path, nullptr);
    // An unreadable file also counts as 0, so the result does not tell a failure from a file
    // without words. The count is taken from the converted plain text, not from the Markdown
    // source.
    if (!bytes || !fd::isValidUtf8(*bytes))
        return 0;
    QLMMarkdown converter(*bytes);
    return static_cast<std::int64_t>(countWords(fd::utf16(converter.plainText())));
}

void MDTextViewController::updateUndoItems()
{
    // The items are null in preview generation, hence the tests. Without a text view both items
    // are disabled.
    if (undoItem_)
        undoItem_->setEnabled(mdTextView_ && mdTextView_->canUndo());
    if (redoItem_)
        redoItem_->setEnabled(mdTextView_ && mdTextView_->canRedo());
}

void MDTextViewController::undoAction()
{
    if (mdTextView_)
        mdTextView_->undo();
    // One undo changes both buttons: it can use up the last undo step and makes a redo possible.
    updateUndoItems();
}

void MDTextViewController::redoAction()
{
    if (mdTextView_)
        mdTextView_->redo();
    updateUndoItems();
}

// ---- Tools ---------------------------------------------------------------------------------

void MDTextViewController::toolsOptionSelected(std::int64_t code)
{
    switch (code) {
    case Snapshot: takeSnapshot(); break;
    case Statistics: showStatistics(); break;
    case FindAndReplace:
        if (mdTextView_)
            mdTextView_->showSearchTextMode();
        break;
    case WordCounter: toggleWordCounterVisible(); break;
    case CopyHTML: copyHTMLToPasteboard(); break;
    case CopyPlainText: copyPlainTextToPasteboard(); break;
    case NameGenerator: showNameGenerator(); break;
    case WebResearch: showWebResearchBrowser(); break;
    default: break;
    }
}

// Builds the list afresh: the editor's own tools as one inline group, then the framework's
// actions, then an Export submenu if there is anything to export.
std::vector<std::shared_ptr<ui::UIMenuElement>> MDTextViewController::toolsMenuElements()
{
    std::vector<std::shared_ptr<ui::UIMenuElement>> own;
    // The menu hangs on the document's tools item, which may outlast this editor. A press then
    // finds the weak pointer empty and does nothing.
    std::weak_ptr<MDTextViewController> weak = std::static_pointer_cast<MDTextViewController>(shared_from_this());
    // Adds the entry to the group and also returns it, so that the caller can set a state on it,
    // as the word counter does below.
    auto entry = [&](const char* title, const char* symbol, std::int64_t code) {
        auto action = ui::UIAction::actionWithTitle(ui::NSLocalizedString(title, ""), symbol, "md-tool-" + std::to_string(code),
                                                    [weak, code](ui::UIAction&) {
                                                        if (auto self = weak.lock())
                                                            self->toolsOptionSelected(code);
                                                    });
        own.push_back(action);
        return action;
    };
    entry("Statistics", "", Statistics);
    entry("Find and Replace", "magnifyingglass", FindAndReplace);
    // The check mark is read from the preference at build time and does not follow it later, which
    // is why toggleWordCounterVisible rebuilds the menu.
    auto counter = entry("Word Counter", "", WordCounter);
    if (fd::UserDefaults::standardUserDefaults()->boolForKey("wordCounterVisible"))
        counter->setState(ui::UIMenuElementState::On);
    entry("Copy as HTML", "doc.on.clipboard", CopyHTML);
    entry("Copy as Plain Text", "doc.on.doc", CopyPlainText);
    entry("Name Generator", "", NameGenerator);
    entry("Web Research", "globe", WebResearch);
    entry("Snapshot", "", Snapshot);

    std::vector<std::shared_ptr<ui::UIMenuElement>> elements;
    // This moves the group's entries into the menu, so every call of entry has to come before it.
    elements.push_back(ui::UIMenu::menuWithTitle("", "", "md-tools", ui::UIMenuOptionsDisplayInline, std::move(own)));
    if (auto* controller = kestrin::KUIDocumentAppController::controller()) {
        auto document = textDocument();
        // The document's tools item is passed as the sender of the framework's actions; it is null
        // when the document is gone.
        const void* sender = document ? controller->barItemsForDocument(document.get()).tools.get() : nullptr;
        for (auto& element : controller->toolMenuActions(sender))
            elements.push_back(element);
        auto exports = controller->exportMenuActions(sender);
        if (!exports.empty())
            elements.push_back(ui::UIMenu::menuWithTitle(ui::NSLocalizedString("Export", ""), "square.and.arrow.up", "export", 0, std::move(exports)));
    }
    return elements;
}

void MDTextViewController::regenerateToolsMenu()
{
    auto* controller = kestrin::KUIDocumentAppController::controller();
    auto document = textDocument();
    if (!controller || !document || forPreviewGeneration_ || receivedDocumentDidClose_)
        return;
    controller->barItemsForDocument(document.get()).tools->setMenu(ui::UIMenu::menuWithChildren(toolsMenuElements()));
}

void MDTextViewController::showStatistics()
{
    if (!mdTextView_)
        return;
    // Statistics are worked out on the converted plain text, so they describe the text as read,
    // without its Markdown marks.
    QLMMarkdown converter(mdTextView_->text());
    presentStatistics(presenter(), converter.plainText());
}

void MDTextViewController::showNameGenerator() { presentNameGenerator(presenter()); }

ui::UIViewController& MDTextViewController::presenter()
{
    // The document's own presenter is preferred. The editor presents for itself when there is no
    // document or it names no presenter.
    if (auto document = textDocument())
        if (auto navigation = document->viewControllerToPresent())
            return *navigation;
    return *this;
}

void MDTextViewController::toggleWordCounterVisible()
{
    // The new setting is stored before the menu is rebuilt, because toolsMenuElements reads the
    // preference, not the view, for its check mark.
    auto defaults = fd::UserDefaults::standardUserDefaults();
    const bool visible = !defaults->boolForKey("wordCounterVisible");
    defaults->setBool(visible, "wordCounterVisible");
    defaults->synchronize();
    if (mdTextView_) {
        if (visible)
            mdTextView_->showWordCounter();
        else
            mdTextView_->hideWordCounter();
    }
    regenerateToolsMenu();
}

std::string MDTextViewController::copyAlertMessage(bool html) const
{
    // The English sentences are also the lookup keys for translations, so changing one character
    // here means changing the key in the string tables too.
    return html ? ui::NSLocalizedString("The document has been converted to HTML source code and copied into your Pasteboard. You can paste "
                                        "this HTML into other apps like Mail or Safari and use it in Wordpress, Blogger, Joomla, Tumblr, etc.",
                                        "")
                : ui::NSLocalizedString("The document has been converted to plain text and copied into your Pasteboard. You can paste the "
                                        "text into other apps like Mail or Safari and use it in Wordpress, Blogger, Joomla, Tumblr, etc.",
                                        "");
}

void MDTextViewController::showCopyAlert(const std::string& message)
{
    auto alert = ui::UIAlertController::alertControllerWithTitle(ui::NSLocalizedString("Copy", ""), message, ui::UIAlertControllerStyle::Alert);
    alert->addAction(ui::UIAlertAction::actionWithTitle(ui::NSLocalizedString("OK", ""), ui::UIAlertActionStyle::Default, nullptr));
    presenter().presentViewController(alert, true, nullptr);
}

void MDTextViewController::copyHTMLToPasteboard()
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    const char* alignment = "left";
    switch (defaults->integerForKey("markdownDefaultAlignment")) {
    case 1: alignment = "center"; break;
    case 2: alignment = "right"; break;
    case 3: alignment = "justify"; break;
    default: break;
    }
    double lineSpacing = defaults->doubleForKey("markdownDefaultLineSpacing");
    // A stored 0 counts as not set. With nothing stored, the style therefore has "text-align:left;
    // line-height:1.40", with margins and indent of 0.00cm.
    if (lineSpacing == 0)
        lineSpacing = 1.4;
    // The indent is in centimetres, as the margins are (a length without a unit means nothing in CSS).
    std::string wrapped = fd::format(
        "<div id='content' style='margin: 0; margin-left:%.2fcm;  margin-right: %.2fcm;word-wrap: break-word;overflow-wrap: break-word; "
        "text-align:%@; line-height:%.2f;text-indent:%.2fcm'>%@</div>",
        defaults->doubleForKey("markdownPageMarginLeft"), defaults->doubleForKey("markdownPageMarginRight"), alignment, lineSpacing,
        defaults->doubleForKey("markdownDefaultFirstLineIndent"), html());
    // The markup goes to the pasteboard as a plain string, so pasting gives the HTML source rather
    // than formatted text.
    ui::UIPasteboard::generalPasteboard().setString(wrapped);
    showCopyAlert(copyAlertMessage(true));
}

void MDTextViewController::copyPlainTextToPasteboard()
{
    // Without a text view an empty string is copied, and the alert still appears.
    QLMMarkdown converter(mdTextView_ ? mdTextView_->text() : std::string());
    ui::UIPasteboard::generalPasteboard().setString(converter.plainText());
    showCopyAlert(copyAlertMessage(false));
}

void MDTextViewController::showWebResearchBrowser()
{
    auto browser = std::make_shared<kestrin::KUIWebViewController>();
    browser->setDelegate(&webResearchCloser());
    browser->setShowsNavigationButtons(true);
    browser->setShowsPrintMenu(false);
    // Opens the last address stored under this key, or the default home page if there is none.
    browser->loadURL(fd::UserDefaults::standardUserDefaults()->stringForKey("webClipLastUsedURL").value_or(kestrin::KUIWebViewController::DefaultHomePage));
    // Called for its effect: it loads the browser's view before the navigation controller takes it
    // and its preferred size is read.
    browser->view();
    auto navigation = std::make_shared<ui::UINavigationController>(browser);
    navigation->setModalPresentationStyle(ui::UIModalPresentationStyle::PageSheet);
    navigation->setPreferredContentSize(browser->preferredContentSize());
    // Kept for webResearchController(). Closing the browser does not clear it; the next call
    // replaces it.
    webResearch_ = browser;
    presenter().presentViewController(navigation, true, nullptr);
}

void MDTextViewController::showPreview()
{
    auto document = textDocument();
    std::string folder = document ? std::filesystem::path(document->fileURL().path()).parent_path().string() : std::string();
    // The text is converted once, here, so edits made later do not reach a preview that is already
    // open. Without a document the folder is empty.
    auto preview = std::make_shared<MarkdownPreviewController>(html(), folder);
    auto navigation = std::make_shared<ui::UINavigationController>(preview);
    navigation->setModalPresentationStyle(ui::UIModalPresentationStyle::PageSheet);
    navigation->setPreferredContentSize(preview->preferredContentSize());
    // The navigation controller holds the preview, which holds this item and its handler. The
    // handler therefore takes a plain pointer, as a shared one would close a cycle and keep them
    // all alive.
    preview->navigationItem()->setRightBarButtonItem(
        ui::UIBarButtonItem::initWithBarButtonSystemItem(ui::UIBarButtonSystemItem::Done, [raw = navigation.get()](ui::UIBarButtonItem&) {
            raw->dismissViewControllerAnimated(true, nullptr);
        }));
    preview_ = preview;
    presenter().presentViewController(navigation, true, nullptr);
}

void MDTextViewController::takeSnapshot()
{
    auto document = textDocument();
    if (!document)
        return;
    kestrin::KUIProgressHUD::showWithStatus(ui::NSLocalizedString("Creating Snapshot...", ""));
    // The document's page as the preview shows it, drawn off screen into a picture beside the
    // document (under a name nothing has yet).
    const std::filesystem::path file(document->fileURL().path());
    // For a document "notes.md" the picture is "notes.png" in the same folder, or "notes 2.png" if
    // that name is taken.
    const std::string target = freeFileName(file.parent_path().string(), file.stem().string(), "png");
    web::WebKitPageOptions options;
    options.scriptsInMarkup = false;
    options.remoteLoads = false;
    fd::Error error;
    // A null engine comes with its reason in error. Showing that message replaces the progress
    // status, which would otherwise stay up.
    auto engine = web::WebKitPageEngine::create(options, &error);
    if (!engine) {
        kestrin::KUIProgressHUD::showErrorWithStatus(error.message);
        return;
    }
    // Carries the work on after takeSnapshot has returned. The engine has just a plain pointer to
    // its client, so the object owns itself through self until finish() lets go. The path is load,
    // then picture, then finish(), or from a failed load straight to finish().
    struct Snapshotter : web::PageEngineClient {
        std::shared_ptr<web::WebKitPageEngine> engine;
        std::string target;
        std::shared_ptr<Snapshotter> self;
        // Refusing navigation keeps the page on the document's own content while the picture is
        // being made.
        bool pageShouldNavigate(const std::string&, web::NavigationType) override { return false; }
        void pageDidStartLoad() override {}
        void pageDidCallBridgeHandler(const std::string&, const std::string&) override {}
        void pageDidFailLoad(const fd::Error& failure) override
        {
            kestrin::KUIProgressHUD::showErrorWithStatus(failure.message);
            finish();
        }
        void pageDidFinishLoad() override
        {
            // The picture arrives later through this callback, whose copy of self keeps the object
            // and its engine alive until then.
            engine->takeSnapshot(target, [keep = self](const std::optional<fd::Error>& failure) {
                if (failure)
                    kestrin::KUIProgressHUD::showErrorWithStatus(failure->message);
                else
                    kestrin::KUIProgressHUD::showSuccessWithStatus("");
                keep->finish();
            });
        }
        void finish()
        {
            // Moving self out breaks the object's hold on itself; the local copy carries it into
            // the block below.
            auto keep = std::move(self);
            // finish() runs inside a call from the engine. Releasing the last reference there
            // could destroy the engine in the middle of its own call, so detaching and release
            // wait for the next turn of the main loop.
            fd::dispatchAsyncMain([keep] { keep->engine->setClient(nullptr); });
        }
    };
    auto snapshotter = std::make_shared<Snapshotter>();
    snapshotter->engine = engine;
    snapshotter->target = target;
    // Must be set before loading starts, because the local pointer goes away when this method
    // returns and the load is still running.
    snapshotter->self = snapshotter;
    engine->setClient(snapshotter.get());
    // The document's folder is the base address, marked as a directory, so relative picture paths
    // in the text resolve beside the document.
    std::string base = fd::URL::fileURLWithPath(file.parent_path().string(), true).absoluteString();
    engine->loadHTMLString(MarkdownPreviewController::previewPage(html()), base);
}

// ---- Writing assistant ---------------------------------------------------------------------

void MDTextViewController::AI_LarkspurViewController_insertText(const std::string& text, const std::string&, int insertionType)
{
    if (mdTextView_) {
        const Range selection = mdTextView_->selectedRange();
        // Ranges in the view count UTF-16 units, so the text is converted before its size is used.
        // An emoji outside the basic plane adds 2, though it takes 4 bytes in UTF-8.
        const std::u16string inserted = fd::utf16(text);
        if (insertionType == 2) {
            mdTextView_->replaceRange(selection, inserted);
        } else if (insertionType == 1) {
            // A range of length 0 inserts without removing. With 3 units selected at 10 and 5
            // units inserted, the caret goes to 15 and the formerly selected text follows it.
            mdTextView_->replaceRange(Range{selection.location, 0}, inserted);
            mdTextView_->setSelectedRange(Range{selection.location + inserted.size(), 0});
        }
        mdTextView_->flushPendingDisplay();
    }
    // The text is copied before the document is marked changed, so whatever the change count sets
    // off finds the new text. Both steps also run for types that insert nothing.
    syncDocumentText();
    documentIsDirty();
}

void MDTextViewController::addContentFromSagewhirl()
{
    const std::string path = (std::filesystem::temp_directory_path() / "pondrix-temp.text").string();
    auto bytes = fd::readFile(path, nullptr);
    // Nothing to insert without the assistant's text.
    if (!bytes || bytes->empty() || !mdTextView_)
        return;
    // Works as insertion type 1 above: the text goes in before the selection, nothing is replaced,
    // and the caret ends up behind the new text.
    const Range selection = mdTextView_->selectedRange();
    const std::u16string inserted = fd::utf16(*bytes);
    mdTextView_->replaceRange(Range{selection.location, 0}, inserted);
    mdTextView_->setSelectedRange(Range{selection.location + inserted.size(), 0});
    mdTextView_->flushPendingDisplay();
    syncDocumentText();
    documentIsDirty();
}

// ---- Appearance ----------------------------------------------------------------------------

void MDTextViewController::setNewFont(const std::string& fontName)
{
    if (!mdTextView_)
        return;
    ZMMarkdownSyntaxStorage& storage = mdTextView_->syntaxStorage();
    // The point size in use is kept and just the face changes. An unknown name gives no font, and
    // the method returns before touching the storage.
    auto font = gr::UIFont::fontWithName(fontName, storage.bodyFont().pointSize());
    if (!font)
        return;
    storage.setBodyFont(*font);
    // The default attributes come from the storage's body font, so they have to be fetched after
    // setBodyFont; earlier they would still carry the old font.
    mdTextView_->setDefaultAttributes(storage.bodyAttributes());
}

std::string MDTextViewController::getTextValueCurrentFontSize() const
{
    // "%f" prints six decimals, so a size of 17 reads "17.000000"; without a text view the result
    // is "0.000000".
    return fd::format("%f", mdTextView_ ? mdTextView_->syntaxStorage().bodyFont().pointSize() : 0.0);
}

// ---- The document's factory ----------------------------------------------------------------

void installMDTextViewController()
{
    setEditorMaker(EditorClass::MDTextViewController, [](TextDocument& document) -> std::shared_ptr<kestrin::KUIDocumentViewController> {
        // The editor keeps the document weakly, which takes a shared pointer, while the maker
        // receives a reference. The document must therefore already be owned by a shared_ptr when
        // its editor is made.
        auto shared = std::dynamic_pointer_cast<TextDocument>(document.shared_from_this());
        auto editor = MDTextViewController::initWithDocument(shared);
        // The TeX flag first: the text is coloured by its rules from the first load.
        editor->mdTextView()->setIsTeXFormat(document.isTeXDocument());
        editor->mdTextView()->setText(document.text());
        return editor;
    });
}

} // namespace quill
