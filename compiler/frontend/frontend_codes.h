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
    "KAVC-RS-STYLES", Severity::Error, "a style definition or use is malformed"};
inline constexpr DiagnosticCode kThemesCode{
    "KAVC-RS-THEMES", Severity::Error, "a theme definition or theme colour is malformed"};
inline constexpr DiagnosticCode kParentNameCode{
    "KAVC-RS-PARENT-NAME", Severity::Error, "a parent_name names no object"};
inline constexpr DiagnosticCode kDrawerOrderCode{
    "KAVC-RS-DRAWER-ORDER", Severity::Error, "a drawer comes after one of its descendants"};
inline constexpr DiagnosticCode kActionsCode{
    "KAVC-RS-ACTIONS", Severity::Error, "a scene-level action lacks or misnames its source"};
inline constexpr DiagnosticCode kDynamicCode{
    "KAVC-RS-DYNAMIC", Severity::Error, "a dynamic list or declaration is malformed"};
inline constexpr DiagnosticCode kLayoutFlowCode{
    "KAVC-RS-LAYOUT-FLOW", Severity::Error, "an automatic layout member is malformed"};
inline constexpr DiagnosticCode kDropdownCode{
    "KAVC-RS-DROPDOWN", Severity::Error, "a drop-down cannot be expanded"};
inline constexpr DiagnosticCode kDropdownTextCode{
    "KAVC-RS-DROPDOWN-TEXT", Severity::Error, "a drop-down option text is malformed"};
inline constexpr DiagnosticCode kDropdownTextCapacityCode{
    "KAVC-RS-DROPDOWN-TEXT-CAPACITY", Severity::Error,
    "a drop-down's text capacity is smaller than its options"};
inline constexpr DiagnosticCode kDropdownDirectionCode{
    "KAVC-RS-DROPDOWN-DIRECTION", Severity::Error, "a drop-down's open direction is unknown"};
inline constexpr DiagnosticCode kMsgboxCode{
    "KAVC-RS-MSGBOX", Severity::Error, "a message box cannot be expanded"};
inline constexpr DiagnosticCode kMessageListCode{
    "KAVC-RS-MESSAGE-LIST", Severity::Error,
    "a message list cannot be expanded (a warning when only its name is taken)"};
inline constexpr DiagnosticCode kKeyboardCode{
    "KAVC-RS-KEYBOARD", Severity::Error, "a keyboard cannot be expanded"};
inline constexpr DiagnosticCode kTableCode{
    "KAVC-RS-TABLE", Severity::Error, "a table cannot be expanded"};
inline constexpr DiagnosticCode kTabviewCode{
    "KAVC-RS-TABVIEW", Severity::Error, "a tab view cannot be expanded"};

inline constexpr std::array kFrontendCodes{
    &kStylesCode,       &kThemesCode,      &kParentNameCode,        &kDrawerOrderCode,
    &kActionsCode,      &kDynamicCode,     &kLayoutFlowCode,        &kDropdownCode,
    &kDropdownTextCode, &kDropdownTextCapacityCode, &kDropdownDirectionCode, &kMsgboxCode,
    &kMessageListCode,  &kKeyboardCode,    &kTableCode,             &kTabviewCode,
};

}  // namespace kav
