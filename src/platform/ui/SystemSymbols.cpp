/*
 * Translates symbol names into icon theme names through a constant table searched by bisection,
 * and asks GTK whether the current theme has a given icon. The table's order is checked during
 * compilation, so a misplaced or repeated entry stops the build instead of making lookups miss. A
 * lookup touches no GTK state and works before a display exists; the theme query needs one. The
 * exported list of names is derived from the same table, so the two cannot drift apart.
 */
#include "platform/ui/SystemSymbols.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <utility>

namespace quill::platform::ui {

namespace {

// Both members point at string literals, so an entry is cheap to copy and its pointers stay valid
// for the whole run.
struct Symbol {
    const char* name;
    const char* icon;
};

// Sorted by symbol name (looked up by binary search).
constexpr std::array<Symbol, 74> kSymbols{{
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.down", "go-down-symbolic"},
    {"arrow.down.to.line.alt", "go-bottom-symbolic"},
    {"arrow.left", "go-previous-symbolic"},
    {"arrow.right", "go-next-symbolic"},
    {"arrow.turn.left.down", "format-indent-less-symbolic"},
    {"arrow.up", "go-up-symbolic"},
    {"arrow.up.arrow.down", "view-sort-ascending-symbolic"},
    {"arrow.up.doc.on.clipboard", "edit-paste-symbolic"},
    {"arrow.up.to.line.alt", "go-top-symbolic"},
    {"arrow.uturn.backward", "edit-undo-symbolic"},
    {"arrow.uturn.forward", "edit-redo-symbolic"},
    {"arrow.uturn.left", "edit-undo-symbolic"},
    {"bold", "format-text-bold-symbolic"},
    {"book", "accessories-dictionary-symbolic"},
    {"calendar", "x-office-calendar-symbolic"},
    {"calendar.circle", "x-office-calendar-symbolic"},
    {"camera", "camera-photo-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"chevron.backward", "go-previous-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.forward", "go-next-symbolic"},
    {"chevron.up", "pan-up-symbolic"},
    {"decrease.indent", "format-indent-less-symbolic"},
    {"doc", "text-x-generic-symbolic"},
    {"doc.badge.gearshape", "document-properties-symbolic"},
    {"doc.on.clipboard", "edit-paste-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.plaintext.fill", "text-x-generic-symbolic"},
    {"ellipsis.circle", "view-more-symbolic"},
    {"envelope", "mail-unread-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"folder", "folder-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"increase.indent", "format-indent-more-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"italic", "format-text-italic-symbolic"},
    {"keyboard", "input-keyboard-symbolic"},
    {"keyboard.chevron.compact.down", "input-keyboard-symbolic"},
    {"line.horizontal.3", "open-menu-symbolic"},
    {"line.horizontal.3.circle", "open-menu-symbolic"},
    {"link", "insert-link-symbolic"},
    {"list.bullet", "view-list-bullet-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"menubar.rectangle", "open-menu-symbolic"},
    {"minus", "list-remove-symbolic"},
    {"minus.rectangle.portrait", "list-remove-symbolic"},
    {"paintbrush", "applications-graphics-symbolic"},
    {"pause", "media-playback-pause-symbolic"},
    {"photo", "image-x-generic-symbolic"},
    {"photo.on.rectangle.angled", "insert-image-symbolic"},
    {"play", "media-playback-start-symbolic"},
    {"play.rectangle", "media-playback-start-symbolic"},
    {"plus", "list-add-symbolic"},
    {"printer", "printer-symbolic"},
    {"rectangle.grid.1x2", "view-grid-symbolic"},
    {"scissors", "edit-cut-symbolic"},
    {"square.and.arrow.down", "document-save-symbolic"},
    {"square.and.arrow.up", "document-send-symbolic"},
    {"square.and.pencil", "document-edit-symbolic"},
    {"stop", "media-playback-stop-symbolic"},
    {"text.aligncenter", "format-justify-center-symbolic"},
    {"text.alignleft", "format-justify-left-symbolic"},
    {"text.alignright", "format-justify-right-symbolic"},
    {"text.append", "insert-text-symbolic"},
    {"text.badge.xmark", "edit-clear-symbolic"},
    {"text.insert", "insert-text-symbolic"},
    {"text.justify", "format-justify-fill-symbolic"},
    {"textformat", "font-x-generic-symbolic"},
    {"textformat.size.larger", "zoom-in-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"underline", "format-text-underline-symbolic"},
    {"xmark", "window-close-symbolic"},
}};

// Compares neighbours as string views, since comparing the raw pointers would order addresses. The
// test is >=, so equal neighbours fail as well as swapped ones. A dot sorts before letters, which
// is why "text.justify" comes before "textformat".
constexpr bool sorted()
{
    for (std::size_t i = 1; i < kSymbols.size(); ++i)
        if (std::string_view(kSymbols[i - 1].name) >= std::string_view(kSymbols[i].name))
            return false;
    return true;
}
// An array size above the number of entries would also stop the build: the spare entries hold null
// names, whose length cannot be taken in a constant expression.
static_assert(sorted(), "the symbol table must be sorted by name");

std::array<const char*, kSymbols.size()> names()
{
    std::array<const char*, kSymbols.size()> out{};
    for (std::size_t i = 0; i < kSymbols.size(); ++i)
        out[i] = kSymbols[i].name;
    return out;
}

} // namespace

std::string iconNameForSymbol(std::string_view symbol)
{
    // Finds the first entry not less than the symbol, which for an unknown name is merely its
    // neighbour: "calendar.badge" lands on "calendar.circle".
    auto it = std::lower_bound(kSymbols.begin(), kSymbols.end(), symbol,
                               [](const Symbol& s, std::string_view name) { return std::string_view(s.name) < name; });
    // The end test has to come first, because a symbol greater than the last name leaves nothing
    // to dereference. The match is exact, including case.
    return it != kSymbols.end() && symbol == it->name ? it->icon : "";
}

bool isIconInstalled(const std::string& iconName)
{
    GdkDisplay* display = gdk_display_get_default();
    // Without a display there is no theme to ask, so this test must come before the theme lookup.
    if (!display || iconName.empty())
        return false;
    // The theme belongs to GTK, one per display, and is not released here.
    return gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(display), iconName.c_str());
}

const char* const* knownSymbols(std::size_t* count)
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned pointer. The array has no null terminator; its length comes through count, which
    // must not be null.
    static const auto table = names();
    *count = table.size();
    return table.data();
}

} // namespace quill::platform::ui
