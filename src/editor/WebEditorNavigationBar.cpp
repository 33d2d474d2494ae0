// The editor's bar items and their menus, its navigation item, the device queries, the
// typewriter sounds and the in-app browser.

#include "editor/WebEditorController.h"

#include "document/TextDocument.h"
#include "platform/foundation/Files.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/kestrin/KUIDocumentAppController.h"
#include "platform/kestrin/KUIDocumentNavigationItem.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIView.h"

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace quill::editor {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;
namespace kestrin = quill::platform::kestrin;
using ui::NSLocalizedString;

namespace {

bool deviceIsPad() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad; }
bool deviceIsPhone() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Phone; }

// The models of the large pads.
constexpr std::array<std::string_view, 9> PadProModels = {"iPad6,3", "iPad6,4", "iPad7,3", "iPad7,4", "iPad7,1", "iPad7,2", "iPad6,8", "iPad6,7", "iPad8,1"};

} // namespace

// ---- Items ------------------------------------------------------------------------------------

std::shared_ptr<ui::UIBarButtonItem> WebEditorController::symbolItem(const char* symbol, double phoneSize, const char* title,
                                                                     void (WebEditorController::*action)())
{
    // The handler holds the controller weakly: the controller keeps these items in its own fields,
    // so a strong pointer here would tie the two together and neither would be freed. A tap that
    // arrives after the controller has gone does nothing.
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    auto item = ui::UIBarButtonItem::initWithImage(symbol, ui::UIBarButtonItemStyle::Plain, [weak, action](ui::UIBarButtonItem&) {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            (self.get()->*action)();
    });
    // A null title leaves the item with its symbol alone, as the compact close item does.
    if (title)
        item->setTitle(NSLocalizedString(title, ""));
    // On a pad every symbol is 18 points and the caller's size is ignored; phoneSize counts on all
    // other devices.
    item->setSymbolPointSize(deviceIsPad() ? 18 : phoneSize);
    return item;
}

std::shared_ptr<ui::UIBarButtonItem> WebEditorController::menuItem(
    const char* symbol, const char* title, std::vector<std::shared_ptr<ui::UIMenuElement>> (WebEditorController::*menu)(const void*))
{
    // The item gets no action handler, since its menu does the work. The menu is built once, here,
    // and stays as it is until one of the regenerate methods sets a new one.
    auto item = ui::UIBarButtonItem::initWithImage(symbol, ui::UIBarButtonItemStyle::Plain, nullptr);
    item->setTitle(NSLocalizedString(title, ""));
    item->setSymbolPointSize(deviceIsPad() ? 18 : 14);
    // While the item is being built the menu is asked for with no sender.
    item->setMenu(ui::UIMenu::menuWithChildren((this->*menu)(nullptr)));
    return item;
}

std::shared_ptr<ui::UIBarButtonItem> WebEditorController::undoBarButtonItem()
{
    // The item is built on first request and then reused. This matters because
    // updatePageUpDownControl enables and disables undo and redo through these getters, so the bar
    // has to hold the very same object.
    if (!undoItem_)
        undoItem_ = symbolItem("arrow.uturn.backward", 14, "Undo", &WebEditorController::undoAction);
    return undoItem_;
}

std::shared_ptr<ui::UIBarButtonItem> WebEditorController::redoBarButtonItem()
{
    if (!redoItem_)
        redoItem_ = symbolItem("arrow.uturn.forward", 14, "Redo", &WebEditorController::redoAction);
    return redoItem_;
}

std::shared_ptr<ui::UIBarButtonItem> WebEditorController::closeDocumentBarButtonItem()
{
    if (!closeItem_) {
        // This item shows text and not a symbol, so it can't come from symbolItem and repeats that
        // method's weak capture.
        std::weak_ptr<ui::UIResponder> weak = weak_from_this();
        closeItem_ = ui::UIBarButtonItem::initWithTitle(ui::localizedStringForKey("Documents <back button>", "Documents", "KestrinUIDocument"),
                                                        ui::UIBarButtonItemStyle::Plain, [weak](ui::UIBarButtonItem&) {
                                                            if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
                                                                self->closeFromBar();
                                                        });
    }
    return closeItem_;
}

