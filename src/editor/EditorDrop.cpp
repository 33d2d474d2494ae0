/*
 * Puts the text and the JPEG pictures of a drag session into the editor's page. A drop target on
 * the web view's host accepts a session when textOf() finds something to paste. Performing the
 * drop moves the page's caret to the drop point, pastes the text there, and then inserts the
 * pictures one by one. Acceptance and paste use the same text filter, so both judge a session
 * alike. A paste still running after the drop is kept in pastes_ until a later drop finds it
 * finished.
 */
#include "editor/EditorDrop.h"

#include "editor/EditorInsertions.h"
#include "editor/EditorPaste.h"
#include "editor/WebEditorController.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/web/WebKitPageEngine.h"

#include <webkit/webkit.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using platform::graphics::UIImage;

namespace {

// A drop's text formats as the paste reads a clipboard: each answered at once.
class DropPasteSource final : public PasteSource {
public:
    // The pairs are held by value, so the paste can still read them after the drag session is
    // gone.
    explicit DropPasteSource(std::vector<std::pair<std::string, fd::Data>> content) : content_(std::move(content)) {}
    std::vector<std::string> mimeTypes() const override
    {
        // Types come in the order of the content and may repeat: two dropped items with HTML list
        // "text/html" twice, and read() answers with the first of them.
        std::vector<std::string> types;
        for (const auto& [mime, data] : content_)
            types.push_back(mime);
        return types;
    }
    std::function<void()> read(const std::string& mimeType, std::size_t maximumBytes, std::function<void(Bytes)> done) override
    {
        for (const auto& [mime, data] : content_)
            if (mime == mimeType) {
                // The first entry of the type settles the answer. One over the limit gives
                // nothing, just as a missing type does, and later entries of that type are not
                // tried.
                done(data.size() <= maximumBytes ? Bytes(data) : std::nullopt);
                // done has already run, so the returned function is empty; a caller has to test it
                // before calling it.
                return {};
            }
        done(std::nullopt);
        return {};
    }

private:
    std::vector<std::pair<std::string, fd::Data>> content_;
};

// The text formats a drop may paste, by their type identifier and the MIME type the paste reads.
constexpr std::pair<const char*, const char*> TextFormats[] = {
    {ui::UIPasteboardTypeHTML, "text/html"},
    {ui::UIPasteboardTypeRTF, "text/rtf"},
    {ui::UIPasteboardTypeUTF8PlainText, "text/plain;charset=utf-8"},
};

// The page's caret moved to a point of the page (CSS pixels), when the point is in its text.
constexpr const char* TextCaretAtPoint =
    "(function(x,y){var c=document.getElementById('content');var r=document.caretRangeFromPoint?document.caretRangeFromPoint(x,y):null;"
    "if(!c||!r||!c.contains(r.startContainer))return false;c.focus();var s=window.getSelection();s.removeAllRanges();s.addRange(r);"
    "return true;})(%f,%f)";
// The component editor's text lives in an iframe, so the point is first moved to the frame's own
// origin: x 300 with the frame's left edge at 40 becomes 260. Like the script above, it returns
// false and leaves the selection alone when the point is outside the text.
constexpr const char* ComponentCaretAtPoint =
    "(function(x,y){var ed=tinymce.activeEditor;if(!ed)return false;var f=ed.iframeElement.getBoundingClientRect();var d=ed.getDoc();"
    "var r=d.caretRangeFromPoint?d.caretRangeFromPoint(x-f.left,y-f.top):null;if(!r||!ed.getBody().contains(r.startContainer))return false;"
    "ed.focus();ed.selection.setRng(r);return true;})(%f,%f)";

// Lines of a text without blanks and line ends around them; empty lines left out.
std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes the end of the text, so a last line without a line end is taken too.
    // " a\r\n\nb" gives "a" and "b": the middle line is empty and dropped, and start then passes
    // the size and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.empty())
            lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

EditorDrop::EditorDrop(WebEditorController& editor) : editor_(editor) {}

EditorDrop::~EditorDrop()
{
    // The interaction was given this object as its delegate and is shared with the view, so it has
    // to leave the view before the object is gone.
    if (interaction_ && interaction_->view())
        interaction_->view()->removeInteraction(interaction_.get());
}

void EditorDrop::prepareWebViewText()
{
    // A call without a host or before the toolkit is up changes nothing and can be repeated later.
    // Once an interaction exists, further calls do nothing, so the host gets just one.
    auto host = editor_.webViewHost();
    if (!host || interaction_ || !ui::isToolkitInitialized())
        return;
    interaction_ = std::make_shared<ui::UIDropInteraction>(this);
    // Before the web view's own drop target: it would put a dropped file's address into the page.
    interaction_->setCapturesBeforeChildren(true);
    host->addInteraction(interaction_);
    host->setUserInteractionEnabled(true);
}

bool EditorDrop::looksLikeJPEG(std::string_view bytes)
{
    // The length is tested first, so shorter input is simply not a JPEG. The casts matter where
    // char is signed: the byte 0xFF would otherwise compare as -1.
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           static_cast<unsigned char>(bytes[2]) == 0xFF;
}

std::optional<fd::Data> EditorDrop::readDroppedFile(const std::string& path, bool onlyJPEG)
{
    // Opened once without waiting (a pipe would block), then judged by what was opened.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<fd::Data> result;
    char head[3] = {};
    // The size limit is checked before any content is read, and a negative size turns into a huge
    // unsigned one and fails it. pread leaves the file position at 0, so the loop below still
    // reads from the first byte. With onlyJPEG a file under three bytes fails here.
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= MaximumFileBytes &&
        (!onlyJPEG || (::pread(file, head, sizeof head, 0) == sizeof head && looksLikeJPEG(std::string_view(head, sizeof head))))) {
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        bool failed = false;
        // The file may have grown since: one byte more than allowed is read to see it.
        while (!failed) {
            // A full buffer must grow before the next read, because a read of length 0 returns 0
            // and would look like the end of the file. An empty buffer grows to 4096 bytes and one
            // of 10000 to 20000, up to one byte over the limit.
            if (got == bytes.size()) {
                if (bytes.size() > MaximumFileBytes)
                    break;
                bytes.resize(std::min(MaximumFileBytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
            }
            const ssize_t n = ::read(file, bytes.data() + got, bytes.size() - got);
            // A read interrupted by a signal is tried again; another error gives up the whole
            // file, so a partial one is not returned.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failed = true;
            else if (n == 0)
                break;
            else
                got += static_cast<std::size_t>(n);
        }
        if (!failed && got <= MaximumFileBytes) {
            // Cuts off the unused part of the buffer, which is there after growing or when the
            // file became shorter than its reported size.
            bytes.resize(got);
            result = fd::Data(std::move(bytes));
        }
    }
    ::close(file);
    return result;
}

std::vector<std::pair<std::string, fd::Data>> EditorDrop::textOf(const ui::UIDropSession& session) const
{
    // The paths and addresses of the dropped files: a text that only names them is not text.
    std::vector<std::string> files;
    // All items are asked for their files before any text is looked at, since a path list may come
    // in an earlier item than the file. The callbacks write to local variables by reference, so
    // they must run before loadItemForTypeIdentifier returns.
    for (const auto& item : session.items())
        if (item.itemProvider)
            item.itemProvider->loadItemForTypeIdentifier(ui::UITypeIdentifierFileURL, [&](std::optional<ui::NSItemProviderItem> answer) {
                if (answer && answer->fileURL) {
                    // Both spellings are kept because a list offered as text may use either the
                    // plain path or the URL.
                    files.push_back(answer->fileURL->path());
                    files.push_back(answer->fileURL->absoluteString());
                }
            });
    std::vector<std::pair<std::string, fd::Data>> text;
    for (const auto& item : session.items()) {
        if (!item.itemProvider)
            continue;
        const auto& types = item.itemProvider->registeredTypeIdentifiers();
        for (const auto& [type, mime] : TextFormats) {
            // Only registered formats are loaded. An item with HTML and plain text yields both, in
            // the order of TextFormats.
            if (std::find(types.begin(), types.end(), type) == types.end())
                continue;
            item.itemProvider->loadItemForTypeIdentifier(type, [&, mime = mime, type = type](std::optional<ui::NSItemProviderItem> answer) {
                if (!answer || answer->fileURL)
                    return;
                if (std::string_view(type) == ui::UIPasteboardTypeUTF8PlainText && !files.empty()) {
                    auto lines = linesOf(answer->data);
                    // The text is dropped only if every non-empty line is one of the files; two
                    // paths followed by "see these" are kept whole. The emptiness test is needed
                    // because all_of is true for no lines, which would drop blank text. HTML and
                    // RTF are not compared.
                    if (!lines.empty() && std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
                            return std::find(files.begin(), files.end(), line) != files.end();
                        }))
                        return;
                }
                text.emplace_back(mime, answer->data);
            });
        }
    }
    return text;
}

