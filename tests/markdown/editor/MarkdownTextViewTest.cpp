// The Markdown text view over GTK's text view: UTF-16 offsets at the view's edge, tags made from
// the colouring, caret moves, the word counter, find and replace, insets and bad input.

#include "EditorTestSupport.h"

#include "platform/graphics/TextAttributes.h"
#include "platform/ui/TextOffsets.h"
#include "platform/ui/UIKeyboard.h"

namespace quill::testing {
namespace {

using fd::Range;

TEST(TextOffsets, UTF16AndCharacterOffsetsConvertBothWays)
{
    // a 👍 🏽 b 🇫 🇷 e ◌́ !   (units: 1 2 2 1 2 2 1 1 1)
    const std::u16string text = u"a\U0001F44D\U0001F3FDb\U0001F1EB\U0001F1F7e\u0301!";
    ui::TextOffsets offsets;
    offsets.reset(text);
    const std::pair<std::size_t, std::size_t> rows[] = {{0, 0}, {1, 1}, {3, 2}, {5, 3}, {6, 4}, {8, 5}, {10, 6}, {11, 7}, {12, 8}, {13, 9}};
    for (auto [utf16, character] : rows) {
        EXPECT_EQ(offsets.characterOffset(utf16), character) << utf16;
        EXPECT_EQ(offsets.utf16Offset(character), utf16) << character;
    }
    EXPECT_EQ(offsets.characterOffset(2), 1u); // inside a pair: its start
    // Edits keep it in step: a pair typed before the others moves them.
    offsets.replace(Range{0, 1}, u"\U0001F600x");
    EXPECT_EQ(offsets.characterOffset(4), 2u);
    EXPECT_EQ(offsets.utf16Offset(3), 5u);
    offsets.replace(Range{0, 7}, u"");
    EXPECT_EQ(offsets.utf16Offset(2), 3u);
    EXPECT_EQ(offsets.characterOffset(5), 3u);
    EXPECT_EQ(ui::withoutLoneSurrogates(u"a\xD83D" u"b\xDC4D\U0001F44D"), u"a\uFFFDb\uFFFD\U0001F44D");
}

class MarkdownTextViewTest : public EditorViewTest {
protected:
    static double tagSize(GtkTextTag* tag)
    {
        PangoFontDescription* font = nullptr;
        g_object_get(tag, "font-desc", &font, nullptr);
        double size = font ? pango_font_description_get_size(font) / double(PANGO_SCALE) : 0;
        if (font)
            pango_font_description_free(font);
        return size;
    }
};

TEST_F(MarkdownTextViewTest, TypingAfterEmojiIsMirroredAndColouredAtItsUTF16Place)
{
    auto& h = open(false);
    ZMMarkdownTextView& view = *h.textView;
    h.set("👍🏽🇫🇷e\u0301 ‸");
    // Typed through GTK's buffer, as a person's keys are.
    GtkTextBuffer* buffer = view.textBuffer();
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert_interactive(buffer, &end, "**bold**", -1, TRUE);
    // Nothing is tagged inside the edit; once it is complete, the tags follow.
    EXPECT_EQ(view.string(), u"\U0001F44D\U0001F3FD\U0001F1EB\U0001F1F7e\u0301 **bold**");
    EXPECT_EQ(view.selectedRange(), (Range{19, 0}));
    view.flushPendingDisplay();
    const std::size_t b = view.string().find(u"bold");
    EXPECT_EQ(b, 13u);
    EXPECT_TRUE(tagIsBold(view.displayTagAtIndex(b)));
    EXPECT_TRUE(tagIsBold(view.displayTagAtIndex(b + 3)));
    EXPECT_FALSE(view.displayTagAtIndex(0)); // the body needs no tag
    // Equal neighbours share one tag: the four letters and the stars around them.
    EXPECT_EQ(view.displayTagAtIndex(b), view.displayTagAtIndex(b + 3));

    // Undo is the buffer's own, and the storage follows it.
    ASSERT_TRUE(view.canUndo());
    view.undo();
    view.flushPendingDisplay();
    EXPECT_EQ(view.string(), u"\U0001F44D\U0001F3FD\U0001F1EB\U0001F1F7e\u0301 ");
    view.redo();
    EXPECT_EQ(view.string().substr(b), u"bold**");

    // Characters GTK cannot hold keep their place: NUL is shown as its symbol and kept; a lone
    // surrogate becomes U+FFFD.
    view.setString(std::u16string(u"a\0b\xD800" u"c**d**", 10));
    GtkTextIter start, stop;
    gtk_text_buffer_get_bounds(buffer, &start, &stop);
    char* shown = gtk_text_buffer_get_text(buffer, &start, &stop, TRUE);
    EXPECT_STREQ(shown, "a\xE2\x90\x80" "b\xEF\xBF\xBD" "c**d**");
    g_free(shown);
    EXPECT_EQ(view.text(), std::string("a\0b\xEF\xBF\xBD" "c**d**", 12));
    view.setSelectedRange(Range{5, 0});
    view.insertText(u"x");
    EXPECT_EQ(view.text(), std::string("a\0b\xEF\xBF\xBD" "cx**d**", 13));
    view.flushPendingDisplay();
    EXPECT_TRUE(tagIsBold(view.displayTagAtIndex(9)));
}

TEST_F(MarkdownTextViewTest, WrappingAndVerticalMovesKeepTheirColumns)
{
    auto& h = open(false);
    ZMMarkdownTextView& view = *h.textView;
    h.set("abcd⟦efg⟧hi");
    view.wrapSelectedRangeWithString(u"**");
    EXPECT_EQ(h.state(), "abcd**⟦efg⟧**hi");

    // Up from a long line, across a short one, into a long one: the column of the start.
    h.set("0123456789\nab\n0123456789\n012345‸6789");
    view.moveUp();
    EXPECT_EQ(h.state(), "0123456789\nab\n012345‸6789\n0123456789");
    view.moveUp();
    EXPECT_EQ(h.state(), "0123456789\nab‸\n0123456789\n0123456789");
    view.moveUp();
    EXPECT_EQ(h.state(), "012345‸6789\nab\n0123456789\n0123456789");
    // Down again: a new run (the direction changed), from that column.
    view.moveDown();
    EXPECT_EQ(h.state(), "0123456789\nab‸\n0123456789\n0123456789");
    // A caret put elsewhere starts a new run with its own column.
    view.setSelectedRange(Range{16, 0});
    view.moveDown();
    EXPECT_EQ(h.state(), "0123456789\nab\n0123456789\n01‸23456789");
    // On the last line a move down leaves a caret at the selection's end; on the first, up at its start.
    h.set("01⟦23⟧45\nab");
    view.moveUp();
    EXPECT_EQ(h.state(), "01‸2345\nab");
}

TEST_F(MarkdownTextViewTest, TheWordCounterShowsOneLabelAboveTheText)
{
    auto& h = open(false);
    ZMMarkdownTextView& view = *h.textView;
    view.hideWordCounter(); // none yet: nothing happens
    h.set("Two words‸");
    view.showWordCounter();
    view.showWordCounter();
    ASSERT_TRUE(view.textCounter());
    auto label = view.counterLabel();
    std::size_t labels = 0;
    for (const auto& subview : view.superview()->subviews())
        labels += subview == label;
    EXPECT_EQ(labels, 1u);
    EXPECT_EQ(label->frame().origin.y, 2);
    EXPECT_EQ(label->frame().size.width, 200);
    EXPECT_TRUE(waitUntil([&] { return label->text() == "Chars 9 Words 2"; })) << label->text();
    view.insertText(u" more");
    EXPECT_TRUE(waitUntil([&] { return label->text() == "Chars 14 Words 3"; })) << label->text();

    view.willCloseDocument();
    EXPECT_FALSE(view.textCounter());
    EXPECT_FALSE(label->superview());
    view.resignFirstResponder();
    EXPECT_FALSE(view.becomeFirstResponder());
}

TEST_F(MarkdownTextViewTest, FindAndReplaceIgnoreCaseAndWrap)
{
    auto& h = open(false);
    ZMMarkdownTextView& view = *h.textView;
    h.set("Cat cat CAT dog‸");
    view.setSelectedRange(Range{5, 0});
    view.showSearchTextMode();
    EXPECT_TRUE(view.isFindNavigatorVisible());
    // The first match from the caret on; then back, and round from the first to the last.
    EXPECT_EQ(view.findText(u"cat"), 3u);
    EXPECT_EQ(view.selectedRange(), (Range{8, 3}));
    EXPECT_TRUE(view.findNext(true));
    EXPECT_EQ(view.selectedRange(), (Range{4, 3}));
    EXPECT_TRUE(view.findNext(true));
    EXPECT_TRUE(view.findNext(true));
    EXPECT_EQ(view.selectedRange(), (Range{8, 3}));
    EXPECT_EQ(view.findText(u"(x)"), 0u); // literal text, not a pattern
    EXPECT_FALSE(view.findNext());
    view.setSelectedRange(Range{4, 0});
    view.findText(u"CAT");
    EXPECT_EQ(view.replaceCurrentMatch(u"bird"), 1u);
    EXPECT_EQ(view.string(), u"Cat bird CAT dog");
    EXPECT_EQ(view.findMatches().size(), 2u);
    EXPECT_EQ(view.replaceAllMatches(u"$1\\"), 2u);
    EXPECT_EQ(view.string(), u"$1\\ bird $1\\ dog");
    view.undo();
    EXPECT_EQ(view.string(), u"Cat bird CAT dog");
    view.dismissFindNavigator();
    EXPECT_FALSE(view.isFindNavigatorVisible());
}

TEST_F(MarkdownTextViewTest, InsetsFollowTheDeviceTheSettingsAndTheKeyboard)
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setDouble(2.54, "markdownPageMarginLeft");
    defaults->setDouble(2.54, "markdownPageMarginRight");
    auto& h = open(false, ui::UIUserInterfaceIdiom::Pad);
    ui::UIEdgeInsets insets = h.textView->textContainerInset();
    EXPECT_EQ(insets.top, 22);
    EXPECT_EQ(insets.bottom, 8);
    EXPECT_NEAR(insets.left, 72, 1e-4);
    EXPECT_NEAR(insets.right, 72, 1e-4);

