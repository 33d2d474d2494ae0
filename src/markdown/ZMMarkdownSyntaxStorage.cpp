#include "markdown/ZMMarkdownSyntaxStorage.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/UIFontFontTraits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace quill {

namespace fd = platform::foundation;
namespace gr = platform::graphics;
using fd::AttributeDictionary;
using fd::Range;

namespace {

constexpr bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

constexpr bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || isLineTerminator(c); }

// The start of the line holding `index`, looking back at most `limit` units; nothing when the
// line starts further back.
std::optional<std::size_t> findLineStart(std::u16string_view text, std::size_t index, std::size_t limit)
{
    std::size_t i = std::min(index, text.size());
    // Between the two characters of "\r\n" is inside the line they end.
    if (i > 0 && i < text.size() && text[i - 1] == u'\r' && text[i] == u'\n')
        --i;
    const std::size_t stop = i > limit ? i - limit : 0;
    while (i > stop) {
        if (isLineTerminator(text[i - 1]))
            return i;
        --i;
    }
    if (i == 0)
        return 0;
    return std::nullopt;
}

// The end of the line holding `index`, after its line end ("\r\n" counts as one), looking
// ahead at most `limit` units; nothing when the line ends further on.
std::optional<std::size_t> findLineEnd(std::u16string_view text, std::size_t index, std::size_t limit)
{
    std::size_t i = std::min(index, text.size());
    if (i > 0 && i < text.size() && text[i - 1] == u'\r' && text[i] == u'\n')
        return i + 1;
    const std::size_t stop = text.size() - i > limit ? i + limit : text.size();
    for (; i < stop; ++i) {
        if (isLineTerminator(text[i]))
            return i + (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1);
    }
    if (i == text.size())
        return i;
    return std::nullopt;
}

// The usual size of what is styled in one go.
constexpr std::size_t PieceLength = 4096;

// How far a window's edge moves to reach a blank, so that a word is not cut in two.
constexpr std::size_t WindowSlack = 64;

std::size_t notInsidePair(std::u16string_view text, std::size_t i)
{
    return i > 0 && i < text.size() && fd::isLowSurrogate(text[i]) && fd::isHighSurrogate(text[i - 1]) ? i - 1 : i;
}

// A window start at or before `i`, just after a blank when one is near, never before `floor`.
std::size_t windowStart(std::u16string_view text, std::size_t i, std::size_t floor)
{
    for (std::size_t j = i, n = 0; j > floor && n < WindowSlack; --j, ++n)
        if (isBlank(text[j - 1]))
            return j;
    return std::max(notInsidePair(text, i), floor);
}

// A window end at or after `i`, at a blank when one is near.
std::size_t windowEnd(std::u16string_view text, std::size_t i)
{
    i = std::min(i, text.size());
    for (std::size_t j = i, n = 0; j < text.size() && n < WindowSlack; ++j, ++n)
        if (isBlank(text[j]))
            return j;
    return notInsidePair(text, i);
}

std::optional<gr::UIFont> installedFont(const std::string& name, double size)
{
    auto font = gr::UIFont::fontWithName(name, size);
    if (font && !font->filePath().empty())
        return font;
    return std::nullopt;
}

gr::UIColor colorOf(const SyntaxColor& color) { return gr::UIColor::colorWithRed(color.red, color.green, color.blue); }

template <class T>
fd::AttributeValue object(T value)
{
    return fd::AttributeValue(std::make_shared<T>(std::move(value)));
}

// The settings store alignment as the platform numbered it; paragraph styles number it as the
// text system does.
std::int8_t paragraphAlignment(std::int64_t alignment)
{
    switch (alignment) {
    case 1: return gr::TextAlignmentCenter;
    case 2: return gr::TextAlignmentRight;
    case 3: return gr::TextAlignmentJustified;
    case 4: return gr::TextAlignmentNatural;
    default: return gr::TextAlignmentLeft;
    }
}

} // namespace

ZMMarkdownSyntaxStorage::ZMMarkdownSyntaxStorage() = default;
ZMMarkdownSyntaxStorage::~ZMMarkdownSyntaxStorage() = default;

// --- Body style

