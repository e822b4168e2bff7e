/*
 * Defines one constant per kind of finding the scene checks can report: its code, its severity,
 * what is wrong in general and how to put it right. A check that finds a fault refers to the
 * constant, while the finding's own message carries the details of the case. The table at the end
 * gathers pointers to all of them, so the set can be walked without naming each one. As `inline
 * constexpr` variables they have one address across the program, and those pointers mean the same
 * entry in every source file. All entries here are errors.
 */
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
    "KAVC-RS-IO", Severity::Error, "a scene file cannot be read",
    "Check that the scene file exists, is a regular file and is readable."};
// The pattern overlaps with longer codes: "KAVC-RS-MISSING-OBJECT-FIELD" also begins with
// "KAVC-RS-MISSING-". Going back from a code to its entry by this prefix alone would not tell them
// apart.
inline constexpr DiagnosticCode kMissingRootKeyCode{
    "KAVC-RS-MISSING-{}", Severity::Error, "a scene lacks a required root key",
    "Add the named key to the scene root (for example \"w\", \"h\" or \"objects\")."};
// Covers values outside the 16-bit type, such as 65536 or -1. Zero fits the type and has its own
// code, kScreenSizeCode. The pattern also fits fixed codes such as "KAVC-RS-PARENT-RANGE", which
// are separate entries.
inline constexpr DiagnosticCode kRootKeyRangeCode{
    "KAVC-RS-{}-RANGE", Severity::Error, "a screen size key does not fit an unsigned 16-bit integer",
    "Give the screen width or height as a whole number from 1 to 65535."};
// Needed beside the range rule because 0 is a valid unsigned 16-bit number but gives a screen
// without area.
inline constexpr DiagnosticCode kScreenSizeCode{
    "KAVC-RS-SCREEN-SIZE", Severity::Error, "a screen width or height is zero",
    "Give the screen a width and height of at least 1."};
inline constexpr DiagnosticCode kScreenTypeCode{
    "KAVC-RS-SCREEN-TYPE", Severity::Error, "a scene's screen name is not a string",
    "Write \"screen\" as a string."};
// A flag must be a JSON boolean; the number 1 or the string "true" is of another type.
inline constexpr DiagnosticCode kSwipeTypeCode{
    "KAVC-RS-SWIPE-TYPE", Severity::Error, "a scene's swipe flag is not a boolean",
    "Write \"swipe\" as true or false."};
inline constexpr DiagnosticCode kSwipeTargetTypeCode{
    "KAVC-RS-SWIPE-TARGET-TYPE", Severity::Error, "a scene's swipe_target flag is not a boolean",
    "Write \"swipe_target\" as true or false."};
// About the "objects" member as a whole; a wrong element inside the array is kObjectTypeCode.
inline constexpr DiagnosticCode kObjectsTypeCode{
    "KAVC-RS-OBJECTS-TYPE", Severity::Error, "a scene's objects are not an array",
    "Make \"objects\" an array of objects."};
inline constexpr DiagnosticCode kTimelineCode{
    "KAVC-RS-TIMELINE", Severity::Error, "a timeline is malformed or badly named",
    "Fix the timeline at the path named: a unique name, known keys and well-formed steps."};

// Objects: shape, members, parents.
inline constexpr DiagnosticCode kObjectTypeCode{
    "KAVC-RS-OBJECT-TYPE", Severity::Error, "an element of objects is not a JSON object",
    "Make every element of \"objects\" a JSON object."};
// The member's name stands between "OBJECT-" and "-TYPE", so neither "KAVC-RS-OBJECT-TYPE" nor
// "KAVC-RS-OBJECTS-TYPE" belongs to this family.
inline constexpr DiagnosticCode kObjectMemberTypeCode{
    "KAVC-RS-OBJECT-{}-TYPE", Severity::Error, "an object member has the wrong JSON type",
    "Give the member the JSON type its widget card lists (kavc cards WIDGET)."};
// For members that must be strings, "type" above all, since the widget's other rules depend on it.
// Fields that one widget type requires are reported under kMissingObjectFieldCode.
inline constexpr DiagnosticCode kMissingObjectMemberCode{
    "KAVC-RS-MISSING-OBJECT-{}", Severity::Error, "an object lacks a required string member",
    "Add the named member to the object (every object needs a \"type\")."};
