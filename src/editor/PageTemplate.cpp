/*
 * Splits a page template into literal text and named slots once, then builds pages from those
 * pieces as often as needed. The constructor does the parsing, named keeps parsed templates by
 * name for the whole process, and fill checks the values against the slot list before it joins
 * anything.
 */
#include "editor/PageTemplate.h"

#include "editor/PageResources.h"
#include "platform/foundation/Files.h"

#include <algorithm>
#include <mutex>

namespace quill::editor {

namespace fd = quill::platform::foundation;

// Each piece is the literal text before a slot plus that slot's name, and the last piece has no
// name. For "a{{x}}b" the pieces are offset 0, length 1, slot "x", then offset 6, length 1. A "{{"
// without a closing "}}" stays as literal text.
PageTemplate::PageTemplate(std::string text) : text_(std::move(text))
{
    std::size_t at = 0;
    for (;;) {
        auto open = text_.find("{{", at);
        auto close = open == std::string::npos ? open : text_.find("}}", open + 2);
        if (close == std::string::npos) {
            pieces_.push_back({at, text_.size() - at, {}});
            break;
        }
        std::string name = text_.substr(open + 2, close - open - 2);
        pieces_.push_back({at, open - at, name});
        if (std::find(slots_.begin(), slots_.end(), name) == slots_.end())
            slots_.push_back(name);
        at = close + 2;
    }
}

std::optional<PageTemplate> PageTemplate::named(const std::string& name, fd::Error* error)
{
    // The lock is held during the file read as well, so two threads cannot load the same template
    // twice. A failed read is not stored, and the next call tries again.
    static std::mutex mutex;
    static std::map<std::string, PageTemplate> loaded;
    std::lock_guard lock(mutex);
    if (auto it = loaded.find(name); it != loaded.end())
        return it->second;
    std::string path = pageTemplatesPath() + "/" + name + ".html";
    auto bytes = fd::readFile(path, error);
    if (!bytes)
        return std::nullopt;
    return loaded.emplace(name, PageTemplate(std::move(*bytes))).first->second;
}

std::optional<std::string> PageTemplate::fill(const std::map<std::string, std::string>& values, fd::Error* error) const
{
    for (const auto& [name, value] : values)
        if (std::find(slots_.begin(), slots_.end(), name) == slots_.end()) {
            fd::fail(error, "QuillEditorErrorDomain", 1, "the page template has no slot \"" + name + "\"");
            return std::nullopt;
        }
    // Only a first guess at the size: the markers are counted although they drop out, and a
    // repeated slot's value is counted once. The string still grows if it must.
    std::size_t size = text_.size();
    for (const auto& slot : slots_) {
        auto it = values.find(slot);
        if (it == values.end()) {
            fd::fail(error, "QuillEditorErrorDomain", 2, "the page template's slot \"" + slot + "\" has no value");
            return std::nullopt;
        }
        size += it->second.size();
    }
    std::string page;
    page.reserve(size);
    for (const auto& piece : pieces_) {
        page.append(text_, piece.offset, piece.length);
        if (!piece.slot.empty())
            page += values.at(piece.slot);
    }
    return page;
}

} // namespace quill::editor
