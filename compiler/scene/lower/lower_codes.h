/*
 * Defines constant entries that join a fixed code string and a severity to a short summary and
 * advice for the scene's author. The code that raises a finding supplies the message and the
 * location, as the builders in helpers.cpp do when they pass an entry to make_diagnostic. Severity
 * decides the outcome: an error stops lowering at its next fixed point, while a warning is
 * returned along with the lowered scene. Each entry is also listed by pointer in kLowerCodes, the
 * table that the uniqueness test walks, so declaring a new one takes two edits.
 */
#pragma once
// The findings of scene lowering and of the object helpers it shares with widget lowering.
// The range findings of single properties are one family, named by the property.

#include <array>

#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::lower_codes {

// Object geometry and parents.
// A parent cycle or a parent outside the objects is the scene checks' finding
// (kParentCycleCode, kParentRangeCode); lowering reports it under the same entries.
/// The range finding of one property: "{}" is the property, a-z upper-cased.
inline constexpr DiagnosticCode kObjectPropertyRange{"KAVC-RS-OBJECT-{}-RANGE", Severity::Error,
                                                     "an object property is out of range",
                                                     "Bring the named property into the range the message gives."};
// The far edges count as well as the origin: x = 32000 with w = 767 just reaches 32767, and w =
// 768 is out of range. This is the sole entry of kPlacementCodes.
inline constexpr DiagnosticCode kObjectBounds{"KAVC-RS-OBJECT-BOUNDS", Severity::Error,
                                              "a box leaves the signed 16-bit coordinate range",
                                              "Keep x, y and x + w, y + h between -32768 and 32767."};
// One zero side is enough, for example 0 by 20. As a warning it lets the rest of the scene compile
// without the object.
inline constexpr DiagnosticCode kInvalidSize{"KAVC-RS-INVALID-SIZE", Severity::Warning,
                                             "an object has no area and is not drawn",
                                             "Give the object a width and height of at least 1, or remove it."};

// Box visuals.
inline constexpr DiagnosticCode kShadowColor{"KAVC-RS-SHADOW-COLOR", Severity::Error,
                                             "a shadow colour does not parse",
                                             "Write the shadow colour as \"#RRGGBB\" or \"#RRGGBBAA\"."};
// The width is present and the colour is missing. It is a warning, whereas a shadow colour that
// cannot be parsed is an error.
inline constexpr DiagnosticCode kOutlineColor{"KAVC-RS-OUTLINE-COLOR", Severity::Warning,
                                              "an outline width without an outline colour",
                                              "Give the outline a colour, or drop its width."};
// The mirror image of the outline case: here the colour is present and the width is missing.
inline constexpr DiagnosticCode kBorderWidth{"KAVC-RS-BORDER-WIDTH", Severity::Warning,
                                             "a border colour without a border width",
                                             "Give the border a width, or drop its colour."};
// The summary does not say which colour is absent, so whoever raises this must name it in the
// message; the advice sends the author there.
inline constexpr DiagnosticCode kMissingVisualColor{"KAVC-RS-MISSING-VISUAL-COLOR", Severity::Warning,
                                                    "a required colour is absent",
                                                    "Give the object the colour the message names (for example "
                                                    "fg_color), so it draws."};
// A shape with nothing to draw is the scene checks' kShapeVisualCode; lowering
// reports it as a warning.
inline constexpr DiagnosticCode kEmptyVisual{"KAVC-RS-EMPTY-VISUAL", Severity::Warning,
                                             "an object with no visual style and no children",
                                             "Give the object a background or border, or remove it."};
// Raised through unsupported_dynamic_diagnostic, which places it on the whole object. It concerns
// a bind on an object, while kDynamicUnused concerns a declaration that no property uses.
inline constexpr DiagnosticCode kUnsupportedDynamic{"KAVC-RS-UNSUPPORTED-DYNAMIC", Severity::Error,
                                                    "a bind that drives no property of the object",
                                                    "Bind a property the widget's card lists as dynamic, or remove "
                                                    "the bind."};

// Pre-checks and set-up of the scene.
inline constexpr DiagnosticCode kTemplateControl{"KAVC-RS-TEMPLATE-CONTROL", Severity::Error,
                                                 "a scene control inside a recycled row template",
                                                 "Move the control out of the row template."};
