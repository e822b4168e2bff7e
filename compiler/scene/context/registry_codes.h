#pragma once
// The diagnostic codes of the resource registry: image requests, the scene's
// resource members, text pools and the fonts' character sets. The multi-line
// bound-text finding is the scene checks' entry (checks_codes.h).

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kResourceImageCode{
    "KAVC-RS-IMAGE", Severity::Error, "an image source cannot be compiled with its options"};
inline constexpr DiagnosticCode kResourceImageMaskCode{
    "KAVC-RS-IMAGE-MASK", Severity::Error, "an alpha mask cannot be compiled or registered"};
inline constexpr DiagnosticCode kTextDefaultsRangeCode{
    "KAVC-RS-TEXT-DEFAULTS-RANGE", Severity::Error, "the text-defaults pool is full"};
inline constexpr DiagnosticCode kResourceKfbCode{
    "KAVC-RS-KFB", Severity::Error, "a font member cannot be written"};
inline constexpr DiagnosticCode kResourceKrbCode{
    "KAVC-RS-KRB", Severity::Error, "the images member cannot be written"};
inline constexpr DiagnosticCode kAnimationDeflateCode{
    "KAVC-RS-ANIMATION-DEFLATE", Severity::Error, "the grouped-DEFLATE animation pass failed"};
inline constexpr DiagnosticCode kAnimationSpansCode{
    "KAVC-RS-ANIMATION-SPANS", Severity::Error, "the span animation pass failed"};
inline constexpr DiagnosticCode kAnimationDeflateSkippedCode{
    "KAVC-ANIMATION-DEFLATE-SKIPPED", Severity::Information,
    "an animation keeps its lossless encoding instead of grouped DEFLATE"};
inline constexpr DiagnosticCode kResourceCapabilityCode{
    "KAVC-RS-CAPABILITY", Severity::Error, "a resource uses a codec or alpha mode the target lacks"};
inline constexpr DiagnosticCode kImageCacheRequiredCode{
    "KAVC-RS-IMAGE-CACHE-REQUIRED", Severity::Error,
    "an image needs the decoded image cache, which is disabled"};
inline constexpr DiagnosticCode kImageCacheBudgetCode{
    "KAVC-RS-IMAGE-CACHE-BUDGET", Severity::Error,
    "a decoded image exceeds the image cache budget"};
inline constexpr DiagnosticCode kFontMissingCode{
    "KAVC-RS-FONT-MISSING", Severity::Warning, "a font lacks glyphs its pack asks for"};
inline constexpr DiagnosticCode kFontCharsetCode{
    "KAVC-RS-FONT-CHARSET", Severity::Warning,
    "a runtime character set is undeclared or its corpus is unusable"};
inline constexpr DiagnosticCode kResourceFontCode{
    "KAVC-RS-FONT", Severity::Error, "a text cannot be added to its font's glyph pack"};
inline constexpr DiagnosticCode kTextMissingCode{
    "KAVC-RS-TEXT-MISSING", Severity::Warning, "a text uses characters its font lacks"};
inline constexpr DiagnosticCode kFontLinkCode{
    "KAVC-RS-FONT-LINK", Severity::Warning,
    "texts of one font and size ask for different font_link policies; the highest rank wins"};

inline constexpr std::array kResourceRegistryCodes{
    &kResourceImageCode,       &kResourceImageMaskCode,       &kTextDefaultsRangeCode,
    &kResourceKfbCode,         &kResourceKrbCode,             &kAnimationDeflateCode,
    &kAnimationSpansCode,      &kAnimationDeflateSkippedCode, &kResourceCapabilityCode,
    &kImageCacheRequiredCode,  &kImageCacheBudgetCode,        &kFontMissingCode,
    &kFontCharsetCode,         &kResourceFontCode,            &kTextMissingCode,
    &kFontLinkCode,
};

}  // namespace kav