// A fixed code, although its text also fits the family above with "FIELD" in the gap.
inline constexpr DiagnosticCode kMissingObjectFieldCode{
    "KAVC-RS-MISSING-OBJECT-FIELD", Severity::Error, "an object lacks a field its widget requires",
    "Add the field the widget requires; kavc cards WIDGET lists them."};
// Reported on objects as written and again on expanded ones, so the member may come from a style,
// a theme or a composite and not from the author's object.
inline constexpr DiagnosticCode kUnsupportedFieldCode{
    "KAVC-RS-UNSUPPORTED-FIELD", Severity::Error, "an object has a member its widget does not take",
    "Remove the member, or use the name the widget's card lists; the suggestion names the nearest one."};
// Two faults share this code: a target without a bind has nothing to steer, and a target the
// widget does not bind has no effect to give.
inline constexpr DiagnosticCode kBindTargetCode{
    "KAVC-RS-BIND-TARGET", Severity::Error,
    "bind_target is given without bind, or names a state its widget does not bind",
    "Give the object a \"bind\" as well, or name a bind target its widget card lists."};
inline constexpr DiagnosticCode kComponentsCode{
    "KAVC-RS-COMPONENTS", Severity::Error, "a component definition or use is malformed",
    "Fix the component definition or use named in the message: a defined name, its declared parameters, valid "
    "values."};
// Only a name can be ambiguous; an index picks one object, which is why the advice offers it as
// the way out.
inline constexpr DiagnosticCode kParentAmbiguousCode{
    "KAVC-RS-PARENT-AMBIGUOUS", Severity::Error, "a parent name matches more than one object",
    "Give the objects distinct names, or refer to the parent by its index with \"parent\"."};
// Parents come before their children: the object at index 2 can name 0 or 1 as its parent, but not
// 3.
inline constexpr DiagnosticCode kParentRangeCode{
    "KAVC-RS-PARENT-RANGE", Severity::Error, "a parent index or name refers to no earlier object",
    "Point \"parent\" or \"parent_name\" at an object that comes earlier in \"objects\"."};
// The loop may run over several objects, as when A names B and B names A, so a test of an object
// against its own index is not enough to find it.
inline constexpr DiagnosticCode kParentCycleCode{
    "KAVC-RS-PARENT-CYCLE", Severity::Error, "parent references form a cycle",
    "Break the loop: an object may not be its own ancestor."};
// Equal bounds are allowed and fix the size: 40 and 40 pass, 50 and 40 do not. Ranged controls are
// stricter, see kRangeCode.
inline constexpr DiagnosticCode kLayoutBoundsCode{
    "KAVC-RS-LAYOUT-BOUNDS", Severity::Error, "a layout size minimum exceeds its maximum",
    "Make the minimum size no larger than the maximum."};
// A minimum and maximum can only be compared while building when both are plain numbers.
inline constexpr DiagnosticCode kLayoutDynamicCode{
    "KAVC-RS-LAYOUT-DYNAMIC", Severity::Error, "a layout size bound is a dynamic value",
    "Give layout size bounds as plain numbers."};

// Colours and action arguments.
inline constexpr DiagnosticCode kColorTypeCode{
    "KAVC-RS-COLOR-TYPE", Severity::Error, "a colour is not a string",
    "Write the colour as a string such as \"#RRGGBB\"; an object's colour may instead be a theme reference "
    "({\"theme\": name}), the scene's screen_bg may not."};
// For values that are strings but do not read as a colour, such as "#12345" with five digits; a
// value of another JSON type is kColorTypeCode.
inline constexpr DiagnosticCode kColorFormatCode{
    "KAVC-RS-COLOR-FORMAT", Severity::Error, "a colour string is not #RRGGBB or #RRGGBBAA",
    "Write the colour as \"#RRGGBB\" or \"#RRGGBBAA\" with hexadecimal digits."};
// The range depends on the action. Negative numbers are valid for "call" and "add_value" and are
// stored in 32 bits, so -1 becomes 4294967295.
inline constexpr DiagnosticCode kActionArgCode{
    "KAVC-RS-ACTION-ARG", Severity::Error, "an action argument is not an integer in its range",
    "Give the action's argument as a whole number in the range the message names; a set_text's text goes in "
    "\"param\"."};
