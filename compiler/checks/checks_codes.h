#pragma once
// The diagnostic codes of the scene checks. The front end runs some of the
// same rules on what it expands (tab views, drop-downs, tables, unsupported
// members) and scene context lowering checks colour arguments again; both
// report under the entries declared here, the lowest area that uses them.
// Entries with "{}" are families named after a member (member_code).

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

// The scene file and its root keys.
inline constexpr DiagnosticCode kSceneIoCode{
    "KAVC-RS-IO", Severity::Error, "a scene file cannot be read"};
inline constexpr DiagnosticCode kMissingRootKeyCode{
    "KAVC-RS-MISSING-{}", Severity::Error, "a scene lacks a required root key"};
inline constexpr DiagnosticCode kRootKeyRangeCode{
    "KAVC-RS-{}-RANGE", Severity::Error, "a screen size key does not fit an unsigned 16-bit integer"};
inline constexpr DiagnosticCode kScreenSizeCode{
    "KAVC-RS-SCREEN-SIZE", Severity::Error, "a screen width or height is zero"};
inline constexpr DiagnosticCode kScreenTypeCode{
    "KAVC-RS-SCREEN-TYPE", Severity::Error, "a scene's screen name is not a string"};
inline constexpr DiagnosticCode kSwipeTypeCode{
    "KAVC-RS-SWIPE-TYPE", Severity::Error, "a scene's swipe flag is not a boolean"};
inline constexpr DiagnosticCode kSwipeTargetTypeCode{
    "KAVC-RS-SWIPE-TARGET-TYPE", Severity::Error, "a scene's swipe_target flag is not a boolean"};
inline constexpr DiagnosticCode kObjectsTypeCode{
    "KAVC-RS-OBJECTS-TYPE", Severity::Error, "a scene's objects are not an array"};
inline constexpr DiagnosticCode kTimelineCode{
    "KAVC-RS-TIMELINE", Severity::Error, "a timeline is malformed or badly named"};

// Objects: shape, members, parents.
inline constexpr DiagnosticCode kObjectTypeCode{
    "KAVC-RS-OBJECT-TYPE", Severity::Error, "an element of objects is not a JSON object"};
inline constexpr DiagnosticCode kObjectMemberTypeCode{
    "KAVC-RS-OBJECT-{}-TYPE", Severity::Error, "an object member has the wrong JSON type"};
inline constexpr DiagnosticCode kMissingObjectMemberCode{
    "KAVC-RS-MISSING-OBJECT-{}", Severity::Error, "an object lacks a required string member"};
inline constexpr DiagnosticCode kMissingObjectFieldCode{
    "KAVC-RS-MISSING-OBJECT-FIELD", Severity::Error, "an object lacks a field its widget requires"};
inline constexpr DiagnosticCode kUnsupportedFieldCode{
    "KAVC-RS-UNSUPPORTED-FIELD", Severity::Error, "an object has a member its widget does not take"};
inline constexpr DiagnosticCode kBindTargetCode{
    "KAVC-RS-BIND-TARGET", Severity::Error,
    "bind_target is given without bind, or names a state its widget does not bind"};
inline constexpr DiagnosticCode kComponentsCode{
    "KAVC-RS-COMPONENTS", Severity::Error, "a component definition or use is malformed"};
inline constexpr DiagnosticCode kParentAmbiguousCode{
    "KAVC-RS-PARENT-AMBIGUOUS", Severity::Error, "a parent name matches more than one object"};
inline constexpr DiagnosticCode kParentRangeCode{
    "KAVC-RS-PARENT-RANGE", Severity::Error, "a parent index or name refers to no earlier object"};
inline constexpr DiagnosticCode kParentCycleCode{
    "KAVC-RS-PARENT-CYCLE", Severity::Error, "parent references form a cycle"};
inline constexpr DiagnosticCode kLayoutBoundsCode{
    "KAVC-RS-LAYOUT-BOUNDS", Severity::Error, "a layout size minimum exceeds its maximum"};
inline constexpr DiagnosticCode kLayoutDynamicCode{
    "KAVC-RS-LAYOUT-DYNAMIC", Severity::Error, "a layout size bound is a dynamic value"};

// Colours and action arguments.
inline constexpr DiagnosticCode kColorTypeCode{
    "KAVC-RS-COLOR-TYPE", Severity::Error, "a colour is not a string"};