void ZMMarkdownSyntaxStorage::buildBody()
{
    if (bodyBuilt_)
        return;
    bodyBuilt_ = true;
    auto defaults = fd::UserDefaults::standardUserDefaults();
    if (!bodyFont_) {
        double size = defaults->doubleForKey("markdownDefaultFontSize");
        if (size == 0) {
            size = 16;
            defaults->setDouble(size, "markdownDefaultFontSize");
        }
        const std::string name = defaults->stringForKey("markdownDefaultFont").value_or("Cousine");
        // A font that is not on this machine gives way to Cousine, then to the desktop's
        // fixed-width font.
        bodyFont_ = installedFont(name, size);
        if (!bodyFont_)
            bodyFont_ = installedFont("Cousine", size);
        if (!bodyFont_)
            bodyFont_ = gr::UIFont::monospacedFont(size);
    }
    if (!bodyForegroundColor_) {
        bodyForegroundColor_ = gr::UIColor::blackColor();
        if (auto archived = defaults->objectForKey("markdownDefaultFontColor")) {
            if (auto color = gr::UIColor::fromArchive(*archived))
                bodyForegroundColor_ = *color;
            else
                fd::NSLog("Failed to unarchive font color: %@", "the setting holds no colour");
        }
    }
    if (bodyTextAlignment_ == 0)
        bodyTextAlignment_ = defaults->integerForKey("markdownDefaultAlignment");
    bodyLineSpacing_ = defaults->doubleForKey("markdownDefaultLineSpacing") * 6;
    bodyFirstLineIndent_ = defaults->doubleForKey("markdownDefaultFirstLineIndent") * 6;
}

const AttributeDictionary& ZMMarkdownSyntaxStorage::bodyAttributes()
{
    if (!bodyAttributes_.empty())
        return bodyAttributes_;
    buildBody();
    gr::NSMutableParagraphStyle paragraph;
    paragraph.setAlignment(paragraphAlignment(bodyTextAlignment_));
    paragraph.setMinimumLineSpacing(bodyLineSpacing_);
    paragraph.setFirstLineHeadIndent(bodyFirstLineIndent_);
    bodyAttributes_ = AttributeDictionary{
        {std::string(gr::kCTFontAttributeName), object(*bodyFont_)},
        {std::string(gr::kCTForegroundColorAttributeName), object(*bodyForegroundColor_)},
        {std::string(gr::kCTParagraphStyleAttributeName), object(gr::NSParagraphStyle(paragraph))},
        {std::string(gr::kCTUnderlineStyleAttributeName), fd::AttributeValue(0)},
    };
    return bodyAttributes_;
}

const gr::UIFont& ZMMarkdownSyntaxStorage::bodyFont()
{
    buildBody();
    return *bodyFont_;
}

gr::UIColor ZMMarkdownSyntaxStorage::bodyForegroundColor()
{
    buildBody();
    return *bodyForegroundColor_;
}

std::int64_t ZMMarkdownSyntaxStorage::bodyTextAlignment()
{
    buildBody();
    return bodyTextAlignment_;
}

double ZMMarkdownSyntaxStorage::bodyLineSpacing()
{
    buildBody();
    return bodyLineSpacing_;
}

double ZMMarkdownSyntaxStorage::bodyFirstLineIndent()
{
    buildBody();
    return bodyFirstLineIndent_;
}

double ZMMarkdownSyntaxStorage::bodyFontSize()
{
    if (bodyFontSize_ == 0)
        bodyFontSize_ = 16;
    return bodyFontSize_;
}

void ZMMarkdownSyntaxStorage::bodyChanged()
{
    bodyAttributes_.clear();
    if (rules_)
        buildRuleAttributes();
    if (length() == 0)
        return;
    // Everything shows the new body: the whole text is styled again, a chunk now.
    beginEditing();
    backingStore().setAttributes(bodyAttributes(), Range{0, length()});
    edited(EditedAttributes, Range{0, length()}, 0);
    pending_ = {};
    editWindow_.reset();
    addPending(styleFrom(0, length(), ChunkLength, false), length());
    endEditing();
}

void ZMMarkdownSyntaxStorage::setBodyFont(const gr::UIFont& font)
{
    buildBody();
    bodyFont_ = font;
    bodyChanged();
}

void ZMMarkdownSyntaxStorage::setBodyForegroundColor(const gr::UIColor& color)
{
    buildBody();
    bodyForegroundColor_ = color;
    bodyChanged();
}

void ZMMarkdownSyntaxStorage::setBodyTextAlignment(std::int64_t alignment)
{
    buildBody();
    bodyTextAlignment_ = alignment;
    bodyChanged();
}