// Stands for an absent argument, which check_set_bg_color_arg receives as a null pointer; an
// argument that is there but wrong falls under the three codes below.
inline constexpr DiagnosticCode kActionColorMissingCode{
    "KAVC-RS-ACTION-COLOR-MISSING", Severity::Error, "a colour action has no argument",
    "Give the colour action its colour argument."};
inline constexpr DiagnosticCode kActionColorRangeCode{
    "KAVC-RS-ACTION-COLOR-RANGE", Severity::Error, "a colour action's argument is out of range",
    "Give a colour inside the range the message names."};
inline constexpr DiagnosticCode kActionColorTypeCode{
    "KAVC-RS-ACTION-COLOR-TYPE", Severity::Error, "a colour action's argument has the wrong type",
    "Write the colour argument as \"#RRGGBB\"."};
// A colour with alpha 80 in hexadecimal is refused, since the two colour actions take opaque
// colours only.
inline constexpr DiagnosticCode kActionColorAlphaCode{
    "KAVC-RS-ACTION-COLOR-ALPHA", Severity::Error, "a colour action's argument is not opaque",
    "Use an opaque colour (no alpha, or alpha FF)."};

// Widget type rules.
inline constexpr DiagnosticCode kRangeCode{
    "KAVC-RS-RANGE", Severity::Error, "a ranged control's min is not below its max",
    "Make \"min\" smaller than \"max\"."};
// Judged on the size the slider is drawn at, so one that fits as written can still fail once a
// style or a layout has changed its box. The page flow bar, drop-down size and needle tail rules
// read the drawn size likewise.
inline constexpr DiagnosticCode kSliderSizeCode{
    "KAVC-RS-SLIDER-SIZE", Severity::Error, "a slider track is shorter than its knob",
    "Make the slider's track longer than its knob, or the knob smaller; its size is the one it is drawn at, "
    "its style's or a layout's included."};
// Indices count from 0: a list of three items takes 0, 1 or 2.
inline constexpr DiagnosticCode kListSelectedCode{
    "KAVC-RS-LIST-SELECTED", Severity::Error, "a list's selected item is not among its items",
    "Set \"selected\" to the index of one of the list's items."};
// Shared by page flows and tab views, as the advice says, so a tab view can report a code that
// does not carry its name.
inline constexpr DiagnosticCode kPageFlowBarCode{
    "KAVC-RS-PAGE-FLOW-BAR", Severity::Error, "a page flow's bar does not fit it",
    "Make the page flow (or tab view) large enough for its bar, or the bar smaller; its height is the one it is "
    "drawn at, its style's or a layout's included."};
inline constexpr DiagnosticCode kTabviewTabsCode{
    "KAVC-RS-TABVIEW-TABS", Severity::Error, "a tab view has no tab names",
    "Give the tab view at least one tab name."};
// With three tabs the last valid index is 2; selected_out_of_range_text words the range for tabs
// and options alike.
inline constexpr DiagnosticCode kTabviewSelectedCode{
    "KAVC-RS-TABVIEW-SELECTED", Severity::Error, "a tab view's selected tab is out of range",
    "Set the selected tab to an index below the number of tabs."};
// Each of the two settings is valid alone; only the pair is refused.
inline constexpr DiagnosticCode kTabviewMotionCode{
    "KAVC-RS-TABVIEW-MOTION", Severity::Error, "a tab view combines stop_anywhere with cyclic",
    "Choose one of stop_anywhere and cyclic."};
inline constexpr DiagnosticCode kTabviewPageExtentCode{
    "KAVC-RS-TABVIEW-PAGE-EXTENT", Severity::Error, "a tab view's page extent does not fit it",
    "Make the page extent fit inside the tab view."};
// One code for both ends of the count: no option at all, and more than the drop-down can hold.
inline constexpr DiagnosticCode kDropdownOptionsCode{
    "KAVC-RS-DROPDOWN-OPTIONS", Severity::Error, "a drop-down's options are empty or too many",
    "Give the drop-down between one option and the most it can hold."};
inline constexpr DiagnosticCode kDropdownSelectedCode{
    "KAVC-RS-DROPDOWN-SELECTED", Severity::Error, "a drop-down's selected option is out of range",
    "Set the selected option to an index below the number of options."};
