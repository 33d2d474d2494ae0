/*
 * Feeds drops to a UIDropInteraction and checks what its delegate receives. The Editor delegate
 * accepts or refuses a session, proposes an operation and, when the drop is performed, records the
 * types, JPEG paths, HTML and location for the tests to compare. The first test hands content
 * straight to performDropOfContent and goes through acceptance, refusal and removal from the view.
 * The second drags between two X windows with xdotool, so the same kind of data travels through
 * GTK's own drag and drop. The fixture supplies a temporary .jpg file whose URI stands in the
 * dropped lists.
 */
#include "GuiTest.h"

#include "platform/ui/UIDropInteraction.h"
#include "platform/ui/UIPasteboard.h"

#include <glib/gstdio.h>

#include <string>
#include <utility>
#include <vector>

using namespace quill::platform::ui;
using quill::platform::foundation::Data;

namespace {

using Content = std::vector<std::pair<std::string, Data>>;
using Types = std::vector<std::string>;

// A delegate as an editor writes one: it takes drops that hold text, copies them, and reads the
// JPEG files among the items.
struct Editor : UIDropInteractionDelegate {
    int asked = 0, performed = 0;
    bool refuse = false;
    // What the delegate proposes for a session it has accepted; Copy unless a test changes it.
    UIDropOperation operation = UIDropOperation::Copy;
    // One entry per dropped item, in session order, each holding that item's type identifiers in
    // the order they were registered.
    std::vector<Types> types;
    std::vector<std::string> jpegFiles;
    std::vector<Data> html;
    CGPoint location;

    bool dropInteractionCanHandleSession(UIDropInteraction&, const UIDropSession& session) override
    {
        ++asked;
        // One item that conforms to text is enough to accept the whole session, so pictures and
        // links may come along with it.
        return !refuse && session.hasItemsConformingToTypeIdentifiers({UITypeIdentifierText});
    }
    UIDropProposal dropInteractionSessionDidUpdate(UIDropInteraction&, const UIDropSession&) override
    {
        return UIDropProposal(operation);
    }
    void dropInteractionPerformDrop(UIDropInteraction& interaction, const UIDropSession& session) override
    {
        ++performed;
        // Asked in the coordinates of the interaction's view, so the result does not depend on
        // where that view lies in its window.
        location = session.locationInView(interaction.view());
        for (const auto& item : session.items()) {
            const auto& provider = *item.itemProvider;
            types.push_back(provider.registeredTypeIdentifiers());
            // Every item is asked for JPEG and for HTML, whether it registered them or not; an
            // empty answer adds nothing. The first test compares the results as soon as the drop
            // returns, so it relies on the answers having come by then.
            provider.loadItemForTypeIdentifier(UIPasteboardTypeJPEG, [&](std::optional<NSItemProviderItem> answer) {
                // Only an answer that refers to a file is recorded; without a file URL there is no
                // path to note.
                if (answer && answer->fileURL)
                    jpegFiles.push_back(answer->fileURL->path());
            });
            provider.loadItemForTypeIdentifier(UIPasteboardTypeHTML, [&](std::optional<NSItemProviderItem> answer) {
                if (answer)
                    html.push_back(answer->data);
            });
        }
    }
};

class DropTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        folder_ = g_dir_make_tmp("quill-drop-XXXXXX", nullptr);
        // The space in the name must be escaped in the URI and restored in the path, so comparing
        // paths later also checks that round trip.
        jpeg_ = folder_ + "/photo one.jpg";
        g_file_set_contents(jpeg_.c_str(), "\xff\xd8\xff\xe0 not really a picture", -1, nullptr);
    }
    void TearDown() override
    {
        // The file goes first, because g_rmdir removes only an empty folder.
        g_remove(jpeg_.c_str());
        g_rmdir(folder_.c_str());
        GuiTest::TearDown();
    }

    std::string fileURI() const
    {
        // GLib allocates the URI, so it is copied into a std::string and then freed.
        char* uri = g_filename_to_uri(jpeg_.c_str(), nullptr, nullptr);
        std::string result = uri;
        g_free(uri);
        return result;
    }

    std::string folder_;
    std::string jpeg_;
};

} // namespace