void ZMMarkdownSyntaxStorage::setBodyLineSpacing(double spacing)
{
    buildBody();
    bodyLineSpacing_ = spacing * 6;
    bodyChanged();
}

void ZMMarkdownSyntaxStorage::setBodyFirstLineIndent(double indent)
{
    buildBody();
    bodyFirstLineIndent_ = indent * 6;
    bodyChanged();
}

void ZMMarkdownSyntaxStorage::setBodyFontSize(double size)
{
    buildBody();
    bodyFontSize_ = size;
    bodyFont_ = bodyFont_->fontWithSize(size);
    bodyChanged();
}

// --- Rules

const std::vector<ZMMarkdownSyntaxStorage::Rule>& ZMMarkdownSyntaxStorage::rules()
{
    if (rules_)
        return *rules_;
    rules_.emplace();
    for (const SyntaxRule& entry : isTeXSyntax_ ? texSyntaxRules() : markdownSyntaxRules()) {
        auto same = std::find_if(rules_->begin(), rules_->end(), [&](const Rule& rule) {
            return rule.expression && rule.expression->pattern() == fd::utf16(entry.pattern);
        });
        if (same != rules_->end()) {
            same->style = entry.style;
            continue;
        }
        fd::Error error;
        auto expression = fd::RegularExpression::create(std::string_view(entry.pattern), fd::RegularExpression::Options::AnchorsMatchLines, &error);
        if (!expression) {
            fd::NSLog("Regex %@ error: %@", entry.pattern, error.message);
            continue;
        }
        rules_->push_back(Rule{std::move(expression), entry.style, {}});
    }
    buildRuleAttributes();
    return *rules_;
}

void ZMMarkdownSyntaxStorage::buildRuleAttributes()
{
    const gr::UIFont& body = bodyFont();
    const double size = body.pointSize();
    auto heading = [&](double at) {
        gr::UIFont font = body.fontWithSize(at);
        return gr::boldFont(font).value_or(font);
    };
    // Heading sizes: twice the whole number nearest to a share of the body size (20 and 18 for 16).
    const double level1 = 2 * std::round(size * 0.6);
    const double level2 = 2 * std::round(size * 0.55);
    for (Rule& rule : *rules_) {
        AttributeDictionary attributes;
        std::optional<gr::UIFont> font;
        switch (rule.style.font) {
        case SyntaxStyle::Font::Unchanged: break;
        case SyntaxStyle::Font::Body: font = body; break;
        case SyntaxStyle::Font::Heading: font = heading(size); break;
        case SyntaxStyle::Font::HeadingLevel2: font = heading(level2); break;
        case SyntaxStyle::Font::HeadingLevel1: font = heading(level1); break;
        case SyntaxStyle::Font::Bold: font = gr::boldFont(body); break;
        case SyntaxStyle::Font::Italic: font = gr::italicFont(body); break;
        case SyntaxStyle::Font::BoldItalic: font = gr::boldItalicFont(body); break;
        }
        // A rule whose face the body font lacks is left out (it keeps no attributes).
        if (rule.style.font != SyntaxStyle::Font::Unchanged && !font) {
            rule.attributes.clear();
            continue;
        }
        if (font)
            attributes.insert_or_assign(gr::kCTFontAttributeName, object(*font));
        if (rule.style.color)
            attributes.insert_or_assign(gr::kCTForegroundColorAttributeName, object(colorOf(*rule.style.color)));
        if (rule.style.background)
            attributes.insert_or_assign(gr::NSBackgroundColorAttributeName, object(colorOf(*rule.style.background)));
        if (rule.style.underline)
            attributes.insert_or_assign(gr::kCTUnderlineStyleAttributeName, fd::AttributeValue(static_cast<int>(gr::UnderlineStyleSingle)));
        if (rule.style.underlineColor)
            attributes.insert_or_assign(gr::NSUnderlineColorAttributeName, object(colorOf(*rule.style.underlineColor)));
        if (rule.style.strikethrough)
            attributes.insert_or_assign(gr::NSStrikethroughStyleAttributeName, fd::AttributeValue(static_cast<int>(gr::UnderlineStyleSingle)));
        rule.attributes = std::move(attributes);
    }
}

// --- Styling

