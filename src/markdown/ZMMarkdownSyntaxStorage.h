#pragma once

#include "markdown/MarkdownSyntaxRules.h"
#include "platform/foundation/NSTextStorage.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quill {

// The text storage behind the Markdown text view: it keeps the text and its attributes and,
// after every edit, gives the edited lines the body style and then the colours and faces of the
// syntax rules (Markdown rules for Markdown and plain text, TeX rules for TeX). Sizes are in
// unscaled points; the view scales what it shows.
//
// Styling is bounded in time on any text:
// - an edit restyles its whole lines; in a line longer than `LongLineLength` only a window of
//   about `WindowRadius` units on each side of the edit (cut at a blank where one is near), and
//   the window an edit coloured before elsewhere goes back to the body style, so that a long
//   line never holds more colours than its first window and the one being edited;
// - every rule's search has a small matching budget of its own, so a pathological line stops
//   a rule early rather than the editor;
// - an edit (or a new text) longer than `ChunkLength` is styled one chunk now and the rest later,
//   chunk by chunk, through `performDeferredProcessing`; edits made meanwhile move or widen the
//   part still to do. Text not styled yet, and a long line beyond its windows, has the body style.
class ZMMarkdownSyntaxStorage : public platform::foundation::NSTextStorage {
public:
    static constexpr std::size_t LongLineLength = 4096;
    static constexpr std::size_t WindowRadius = 512;
    static constexpr std::size_t ChunkLength = 32 * 1024;
    // Matching work per rule and styled range, in the regular expression's steps.
    static constexpr std::int32_t MatchingBudgetSteps = 40;

    ZMMarkdownSyntaxStorage();
    ~ZMMarkdownSyntaxStorage() override;

    // The rule table: TeX or Markdown. Read when the table is first built (the first styling).
    bool isTeXSyntax() const { return isTeXSyntax_; }
    void setIsTeXSyntax(bool tex) { isTeXSyntax_ = tex; }

    // The body style, built from the settings on first use (see bodyAttributes in the .cpp).
    const platform::foundation::AttributeDictionary& bodyAttributes();
    const platform::graphics::UIFont& bodyFont();
    platform::graphics::UIColor bodyForegroundColor();
    // The paragraph alignment, as the settings store it (0 left, 1 centre, 2 right, 3 justified,
    // 4 natural).
    std::int64_t bodyTextAlignment();
    double bodyLineSpacing();
    double bodyFirstLineIndent();
    // The size kept by setBodyFontSize; 16 when asked while 0.
    double bodyFontSize();

    // Each setter changes the body style and the rules' faces; the whole text is styled again.
    void setBodyFont(const platform::graphics::UIFont& font);
    void setBodyForegroundColor(const platform::graphics::UIColor& color);
    void setBodyTextAlignment(std::int64_t alignment);
    // Both keep six times the value given.
    void setBodyLineSpacing(double spacing);
    void setBodyFirstLineIndent(double indent);
    // The body font of the same name at that size.
    void setBodyFontSize(double size);

    // Styles the lines of `editedRange` (a window of a long line), up to one chunk; what is
    // left joins the part still to do.
    void performReplacementsForRange(platform::foundation::Range editedRange);
    // Gives `range` the body style, then the rules' styles. `range` holds whole lines or is a
    // window inside a long line.
    void applyStylesToRange(platform::foundation::Range range);

    bool hasDeferredProcessing() const override { return pending_.length > 0; }
    void performDeferredProcessing() override;
    // Styles everything still to do at once.
    void finishDeferredProcessing();
    // The part still to style (empty when none).
    platform::foundation::Range pendingRange() const { return pending_; }

protected:
    void processEditing() override;

private:
    struct Rule {
        std::shared_ptr<const platform::foundation::RegularExpression> expression;
        SyntaxStyle style;
        platform::foundation::AttributeDictionary attributes;
    };

    const std::vector<Rule>& rules();
    // The body style and the rules' styles of `range`, apart from the storage: it only reads the
    // text and the rules (built before), so several ranges are styled on several threads.
    platform::foundation::MutableAttributedString stylesForRange(platform::foundation::Range range,
                                                                 const platform::foundation::AttributeDictionary& body,
                                                                 const std::vector<Rule>& table) const;
    void setStyles(platform::foundation::Range range, const platform::foundation::MutableAttributedString& styled);
    // Styles the pieces (whole lines, in order, apart from each other) and sets them in order.
    void applyStylesToPieces(const std::vector<platform::foundation::Range>& pieces);
    void buildBody();
    void buildRuleAttributes();
    void bodyChanged();
    // Styles pieces from `from` towards `to` until about `budget` units are styled; answers
    // where the next piece would start (`to` when all is done).
    // `editWindow`: windows of long lines are an edit's (see keepOneEditWindow).
    std::size_t styleFrom(std::size_t from, std::size_t to, std::size_t budget, bool editWindow);
    void keepOneEditWindow(platform::foundation::Range window);
    void addPending(std::size_t from, std::size_t to);

    bool isTeXSyntax_ = false;
    bool bodyBuilt_ = false;
    std::optional<platform::graphics::UIFont> bodyFont_;
    std::optional<platform::graphics::UIColor> bodyForegroundColor_;
    std::int64_t bodyTextAlignment_ = 0;
    double bodyLineSpacing_ = 0;
    double bodyFirstLineIndent_ = 0;
    double bodyFontSize_ = 0;
    platform::foundation::AttributeDictionary bodyAttributes_;
    std::optional<std::vector<Rule>> rules_;
    platform::foundation::Range pending_;
    // The window of a long line that edits coloured last.
    std::optional<platform::foundation::Range> editWindow_;
};

} // namespace quill