// At 100 by 40 the arrow takes 40 of the width and leaves 60 for the text; at 40 by 40 nothing is
// left.
inline constexpr DiagnosticCode kDropdownSizeCode{
    "KAVC-RS-DROPDOWN-SIZE", Severity::Error, "a drop-down leaves its text no room beside its arrow",
    "Make the drop-down wider than it is high: its arrow takes a square as high as the drop-down, its text the "
    "rest; its size is the one it is drawn at, its style's or a layout's included."};
inline constexpr DiagnosticCode kNeedleTailCode{
    "KAVC-RS-NEEDLE-TAIL", Severity::Error, "a needle's tail does not fit its box",
    "Shorten the needle's tail or enlarge its box; the box is the one it is drawn at, its style's or a layout's "
    "included."};
// Multi-line layout is not refused in general: the same keys are accepted on a text without a
// bind.
inline constexpr DiagnosticCode kTextMultilineBindCode{
    "KAVC-RS-TEXT-MULTILINE-BIND", Severity::Error,
    "a bound multi-line text asks for a layout it cannot keep",
    "Drop the multi-line layout keys from the bound text, or leave it unbound."};
inline constexpr DiagnosticCode kImageSourceCode{
    "KAVC-RS-IMAGE-SOURCE", Severity::Error, "an image object names no image",
    "Name a picture with \"image\" (or the source the widget's card lists)."};
// The two codes on storage go together: an image scaled at run time must be kept both without a
// codec and at its own size.
inline constexpr DiagnosticCode kImageScaleCodecCode{
    "KAVC-RS-IMAGE-SCALE-CODEC", Severity::Error, "a scalable image is not stored raw",
    "Store a scalable image raw (no codec), or drop its scale."};
inline constexpr DiagnosticCode kImageScaleStoreCode{
    "KAVC-RS-IMAGE-SCALE-STORE", Severity::Error, "a scalable image is stored scaled",
    "Store the image at its own size and let the runtime scale it, or drop the runtime scale."};
// The initial scale must lie inside the range: a range from 2 to 4 misses an initial scale of 1.
inline constexpr DiagnosticCode kImageScaleRangeCode{
    "KAVC-RS-IMAGE-SCALE-RANGE", Severity::Error, "an image's scale range misses its initial scale",
    "Widen the scale range so that it holds the initial scale."};
// About the content of the series; a wrong count of points is reported under kChartPointsCode.
inline constexpr DiagnosticCode kChartDataCode{
    "KAVC-RS-CHART-DATA", Severity::Error, "a chart's series are malformed",
    "Give every series its points as an array of numbers, with the keys the chart card lists."};
inline constexpr DiagnosticCode kChartPointsCode{
    "KAVC-RS-CHART-POINTS", Severity::Error, "a chart's point count is malformed",
    "Give the point count as a whole number that matches the series."};
inline constexpr DiagnosticCode kTableColumnsCode{
    "KAVC-RS-TABLE-COLUMNS", Severity::Error, "a table has no column names",
    "Give the table at least one column name."};
// Both the count and the type matter: with three columns, a row of two strings and a row holding a
// number are each refused.
inline constexpr DiagnosticCode kTableRowsCode{
    "KAVC-RS-TABLE-ROWS", Severity::Error, "a table row is not one string per column",
    "Give every row one string per column."};
// The weights must match the columns in number, so adding a column to a table that has weights
// calls for another weight.
inline constexpr DiagnosticCode kTableColWidthsCode{
    "KAVC-RS-TABLE-COL-WIDTHS", Severity::Error, "a table's column weights are malformed",
    "Give one positive weight per column."};

// Shapes.
inline constexpr DiagnosticCode kShapeBorderCode{
    "KAVC-RS-SHAPE-BORDER", Severity::Error, "a shape's border is incomplete",
    "Give the shape both a border width and a border colour."};
inline constexpr DiagnosticCode kShapeVisualCode{
    "KAVC-RS-SHAPE-VISUAL", Severity::Error, "a shape draws nothing",
    "Give the shape a fill colour or a border."};
