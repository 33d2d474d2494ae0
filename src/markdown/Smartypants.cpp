/*
 * Replaces plain punctuation in rendered HTML by entities for typographic quotes, dashes,
 * ellipses, fractions and signs, in one pass from left to right. Runs of ordinary bytes are copied
 * whole; a byte with an entry in the action table goes to its rule, which appends the output and
 * answers how many further bytes it used up. Double quotes written in different ways share one
 * open flag, so what a mark becomes depends on the marks before it. Tags, comments and the content
 * of code-like elements pass through unchanged.
 */
#include "markdown/Smartypants.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quill::markdown {
namespace {

// None must stay 0, the value of the table entries that are not set below.
enum Action : std::uint8_t { None, Dash, Parens, SingleQuote, DoubleQuote, Ampersand, Period, Number, Tag, Backtick, Escape };

// A byte listed here is no longer copied by run(), so its rule has to write it when nothing is
// replaced, or it vanishes from the output.
constexpr std::array<std::uint8_t, 256> actions = [] {
    std::array<std::uint8_t, 256> table{};
    table['-'] = Dash;
    table['('] = Parens;
    table['\''] = SingleQuote;
    table['"'] = DoubleQuote;
    table['&'] = Ampersand;
    table['.'] = Period;
    table['1'] = Number;
    table['3'] = Number;
    table['<'] = Tag;
    table['`'] = Backtick;
    table['\\'] = Escape;
    return table;
}();

// Entry 0 makes the start and the end of the text boundaries, as both are seen as byte 0. Bytes
// from 0x80 up are not boundaries, so a quote beside an accented letter counts as beside a word.
constexpr std::array<bool, 256> boundaries = [] {
    std::array<bool, 256> table{};
    table[0] = true;
    for (unsigned char c : std::string_view(" \t\n\v\f\r"))
        table[c] = true;
    for (int c = 0x21; c < 0x7F; ++c)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            table[c] = true;
    return table;
}();

bool isWordBoundary(unsigned char c)
{
    return boundaries[c];
}

unsigned char lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// One pass over the text; `at` answers 0 past the end so that no rule reads beyond it.
class Pass {
public:
    Pass(std::string& out, std::string_view text) : out_(out), text_(text) {}

    void run()
    {
        const std::size_t size = text_.size();
        std::size_t i = 0;
        while (i < size) {
            std::size_t start = i;
            while (i < size && actions[byte(i)] == None)
                ++i;
            out_.append(text_.data() + start, i - start);
            if (i == size)
                break;
            // In "a---b" the rule at index 1 answers 2, so the pass goes on at 1 + 1 + 2 = 4, the
            // "b".
            i += 1 + act(static_cast<Action>(actions[byte(i)]), i);
        }
    }

private:
    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
    unsigned char at(std::size_t i) const { return i < text_.size() ? byte(i) : 0; }
    // compare() throws when i is beyond the size, so callers may pass the size itself (no match)
    // but nothing larger.
    bool startsWith(std::size_t i, std::string_view s) const { return text_.compare(i, s.size(), s) == 0; }

    // Answers how many bytes after the one at i were consumed as well.
    std::size_t act(Action action, std::size_t i)
    {
        // Taken from the input and not from the output: after a tag it is ">", a boundary, so a
        // quote right behind a tag can open.
        const unsigned char previous = i ? byte(i - 1) : 0;
        switch (action) {
        case Dash: return dash(i);
        case Parens: return parens(i);
        case SingleQuote: return singleQuote(i, previous, i, 1);
        case DoubleQuote:
            if (!quote(previous, at(i + 1), 'd', inDoubleQuote_))
                out_ += "&quot;";
            return 0;
        case Ampersand: return ampersand(i, previous);
        case Period: return period(i);
        case Number: return number(i, previous);
        case Tag: return tag(i);
        case Backtick: return backtick(i, previous);
        case Escape: return escape(i);
        case None: break;
        }
        return 0;
    }

    // A quote at the start of a word opens, one at the end of a word closes.
    bool quote(unsigned char previous, unsigned char next, char kind, bool& isOpen)
    {
        // Only one side is tested, chosen by the flag: an open quote needs a boundary after it,
        // otherwise one is needed before it. On false nothing is written and the flag stays, so
        // the caller must keep the text itself.
        if (isOpen ? !isWordBoundary(next) : !isWordBoundary(previous))
            return false;
        out_ += '&';
        out_ += isOpen ? 'r' : 'l';
        out_ += kind;
        out_ += "quo;";
        isOpen = !isOpen;
        return true;
    }

