/*
 * Gives the findings of scene expansion and automatic layout their fixed part: each entry joins a
 * code string, a severity, a summary of the problem and a remedy. Code that reports a finding
 * passes an entry by reference together with its own message, as the row and column layout does
 * with kLayoutFlowCode, so the entry stays general and the message carries the particulars. The
 * entries are compile-time constants with no mutable state, and a table of pointers at the end
 * lets other code walk them.
 */
#pragma once
// The diagnostic codes of the front end: expansion of components, styles,
// themes, composites and dynamic lists, and the automatic layout. Rules the
// scene checks share (unsupported members, tab view and drop-down ranges,
// table rows) report under the entries of checks_codes.h.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kStylesCode{
    "KAVC-RS-STYLES", Severity::Error, "a style definition or use is malformed",
    "Define the style under the scene's \"styles\" with known keys, and use only defined style names."};
inline constexpr DiagnosticCode kThemesCode{
    "KAVC-RS-THEMES", Severity::Error, "a theme definition or theme colour is malformed",
    "Define the theme and colour under the scene's \"themes\", or use a colour instead of the theme reference."};
// The two adjacent literals of the remedy join into one string, so the space that ends the first
// keeps "use's" and "name" apart.
inline constexpr DiagnosticCode kParentNameCode{
    "KAVC-RS-PARENT-NAME", Severity::Error, "a parent_name names no object",
    "Name an object that exists, or fix the spelling the suggestion offers; a use's root answers to its use's "
    "name, also where its definition's name for it is written."};
inline constexpr DiagnosticCode kDrawerOrderCode{
    "KAVC-RS-DRAWER-ORDER", Severity::Error, "a drawer comes after one of its descendants",
    "Move the drawer before its descendants in \"objects\"."};
inline constexpr DiagnosticCode kActionsCode{
    "KAVC-RS-ACTIONS", Severity::Error, "a scene-level action lacks or misnames its source",
    "Give the scene-level action its source object and event, named as they are in the scene."};
inline constexpr DiagnosticCode kDynamicCode{
    "KAVC-RS-DYNAMIC", Severity::Error, "a dynamic list or declaration is malformed",
    "Fix the dynamic list or declaration named: known keys and bounded values."};
// Row and column layout also reports dynamic_reflow trouble here: child metadata that is not an
// object, a property name already taken, or a main position past the signed 16-bit range. A
// position of 32767 is accepted; 32768 is reported and gets no runtime property, yet the child's
// plain position is still written.
inline constexpr DiagnosticCode kLayoutFlowCode{
    "KAVC-RS-LAYOUT-FLOW", Severity::Error, "an automatic layout member is malformed",
    "Fix the automatic layout member named: a known direction, numbers for gaps and margins."};
inline constexpr DiagnosticCode kDropdownCode{
    "KAVC-RS-DROPDOWN", Severity::Error, "a drop-down cannot be expanded",
    "Fix the drop-down as the message says: its options, size and colours."};
inline constexpr DiagnosticCode kDropdownTextCode{
    "KAVC-RS-DROPDOWN-TEXT", Severity::Error, "a drop-down option text is malformed",
    "Write each option as a string."};
inline constexpr DiagnosticCode kDropdownTextCapacityCode{
    "KAVC-RS-DROPDOWN-TEXT-CAPACITY", Severity::Error,
    "a drop-down's text capacity is smaller than its options",
    "Raise the drop-down's text capacity to the longest option, or shorten the options."};
inline constexpr DiagnosticCode kDropdownDirectionCode{
    "KAVC-RS-DROPDOWN-DIRECTION", Severity::Error, "a drop-down's open direction is unknown",
    "Open the drop-down \"up\" or \"down\"."};
inline constexpr DiagnosticCode kMsgboxCode{
    "KAVC-RS-MSGBOX", Severity::Error, "a message box cannot be expanded",
    "Fix the message box as the message says: its title, text and buttons."};
// The summary allows for a warning although the entry says Error, so this severity alone does not
// tell how a finding was reported.
inline constexpr DiagnosticCode kMessageListCode{
    "KAVC-RS-MESSAGE-LIST", Severity::Error,
    "a message list cannot be expanded (a warning when only its name is taken)",
    "Fix the message list as the message says; name the messages and their template."};
inline constexpr DiagnosticCode kKeyboardCode{
    "KAVC-RS-KEYBOARD", Severity::Error, "a keyboard cannot be expanded",
    "Fix the keyboard as the message says: its layout, size and target."};
inline constexpr DiagnosticCode kTableCode{
    "KAVC-RS-TABLE", Severity::Error, "a table cannot be expanded",
    "Fix the table as the message says: columns, rows and sizes."};
inline constexpr DiagnosticCode kTabviewCode{
    "KAVC-RS-TABVIEW", Severity::Error, "a tab view cannot be expanded",
    "Fix the tab view as the message says: tabs, pages and sizes."};
// The remedy refers to a list in the message, so whoever reports this must name the allowed member
// types there.
inline constexpr DiagnosticCode kTemplateMemberCode{
    "KAVC-RS-TEMPLATE-MEMBER", Severity::Error, "a widget a recycled template cannot draw",
    "Use a member type the message lists inside the template, or move the widget out of it."};

// The element type and length are deduced from the initialiser, so a new constant joins the table
// only when its address is added here; leaving it out still compiles. Because the entries are
// inline, each has one address across the program, and these pointers match the entries that
// reporters use.
inline constexpr std::array kFrontendCodes{
    &kStylesCode,       &kThemesCode,      &kParentNameCode,        &kDrawerOrderCode,
    &kActionsCode,      &kDynamicCode,     &kLayoutFlowCode,        &kDropdownCode,
    &kDropdownTextCode, &kDropdownTextCapacityCode, &kDropdownDirectionCode, &kMsgboxCode,
    &kMessageListCode,  &kKeyboardCode,    &kTableCode,             &kTabviewCode,
    &kTemplateMemberCode,
};

}  // namespace kav