    // The keyboard's frame moves the text's bottom clear of it.
    auto post = [&](double y, double height) {
        fd::Dictionary info;
        info[ui::UIKeyboardFrameEndUserInfoKey] = ui::valueWithCGRect(ui::CGRectMake(0, y, 900, height));
        fd::NotificationCenter::defaultCenter().postNotification(ui::UIKeyboardDidShowNotification, nullptr, info);
        return gtk_text_view_get_bottom_margin(h.textView->textView());
    };
    const int row = static_cast<int>(ZMKeyRow::KeyHeight + 8);
    EXPECT_EQ(post(300, 250), 250 + 44 + row);
    EXPECT_EQ(post(5000, 250), 88 + row);
    EXPECT_EQ(h.textView->textContainerInset().bottom, 0);
    harness.reset();
    window->close();

    auto& phone = open(false, ui::UIUserInterfaceIdiom::Phone);
    EXPECT_EQ(phone.textView->textContainerInset().left, 22);
    EXPECT_EQ(phone.textView->textContainerInset().right, 22);
}

TEST_F(MarkdownTextViewTest, ScaleChangesWhatIsShownNotTheStorage)
{
    auto& h = open(false);
    ZMMarkdownTextView& view = *h.textView;
    h.set("# Head‸");
    GtkTextTag* heading = view.displayTagAtIndex(2);
    ASSERT_TRUE(heading);
    EXPECT_EQ(tagSize(heading), 20);
    view.setScale(1.5);
    EXPECT_EQ(tagSize(heading), 30);
    auto font = view.syntaxStorage().attributesAtIndex(2).find(platform::graphics::kCTFontAttributeName)->second.as<platform::graphics::UIFont>();
    EXPECT_EQ(font->pointSize(), 20);
}

TEST_F(MarkdownTextViewTest, BadInputOpensAndEditsWithinTheBounds)
{
    auto& h = open(false);
    ZMMarkdownTextView& view = *h.textView;
    std::string line;
    while (line.size() < (1u << 20))
        line += "*a _b_ **c** ";
    const std::string hostile[] = {
        line,                                  // a megabyte on one line
        std::string(100000, '*'),
        std::string(30000, '[') + std::string(30000, '('),
        "a\r\nb **c**\r\n",
    };
    for (const std::string& text : hostile) {
        view.setText(text);
        view.finishDeferredDisplay();
        view.setSelectedRange(Range{text.size() / 2, 0});
        view.insertText(u"**x**");
        view.flushPendingDisplay();
        EXPECT_EQ(view.string().size(), text.size() + 5);
        EXPECT_EQ(view.text().substr(text.size() / 2, 5), "**x**");
    }
    // GTK lays out the megabyte line in pieces, and the star line wrapped at any character: a
    // copy still takes the text's own spaces.
    view.setText(line);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(view.textBuffer(), &start, &end);
    EXPECT_GT(gtk_text_buffer_get_line_count(view.textBuffer()), 100);
    EXPECT_EQ(view.string().find(u'\u2029'), std::u16string::npos);
    view.setSelectedRange(Range{8000, 2000});
    view.becomeFirstResponder();
    g_signal_emit_by_name(view.textView(), "copy-clipboard");
    std::optional<std::string> copied;
    gdk_clipboard_read_text_async(gtk_widget_get_clipboard(GTK_WIDGET(view.textView())), nullptr,
                                  +[](GObject* clipboard, GAsyncResult* result, gpointer data) {
                                      char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr);
                                      *static_cast<std::optional<std::string>*>(data) = text ? text : "";
                                      g_free(text);
                                  },
                                  &copied);
    ASSERT_TRUE(waitUntil([&] { return copied.has_value(); }));
    EXPECT_EQ(*copied, line.substr(8000, 2000));
    view.setText(std::string(100000, '*'));
    view.flushPendingDisplay();
    GtkTextIter first;
    gtk_text_buffer_get_start_iter(view.textBuffer(), &first);
    bool charWrapped = false;
    GSList* tags = gtk_text_iter_get_tags(&first);
    for (GSList* item = tags; item; item = item->next) {
        gboolean set = FALSE;
        GtkWrapMode mode = GTK_WRAP_NONE;
        g_object_get(item->data, "wrap-mode-set", &set, "wrap-mode", &mode, nullptr);
        charWrapped |= set && mode == GTK_WRAP_CHAR;
    }
    g_slist_free(tags);
    EXPECT_TRUE(charWrapped);

    // A 10 MB text opens at once; colouring goes on in idle turns, and an edit is coloured at
    // once wherever it is.
    std::string big;
    while (big.size() < 10u * (1u << 20))
        big += "Some **bold** words and a [link](http://x.org).\n";
    view.setText(big);
    EXPECT_TRUE(view.syntaxStorage().hasDeferredProcessing());
    const std::size_t left = view.syntaxStorage().pendingRange().length;
    EXPECT_TRUE(waitUntil([&] { return view.syntaxStorage().pendingRange().length < left; }));
    view.setSelectedRange(Range{big.size(), 0});
    view.insertText(u"**end**");
    view.flushPendingDisplay();
    EXPECT_TRUE(tagIsBold(view.displayTagAtIndex(big.size() + 2)));
}

} // namespace
} // namespace quill::testing