std::shared_ptr<ui::UIBarButtonItem> WebEditorController::compactCloseDocumentBarButtonItem()
{
    if (!compactCloseItem_)
        compactCloseItem_ = symbolItem("chevron.backward", dialect_.compactCloseSymbolSize, nullptr, &WebEditorController::closeFromBar);
    return compactCloseItem_;
}

std::shared_ptr<ui::UIBarButtonItem> WebEditorController::toolsBarButtonItem()
{
    // toolsItem_ is still empty while menuItem runs toolMenu, so a menu method that called
    // toolsBarButtonItem() would start building again without end. The temporary title string
    // lives until the whole statement is done, which keeps its c_str() valid throughout the call.
    if (!toolsItem_)
        toolsItem_ = menuItem("doc.badge.gearshape", std::string(dialect_.toolsTitle).c_str(), &WebEditorController::toolMenu);
    return toolsItem_;
}

std::shared_ptr<ui::UIBarButtonItem> WebEditorController::shareDocumentBarButtonItem()
{
    if (!shareItem_)
        shareItem_ = menuItem("square.and.arrow.up", "Share", &WebEditorController::shareMenu);
    return shareItem_;
}

std::shared_ptr<ui::UIBarButtonItem> WebEditorController::insertItemBarButtonItem()
{
    if (!insertItem_)
        insertItem_ = menuItem("plus", "Insert", &WebEditorController::showInsertItemMenu);
    return insertItem_;
}

std::shared_ptr<ui::UIBarButtonItem> WebEditorController::textStyleBarButtonItem()
{
    // Dialects without a style item get null here, so a caller has to check the result before
    // adding it to a bar.
    if (!dialect_.hasStyleItem)
        return nullptr;
    if (!styleItem_)
        styleItem_ = symbolItem("paintbrush", 14, "Style", &WebEditorController::showTextStyleMenu);
    return styleItem_;
}

// The editor's tools (its labels as the settings are now), then the framework's for the document.
std::vector<std::shared_ptr<ui::UIMenuElement>> WebEditorController::toolMenu(const void* sender)
{
    // The editor's own entries go into one untitled inline section, which keeps them together
    // ahead of the entries added below. Without an app controller this section is the whole menu.
    std::vector<std::shared_ptr<ui::UIMenuElement>> elements{
        ui::UIMenu::menuWithTitle("", "", "editor-tools", ui::UIMenuOptionsDisplayInline, menus_->toolsMenuElements())};
    if (auto* controller = kestrin::KUIDocumentAppController::controller())
        for (auto& element : controller->toolMenuActions(sender))
            elements.push_back(element);
    return elements;
}

// The document's exports; until there are any, the file handed to the desktop or to a mail.
std::vector<std::shared_ptr<ui::UIMenuElement>> WebEditorController::shareMenu(const void* sender)
{
    auto* controller = kestrin::KUIDocumentAppController::controller();
    if (!controller)
        return {};
    // The sender is null while the item is first built and is the bar item itself when
    // regenerateShareMenu asks.
    auto entries = controller->exportMenuActions(sender);
    // The fallback needs a document to share; with neither exports nor a document the menu comes
    // out empty.
    if (auto document = textDocument(); entries.empty() && document)
        entries = controller->shareMenuActions(*document);
    return entries;
}

void WebEditorController::regenerateToolsMenu()
{
    // Menu entries are made when the menu is built, so a changed setting shows only after a fresh
    // menu is set on the same item. If there is no item yet, this call creates it first, and its
    // menu is then built twice.
    auto item = toolsBarButtonItem();
    item->setMenu(ui::UIMenu::menuWithChildren(toolMenu(item.get())));
}