void ZMMarkdownSyntaxStorage::applyStylesToRange(Range range)
{
    const std::u16string& text = string();
    range.location = std::min(range.location, text.size());
    range.length = std::min(range.length, text.size() - range.location);
    if (range.length == 0)
        return;
    setStyles(range, stylesForRange(range, bodyAttributes(), rules()));
}

fd::MutableAttributedString ZMMarkdownSyntaxStorage::stylesForRange(Range range, const AttributeDictionary& body,
                                                                   const std::vector<Rule>& table) const
{
    const std::u16string& text = string();
    fd::MutableAttributedString styled(text.substr(range.location, range.length), body);
    fd::RegularExpression::SearchOptions options;
    options.timeLimitSteps = MatchingBudgetSteps;
    options.seeSurroundingText = true;
    for (const Rule& rule : table) {
        if (rule.attributes.empty())
            continue;
        rule.expression->enumerateMatches(text, range, options, [&](const fd::TextCheckingResult& match, bool&) {
            Range group = match.rangeAtIndex(1);
            if (group.location != Range::NotFound && group.length > 0)
                styled.addAttributes(rule.attributes, Range{group.location - range.location, group.length});
        });
    }
    return styled;
}

void ZMMarkdownSyntaxStorage::setStyles(Range range, const fd::MutableAttributedString& styled)
{
    beginEditing();
    backingStore().setAttributeRuns(range, styled);
    edited(EditedAttributes, range, 0);
    endEditing();
}

void ZMMarkdownSyntaxStorage::applyStylesToPieces(const std::vector<Range>& pieces)
{
    if (pieces.size() < 2) {
        for (Range piece : pieces)
            applyStylesToRange(piece);
        return;
    }
    // The pieces are matched on this thread and on up to three of the global queue's, each
    // taking the next piece not yet taken; a helper that starts after all are taken does
    // nothing, so the wait is only for pieces under way. The storage is not changed meanwhile.
    struct Work {
        std::vector<Range> pieces;
        std::vector<std::optional<fd::MutableAttributedString>> styled;
        std::atomic<std::size_t> next{0};
        std::size_t done = 0;
        std::mutex mutex;
        std::condition_variable finished;
    };
    auto work = std::make_shared<Work>();
    work->pieces = pieces;
    work->styled.resize(pieces.size());
    const AttributeDictionary& body = bodyAttributes();
    const std::vector<Rule>& table = rules();
    auto run = [this, &body, &table](Work& w) {
        for (std::size_t i; (i = w.next++) < w.pieces.size();) {
            w.styled[i] = stylesForRange(w.pieces[i], body, table);
            std::lock_guard lock(w.mutex);
            if (++w.done == w.pieces.size())
                w.finished.notify_all();
        }
    };
    const std::size_t helpers = std::min<std::size_t>({pieces.size() - 1, 3, std::max(1u, std::thread::hardware_concurrency()) - 1});
    for (std::size_t h = 0; h < helpers; ++h)
        fd::globalQueue(fd::QueuePriority::High).async([work, run] { run(*work); });
    run(*work);
    {
        std::unique_lock lock(work->mutex);
        work->finished.wait(lock, [&] { return work->done == work->pieces.size(); });
    }
    for (std::size_t i = 0; i < pieces.size(); ++i)
        setStyles(pieces[i], *work->styled[i]);
}

