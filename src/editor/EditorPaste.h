#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/UIImage.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::editor {

class WebEditor;

// What a paste asks of the editor it pastes into, besides its page: operations of the editor's
// formatting, insertion, counter and menu code. The rich-text editors implement it; the names
// are the editor's own, so one override serves this and the editor's base.
class PasteEditor {
public:
    // The size of the text at the caret in the page's pixels (its points plus FONTSIZEOFFSET).
    virtual int getBiggestRealFontSizeInPointsFromSelection() = 0;
    // A picture inserted at the caret, as it comes: `insertImage:withAutoResize:` on the
    // rich-text page, `insertImage:withData:withAutoResize:` with no data on the LK pages.
    virtual void insertImage(const std::shared_ptr<const platform::graphics::UIImage>& image, bool autoResize) = 0;
    virtual void updateWordCounter() = 0;
    virtual void updatePageUpDownControl() = 0;
    virtual void updateContextualMenu() = 0;
    virtual void dismissProgressHUD() = 0;
    virtual void documentIsDirty() = 0;

protected:
    ~PasteEditor() = default;
};

// The clipboard as a paste reads it.
class PasteSource {
public:
    using Bytes = std::optional<platform::foundation::Data>;
    virtual ~PasteSource() = default;
    // The MIME types on offer now ("text/html", "image/png", "text/plain;charset=utf-8", ...).
    virtual std::vector<std::string> mimeTypes() const = 0;
    // Starts reading one type; `done` runs later on the main thread with the bytes, or nothing
    // when the reading failed or passed `maximumBytes`, or never (an owner that does not
    // answer). Calling the answer cancels the reading: `done` then never runs.
    virtual std::function<void()> read(const std::string& mimeType, std::size_t maximumBytes,
                                       std::function<void(Bytes)> done) = 0;
};

// The display's clipboard (the general pasteboard).
std::shared_ptr<PasteSource> generalPasteSource();

// Paste into a rich-text editor's page. The clipboard is read without blocking, one type at a
// time, each within a time limit and a size limit; what it gives is inserted at the caret:
//
// - `pasteRichText2` takes "text/html" (a fragment is sanitised and inserted in the font,
//   size and colour at the caret; a whole page gives its plain text, with line breaks and its
//   web addresses as links), else a PNG or JPEG picture (scaled down to fit 650 x 650 points),
//   else the plain text (through the rich-text writer), else the text of "text/rtf" (through
//   the RTF reader). HTML that is not UTF-8 gives way to the plain text.
// - `paste2` takes the picture, else the plain text as it is, with line breaks.
//
// Every text enters the insert scripts through the JavaScript-string escaper. A paste asked
// for while one is under way runs after it. Main thread only. The editor owns it; whatever is
// still being read when it goes is dropped.
class EditorPaste {
public:
    EditorPaste(WebEditor& page, PasteEditor& editor);
    ~EditorPaste();
    EditorPaste(const EditorPaste&) = delete;
    EditorPaste& operator=(const EditorPaste&) = delete;

    // `paste:`: the page's paste message (its own paste cancelled).
    void paste() { pasteRichText2(); }
    // `pasteRichText:`: the edit menu's paste.
    void pasteRichText() { pasteRichText2(); }
    void pasteRichText2();
    void paste2();

    // A paste is reading the clipboard or waiting for its turn.
    bool isPasting() const { return busy_; }

    // Seconds a type may take to arrive before the paste goes on without it.
    static constexpr double DefaultReadTimeLimit = 5;
    // Bytes read of one type at most; a type with more is left out.
    static constexpr std::size_t MaximumBytes = std::size_t{64} << 20;
    // Pastes that may wait for their turn; more are not taken.
    static constexpr std::size_t MaximumWaiting = 16;
    void setReadTimeLimit(double seconds) { readTimeLimit_ = seconds; }
    // The clipboard read (the display's, unless a test gives another).
    void setSource(std::shared_ptr<PasteSource> source) { source_ = std::move(source); }

    // The largest picture pasted, in points; larger ones are scaled down to fit.
    static constexpr platform::graphics::Size MaximumImageSize = {650, 650};

private:
    enum class Kind { Rich, Plain };
    enum class Step { HTML, Image, Text, RTF, Nothing };

    void start(Kind kind);
    void advance(Step step);
    bool offers(const std::string& mimeType) const;
    std::string textType() const;
    void read(const std::string& mimeType, std::function<void(PasteSource::Bytes)> then);
    void stopReading();
    void forgetReading();

    void takeHTML(PasteSource::Bytes bytes);
    void takeWholePageText(PasteSource::Bytes bytes, const std::string& html);
    void takeImage(PasteSource::Bytes bytes, Step onFailure);
    void takeText(PasteSource::Bytes bytes);
    void takeRTF(PasteSource::Bytes bytes);

    bool pageTakesInsert() const;
    bool insertStyled(const std::string& html);
    bool insertPlain(const std::string& text);
    void finish();

    WebEditor& page_;
    PasteEditor& editor_;
    std::shared_ptr<PasteSource> source_;
    double readTimeLimit_ = DefaultReadTimeLimit;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool busy_ = false;
    Kind kind_ = Kind::Rich;
    std::vector<std::string> types_;
    std::vector<Kind> waiting_;
    std::function<void()> cancelRead_;
    std::shared_ptr<platform::foundation::Timer> timeLimit_;
};

// `rectForSelectedText`: the selection's rectangle as the page reports it ("{{x, y}, {w, h}}");
// empty when the page gives none.
platform::graphics::Rect rectForSelectedText(const WebEditor& page);

} // namespace quill::editor
