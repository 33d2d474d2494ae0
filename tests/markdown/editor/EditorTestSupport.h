#pragma once

#include "GuiTest.h"

#include "markdown/editor/ZMMarkdownTextView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIDevice.h"

#include <memory>
#include <string>

namespace quill::testing {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;

// Text with its selection written in: "‸" is a caret, "⟦" and "⟧" the ends of a selection.
struct Marked {
    std::u16string text;
    fd::Range selection;
};

inline Marked parseMarked(const std::string& spec)
{
    std::u16string all = fd::utf16(spec);
    Marked marked;
    std::size_t start = std::u16string::npos;
    for (char16_t c : all) {
        if (c == u'‸') {
            marked.selection = fd::Range{marked.text.size(), 0};
        } else if (c == u'⟦') {
            start = marked.text.size();
        } else if (c == u'⟧') {
            marked.selection = fd::Range{start, marked.text.size() - start};
        } else {
            marked.text += c;
        }
    }
    return marked;
}

inline std::string showMarked(const std::u16string& text, fd::Range selection)
{
    std::u16string out = text;
    if (selection.length == 0) {
        out.insert(std::min(selection.location, out.size()), u"‸");
    } else {
        out.insert(std::min(selection.end(), out.size()), u"⟧");
        out.insert(std::min(selection.location, out.size()), u"⟦");
    }
    return fd::utf8(out);
}

// A Markdown text view in a window of its own, as the editor shows it, with its key row.
class TextViewHarness : public ui::UIViewController {
public:
    explicit TextViewHarness(bool tex)
    {
        textView = ZMMarkdownTextView::initWithFrame_usesTeXFormat(ui::CGRectMake(0, 0, 900, 560), tex);
    }
    void loadView() override
    {
        auto root = std::make_shared<ui::UIView>(ui::CGRectMake(0, 0, 900, 600));
        textView->setAutoresizingMask(ui::UIViewAutoresizingFlexibleWidth | ui::UIViewAutoresizingFlexibleHeight);
        root->addSubview(textView);
        setView(root);
    }

    void set(const std::string& spec)
    {
        Marked marked = parseMarked(spec);
        textView->setString(marked.text);
        textView->setSelectedRange(marked.selection);
        textView->flushPendingDisplay();
        // Drawn once, as a person sees it before touching a key: lines have their places.
        auto& loop = fd::RunLoop::main();
        loop.runUntilDate(loop.now().dateByAddingTimeInterval(0.05));
    }
    std::string state() const
    {
        textView->flushPendingDisplay();
        return showMarked(textView->string(), textView->selectedRange());
    }

    std::shared_ptr<ZMMarkdownTextView> textView;
};

// Whether the tag shows its text bold (its font's weight).
inline bool tagIsBold(GtkTextTag* tag)
{
    if (!tag)
        return false;
    PangoFontDescription* font = nullptr;
    g_object_get(tag, "font-desc", &font, nullptr);
    bool bold = font && pango_font_description_get_weight(font) >= PANGO_WEIGHT_BOLD;
    if (font)
        pango_font_description_free(font);
    return bold;
}

class EditorViewTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
    }
    void TearDown() override
    {
        harness.reset();
        GuiTest::TearDown();
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(std::nullopt);
        fd::UserDefaults::setStandardUserDefaults(nullptr);
    }

    // A text view of that kind in a window, its key row built for `idiom`.
    TextViewHarness& open(bool tex, ui::UIUserInterfaceIdiom idiom = ui::UIUserInterfaceIdiom::Pad)
    {
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(idiom);
        harness = std::make_shared<TextViewHarness>(tex);
        window = showWindow(harness, {900, 600});
        harness->textView->didMoveToSuperview();
        // Tests beside this one set the display's primary selection, and GTK unselects a text
        // whose selection another program takes: the selections of these tests are their own.
        GtkTextView* text = harness->textView->textView();
        gtk_text_buffer_remove_selection_clipboard(gtk_text_view_get_buffer(text), gtk_widget_get_primary_clipboard(GTK_WIDGET(text)));
        harness->textView->becomeFirstResponder();
        settle();
        return *harness;
    }

    ZMToolbarButton& key(std::size_t index) const { return *harness->textView->keyRow()->keys().at(index); }

    std::shared_ptr<TextViewHarness> harness;
    std::shared_ptr<ui::UIWindow> window;
};

} // namespace quill::testing
