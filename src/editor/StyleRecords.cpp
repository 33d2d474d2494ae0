/*
 * Stores text styles in the settings under keys made of a base name and a style number, and turns
 * them back into records an editor can apply. Three typed readers answer nothing for an unusable
 * value, and readTextStyle then gives each field its fallback or limits. The writers put presets
 * under the same keys, add page margins that the record does not hold, and finish by synchronizing
 * the store.
 */
#include "editor/StyleRecords.h"

#include "editor/FormattingRules.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>
#include <cstdlib>

namespace quill::editor {

namespace fd = platform::foundation;

namespace {

std::shared_ptr<fd::UserDefaults> store() { return fd::UserDefaults::standardUserDefaults(); }

// Numbers are narrowed to float first, so 1.2 is stored as about 1.20000005. Callers write
// double(0) because a bare 0 would match the number and the pointer overload equally well and not
// compile.
void put(const std::string& key, double value) { store()->setDouble(static_cast<float>(value), key); }
void put(const std::string& key, const char* value) { store()->setString(value, key); }

} // namespace

std::string styleKey(const char* base, int number)
{
    return number == 0 ? std::string(base) : std::string(base) + std::to_string(number);
}

std::optional<std::string> styleFont(const std::string& key)
{
    auto defaults = store();
    auto value = defaults ? defaults->objectForKey(key) : std::nullopt;
    if (!value || !value->isString() || (*value->string()).empty())
        return std::nullopt;
    return (*value->string());
}

std::optional<double> styleNumber(const std::string& key)
{
    auto defaults = store();
    auto value = defaults ? defaults->objectForKey(key) : std::nullopt;
    if (!value)
        return std::nullopt;
    double number = 0;
    if (value->isNumber()) {
        number = defaults->doubleForKey(key);
    } else if (value->isString()) {
        const std::string& text = (*value->string());
        char* end = nullptr;
        number = std::strtod(text.c_str(), &end);
        // The whole text must be a number: "12" passes, while "12pt" stops strtod early and is
        // refused. Empty text needs its own test, because there the end pointer equals the end of
        // the text.
        if (text.empty() || end != text.c_str() + text.size())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // strtod also accepts "inf" and "nan", so texts need this test as much as stored numbers.
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<std::string> styleColor(const std::string& key)
{
    auto defaults = store();
    auto value = defaults ? defaults->objectForKey(key) : std::nullopt;
    if (!value || !value->isString() || !isUsableColor((*value->string())))
        return std::nullopt;
    return (*value->string());
}

std::optional<TextStyleRecord> readTextStyle(int number)
{
    auto font = styleFont(styleKey("defaultFont", number));
    if (!font)
        return std::nullopt;
    TextStyleRecord style;
    style.font = *font;
    // 0 is no size; the size shown on the size button, within what the steppers allow.
    if (auto size = styleNumber(styleKey("defaultFontSize", number)); size && *size != 0)
        style.size = clampValue(*size, 1, 460);
    style.color = styleColor(styleKey("defaultFontColor", number)).value_or(number == 0 ? "Black" : "black");
    // Only the default style reads a paper colour and only a numbered style a background colour;
    // the other field stays empty.
    if (number == 0)
        style.paperColor = styleColor("defaultPaperColor");
    else
        style.backColor = styleColor(styleKey("defaultBackColor", number));
    // 500 and 0 are picked out before the clamp, which would turn them into 5 and 0.5; they read
    // as 1 and 0. Otherwise 0.2 becomes 0.5 and 7 becomes 5. A missing value gives 0, not the
    // record's initial 1.
    if (auto spacing = styleNumber(styleKey("defaultLineSpacing", number)))
        style.lineSpacing = *spacing == 500 ? 1 : *spacing == 0 ? 0 : clampValue(*spacing, 0.5, 5);
    else
        style.lineSpacing = 0;
    // A stored 0 leaves the field empty, like a missing value, while -5 is clamped to a present 0.
    if (auto after = styleNumber(styleKey("defaultParagraphSpacing", number)); after && *after != 0)
        style.paragraphSpacing = clampValue(*after, 0, 100);
    if (auto before = styleNumber(styleKey("defaultParagraphSpacingBefore", number)); before && *before != 0)
        style.paragraphSpacingBefore = clampValue(*before, 0, 100);
    style.firstLineIndent = clampValue(styleNumber(styleKey("defaultFirstLineIndent", number)).value_or(0), 0, 18);
    return style;
}

void writeBuiltInDefaultStyle(EditorVariant variant)
{
    bool text = variant == EditorVariant::Text;
    put("defaultFont", "Helvetica");
    put("defaultFontSize", double(12));
    put("defaultFontColor", "Black");
    put("defaultPaperColor", "White");
    put("defaultLineSpacing", text ? 1 : 1.2);
    put("defaultParagraphSpacing", double(0));
    put("defaultParagraphSpacingBefore", double(0));
    put("defaultFirstLineIndent", double(0));
    if (text) {
        put("defaultPageMarginLeft", double(2));
        put("defaultPageMarginRight", double(20.32));
        put("defaultPageMarginTop", double(2.54));
        put("defaultPageMarginBottom", double(2.54));
    } else {
        for (const char* key : {"LKdefaultPageMarginLeft", "LKdefaultPageMarginRight", "LKdefaultPageMarginTop", "LKdefaultPageMarginBottom"})
            put(key, 1.0);
    }
    store()->synchronize();
}

void writeFactoryTextStyles(EditorVariant variant)
{
    put("defaultFont", "Helvetica");
    put("defaultFontSize", double(12));
    put("defaultFontColor", "black");
    put("defaultPaperColor", "White");
    const char* fonts[] = {"Courier", "Verdana", "Georgia"};
    const char* colors[] = {"darkblue", "darkred", "teal"};
    // The arrays count from 0 and the styles from 1, so style 2 takes Verdana and darkred.
    // Spacings and indents of the user styles keep whatever was stored.
    for (int n = 1; n <= 3; ++n) {
        put(styleKey("defaultFont", n), fonts[n - 1]);
        put(styleKey("defaultFontSize", n), 12.0);
        put(styleKey("defaultFontColor", n), colors[n - 1]);
        put(styleKey("defaultBackColor", n), "White");
    }
    store()->synchronize();
    // Runs last and rewrites the default style's keys, so its text colour ends as "Black", not the
    // "black" put above.
    writeBuiltInDefaultStyle(variant);
}

void writeBrevikDefaultStyle(EditorVariant variant, const std::string& fontColor, const std::string& paperColor)
{
    bool text = variant == EditorVariant::Text;
    put("defaultFont", "Cochin");
    put("defaultFontSize", double(14));
    // The colours are checked on reading, in styleColor: an unusable text colour then becomes
    // "Black" and an unusable paper colour is left out.
    store()->setString(fontColor, "defaultFontColor");
    store()->setString(paperColor, "defaultPaperColor");
    put("defaultLineSpacing", double(1.2));
    put("defaultParagraphSpacing", double(0));
    put("defaultParagraphSpacingBefore", double(0));
    put("defaultFirstLineIndent", text ? 0.63 : 0);
    if (text) {
        put("defaultPageMarginLeft", double(2.54));
        put("defaultPageMarginRight", double(19.05));
        put("defaultPageMarginTop", double(1));
        put("defaultPageMarginBottom", double(1));
    } else {
        for (const char* key : {"LKdefaultPageMarginLeft", "LKdefaultPageMarginRight", "LKdefaultPageMarginTop", "LKdefaultPageMarginBottom"})
            put(key, 1.0);
    }
    store()->synchronize();
}

} // namespace quill::editor