void WebEditorController::regenerateShareMenu()
{
    auto item = shareDocumentBarButtonItem();
    item->setMenu(ui::UIMenu::menuWithChildren(shareMenu(item.get())));
}

// The editors have no share button of their own beside the share item: only the editing ends.
void WebEditorController::regenerateShareDocumentMenu() { sendResignFirstResponderAction(); }

void WebEditorController::closeFromBar()
{
    // Both close items end here. With no document or no app controller the tap has no effect.
    auto document = textDocument();
    if (auto* controller = kestrin::KUIDocumentAppController::controller(); controller && document)
        controller->closeDocument(document, nullptr);
}

void WebEditorController::showTextStyleMenu()
{
    // A presenter that has been set takes over completely; the app controller's style menu is used
    // only without one. Both receive styleItem_ as the anchor, which is null if the item was never
    // asked for.
    if (const auto& presenter = textStylePresenter()) {
        presenter(*this, styleItem_);
        return;
    }
    if (auto* controller = kestrin::KUIDocumentAppController::controller())
        controller->_showTextStyleMenu(styleItem_.get());
}

std::shared_ptr<ui::UINavigationItem> WebEditorController::navigationItem()
{
    // Once the document has closed no new item is made for it: the caller gets the one built
    // earlier, or null if there was none.
    if (navigationItem_ || receivedDocumentDidClose_)
        return navigationItem_;
    navigationItem_ = kestrin::KUIDocumentNavigationItem::initWithDocument(document());
    return navigationItem_;
}