// The two settings clash only in combination, so dropping either one settles the finding.
inline constexpr DiagnosticCode kBackgroundOpacity{"KAVC-RS-BACKGROUND-OPACITY", Severity::Error,
                                                   "a background opacity with a dynamic opacity",
                                                   "Drop the fixed background opacity, or the dynamic opacity."};
// Rounded corners or moving geometry is each enough to refuse a partial border. A full border does
// not fall under this rule.
inline constexpr DiagnosticCode kBorderSide{"KAVC-RS-BORDER-SIDE", Severity::Error,
                                            "a partial border with rounded or moving geometry",
                                            "Use a full border, or square, static geometry."};
// Stricter than kThemeFixed: on a template decoration a runtime theme colour is an error, not a
// warning.
inline constexpr DiagnosticCode kTemplateTheme{"KAVC-RS-TEMPLATE-THEME", Severity::Error,
                                               "a runtime theme colour on a template decoration",
                                               "Give the template decoration a plain colour."};
// A colour settled at build time cannot follow a later theme change, yet the scene is still
// usable, hence the warning.
inline constexpr DiagnosticCode kThemeFixed{"KAVC-RS-THEME-FIXED", Severity::Warning,
                                            "a dynamic theme in a colour fixed when the scene is built",
                                            "Use a static theme or a plain colour there, or move the dynamic theme to a colour the widget can change at run time."};
// Applies to geometry that moves; unlike kBorderSide, its summary does not count rounded corners
// as a reason.
inline constexpr DiagnosticCode kDecorationGeometry{"KAVC-RS-DECORATION-GEOMETRY", Severity::Error,
                                                    "an outline or shadow on moving geometry",
                                                    "Drop the outline or shadow, or keep the object's geometry "
                                                    "static."};
// The cause lies in the compiler's own catalog, not in the scene, so the advice asks for a report
// instead of an edit.
inline constexpr DiagnosticCode kFormat{"KAVC-RS-FORMAT", Severity::Error,
                                        "the format catalog lacks a code lowering needs",
                                        "Report the message; this kavc's format catalog is incomplete."};
// Reserved for states that no scene should be able to reach. Do not use it for a mistake the
// author can correct, since its advice offers no correction.
inline constexpr DiagnosticCode kInternal{"KAVC-RS-INTERNAL", Severity::Error,
                                          "an impossible state inside lowering",
                                          "Report the message with the scene; it is a fault of kavc."};

// The object walk.
inline constexpr DiagnosticCode kCanvas{"KAVC-RS-CANVAS", Severity::Error,
                                        "a canvas where it cannot be drawn",
                                        "Move the canvas where it can be drawn, as the message says."};
// This code lacks the "RS" segment that the other entries here carry, so a filter on "KAVC-RS-"
// would miss it.
inline constexpr DiagnosticCode kEffectTemplate{"KAVC-EFFECT-TEMPLATE", Severity::Error,
                                                "a procedural effect inside a template",
                                                "Move the effect out of the template."};
// The arc itself can still be compiled; only the actions are pointless, which is why this does not
// stop lowering.
inline constexpr DiagnosticCode kArcInteraction{"KAVC-RS-ARC-INTERACTION", Severity::Warning,
                                                "input actions on an arc that takes no input",
                                                "Remove the input actions, or use a control that takes input."};
// Concerns the object's type as a whole. A single feature that the build lacks is reported with
// kFeatureUnavailable instead.
inline constexpr DiagnosticCode kUnsupportedObject{"KAVC-RS-UNSUPPORTED-OBJECT", Severity::Error,
                                                   "an object type that cannot be compiled",
                                                   "Use a widget type this kavc compiles."};
// The rule is about size alone; neither the summary nor the advice asks for a fixed position.
inline constexpr DiagnosticCode kClipSize{"KAVC-RS-CLIP-SIZE", Severity::Error,
                                          "a clipping container whose size moves",
                                          "Give the clipping container a fixed size."};
// Raised through scene_table_diagnostic with the table's own failure text as message. It points at
// the object being lowered when the table ran out, which need not be the one that used most of it.
inline constexpr DiagnosticCode kSceneTable{"KAVC-RS-SCENE-TABLE", Severity::Error,
                                            "a runtime table of the scene is full",
                                            "Use fewer of the objects the message counts on the screen."};

