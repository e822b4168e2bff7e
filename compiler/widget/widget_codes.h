#pragma once
// The diagnostic codes of the widget area: the checks of bounded dynamic
// declarations against what a widget type can move at run time. The scene
// checks and the front end report unsupported declarations under the same
// kDynamicUnsupportedCode, so it lives here, in the lowest area that uses it.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kTemplatePropertyCode{
    "KAVC-RS-TEMPLATE-PROPERTY", Severity::Error,
    "a template slot names a property other than its own field",
    "Let the slot name its own field."};
inline constexpr DiagnosticCode kImageDynamicCode{
    "KAVC-RS-IMAGE-DYNAMIC", Severity::Error,
    "an image declares a bounded dynamic value it cannot move at run time",
    "Drop the bounded dynamic value from the image, or move the image with its parent."};
inline constexpr DiagnosticCode kShapeDynamicCode{
    "KAVC-RS-SHAPE-DYNAMIC", Severity::Error,
    "a shape declares a bounded dynamic value other than scene x/y",
    "Give the shape only a bounded scene x or y."};
inline constexpr DiagnosticCode kDynamicNoVisualCode{
    "KAVC-RS-DYNAMIC-NO-VISUAL", Severity::Error,
    "a fill-based dynamic value on an object without a fill",
    "Give the object a fill, or drop the fill-based dynamic value."};
inline constexpr DiagnosticCode kDynamicUnsupportedCode{
    "KAVC-RS-DYNAMIC-UNSUPPORTED", Severity::Error,
    "a bounded dynamic declaration where its widget or context cannot take one",
    "Remove the bounded dynamic declaration from this object."};
inline constexpr DiagnosticCode kShapeNestedPositionCode{
    "KAVC-RS-SHAPE-NESTED-POSITION", Severity::Error,
    "a shape's bounded position is nested with another bounded position",
    "Give the bounded position to one of the two, not both."};

inline constexpr std::array kWidgetCodes{
    &kTemplatePropertyCode, &kImageDynamicCode,       &kShapeDynamicCode,
    &kDynamicNoVisualCode,  &kDynamicUnsupportedCode, &kShapeNestedPositionCode,
};

}  // namespace kav
