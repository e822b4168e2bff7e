#pragma once
// The diagnostic codes of the project area: scene and component loading, the
// target profile, and the codes the source-range pass and the text advice
// limit match on. The scene checks report a few of these too (a scene that is
// no JSON, a root that is no object, an unknown widget type, a bad property
// value); they are declared here, the lowest area that names them.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kJsonSyntaxCode{
    "KAVC-RS-JSON-SYNTAX", Severity::Error, "a scene file is not valid JSON",
    "Fix the JSON at the line and character the finding names."};
inline constexpr DiagnosticCode kSceneTypeCode{
    "KAVC-RS-SCENE-TYPE", Severity::Error, "a scene's root is not a JSON object",
    "Make the scene file one JSON object."};
inline constexpr DiagnosticCode kComponentsJsonCode{
    "KAVC-RS-COMPONENTS-JSON", Severity::Error, "a component file is not valid JSON",
    "Fix the JSON of the component file the finding names."};
inline constexpr DiagnosticCode kComponentsIoCode{
    "KAVC-RS-COMPONENTS-IO", Severity::Error,
    "the components directory or one of its files cannot be read",
    "Check that the components folder (--components-dir, or the compile context's) and its files are readable."};
inline constexpr DiagnosticCode kPixelFormatCode{
    "KAVC-RS-PIXEL-FORMAT", Severity::Error, "an unsupported pixel format was asked for",
    "Use rgb565, rgb888 or argb8888."};
inline constexpr DiagnosticCode kUnsupportedTypeCode{
    "KAVC-RS-UNSUPPORTED-TYPE", Severity::Error, "an object names a widget type that does not exist",
    "Use a widget type that exists (kavc cards --list); the suggestion names the nearest one."};
inline constexpr DiagnosticCode kSchemaFieldCode{
    "KAVC-RS-SCHEMA-FIELD", Severity::Error,
    "a member's value does not have the type or range its property takes",
    "Give the member the type and range its property takes (kavc cards WIDGET)."};
inline constexpr DiagnosticCode kTextClippedCode{
    "KAVC-TEXT-CLIPPED", Severity::Information,
    "a label's static text does not fit its box and will be clipped",
    "Widen or heighten the box, shorten the text, or use a smaller font size."};
inline constexpr DiagnosticCode kTextAdviceLimitCode{
    "KAVC-TEXT-ADVICE-LIMIT", Severity::Information,
    "a scene reported as many clipped texts as its advice budget allows; the rest are left out",
    "Mend the clipped texts already reported and compile again to see the rest."};

inline constexpr std::array kProjectCodes{
    &kJsonSyntaxCode,      &kSceneTypeCode,  &kComponentsJsonCode, &kComponentsIoCode,
    &kPixelFormatCode,     &kUnsupportedTypeCode, &kSchemaFieldCode, &kTextClippedCode,
    &kTextAdviceLimitCode,
};

}  // namespace kav