inline constexpr DiagnosticCode kColorFormatCode{
    "KAVC-RS-COLOR-FORMAT", Severity::Error, "a colour string is not #RRGGBB or #RRGGBBAA"};
inline constexpr DiagnosticCode kActionArgCode{
    "KAVC-RS-ACTION-ARG", Severity::Error, "an action argument is not an integer in its range"};
inline constexpr DiagnosticCode kActionColorMissingCode{
    "KAVC-RS-ACTION-COLOR-MISSING", Severity::Error, "a colour action has no argument"};
inline constexpr DiagnosticCode kActionColorRangeCode{
    "KAVC-RS-ACTION-COLOR-RANGE", Severity::Error, "a colour action's argument is out of range"};
inline constexpr DiagnosticCode kActionColorTypeCode{
    "KAVC-RS-ACTION-COLOR-TYPE", Severity::Error, "a colour action's argument has the wrong type"};
inline constexpr DiagnosticCode kActionColorAlphaCode{
    "KAVC-RS-ACTION-COLOR-ALPHA", Severity::Error, "a colour action's argument is not opaque"};

// Widget type rules.
inline constexpr DiagnosticCode kRangeCode{
    "KAVC-RS-RANGE", Severity::Error, "a ranged control's min is not below its max"};
inline constexpr DiagnosticCode kSliderSizeCode{
    "KAVC-RS-SLIDER-SIZE", Severity::Error, "a slider track is shorter than its knob"};
inline constexpr DiagnosticCode kListSelectedCode{
    "KAVC-RS-LIST-SELECTED", Severity::Error, "a list's selected item is not among its items"};
inline constexpr DiagnosticCode kPageFlowBarCode{
    "KAVC-RS-PAGE-FLOW-BAR", Severity::Error, "a page flow's bar does not fit it"};
inline constexpr DiagnosticCode kTabviewTabsCode{
    "KAVC-RS-TABVIEW-TABS", Severity::Error, "a tab view has no tab names"};
inline constexpr DiagnosticCode kTabviewSelectedCode{
    "KAVC-RS-TABVIEW-SELECTED", Severity::Error, "a tab view's selected tab is out of range"};
inline constexpr DiagnosticCode kTabviewMotionCode{
    "KAVC-RS-TABVIEW-MOTION", Severity::Error, "a tab view combines stop_anywhere with cyclic"};
inline constexpr DiagnosticCode kTabviewPageExtentCode{
    "KAVC-RS-TABVIEW-PAGE-EXTENT", Severity::Error, "a tab view's page extent does not fit it"};
inline constexpr DiagnosticCode kDropdownOptionsCode{
    "KAVC-RS-DROPDOWN-OPTIONS", Severity::Error, "a drop-down's options are empty or too many"};
inline constexpr DiagnosticCode kDropdownSelectedCode{
    "KAVC-RS-DROPDOWN-SELECTED", Severity::Error, "a drop-down's selected option is out of range"};
inline constexpr DiagnosticCode kNeedleTailCode{
    "KAVC-RS-NEEDLE-TAIL", Severity::Error, "a needle's tail does not fit its box"};
inline constexpr DiagnosticCode kTextMultilineBindCode{
    "KAVC-RS-TEXT-MULTILINE-BIND", Severity::Error,
    "a bound multi-line text asks for a layout it cannot keep"};
inline constexpr DiagnosticCode kImageSourceCode{
    "KAVC-RS-IMAGE-SOURCE", Severity::Error, "an image object names no image"};
inline constexpr DiagnosticCode kImageScaleCodecCode{
    "KAVC-RS-IMAGE-SCALE-CODEC", Severity::Error, "a scalable image is not stored raw"};
inline constexpr DiagnosticCode kImageScaleStoreCode{
    "KAVC-RS-IMAGE-SCALE-STORE", Severity::Error, "a scalable image is stored scaled"};
inline constexpr DiagnosticCode kImageScaleRangeCode{
    "KAVC-RS-IMAGE-SCALE-RANGE", Severity::Error, "an image's scale range misses its initial scale"};
inline constexpr DiagnosticCode kChartDataCode{
    "KAVC-RS-CHART-DATA", Severity::Error, "a chart's series are malformed"};
inline constexpr DiagnosticCode kChartPointsCode{
    "KAVC-RS-CHART-POINTS", Severity::Error, "a chart's point count is malformed"};