std::size_t ZMMarkdownSyntaxStorage::styleFrom(std::size_t from, std::size_t to, std::size_t budget, bool editWindow)
{
    const std::u16string& text = string();
    to = std::min(to, text.size());
    std::size_t cursor = std::min(from, to);
    std::size_t styled = 0;
    // Consecutive short lines are styled together.
    std::size_t runStart = 0, runEnd = 0;
    std::vector<Range> pieces;
    auto cut = [&] {
        if (runEnd > runStart)
            pieces.push_back(Range{runStart, runEnd - runStart});
        runStart = runEnd = 0;
    };
    auto flush = [&] {
        cut();
        applyStylesToPieces(pieces);
        pieces.clear();
    };
    // The lines from the one holding `from` to the one holding `to`, both included (an edit that
    // ends a line restyles the line after it too).
    bool first = true;
    while (first || cursor <= to) {
        if (styled >= budget)
            break;
        auto start = findLineStart(text, cursor, LongLineLength);
        auto end = findLineEnd(text, cursor, LongLineLength);
        if (start && end && *end - *start <= LongLineLength) {
            if (!first && *end <= cursor)
                break; // no line after the last
            first = false;
            // Pieces of a few thousand units, cut between paragraphs where one ends: what a rule
            // matches across lines (a fenced block) lies in one piece.
            const std::size_t sofar = runEnd - runStart;
            if (runEnd != *start || (sofar >= PieceLength && *end - *start <= 2) || sofar >= 4 * PieceLength)
                cut();
            if (runEnd == 0 && runStart == 0)
                runStart = *start;
            runEnd = *end;
            styled += *end - *start;
            cursor = *end;
            continue;
        }
        first = false;
        // A long line: a window around the part of the edit in it.
        flush();
        const std::size_t floor = start.value_or(0);
        const std::size_t windowFrom = windowStart(text, std::max(cursor >= WindowRadius ? cursor - WindowRadius : 0, floor), floor);
        const std::size_t reach = std::min(to, cursor + WindowRadius);
        std::size_t windowTo = windowEnd(text, std::max(reach, cursor) + WindowRadius);
        if (end)
            windowTo = std::min(windowTo, *end);
        const Range window{windowFrom, windowTo - windowFrom};
        if (editWindow)
            keepOneEditWindow(window);
        applyStylesToRange(window);
        styled += windowTo - windowFrom;
        if (to < windowTo) {
            cursor = to + 1;
            break;
        }
        // The rest of this line keeps its body style.
        cursor = end ? *end : *findLineEnd(text, windowTo, text.size());
    }
    flush();
    return std::min(std::max(cursor, from), to);
}

void ZMMarkdownSyntaxStorage::keepOneEditWindow(Range window)
{
    // The window edited before, elsewhere, goes back to the body style: a long line has its
    // colours where it is being edited, and so never gathers more of them than a window holds.
    if (editWindow_ && fd::intersection(*editWindow_, window).length == 0 && editWindow_->end() != window.location &&
        window.end() != editWindow_->location) {
        Range old = *editWindow_;
        old.location = std::min(old.location, length());
        old.length = std::min(old.length, length() - old.location);
        if (old.length > 0) {
            beginEditing();
            backingStore().setAttributes(bodyAttributes(), old);
            edited(EditedAttributes, old, 0);
            endEditing();
        }
        editWindow_ = window;
    } else {
        editWindow_ = editWindow_ ? fd::unionRange(*editWindow_, window) : window;
    }
}

void ZMMarkdownSyntaxStorage::addPending(std::size_t from, std::size_t to)
{
    if (from >= to)
        return;
    Range more{from, to - from};
    pending_ = pending_.length > 0 ? fd::unionRange(pending_, more) : more;
}

void ZMMarkdownSyntaxStorage::performReplacementsForRange(Range editedRange)
{
    addPending(styleFrom(editedRange.location, editedRange.end(), ChunkLength, true), editedRange.end());
}

void ZMMarkdownSyntaxStorage::processEditing()
{
    if (!(editedMask() & EditedCharacters))
        return;
    const Range edited = editedRange();
    const Range replaced{edited.location, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(edited.length) - changeInLength())};
    if (pending_.length > 0)
        pending_ = adjustedRange(pending_, replaced, edited.length);
    if (editWindow_ && replaced.location <= editWindow_->location && replaced.end() >= editWindow_->end())
        editWindow_.reset(); // its text is gone
    if (editWindow_)
        editWindow_ = adjustedRange(*editWindow_, replaced, edited.length);
    pending_.location = std::min(pending_.location, length());
    pending_.length = std::min(pending_.length, length() - pending_.location);
    // New text starts plain; the styling below gives it its rules' styles.
    if (edited.length > 0)
        backingStore().setAttributes(bodyAttributes(), edited);
    // Typing moves the edit window of a long line; a new text or a long paste colours where it
    // lands and keeps the window it had.
    const bool typing = edited.length <= WindowRadius;
    addPending(styleFrom(edited.location, edited.end(), ChunkLength, typing), edited.end());
}

void ZMMarkdownSyntaxStorage::performDeferredProcessing()
{
    if (pending_.length == 0)
        return;
    const Range work = pending_;
    pending_ = {};
    beginEditing();
    std::size_t next = styleFrom(work.location, work.end(), ChunkLength, false);
    addPending(next, work.end());
    endEditing();
}

void ZMMarkdownSyntaxStorage::finishDeferredProcessing()
{
    while (hasDeferredProcessing())
        performDeferredProcessing();
}

} // namespace quill
