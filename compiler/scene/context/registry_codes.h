/*
 * Pairs each code with its severity, a one-line finding and advice to the author, and gathers
 * pointers to them in one array. Code that raises a finding picks a constant and adds the message
 * for the case at hand. In the encoding plan the errors end the work, while the warning on lacking
 * glyphs and the note on skipped animations are added to a list and let it go on. A new constant
 * must be added to the array by hand.
 */
#pragma once
// The diagnostic codes of the resource registry: image requests, the scene's
// resource members, text pools and the fonts' character sets. The multi-line
// bound-text finding is the scene checks' entry (checks_codes.h).

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kResourceImageCode{
    "KAVC-RS-IMAGE", Severity::Error, "an image source cannot be compiled with its options",
    "Check the picture: it must exist, decode, and suit the options given (codec, size, alpha)."};
inline constexpr DiagnosticCode kResourceImageMaskCode{
    "KAVC-RS-IMAGE-MASK", Severity::Error, "an alpha mask cannot be compiled or registered",
    "Give the mask a picture of the image's size that decodes."};
inline constexpr DiagnosticCode kTextDefaultsRangeCode{
    "KAVC-RS-TEXT-DEFAULTS-RANGE", Severity::Error, "the text-defaults pool is full",
    "Use fewer distinct text styles (font, size, colour) on the screen."};
// Returned at the first font whose member fails, so later fonts are not tried.
inline constexpr DiagnosticCode kResourceKfbCode{
    "KAVC-RS-KFB", Severity::Error, "a font member cannot be written",
    "Report the message; the font member could not be written."};
inline constexpr DiagnosticCode kResourceKrbCode{
    "KAVC-RS-KRB", Severity::Error, "the images member cannot be written",
    "Report the message; the images member could not be written."};
// The grouping pass runs only when the animation_deflate setting is on, which is why the advice
// can name a switch that avoids it.
inline constexpr DiagnosticCode kAnimationDeflateCode{
    "KAVC-RS-ANIMATION-DEFLATE", Severity::Error, "the grouped-DEFLATE animation pass failed",
    "Pack with --disable-animation-deflate, and report the message."};
// The span pass runs whether or not grouping is on, unless grouping has already failed.
inline constexpr DiagnosticCode kAnimationSpansCode{
    "KAVC-RS-ANIMATION-SPANS", Severity::Error, "the span animation pass failed",
    "Report the message; the span encoding of the animation failed."};
// The one entry of Information severity: the animation still plays from its other encoding.
inline constexpr DiagnosticCode kAnimationDeflateSkippedCode{
    "KAVC-ANIMATION-DEFLATE-SKIPPED", Severity::Information,
    "an animation keeps its lossless encoding instead of grouped DEFLATE",
    "Nothing to mend: the animation is stored losslessly."};
// The raised message also carries a hint that depends on whether the object itself wrote the codec
// key.
inline constexpr DiagnosticCode kResourceCapabilityCode{
    "KAVC-RS-CAPABILITY", Severity::Error, "a resource uses a codec or alpha mode the target lacks",
    "Use a codec or alpha mode the target has, or pick a profile whose chip has it."};
// Raised with the cache off for a JPEG or PNG still, and for other compressed stills only when
// they are fitted or rotated.
inline constexpr DiagnosticCode kImageCacheRequiredCode{
    "KAVC-RS-IMAGE-CACHE-REQUIRED", Severity::Error,
    "an image needs the decoded image cache, which is disabled",
    "Enable the decoded image cache in the profile, or store the picture uncompressed."};
// An image exactly as large as the budget passes, and a budget of 0 turns the check off.
inline constexpr DiagnosticCode kImageCacheBudgetCode{
    "KAVC-RS-IMAGE-CACHE-BUDGET", Severity::Error,
    "a decoded image exceeds the image cache budget",
    "Make the picture smaller, or raise --image-cache-bytes."};
// Raised once per font and pixel size, with the lacking characters listed in the message.
inline constexpr DiagnosticCode kFontMissingCode{
    "KAVC-RS-FONT-MISSING", Severity::Warning, "a font lacks glyphs its pack asks for",
    "Use a font that has the glyphs, or drop the characters from the charset."};
inline constexpr DiagnosticCode kFontCharsetCode{
    "KAVC-RS-FONT-CHARSET", Severity::Warning,
    "a runtime character set is undeclared or its corpus is unusable",
    "Declare the characters a bound text may show with \"font_charset\" (or font_charset_file), on the object the "
    "finding names (a dropdown with dynamic options too) or on the scene."};
inline constexpr DiagnosticCode kResourceFontCode{
    "KAVC-RS-FONT", Severity::Error, "a text cannot be added to its font's glyph pack",
    "Check the font file named: it must exist and be a font FreeType reads. A glyph refused at a size needs a "
    "smaller font_size."};
inline constexpr DiagnosticCode kTextMissingCode{
    "KAVC-RS-TEXT-MISSING", Severity::Warning, "a text uses characters its font lacks",
    "Use a font that has the characters, or change the text."};
inline constexpr DiagnosticCode kFontLinkCode{
    "KAVC-RS-FONT-LINK", Severity::Warning,
    "texts of one font and size ask for different font_link policies; the highest rank wins",
    "Give texts of one font and size the same font_link policy."};

// Holds pointers, so an entry and its constant are the same object; inline gives each constant one
// address across the whole program. The array's length follows from its entries.
inline constexpr std::array kResourceRegistryCodes{
    &kResourceImageCode,       &kResourceImageMaskCode,       &kTextDefaultsRangeCode,
    &kResourceKfbCode,         &kResourceKrbCode,             &kAnimationDeflateCode,
    &kAnimationSpansCode,      &kAnimationDeflateSkippedCode, &kResourceCapabilityCode,
    &kImageCacheRequiredCode,  &kImageCacheBudgetCode,        &kFontMissingCode,
    &kFontCharsetCode,         &kResourceFontCode,            &kTextMissingCode,
    &kFontLinkCode,
};

}  // namespace kav
