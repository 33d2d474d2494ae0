#pragma once

#include "rivlet/text/RivletFontDescriptor.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quill {

// A lookup over the descriptors of every font the machine knows (one per face, in catalogue
// order), with a cache of the answers to family lookups.
class RivletFontCollection {
public:
    explicit RivletFontCollection(std::vector<RivletFontDescriptor> descriptors);

    // The collection of every known face, made once.
    static const RivletFontCollection& availableFontsCollection();

    const std::vector<RivletFontDescriptor>& fontDescriptors() const { return descriptors_; }
    // The distinct family names, sorted.
    std::vector<std::string> fontFamilyNames() const;

    // The first descriptor whose family begins with the asked family (ignoring case and
    // diacritics) and whose bold and italic traits are the asked ones, copied with the asked
    // size; nullopt when none matches or no family is asked.
    std::optional<RivletFontDescriptor> matchingFontDescriptorForFontDescriptor(
        const RivletFontDescriptor& descriptor) const;

private:
    using Key = std::tuple<std::string, bool, bool>; // asked family, bold, italic

    std::vector<RivletFontDescriptor> descriptors_;
    std::vector<std::string> foldedFamilies_; // per descriptor
    mutable std::mutex mutex_;
    mutable std::map<Key, std::size_t> matches_;
};

} // namespace quill
