#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The units of RTF files and their conversions from the attributed string's units. Every product
// is computed in single precision, as stored files have always been written; results that are
// whole numbers saturate at the 32-bit range, and NaN gives 0, so no value can overflow.
namespace quill::rtf {

// Twips per centimetre (the program's own constant, not 566.93).
inline constexpr float TwipsPerCentimetre = 566.96f;
// The head indent's dialect unit: value × 1096 ÷ 80.
inline constexpr float HeadIndentFactor = 1096.0f;
inline constexpr std::int32_t HeadIndentDivisor = 80;
inline constexpr float TwipsPerPoint = 20.0f;
inline constexpr float LineSpacingUnit = 240.0f;      // "\sl" is 240ths of a line
inline constexpr std::int32_t LineSpacingCap = 1920;  // a larger product is written as...
inline constexpr std::int32_t LineSpacingCapped = 360; // ...this
inline constexpr float PictUnitsPerPoint = 12.0f;     // "\pict" sizes: twelfths of a point
// The default margin: 2.54 cm, and the fixed value written for the default right and bottom.
inline constexpr float DefaultMarginCentimetres = 2.54f;
inline constexpr float DefaultFarMarginTwips = 1440.0785f;
// The ruler's page width and the page height that bound the right and bottom margins.
inline constexpr float RulerPageWidthCentimetres = 21.59f;
inline constexpr float PageHeightCentimetres = 33.02f;

// A value that is NaN or outside the 32-bit range, made finite and in range.
inline float clampToInt32Range(float value)
{
    if (std::isnan(value))
        return 0.0f;
    // 2147483520 is the largest float below 2^31.
    constexpr float high = 2147483520.0f;
    constexpr float low = -2147483648.0f;
    return value > high ? high : (value < low ? low : value);
}

// Truncation toward zero.
inline std::int32_t truncateToInt(float value) { return static_cast<std::int32_t>(clampToInt32Range(value)); }

// The nearest whole number, halves away from zero.
inline std::int32_t roundToInt(float value) { return static_cast<std::int32_t>(std::round(clampToInt32Range(value))); }

// A length in centimetres as twips, not yet rounded (margins are written with "%.0f").
inline float twipsFromCentimetres(double centimetres)
{
    return clampToInt32Range(static_cast<float>(centimetres) * TwipsPerCentimetre);
}

// "\li": truncate(truncate(value × 1096) ÷ 80).
inline std::int32_t headIndentUnits(double headIndent)
{
    return truncateToInt(static_cast<float>(headIndent) * HeadIndentFactor) / HeadIndentDivisor;
}

// "\fi": a first-line indent in centimetres as truncated twips.
inline std::int32_t firstLineIndentTwips(double centimetres)
{
    return truncateToInt(static_cast<float>(centimetres) * TwipsPerCentimetre);
}

// "\sa", "\sb": points as truncated twips.
inline std::int32_t spacingTwips(double points) { return truncateToInt(static_cast<float>(points) * TwipsPerPoint); }

// "\sl": a line multiple in 240ths, truncated (the cap is applied by the writer).
inline std::int32_t lineSpacingUnits(double multiple)
{
    return truncateToInt(static_cast<float>(multiple) * LineSpacingUnit);
}

// "\fs": points as half points, halves away from zero.
inline std::int32_t halfPoints(double points) { return roundToInt(static_cast<float>(points) * 2.0f); }

// A colour component 0.0 to 1.0 as 0 to 255, to the nearest whole number; out-of-range values
// are clamped.
inline std::int32_t colorComponent(double component)
{
    std::int32_t value = roundToInt(static_cast<float>(component) * 255.0f);
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

// Picture sizes: points as twelfths of a point ("\pict") and as twips ("\shppict"), unrounded.
inline float pictUnits(double points) { return clampToInt32Range(static_cast<float>(points) * PictUnitsPerPoint); }
inline float goalTwips(double points) { return clampToInt32Range(static_cast<float>(points) * TwipsPerPoint); }

} // namespace quill::rtf