    // Length of a single quote written as ', &#39;, &#x27; or &apos; at i, or 0.
    std::size_t singleQuoteLength(std::size_t i) const
    {
        for (std::string_view form : {"'", "&#39;", "&#x27;", "&apos;"})
            if (startsWith(i, form))
                return form.size();
        return 0;
    }

    // `last` is the final byte of the quote that began at `quoteStart` with `quoteLength` bytes.
    std::size_t singleQuote(std::size_t last, unsigned char previous, std::size_t quoteStart, std::size_t quoteLength)
    {
        const unsigned char t1 = lower(at(last + 1));
        // Two single quotes in a row, in any of the four spellings, act as one double quote: ''a
        // gives `&ldquo;a`. The answer is the length of the second quote; if it cannot open or
        // close, the first is handled alone.
        if (std::size_t next = singleQuoteLength(last + 1)) {
            if (quote(previous, at(last + 1 + next), 'd', inDoubleQuote_))
                return next;
        }
        // Endings such as in "it's" and "we'll" are apostrophes. They are tested before quote() so
        // that they do not flip inSingleQuote_; the letters are left for run() to copy.
        if ((t1 == 's' || t1 == 't' || t1 == 'm' || t1 == 'd') && isWordBoundary(at(last + 2))) {
            out_ += "&rsquo;";
            return 0;
        }
        const unsigned char t2 = lower(at(last + 2));
        if (((t1 == 'r' && t2 == 'e') || (t1 == 'l' && t2 == 'l') || (t1 == 'v' && t2 == 'e'))
            && isWordBoundary(at(last + 3))) {
            out_ += "&rsquo;";
            return 0;
        }
        // Copies the quote in the spelling it had, so an entity stays an entity.
        if (!quote(previous, at(last + 1), 's', inSingleQuote_))
            out_.append(text_.data() + quoteStart, quoteLength);
        return 0;
    }

    std::size_t ampersand(std::size_t i, unsigned char previous)
    {
        // The entity has 6 bytes, 5 beyond the "&". If it can neither open nor close, the "&" is
        // written below and run() copies the remaining "quot;", which leaves it whole.
        if (startsWith(i, "&quot;") && quote(previous, at(i + 6), 'd', inDoubleQuote_))
            return 5;
        // For `&#39;` the length is 5: 4 bytes finish this quote, and singleQuote() adds those of
        // a second one, if it took one.
        if (std::size_t length = singleQuoteLength(i))
            return (length - 1) + singleQuote(i + length - 1, previous, i, length);
        // Dropped from the output: nothing is written for its four bytes.
        if (startsWith(i, "&#0;"))
            return 3;
        out_ += '&';
        return 0;
    }

    std::size_t dash(std::size_t i)
    {
        // The longest form goes first, or "---" would become an en dash and a hyphen.
        if (at(i + 1) == '-' && at(i + 2) == '-') {
            out_ += "&mdash;";
            return 2;
        }
        if (at(i + 1) == '-') {
            out_ += "&ndash;";
            return 1;
        }
        out_ += '-';
        return 0;
    }

    std::size_t parens(std::size_t i)
    {
        // Letter case does not matter: "(C)" and "(c)" give the same sign.
        const unsigned char t1 = lower(at(i + 1)), t2 = lower(at(i + 2));
        if (t1 == 'c' && t2 == ')') {
            out_ += "&copy;";
            return 2;
        }
        if (t1 == 'r' && t2 == ')') {
            out_ += "&reg;";
            return 2;
        }
        if (t1 == 't' && t2 == 'm' && at(i + 3) == ')') {
            out_ += "&trade;";
            return 3;
        }
        out_ += '(';
        return 0;
    }

    std::size_t period(std::size_t i)
    {
        if (at(i + 1) == '.' && at(i + 2) == '.') {
            out_ += "&hellip;";
            return 2;
        }
        if (at(i + 1) == ' ' && at(i + 2) == '.' && at(i + 3) == ' ' && at(i + 4) == '.') {
            out_ += "&hellip;";
            return 4;
        }
        out_ += '.';
        return 0;
    }