// Applies to shapes only; a rect or a label may carry a bind, which is why the advice names them.
inline constexpr DiagnosticCode kShapeBindCode{
    "KAVC-RS-SHAPE-BIND", Severity::Error, "a shape has a bind",
    "Remove the bind from the shape; give its colour a dynamic theme colour to change it at run time, or bind a "
    "rect or label instead."};
inline constexpr DiagnosticCode kShapeLineCode{
    "KAVC-RS-SHAPE-LINE", Severity::Error, "a line lacks a stroke or has a member lines do not take",
    "Give the line its stroke width and colour, and remove the members lines do not take."};
// Like the other shape rules this one runs on the drawn box: a stroke of 4 does not fit a box of 3
// by 3.
inline constexpr DiagnosticCode kShapeLineSizeCode{
    "KAVC-RS-SHAPE-LINE-SIZE", Severity::Error, "a line's box is smaller than its stroke",
    "Make the line's box at least as large as its stroke."};
inline constexpr DiagnosticCode kShapeDirectionCode{
    "KAVC-RS-SHAPE-DIRECTION", Severity::Error, "line_direction on a shape that is no line",
    "Remove line_direction, or make the shape a line."};
// Works in both directions: a round_rect must have a radius, and a shape that takes none must not
// have one.
inline constexpr DiagnosticCode kShapeRadiusCode{
    "KAVC-RS-SHAPE-RADIUS", Severity::Error, "a shape's radius is missing or not taken",
    "Give a round_rect its radius, and remove radius from shapes that take none."};
inline constexpr DiagnosticCode kShapeGradientCode{
    "KAVC-RS-SHAPE-GRADIENT", Severity::Error, "a gradient on a shape that takes none",
    "Remove the gradient, or use a shape that takes one."};
// The sides must be equal as drawn, so a circle written as 40 by 40 breaks the rule when a layout
// stretches it to 40 by 60.
inline constexpr DiagnosticCode kShapeCircleCode{
    "KAVC-RS-SHAPE-CIRCLE", Severity::Error, "a circle's width and height differ",
    "Give the circle equal width and height, or make it an ellipse."};

// The advice promises a replacement only when a near name exists; otherwise the finding just lists
// the events.
inline constexpr DiagnosticCode kUnknownEventCode{
    "KAVC-RS-UNKNOWN-EVENT", Severity::Error, "an event entry names an unknown event",
    "Use an event the widget's card lists; the suggestions list them, and the nearest one, when there is one, "
    "replaces the name (diagnose --fix)."};
inline constexpr DiagnosticCode kUnknownActionCode{
    "KAVC-RS-UNKNOWN-ACTION", Severity::Error, "an event entry names an unknown action",
    "Use an action the suggestions list; the nearest one, or the one a name of another toolkit stands for "
    "(goto_scene: goto), when there is one, replaces the name (diagnose --fix)."};

// The front end refuses a name a component use makes that the screen gives already, and the
// project's name check two names that meet in the generated C: one collision, wherever found.
inline constexpr DiagnosticCode kCNameCollisionCode{
    "KAVC-RS-C-NAME-COLLISION", Severity::Error,
    "two names of a project, written or made by a component use, meet in one name of its generated C headers",
    "Rename one of the two objects, uses or screens named; the message says which names they share."};

// Kept by hand: a new constant compiles and can be reported without being listed here, but is then
// absent from whatever walks this table. The size follows from the entries, so no count needs
// changing. The order differs from that of the definitions above (the event and action codes come
// before the colour action ones), so a position says nothing about a code's group.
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
    &kDropdownOptionsCode,  &kDropdownSelectedCode,   &kDropdownSizeCode,       &kNeedleTailCode,
    &kTextMultilineBindCode, &kImageSourceCode,       &kImageScaleCodecCode,
    &kImageScaleStoreCode,  &kImageScaleRangeCode,    &kChartDataCode,
    &kChartPointsCode,      &kTableColumnsCode,       &kTableRowsCode,
    &kTableColWidthsCode,   &kShapeBorderCode,        &kShapeVisualCode,
    &kShapeBindCode,        &kShapeLineCode,          &kShapeLineSizeCode,
    &kShapeDirectionCode,   &kShapeRadiusCode,        &kShapeGradientCode,
    &kShapeCircleCode,      &kCNameCollisionCode,
};

}  // namespace kav