bool EditorDrop::dropInteractionCanHandleSession(ui::UIDropInteraction&, const ui::UIDropSession& session)
{
    // The text is loaded here only to see whether there is any; performing the drop loads it
    // again.
    if (textOf(session).empty())
        return false;
    editor_.documentIsDirty();
    return true;
}

ui::UIDropProposal EditorDrop::dropInteractionSessionDidUpdate(ui::UIDropInteraction&, const ui::UIDropSession&)
{
    latestDropProposal_ = ui::UIDropProposal(ui::UIDropOperation::Copy);
    return *latestDropProposal_;
}

void EditorDrop::dropInteractionPerformDrop(ui::UIDropInteraction& interaction, const ui::UIDropSession& session)
{
    // The caret has to be placed first, because the paste goes in at the caret.
    placeCaretAt(session.locationInView(interaction.view()));
    _performMoveForDragItems(session);
}

// The caret goes where the drop landed: the host's point in the page's coordinates.
void EditorDrop::placeCaretAt(ui::CGPoint point)
{
    auto view = editor_.webViewEditor();
    auto host = editor_.webViewHost();
    if (!view)
        return;
    // The host's point is used as it is when the engine is not WebKit's or the conversion fails.
    double x = point.x, y = point.y;
    if (auto* engine = dynamic_cast<platform::web::WebKitPageEngine*>(&view->realWebView()); engine && host && host->widget()) {
        graphene_point_t from = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), to;
        if (gtk_widget_compute_point(host->widget(), engine->widget(), &from, &to)) {
            // Widget coordinates include the page zoom and CSS pixels do not: 300 at zoom 1.5 is
            // 200. A zoom of 0 is treated as 1 to avoid dividing by it.
            const double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(engine->widget()));
            x = to.x / (zoom > 0 ? zoom : 1);
            y = to.y / (zoom > 0 ? zoom : 1);
        }
    }
    // This waits for the page, so the caret is in place before the paste starts. The script's
    // answer is not used: for a point outside the text the caret stays where it was, and the text
    // goes there.
    editor_.evaluateSynchronously(fd::format(editor_.variant() == EditorVariant::Text ? TextCaretAtPoint : ComponentCaretAtPoint, x, y),
                                  WebEditorController::PageQueryTimeout);
}

