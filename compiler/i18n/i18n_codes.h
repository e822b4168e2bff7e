/*
 * Gives each localisation diagnostic its code string, severity, summary and advice; the code that
 * reports one passes the constant to make_diagnostic with a message for the case at hand. The
 * constants are inline, so every source file shares one object and the pointers in kI18nCodes stay
 * the same everywhere. A new code has to be added to that array as well, or a walk over it misses
 * the code.
 */
#pragma once
// The diagnostics of localisation. Codes are public: never renamed or reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kI18nCatalog{"KAVC-RS-I18N-CATALOG", Severity::Error,
                                             "the localisation catalog cannot be loaded",
                                             "Point --i18n at a catalog JSON file or a folder of LOCALE.json files "
                                             "that parse as JSON."};
inline constexpr DiagnosticCode kI18nSource{"KAVC-RS-I18N-SOURCE", Severity::Error,
                                            "a scene file cannot be read for localisation",
                                            "Check that the scene file exists and is readable."};
// Reported before the scene is parsed, so a wrong locale shows even when the scene is not JSON.
inline constexpr DiagnosticCode kI18nLocale{"KAVC-RS-I18N-LOCALE", Severity::Error,
                                            "the catalog has no such locale",
                                            "Add LOCALE.json to the catalog folder, or pick a locale the catalog "
                                            "has."};
// The severity here is only the default: localize_string raises it to an error in strict mode. A
// nearby key is offered only when the fallback locale lacks the key too.
inline constexpr DiagnosticCode kI18nMissing{"KAVC-RS-I18N-MISSING", Severity::Warning,
                                             "a referenced key has no translation in the locale",
                                             "Add the key to the locale's catalog, or give the text a fallback "
                                             "(\"$i18n:key|Text\"); a key the catalog lacks everywhere is offered "
                                             "the catalog's key nearest it, which replaces the reference."};
inline constexpr DiagnosticCode kI18nNoCatalog{
    "KAVC-RS-I18N-NO-CATALOG", Severity::Warning,
    "scenes hold \"$i18n:\" texts but the build was given no catalog: they are built as written",
    "Pass --i18n CATALOG --locale LOCALE to pack, compile, diagnose or verify (build takes none: use compile), or "
    "give the build, and the editor, the compile context that pack writes with them."};
// A scene source that is not JSON is the project's kJsonSyntaxCode.

inline constexpr std::array kI18nCodes{&kI18nCatalog, &kI18nSource, &kI18nLocale, &kI18nMissing, &kI18nNoCatalog};

}  // namespace kav
