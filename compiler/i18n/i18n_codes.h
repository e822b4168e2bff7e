#pragma once
// The diagnostics of localisation. Codes are public: never renamed or reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kI18nCatalog{"KAVC-RS-I18N-CATALOG", Severity::Error,
                                             "the localisation catalog cannot be loaded"};
inline constexpr DiagnosticCode kI18nSource{"KAVC-RS-I18N-SOURCE", Severity::Error,
                                            "a scene file cannot be read for localisation"};
inline constexpr DiagnosticCode kI18nLocale{"KAVC-RS-I18N-LOCALE", Severity::Error,
                                            "the catalog has no such locale"};
inline constexpr DiagnosticCode kI18nMissing{"KAVC-RS-I18N-MISSING", Severity::Warning,
                                             "a referenced key has no translation in the locale"};
// A scene source that is not JSON is the project's kJsonSyntaxCode.

inline constexpr std::array kI18nCodes{&kI18nCatalog, &kI18nSource, &kI18nLocale, &kI18nMissing};

}  // namespace kav