void EditorDrop::_performMoveForDragItems(const ui::UIDropSession& session)
{
    // The text first, through the paste at the caret.
    std::erase_if(pastes_, [](const std::unique_ptr<EditorPaste>& paste) { return !paste->isPasting(); });
    if (auto text = textOf(session); !text.empty()) {
        auto paste = std::make_unique<EditorPaste>(editor_, editor_);
        paste->setSource(std::make_shared<DropPasteSource>(std::move(text)));
        paste->pasteRichText2();
        // A paste that finished within the call is destroyed here; a running one must outlive this
        // method and moves to pastes_.
        if (paste->isPasting())
            pastes_.push_back(std::move(paste));
    }

    // Then every JPEG picture, as bytes or as a file, known by its first bytes.
    bool refused = false;
    for (const auto& item : session.items()) {
        if (!item.itemProvider)
            continue;
        std::optional<fd::Data> bytes;
        // The claim decides whether a failure is reported: an item that does not call itself a
        // JPEG and yields no JPEG bytes is passed over silently.
        bool claimsJPEG = item.itemProvider->hasItemConformingToTypeIdentifier(ui::UIPasteboardTypeJPEG);
        item.itemProvider->loadItemForTypeIdentifier(ui::UITypeIdentifierFileURL, [&](std::optional<ui::NSItemProviderItem> answer) {
            if (answer && answer->fileURL)
                bytes = readDroppedFile(answer->fileURL->path(), true);
        });
        // The item's own bytes are asked for only when no JPEG file could be read.
        if (!bytes && claimsJPEG)
            item.itemProvider->loadItemForTypeIdentifier(ui::UIPasteboardTypeJPEG, [&](std::optional<ui::NSItemProviderItem> answer) {
                if (answer && !answer->fileURL)
                    bytes = answer->data;
            });
        // Bytes that came straight from the item have not been checked yet, so their beginning is
        // tested here whatever type was claimed.
        if (!bytes || !looksLikeJPEG(*bytes)) {
            refused = refused || claimsJPEG;
            continue;
        }
        auto image = UIImage::uprightImageWithData(*bytes, std::nullopt); // unscaled, upright by its EXIF orientation
        if (image && image->hasPixels())
            editor_.insertions().insertImage(image, true); // says itself when it cannot
        else
            refused = true;
    }
    // One message covers the whole drop, however many pictures failed.
    if (refused)
        editor_.insertions().showHUDError(ui::NSLocalizedString("The picture could not be read.", ""));
    // Markers that came with the drop are numbered in order with the others.
    editor_.evaluate("updateFootnoteIndex();");
}

} // namespace quill::editor
