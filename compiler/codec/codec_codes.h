#pragma once
// The diagnostic codes of the codec area. The bundle linker reports a failed
// resource member merge under kKrbMergeCode, with the merge error's text as
// the message (krb_merge_diagnostic).

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

struct ImageError;

inline constexpr DiagnosticCode kKrbMergeCode{
    "KAVC-RS-KRB-MERGE", Severity::Error,
    "the resource members of a bundle's scenes cannot be merged into one",
    "Pack the scenes with one profile and codec settings; report the message if it persists."};

inline constexpr std::array kCodecCodes{&kKrbMergeCode};

/// The error diagnostic of a failed merge: kKrbMergeCode and the error's text.
[[nodiscard]] Diagnostic krb_merge_diagnostic(const ImageError& error);

}  // namespace kav