TEST_F(DropTest, DroppedContentBecomesTypedItems)
{
    auto controller = std::make_shared<UIViewController>();
    auto page = std::make_shared<UIView>(CGRectMake(40, 30, 300, 200));
    controller->view()->addSubview(page);
    auto window = showWindow(controller);
    Editor editor;
    // The interaction gets a plain pointer to the stack-held delegate, so the editor must outlive
    // every drop made through it.
    auto drop = std::make_shared<UIDropInteraction>(&editor);
    page->addInteraction(drop);
    EXPECT_EQ(drop->view(), page.get());
    ASSERT_TRUE(drop->dropTarget());

    // Text in three formats (plain text twice), a picture, and a list with a file and a link.
    Content content = {
        {"text/html", Data("<p>caf\xc3\xa9</p>")},
        {"text/rtf", Data("{\\rtf1 caf\\'e9}")},
        {"text/plain;charset=utf-8", Data("caf\xc3\xa9")},
        {"text/plain", Data("caf\xc3\xa9")},
        {"image/png", Data("\x89PNG")},
        {"text/uri-list", Data(fileURI() + "\r\nhttps://example.org/a?b=1\r\n")},
    };
    // The point is in the page's own coordinates: {12, 34} comes back unchanged as the location,
    // although the page sits at (40, 30).
    EXPECT_EQ(drop->performDropOfContent({12, 34}, content), UIDropOperation::Copy);
    EXPECT_EQ(editor.performed, 1);
    // Six entries become three items. The five formats that are not a list describe one item,
    // where both plain text entries share one identifier, leaving four types. Each line of the URI
    // list then becomes an item of its own: the file with its JPEG type and file URL, the link
    // with a URL only.
    EXPECT_EQ(editor.types, (std::vector<Types>{
                                {UIPasteboardTypeHTML, UIPasteboardTypeRTF, UIPasteboardTypeUTF8PlainText, UIPasteboardTypePNG},
                                {UIPasteboardTypeJPEG, UITypeIdentifierFileURL},
                                {UITypeIdentifierURL},
                            }));
    EXPECT_EQ(editor.jpegFiles, std::vector<std::string>{jpeg_});
    // Just one of the three items has HTML, so the other two requests must have left no entry.
    EXPECT_EQ(editor.html, std::vector<Data>{Data("<p>caf\xc3\xa9</p>")});
    EXPECT_EQ(editor.location, (CGPoint{12, 34}));

    // Refused: by the delegate, by a cancelling proposal, for holding no text (pictures alone).
    struct Case {
        bool refuse;
        UIDropOperation proposal;
        Content content;
        UIDropOperation done;
    };
    // The first three cases reuse the accepted content, so the refusal or the proposal alone
    // decides their result. The next two propose Copy but hold no text, and the last shows that an
    // accepted Move is reported as Move.
    const Case cases[] = {
        {true, UIDropOperation::Copy, content, UIDropOperation::Cancel},
        {false, UIDropOperation::Forbidden, content, UIDropOperation::Forbidden},
        {false, UIDropOperation::Cancel, content, UIDropOperation::Cancel},
        {false, UIDropOperation::Copy, {{"image/jpeg", Data("\xff\xd8")}, {"text/uri-list", Data(fileURI())}}, UIDropOperation::Cancel},
        {false, UIDropOperation::Copy, {{"application/x-unknown", Data("x")}}, UIDropOperation::Cancel},
        {false, UIDropOperation::Move, {{"text/plain", Data("moved")}}, UIDropOperation::Move},
    };
    for (const Case& c : cases) {
        editor.refuse = c.refuse;
        editor.operation = c.proposal;
        // Taken before each case, since the count runs on from the first drop.
        int performed = editor.performed;
        EXPECT_EQ(drop->performDropOfContent({0, 0}, c.content), c.done);
        // The comparison adds 1 for Copy or Move and 0 otherwise: the count stays at 1 through the
        // five refused cases and reaches 2 with the Move.
        EXPECT_EQ(editor.performed, performed + (c.done == UIDropOperation::Copy || c.done == UIDropOperation::Move));
    }

    // Kinds of types, as the delegates ask them.
    EXPECT_TRUE(typeIdentifierConformsTo(UIPasteboardTypeUTF8PlainText, UITypeIdentifierText));
    EXPECT_TRUE(typeIdentifierConformsTo(UIPasteboardTypeJPEG, UITypeIdentifierImage));
    EXPECT_TRUE(typeIdentifierConformsTo(UITypeIdentifierFileURL, UITypeIdentifierURL));
    EXPECT_FALSE(typeIdentifierConformsTo(UIPasteboardTypePNG, UITypeIdentifierText));
    EXPECT_EQ(typeIdentifierForMimeType("Text/Plain; charset=UTF-8"), UIPasteboardTypeUTF8PlainText);
    EXPECT_EQ(typeIdentifierForMimeType("application/rtf"), UIPasteboardTypeRTF);
    // A text subtype without an identifier of its own falls back to plain text; a type that is not
    // text, as in the next check, falls back to general data.
    EXPECT_EQ(typeIdentifierForMimeType("text/markdown"), UITypeIdentifierPlainText);
    EXPECT_EQ(typeIdentifierForMimeType("application/zip"), UITypeIdentifierData);

    // Removed from the view: no drop target any more.
    page->removeInteraction(drop.get());
    EXPECT_EQ(drop->view(), nullptr);
    EXPECT_FALSE(drop->dropTarget());
    // The last case left the editor willing to accept a Move, so Cancel here comes from the
    // missing view and not from the delegate.
    EXPECT_EQ(drop->performDropOfContent({0, 0}, content), UIDropOperation::Cancel);
}