// Groups, paint order and finishing.
inline constexpr DiagnosticCode kDynamicUnused{"KAVC-RS-DYNAMIC-UNUSED", Severity::Error,
                                               "a dynamic declaration no runtime property uses",
                                               "Remove the dynamic declaration, or bind a property to it."};
// The limit is on parent groups, not on the size of the subtree: one group may hold it, and a
// second makes it an error.
inline constexpr DiagnosticCode kTransformParent{"KAVC-RS-TRANSFORM-PARENT", Severity::Error,
                                                 "a transform subtree with two parent groups",
                                                 "Give the transformed subtree one parent group."};
// One code serves two cases, a budget value that is itself invalid and a valid budget that is
// exceeded, so the code alone does not tell them apart.
inline constexpr DiagnosticCode kFontBudget{"KAVC-RS-FONT-BUDGET", Severity::Error,
                                            "the font budget is invalid or exceeded",
                                            "Use fewer glyphs or sizes, or raise the scene's font_max_bytes."};
// Counts players, not bytes. A scene can pass this and still fail kAnimationBudget, or the
// reverse.
inline constexpr DiagnosticCode kAnimationPlayers{"KAVC-RS-ANIMATION-PLAYERS", Severity::Error,
                                                  "more animation players than the profile allows",
                                                  "Play fewer animations at once, or use a profile that allows more "
                                                  "players."};
// Concerns memory, so shortening or shrinking the animations helps even when their number stays
// the same.
inline constexpr DiagnosticCode kAnimationBudget{"KAVC-RS-ANIMATION-BUDGET", Severity::Error,
                                                 "animation memory above the profile budget",
                                                 "Use shorter or smaller animations, or a profile with a larger "
                                                 "budget."};

// Widgets and page flows lowered here.
inline constexpr DiagnosticCode kProgressValue{"KAVC-RS-PROGRESS-VALUE", Severity::Warning,
                                               "a progress value outside its range, shown at the nearest end",
                                               "Set the value inside min..max."};
// Either source is enough: a font on the scene serves objects that have none of their own.
inline constexpr DiagnosticCode kLabelFont{"KAVC-RS-LABEL-FONT", Severity::Error,
                                           "a text object without a font",
                                           "Give the scene a \"font\", or the object its own."};
// Pages and children must match one to one. With children a and b, the pages a, a fail twice over:
// a is named twice and b not at all.
inline constexpr DiagnosticCode kPageFlowPages{"KAVC-RS-PAGE-FLOW-PAGES", Severity::Error,
                                               "a page flow's pages do not name its children",
                                               "Name each child of the page flow once in its pages."};

/// A step whose subsystem this build does not contain yet: it names the object and the
/// feature instead of guessing a result.
inline constexpr DiagnosticCode kFeatureUnavailable{"KAVC-RS-FEATURE-UNAVAILABLE", Severity::Error,
                                                    "a feature this build does not contain yet",
                                                    "Leave the feature out of the scene for now."};

// Holds pointers to the entries above, and its length is deduced from the list. An entry left out
// still compiles and can still be raised, but the test that looks for duplicate or badly prefixed
// codes will not see it.
inline constexpr std::array kLowerCodes{
    &kObjectPropertyRange, &kObjectBounds,   &kInvalidSize,
    &kShadowColor,      &kOutlineColor,      &kBorderWidth,       &kMissingVisualColor,
    &kEmptyVisual,       &kUnsupportedDynamic, &kTemplateControl,
    &kBackgroundOpacity, &kBorderSide,       &kTemplateTheme,     &kThemeFixed,        &kDecorationGeometry,
    &kFormat,           &kInternal,          &kCanvas,            &kEffectTemplate,
    &kArcInteraction,   &kUnsupportedObject, &kClipSize,          &kSceneTable,
    &kDynamicUnused,    &kTransformParent,   &kFontBudget,        &kAnimationPlayers,
    &kAnimationBudget,  &kFeatureUnavailable,
    &kProgressValue,    &kLabelFont,         &kPageFlowPages,
};

/// The findings about where a whole object lands on the screen, which its place decides: a
/// component's member lands where its use places it, so they are the use's.
inline constexpr std::array kPlacementCodes{&kObjectBounds};

}  // namespace kav::lower_codes
