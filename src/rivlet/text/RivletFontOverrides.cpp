// The process-wide face lookup of font descriptors: the override table (the face to use for a
// family with given traits, and the small-capitals face), its preload from the installed
// fonts, and the fallback family.

#include "rivlet/text/RivletFontDescriptor.h"

#include "platform/graphics/FontCatalogue.h"
#include "rivlet/text/RivletFontCache.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace quill {

namespace foundation = platform::foundation;
namespace graphics = platform::graphics;

namespace {

using Key = std::tuple<std::string, bool, bool>; // family, bold, italic
using Names = std::map<Key, std::string>;

// For each (family, bold, italic) of the faces, the shortest face name; faces are visited by
// family, then face name, and a later name wins only when strictly shorter.
Names shortestFaceNames(const std::vector<graphics::FontFace>& faces)
{
    std::vector<const graphics::FontFace*> sorted;
    sorted.reserve(faces.size());
    for (const auto& face : faces)
        sorted.push_back(&face);
    std::sort(sorted.begin(), sorted.end(), [](const graphics::FontFace* a, const graphics::FontFace* b) {
        return std::tie(a->familyName, a->fontName) < std::tie(b->familyName, b->fontName);
    });
    Names names;
    for (const graphics::FontFace* face : sorted) {
        const bool bold = face->symbolicTraits & graphics::FontTrait::Bold;
        const bool italic = face->symbolicTraits & graphics::FontTrait::Italic;
        auto [entry, added] = names.try_emplace(Key{face->familyName, bold, italic}, face->fontName);
        if (!added && face->fontName.size() < entry->second.size())
            entry->second = face->fontName;
    }
    return names;
}

class OverrideTable {
public:
    static OverrideTable& shared()
    {
        static OverrideTable table;
        return table;
    }

    std::optional<std::string> find(bool smallCaps, const Key& key)
    {
        std::lock_guard lock(mutex_);
        seedLocked();
        const Names& names = smallCaps ? smallCaps_ : overrides_;
        auto found = names.find(key);
        if (found == names.end())
            return std::nullopt;
        return found->second;
    }

    void set(bool smallCaps, Key key, std::string fontName)
    {
        {
            std::lock_guard lock(mutex_);
            seedLocked();
            (smallCaps ? smallCaps_ : overrides_).insert_or_assign(std::move(key), std::move(fontName));
        }
        detail::clearFontCache();
    }

    // Adds the entries that the table does not have yet.
    void merge(const Names& names)
    {
        {
            std::lock_guard lock(mutex_);
            seedLocked();
            for (const auto& [key, name] : names)
                overrides_.try_emplace(key, name);
        }
        detail::clearFontCache();
    }

    std::string fallbackFamily()
    {
        std::lock_guard lock(mutex_);
        return fallbackFamily_;
    }

    void setFallbackFamily(std::string family)
    {
        {
            std::lock_guard lock(mutex_);
            fallbackFamily_ = std::move(family);
        }
        detail::clearFontCache();
    }

private:
    // At first use the table holds the face of every (family, bold, italic) that the machine
    // knows, so that a family with traits finds its bold or italic face without a preload.
    void seedLocked()
    {
        if (seeded_)
            return;
        seeded_ = true;
        overrides_ = shortestFaceNames(graphics::FontCatalogue::shared().faces());
    }

    std::mutex mutex_;
    bool seeded_ = false;
    Names overrides_;
    Names smallCaps_;
    std::string fallbackFamily_ = "Helvetica";
};

// Background preloads still running when the process ends are waited for, so that none
// outlives the table it fills.
class Preloads {
public:
    static Preloads& shared()
    {
        static Preloads preloads;
        return preloads;
    }

    std::shared_future<void> start()
    {
        OverrideTable::shared();          // made before this object's threads use them,
        graphics::FontCatalogue::shared(); // so destroyed after they are waited for
        std::lock_guard lock(mutex_);
        std::packaged_task<void()> task([] {
            OverrideTable::shared().merge(shortestFaceNames(graphics::FontCatalogue::shared().faces()));
        });
        std::shared_future<void> done = task.get_future().share();
        threads_.emplace_back(std::move(task));
        return done;
    }

    ~Preloads()
    {
        for (auto& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

} // namespace

void RivletFontDescriptor::setOverrideFontName(std::string_view fontName, std::string_view fontFamily, bool bold,
                                               bool italic)
{
    OverrideTable::shared().set(false, Key{std::string(fontFamily), bold, italic}, std::string(fontName));
}

std::optional<std::string> RivletFontDescriptor::overrideFontName(std::string_view fontFamily, bool bold, bool italic)
{
    return OverrideTable::shared().find(false, Key{std::string(fontFamily), bold, italic});
}

void RivletFontDescriptor::setSmallCapsFontName(std::string_view fontName, std::string_view fontFamily, bool bold,
                                                bool italic)
{
    OverrideTable::shared().set(true, Key{std::string(fontFamily), bold, italic}, std::string(fontName));
}

std::optional<std::string> RivletFontDescriptor::smallCapsFontName(std::string_view fontFamily, bool bold, bool italic)
{
    return OverrideTable::shared().find(true, Key{std::string(fontFamily), bold, italic});
}

void RivletFontDescriptor::loadFontOverrides(const foundation::Array& entries)
{
    for (const foundation::Value& value : entries) {
        const foundation::Dictionary* entry = value.dictionary();
        if (!entry)
            continue;
        auto string = [&](const char* key) -> const std::string* {
            auto found = entry->find(key);
            return found == entry->end() ? nullptr : found->second.string();
        };
        auto flag = [&](const char* key) {
            auto found = entry->find(key);
            return found != entry->end() && found->second.boolValue();
        };
        const std::string* family = string("FontFamily");
        const std::string* name = string("OverrideFontName");
        if (!family || !name || family->empty() || name->empty())
            continue;
        OverrideTable::shared().set(flag("SmallCaps"), Key{*family, flag("Bold"), flag("Italic")}, *name);
    }
}

std::shared_future<void> RivletFontDescriptor::asyncPreloadFontLookupTable()
{
    return Preloads::shared().start();
}

std::string RivletFontDescriptor::fallbackFontFamily()
{
    return OverrideTable::shared().fallbackFamily();
}

bool RivletFontDescriptor::setFallbackFontFamily(std::string_view family, foundation::Error* error)
{
    static constexpr const char* Domain = "RivletFontDescriptorException";
    if (family.empty())
        return foundation::fail(error, Domain, 1, "Fallback Font Family cannot be nil");
    auto font = UIFont::fontWithName(family, 12);
    if (!font || font->familyName() != family)
        return foundation::fail(error, Domain, 2,
                                "Fallback Font Family '" + std::string(family) + "' not registered on the system");
    OverrideTable::shared().setFallbackFamily(std::string(family));
    return true;
}

} // namespace quill