inline constexpr DiagnosticCode kTableColumnsCode{
    "KAVC-RS-TABLE-COLUMNS", Severity::Error, "a table has no column names"};
inline constexpr DiagnosticCode kTableRowsCode{
    "KAVC-RS-TABLE-ROWS", Severity::Error, "a table row is not one string per column"};
inline constexpr DiagnosticCode kTableColWidthsCode{
    "KAVC-RS-TABLE-COL-WIDTHS", Severity::Error, "a table's column weights are malformed"};

// Shapes.
inline constexpr DiagnosticCode kShapeBorderCode{
    "KAVC-RS-SHAPE-BORDER", Severity::Error, "a shape's border is incomplete"};
inline constexpr DiagnosticCode kShapeVisualCode{
    "KAVC-RS-SHAPE-VISUAL", Severity::Error, "a shape draws nothing"};
inline constexpr DiagnosticCode kShapeBindCode{
    "KAVC-RS-SHAPE-BIND", Severity::Error, "a shape has a bind"};
inline constexpr DiagnosticCode kShapeLineCode{
    "KAVC-RS-SHAPE-LINE", Severity::Error, "a line lacks a stroke or has a member lines do not take"};
inline constexpr DiagnosticCode kShapeLineSizeCode{
    "KAVC-RS-SHAPE-LINE-SIZE", Severity::Error, "a line's box is smaller than its stroke"};
inline constexpr DiagnosticCode kShapeDirectionCode{
    "KAVC-RS-SHAPE-DIRECTION", Severity::Error, "line_direction on a shape that is no line"};
inline constexpr DiagnosticCode kShapeRadiusCode{
    "KAVC-RS-SHAPE-RADIUS", Severity::Error, "a shape's radius is missing or not taken"};
inline constexpr DiagnosticCode kShapeGradientCode{
    "KAVC-RS-SHAPE-GRADIENT", Severity::Error, "a gradient on a shape that takes none"};
inline constexpr DiagnosticCode kShapeCircleCode{
    "KAVC-RS-SHAPE-CIRCLE", Severity::Error, "a circle's width and height differ"};

inline constexpr DiagnosticCode kUnknownEventCode{
    "KAVC-RS-UNKNOWN-EVENT", Severity::Error, "an event entry names an unknown event"};
inline constexpr DiagnosticCode kUnknownActionCode{
    "KAVC-RS-UNKNOWN-ACTION", Severity::Error, "an event entry names an unknown action"};

inline constexpr std::array kChecksCodes{
    &kSceneIoCode,          &kMissingRootKeyCode,     &kRootKeyRangeCode,
    &kScreenSizeCode,       &kScreenTypeCode,         &kSwipeTypeCode,
    &kSwipeTargetTypeCode,  &kObjectsTypeCode,        &kTimelineCode,
    &kObjectTypeCode,       &kObjectMemberTypeCode,   &kMissingObjectMemberCode,
    &kMissingObjectFieldCode, &kUnsupportedFieldCode, &kBindTargetCode,
    &kComponentsCode,       &kParentAmbiguousCode,    &kParentRangeCode,
    &kParentCycleCode,      &kLayoutBoundsCode,       &kLayoutDynamicCode,
    &kColorTypeCode,        &kColorFormatCode,        &kActionArgCode,
    &kUnknownEventCode,     &kUnknownActionCode,
    &kActionColorMissingCode, &kActionColorRangeCode, &kActionColorTypeCode,
    &kActionColorAlphaCode, &kRangeCode,              &kSliderSizeCode,
    &kListSelectedCode,     &kPageFlowBarCode,        &kTabviewTabsCode,
    &kTabviewSelectedCode,  &kTabviewMotionCode,      &kTabviewPageExtentCode,
    &kDropdownOptionsCode,  &kDropdownSelectedCode,   &kNeedleTailCode,
    &kTextMultilineBindCode, &kImageSourceCode,       &kImageScaleCodecCode,
    &kImageScaleStoreCode,  &kImageScaleRangeCode,    &kChartDataCode,
    &kChartPointsCode,      &kTableColumnsCode,       &kTableRowsCode,
    &kTableColWidthsCode,   &kShapeBorderCode,        &kShapeVisualCode,
    &kShapeBindCode,        &kShapeLineCode,          &kShapeLineSizeCode,
    &kShapeDirectionCode,   &kShapeRadiusCode,        &kShapeGradientCode,
    &kShapeCircleCode,
};

}  // namespace kav