void WebEditorController::changeNavigationBarColorTo(const platform::graphics::UIColor& color)
{
    auto* navigation = navigationController();
    if (!navigation || !ui::isToolkitInitialized())
        return;
    GtkWidget* bar = navigation->navigationBar();
    if (!bar)
        return;
    // One colour rule of the editor's own on the bar, changed in place.
    if (!barColor_) {
        // The provider is created and attached once. Later calls only reload its text, which
        // replaces the previous rule; attaching a new provider for each colour would pile them up
        // on the bar.
        barColor_ = gtk_css_provider_new();
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(barColor_), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    const std::string css = "headerbar { background: #" + color.htmlHexString() + "; }";
    // A length of -1 tells GTK to read up to the terminating zero.
    gtk_css_provider_load_from_data(barColor_, css.c_str(), -1);
}

std::shared_ptr<ui::UIToolbar> WebEditorController::toolbarForMainViewController()
{
    // Null is returned while the toolkit isn't initialized, but nothing is remembered about it, so
    // a later call can still create the toolbar. The view is asked for before the toolbar is made.
    if (!toolbar_ && ui::isToolkitInitialized()) {
        view();
        toolbar_ = std::make_shared<ui::UIToolbar>();
    }
    return toolbar_;
}

// ---- The device -------------------------------------------------------------------------------

std::string WebEditorController::platform()
{
    struct utsname names;
    // On failure the model is an empty string, which matches no entry in PadProModels, so
    // isiPadProDevice goes on to the screen size.
    if (::uname(&names) != 0)
        return {};
    return names.machine;
}

bool WebEditorController::isiPadProDevice() const
{
    if (!deviceIsPad())
        return false;
    const std::string model = platform();
    if (std::find(PadProModels.begin(), PadProModels.end(), model) != PadProModels.end())
        return true;
    // The size test is the second chance for a model that isn't in the list. A 1024 by 1366 screen
    // passes on its height and 834 by 1194 does too, while 768 by 1024 fails. Apart from the 1366
    // limits the comparisons are exact, so a window slightly off one of these sizes doesn't match.
    const double w = currentAppScreenSize.width;
    const double h = currentAppScreenSize.height;
    if (w >= 1366)
        return true;
    return w == 1112 || h >= 1366 || h == 1112 || w == 1194 || h == 1194 || w == 810 || w == 820 || w == 1080;
}

int WebEditorController::getDeviceScreenSize()
{
    // 0 means "not a phone", and in that case isOrientationLandscape keeps its earlier value.
    if (!deviceIsPhone())
        return 0;
    const auto orientation = ui::UIDevice::currentDevice().orientation();
    // Asking for the screen size also refreshes this shared flag, which the page counter, the jump
    // and the palm-rejection handle read. Any orientation other than the two landscape ones, such
    // as lying flat, counts as portrait.
    isOrientationLandscape = orientation == ui::UIDeviceOrientation::LandscapeLeft || orientation == ui::UIDeviceOrientation::LandscapeRight;
    const ui::CGSize screen = ui::UIScreen::mainScreen().bounds().size;
    // The long side decides: in landscape a width of 568 gives 2 and 480 gives 1; in portrait a
    // height of 568 gives 2 and 480 gives 1.
    if (isOrientationLandscape)
        return screen.width > 480 ? 2 : 1;
    return screen.height >= 568 ? 2 : 1;
}

void WebEditorController::loadTypewriterSounds()
{
    const std::string folder = fd::stringByAppendingPathComponent(kestrin::bundleResourcesPath(), "Keyboard_Sounds");
    for (std::size_t n = 0; n < audioPlayers_.size(); ++n) {
        // The files are numbered from 1 and the array from 0, so slot 0 plays "1.mp3".
        auto path = fd::stringByAppendingPathComponent(folder, std::to_string(n + 1) + ".mp3");
        audioPlayers_[n] = platform::media::AVAudioPlayer::initWithContentsOfURL(fd::URL::fileURLWithPath(path), nullptr);
    }
}

// ---- Links ------------------------------------------------------------------------------------

void WebEditorController::openInWebViewWithPath(const std::string& path)
{
    using Route = kestrin::KUIWebViewController::Route;
    // Text that can't be parsed as a URL is treated like a refused route, so the dereferences of
    // url below always have a value.
    auto url = fd::URL::URLWithString(path);
    const Route route = url ? kestrin::KUIWebViewController::routeFor(path) : Route::Refused;
    if (route == Route::Refused)
        return;
    if (route == Route::Desktop) {
        if (auto* application = ui::UIApplication::sharedApplication())
            application->openURL(*url, nullptr);
        return;
    }
    auto browser = kestrin::KUIWebViewController::initWithURL(*url);
    browser->setDelegate(this);
    browser->setShowsNavigationButtons(true);
    browser->setShowsPrintMenu(false);
    // The flag stays set until webViewControllerDidClose, which the browser calls through the
    // delegate set above.
    isInAppWebBrowserVisible = true;
    if (!ui::isToolkitInitialized() || !presentationWindow()) {
        browser_ = browser; // kept, never shown: there is no window to show it over
        return;
    }
    browser->loadViewIfNeeded();
    auto navigation = std::make_shared<ui::UINavigationController>(browser);
    navigation->setModalPresentationStyle(ui::UIModalPresentationStyle::PageSheet);
    // The field holds the navigation controller that wraps the browser, since that is what gets
    // presented.
    browser_ = navigation;
    presentViewController(navigation, true, nullptr);
    kestrin::UIThemes::applyToNavigationBar(navigation->navigationBar());
}

void WebEditorController::webViewControllerDidClose(kestrin::KUIWebViewController& browser)
{
    isInAppWebBrowserVisible = false;
    // The browser usually sits inside a navigation controller, and that wrapper is what was
    // presented, so it is the one asked for its presenter. A browser kept without a window has no
    // wrapper and stands for itself.
    ui::UIViewController* shown = browser.navigationController() ? static_cast<ui::UIViewController*>(browser.navigationController()) : &browser;
    if (ui::UIViewController* presenter = shown->presentingViewController())
        presenter->dismissViewControllerAnimated(true, nullptr);
    // This may release the last reference to the browser passed in, so it comes last and the
    // parameter must not be used after it.
    browser_.reset();
}

} // namespace quill::editor
