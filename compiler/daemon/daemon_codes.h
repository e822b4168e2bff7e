/*
 * Holds compile-time records that pair a stable code with a severity, a general meaning and advice
 * on what to do next. The text of one particular failure is not kept here: it comes from the
 * ApiError, whose kind decides the code. The table at the end gathers the records by address, so
 * they can be walked as one list.
 */
#pragma once
// The error codes of the daemon's replies (DaemonErrorInfo::code), one per
// kind of failed request, and the findings the daemon makes itself.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

// Also the code of a build that failed for a reason other than findings or a refused request, and
// of a failed commit of planned files.
inline constexpr DiagnosticCode kDaemonIoCode{
    "KAVC-DAEMON-IO", Severity::Error, "the daemon could not read or write a file",
    "Check the path the error names: it must exist and be readable, or its folder writable."};
// Only for text that breaks JSON syntax; JSON that parses but lacks a needed member such as
// `method` takes the next code.
inline constexpr DiagnosticCode kDaemonParseErrorCode{
    "KAVC-DAEMON-PARSE-ERROR", Severity::Error, "a request line is not JSON",
    "Send one complete JSON value per line."};
// The path tells the two uses apart: "$" when the request itself has the wrong shape, "$.params"
// when its parameters do not add up, as when neither scenes nor context is given.
inline constexpr DiagnosticCode kDaemonInvalidRequestCode{
    "KAVC-DAEMON-INVALID-REQUEST", Severity::Error, "a request is JSON but not a valid request",
    "Send an object with \"method\" and \"params\" (or [id, method, params]) as docs/daemon.md shows."};
inline constexpr DiagnosticCode kDaemonFormatCode{
    "KAVC-DAEMON-FORMAT", Severity::Error, "a format record could not be written or read",
    "Report the message; the format catalog of this kavc could not write or read the record."};
inline constexpr DiagnosticCode kDaemonBinaryCode{
    "KAVC-DAEMON-BINARY", Severity::Error, "a binary member or bundle is unreadable",
    "Name member files and bundles that this kavc wrote."};
inline constexpr DiagnosticCode kDaemonContextCode{
    "KAVC-DAEMON-CONTEXT", Severity::Error, "the request's compile context is unusable",
    "Point \"context\" at a compile context a pack wrote, whose profile file is still there."};
inline constexpr DiagnosticCode kDaemonMissingParamCode{
    "KAVC-DAEMON-MISSING-PARAM", Severity::Error, "a required request parameter is missing",
    "Add the parameter the error names (docs/daemon.md lists each method's parameters)."};
inline constexpr DiagnosticCode kDaemonUnsupportedProtocolCode{
    "KAVC-DAEMON-UNSUPPORTED-PROTOCOL", Severity::Error, "the request's protocol version is not served",
    "Ask for the protocol version format/get and schema/get report."};
inline constexpr DiagnosticCode kDaemonUnsupportedSchemaCode{
    "KAVC-DAEMON-UNSUPPORTED-SCHEMA", Severity::Error,
    "the request's authoring schema version is not served",
    "Ask for the authoring schema version schema/get reports."};
inline constexpr DiagnosticCode kDaemonUnsupportedMethodCode{
    "KAVC-DAEMON-UNSUPPORTED-METHOD", Severity::Error, "the request names an unknown method",
    "Use a method doctor/get lists under daemon_methods."};
// Covers more than type and range: a path outside the project root, or an output that would
// overwrite one of the build's inputs, is answered with this code too.
inline constexpr DiagnosticCode kDaemonInvalidParamCode{
    "KAVC-DAEMON-INVALID-PARAM", Severity::Error, "a request parameter has an invalid value",
    "Give the parameter at the error's path the type and range docs/daemon.md lists."};
// The reply's path names one parameter and its related paths the other, as "$.params.context" with
// "$.params.profile".
inline constexpr DiagnosticCode kDaemonParamConflictCode{
    "KAVC-DAEMON-PARAM-CONFLICT", Severity::Error, "two request parameters exclude each other",
    "Drop one of the two parameters; a compile context settles the other options itself."};

// Findings of the daemon's own, carried in a compile method's "diagnostics".
inline constexpr DiagnosticCode kPreviewInputCode{
    "KAVC-RS-PREVIEW-INPUT", Severity::Error, "a preview names neither a scene text nor a scene path",
    "Send the scene's \"text\" or its \"path\"."};

// The size is deduced from the list, so a new code left out here still compiles and is simply
// missing from the table. The records are inline, so these pointers are the same in every source
// file.
inline constexpr std::array kDaemonCodes{
    &kDaemonIoCode,          &kDaemonParseErrorCode,          &kDaemonInvalidRequestCode,
    &kDaemonFormatCode,      &kDaemonBinaryCode,              &kDaemonContextCode,
    &kDaemonMissingParamCode, &kDaemonUnsupportedProtocolCode, &kDaemonUnsupportedSchemaCode,
    &kDaemonUnsupportedMethodCode, &kDaemonInvalidParamCode,   &kDaemonParamConflictCode,
    &kPreviewInputCode,
};

}  // namespace kav