TEST_F(DropTest, ARealDragFromAnotherWindowIsReadInItsTypes)
{
    auto controller = std::make_shared<UIViewController>();
    auto page = std::make_shared<UIView>(CGRectMake(40, 30, 300, 200));
    controller->view()->addSubview(page);
    auto window = showWindow(controller, {400, 300});
    Editor editor;
    page->addInteraction(std::make_shared<UIDropInteraction>(&editor));

    // Another window offers a selection as HTML, RTF and text, and a file, from a drag source.
    auto source = std::make_shared<UIViewController>();
    auto handle = std::make_shared<UIView>(CGRectMake(20, 20, 120, 80));
    source->view()->addSubview(handle);
    auto sourceWindow = showWindow(source, {200, 160});
    GtkDragSource* drag = gtk_drag_source_new();
    std::vector<std::pair<std::string, std::string>> offered = {
        {"text/html", "<b>dropped</b>"},
        {"text/rtf", "{\\rtf1 dropped}"},
        {"text/plain;charset=utf-8", "dropped"},
        {"text/uri-list", fileURI() + "\r\n"},
    };
    std::vector<GdkContentProvider*> providers;
    for (const auto& [mime, bytes] : offered) {
        // g_bytes_new copies the string and the provider keeps its own reference, so the local one
        // can be dropped at once.
        GBytes* data = g_bytes_new(bytes.data(), bytes.size());
        providers.push_back(gdk_content_provider_new_for_bytes(mime.c_str(), data));
        g_bytes_unref(data);
    }
    // The union takes over the references to the providers in the array, so they are not released
    // here; the vector only lends their addresses.
    GdkContentProvider* content = gdk_content_provider_new_union(providers.data(), providers.size());
    // The drag source takes its own reference, which is why the local one is released next. The
    // drag source itself passes to the handle with gtk_widget_add_controller.
    gtk_drag_source_set_content(drag, content);
    g_object_unref(content);
    gtk_widget_add_controller(handle->widget(), GTK_EVENT_CONTROLLER(drag));

    // The two windows side by side; the pointer drags from one to the other.
    std::string target = xWindowId(GTK_NATIVE(window->gtkWindow()));
    std::string from = xWindowId(GTK_NATIVE(sourceWindow->gtkWindow()));
    ASSERT_FALSE(target.empty());
    // The receiving window is asked to be 400 wide; moving the source to x = 600 keeps it from
    // covering the drop point.
    ASSERT_TRUE(xdotool({"windowmove", "--sync", from, "600", "0"}));
    settle(0.2);
    ASSERT_TRUE(focusWindow(*sourceWindow));
    // (60, 40) is the middle of the 120 by 80 handle, converted to a point in the X window.
    std::vector<std::string> start = xPoint(handle->widget(), 60, 40);
    ASSERT_FALSE(start.empty());
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", from, start[0], start[1], "mousedown", "1"}));
    // GTK starts a drag only once the pointer has moved past a threshold with the button down. Six
    // steps of 8 pixels bring it to 48, with a pause after each so that the motion is handled.
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(xdotool({"mousemove", "--window", from, std::to_string(std::stoi(start[0]) + 8 * step), start[1]}));
        settle(0.05);
    }
    // Moves over the page at x = 103, 102, 101 and 100, giving the target several motion events to
    // answer before the button is released. The last position is the one checked below.
    for (int step = 3; step >= 0; --step) {
        std::vector<std::string> end = xPoint(page->widget(), 100 + step, 50);
        ASSERT_TRUE(xdotool({"mousemove", "--window", target, end[0], end[1]}));
        settle(0.1);
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    // The drop arrives through later turns of the run loop, so the test has to wait for it.
    ASSERT_TRUE(waitUntil([&] { return editor.performed == 1; }, 10)) << "the drop did not arrive";

    EXPECT_EQ(editor.types, (std::vector<Types>{
                                {UIPasteboardTypeHTML, UIPasteboardTypeRTF, UIPasteboardTypeUTF8PlainText},
                                {UIPasteboardTypeJPEG, UITypeIdentifierFileURL},
                            }));
    EXPECT_EQ(editor.html, std::vector<Data>{Data("<b>dropped</b>")});
    EXPECT_EQ(editor.jpegFiles, std::vector<std::string>{jpeg_});
    // xPoint gives whole pixels, hence the tolerance of half a pixel.
    EXPECT_NEAR(editor.location.x, 100, 0.5);
    EXPECT_NEAR(editor.location.y, 50, 0.5);
}
