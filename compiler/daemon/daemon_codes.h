#pragma once
// The error codes of the daemon's replies (DaemonErrorInfo::code), one per
// kind of failed request, and the findings the daemon makes itself.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kDaemonIoCode{
    "KAVC-DAEMON-IO", Severity::Error, "the daemon could not read or write a file"};
inline constexpr DiagnosticCode kDaemonParseErrorCode{
    "KAVC-DAEMON-PARSE-ERROR", Severity::Error, "a request line is not JSON"};
inline constexpr DiagnosticCode kDaemonInvalidRequestCode{
    "KAVC-DAEMON-INVALID-REQUEST", Severity::Error, "a request is JSON but not a valid request"};
inline constexpr DiagnosticCode kDaemonFormatCode{
    "KAVC-DAEMON-FORMAT", Severity::Error, "a format record could not be written or read"};
inline constexpr DiagnosticCode kDaemonBinaryCode{
    "KAVC-DAEMON-BINARY", Severity::Error, "a binary member or bundle is unreadable"};
inline constexpr DiagnosticCode kDaemonContextCode{
    "KAVC-DAEMON-CONTEXT", Severity::Error, "the request's compile context is unusable"};
inline constexpr DiagnosticCode kDaemonMissingParamCode{
    "KAVC-DAEMON-MISSING-PARAM", Severity::Error, "a required request parameter is missing"};
inline constexpr DiagnosticCode kDaemonUnsupportedProtocolCode{
    "KAVC-DAEMON-UNSUPPORTED-PROTOCOL", Severity::Error, "the request's protocol version is not served"};
inline constexpr DiagnosticCode kDaemonUnsupportedSchemaCode{
    "KAVC-DAEMON-UNSUPPORTED-SCHEMA", Severity::Error,
    "the request's authoring schema version is not served"};
inline constexpr DiagnosticCode kDaemonUnsupportedMethodCode{
    "KAVC-DAEMON-UNSUPPORTED-METHOD", Severity::Error, "the request names an unknown method"};
inline constexpr DiagnosticCode kDaemonInvalidParamCode{
    "KAVC-DAEMON-INVALID-PARAM", Severity::Error, "a request parameter has an invalid value"};
inline constexpr DiagnosticCode kDaemonParamConflictCode{
    "KAVC-DAEMON-PARAM-CONFLICT", Severity::Error, "two request parameters exclude each other"};

// Findings of the daemon's own, carried in a compile method's "diagnostics".
inline constexpr DiagnosticCode kPreviewInputCode{
    "KAVC-RS-PREVIEW-INPUT", Severity::Error, "a preview names neither a scene text nor a scene path"};

inline constexpr std::array kDaemonCodes{
    &kDaemonIoCode,          &kDaemonParseErrorCode,          &kDaemonInvalidRequestCode,
    &kDaemonFormatCode,      &kDaemonBinaryCode,              &kDaemonContextCode,
    &kDaemonMissingParamCode, &kDaemonUnsupportedProtocolCode, &kDaemonUnsupportedSchemaCode,
    &kDaemonUnsupportedMethodCode, &kDaemonInvalidParamCode,   &kDaemonParamConflictCode,
    &kPreviewInputCode,
};

}  // namespace kav