    std::size_t number(std::size_t i, unsigned char previous)
    {
        const unsigned char c = byte(i);
        // The boundary before keeps "11/2" as it is, since its second 1 follows a digit; the one
        // after does so for "1/25".
        if (isWordBoundary(previous) && at(i + 1) == '/') {
            const unsigned char d = at(i + 2), after = at(i + 3);
            const bool ends = isWordBoundary(after);
            if (c == '1' && d == '2' && ends) {
                out_ += "&frac12;";
                return 2;
            }
            // In "1/4th" only "1/4" is replaced and used up; run() copies the "th" afterwards.
            if (c == '1' && d == '4' && (ends || (lower(after) == 't' && lower(at(i + 4)) == 'h'))) {
                out_ += "&frac14;";
                return 2;
            }
            if (c == '3' && d == '4'
                && (ends || (lower(after) == 't' && lower(at(i + 4)) == 'h' && lower(at(i + 5)) == 's'))) {
                out_ += "&frac34;";
                return 2;
            }
        }
        out_ += static_cast<char>(c);
        return 0;
    }

    std::size_t backtick(std::size_t i, unsigned char previous)
    {
        // Uses the same flag as the other double quotes, so a pair of backticks can open what two
        // single quotes close.
        if (at(i + 1) == '`' && quote(previous, at(i + 2), 'd', inDoubleQuote_))
            return 1;
        out_ += '`';
        return 0;
    }

    std::size_t escape(std::size_t i)
    {
        const unsigned char next = at(i + 1);
        // The escaped character is written here and skipped, so its own rule does not run: an
        // escaped quote stays straight and leaves the flags alone.
        if (next == '\\' || next == '"' || next == '\'' || next == '.' || next == '-' || next == '`') {
            out_ += static_cast<char>(next);
            return 1;
        }
        out_ += '\\';
        return 0;
    }

    // "<name" followed by white space or ">" (or "</name" when closing).
    bool isTag(std::size_t i, std::string_view name, bool closing) const
    {
        std::size_t j = i + 1;
        if (closing) {
            if (at(j) != '/')
                return false;
            ++j;
        }
        if (!startsWith(j, name))
            return false;
        // Without this check "pre" would also match a longer name that begins with it.
        const unsigned char after = at(j + name.size());
        return after == '>' || after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '\f'
            || after == '\v';
    }

    // Copies a comment, a tag, or a whole element whose content must stay as written.
    std::size_t tag(std::size_t i)
    {
        const std::size_t size = text_.size();
        std::size_t end;
        if (startsWith(i, "<!--")) {
            std::size_t close = text_.find("-->", i + 4);
            end = close == std::string_view::npos ? size : close + 3;
        } else {
            std::size_t close = text_.find('>', i);
            end = close == std::string_view::npos ? size : close + 1;
            static constexpr std::string_view verbatim[] = {"pre", "code", "var", "samp", "kbd", "math", "script", "style"};
            for (std::string_view name : verbatim) {
                if (!isTag(i, name, false))
                    continue;
                // Tries each "<" behind the opening tag until one starts the matching closing tag.
                // Other tags inside are passed over, and an element that is not closed runs to the
                // end of the text.
                std::size_t j = end;
                while (j < size) {
                    j = text_.find('<', j);
                    if (j == std::string_view::npos || isTag(j, name, true))
                        break;
                    ++j;
                }
                if (j == std::string_view::npos || j >= size) {
                    end = size;
                } else {
                    std::size_t gt = text_.find('>', j);
                    end = gt == std::string_view::npos ? size : gt + 1;
                }
                break;
            }
        }
        out_.append(text_.data() + i, end - i);
        // run() adds 1 for the "<" itself. For a code element around "a--b" the closing tag starts
        // at 10 and its ">" is at 16, so end is 17 and the answer 16.
        return end - i - 1;
    }

    std::string& out_;
    std::string_view text_;
    // Both flags last for the whole pass: a quote left open in one paragraph is still open in the
    // next.
    bool inSingleQuote_ = false;
    bool inDoubleQuote_ = false;
};

} // namespace

void appendSmartypants(std::string& out, std::string_view text)
{
    // `text` must not be a view into `out`, whose buffer may move here. The extra sixteenth allows
    // for entities being longer than the marks they replace.
    out.reserve(out.size() + text.size() + text.size() / 16);
    Pass(out, text).run();
}

} // namespace quill::markdown
