/*
 * Answers which catalogue face stands for an asked family, bold and italic. The constructor folds
 * the family names once, and a lookup tries the cache, then scans the faces in order against the
 * folded names. The face list and the folded names are parallel and stay as built, so the scan
 * runs without the lock; the mutex guards only the cache of found indices.
 */
#include "rivlet/text/RivletFontCollection.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace quill {

namespace {

// The text without case and diacritics: decomposed, combining marks dropped, case folded.
std::string folded(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
    // If ICU cannot supply the normalizer or normalizing fails, the text is used undecomposed, so
    // precomposed letters keep their accents but case is still folded.
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status))
        decomposed = source;
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // "É" decomposes to "E" and U+0301; the mark is dropped here and folding leaves "e".
        if (u_charType(c) != U_NON_SPACING_MARK)
            bare.append(c);
        i += U16_LENGTH(c);
    }
    bare.foldCase();
    std::string result;
    bare.toUTF8String(result);
    return result;
}

constexpr std::size_t MaxCachedMatches = 1024;

} // namespace

RivletFontCollection::RivletFontCollection(std::vector<RivletFontDescriptor> descriptors)
    : descriptors_(std::move(descriptors))
{
    foldedFamilies_.reserve(descriptors_.size());
    // A face without a family still gets an entry, which keeps the indices of both vectors equal.
    for (const auto& descriptor : descriptors_)
        foldedFamilies_.push_back(descriptor.fontFamily() ? folded(*descriptor.fontFamily()) : std::string());
}

const RivletFontCollection& RivletFontCollection::availableFontsCollection()
{
    static const RivletFontCollection collection = [] {
        std::vector<RivletFontDescriptor> descriptors;
        for (const auto& attributes : platform::graphics::UIFont::availableFontDescriptors())
            descriptors.emplace_back(attributes);
        // The mutex makes the class neither copyable nor movable, so this must stay a returned
        // temporary, which is built in place.
        return RivletFontCollection(std::move(descriptors));
    }();
    return collection;
}

std::vector<std::string> RivletFontCollection::fontFamilyNames() const
{
    std::vector<std::string> names;
    for (const auto& descriptor : descriptors_)
        if (descriptor.fontFamily())
            names.push_back(*descriptor.fontFamily());
    std::sort(names.begin(), names.end());
    // `unique` drops only neighbouring duplicates, so the sort must come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::optional<RivletFontDescriptor> RivletFontCollection::matchingFontDescriptorForFontDescriptor(
    const RivletFontDescriptor& descriptor) const
{
    if (!descriptor.fontFamily())
        return std::nullopt;
    Key key{*descriptor.fontFamily(), descriptor.boldTrait(), descriptor.italicTrait()};
    auto answer = [&](std::size_t index) {
        // The size is set on the copy, which lets one cached index serve requests of every size.
        RivletFontDescriptor copy = descriptors_[index];
        copy.setPointSize(descriptor.pointSize());
        return copy;
    };
    {
        std::lock_guard lock(mutex_);
        if (auto found = matches_.find(key); found != matches_.end())
            return answer(found->second);
    }
    const std::string prefix = folded(*descriptor.fontFamily());
    for (std::size_t i = 0; i < descriptors_.size(); ++i) {
        // With "sans" asked, "Sans Mono" matches too, and wins if it stands earlier in the
        // catalogue.
        if (!descriptors_[i].fontFamily() || !foldedFamilies_[i].starts_with(prefix) ||
            descriptors_[i].boldTrait() != descriptor.boldTrait() ||
            descriptors_[i].italicTrait() != descriptor.italicTrait())
            continue;
        std::lock_guard lock(mutex_);
        if (matches_.size() >= MaxCachedMatches)
            matches_.clear();
        // If another thread stored this key meanwhile, its entry stays; the same scan gave it the
        // same index. Failed lookups are not stored and scan again.
        matches_.emplace(std::move(key), i);
        return answer(i);
    }
    return std::nullopt;
}

} // namespace quill
