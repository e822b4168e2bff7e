#pragma once
// The compile-time localisation setting of a compile: which catalog, which
// locale and fallback, and whether missing translations are errors.

#include <filesystem>
#include <optional>
#include <string>

#include "compiler/support/json.h"

namespace kav {

class JsonIn;

struct Localization {
  std::filesystem::path catalog;  ///< one JSON file or a directory of locale files
  std::string locale;
  std::optional<std::string> fallback_locale;
  bool strict = false;

  friend bool operator==(const Localization&, const Localization&) = default;
};

/// Writes {"catalog", "locale", "fallback_locale" (or null), "strict"} in that
/// order. Fails only when the catalog path is not valid UTF-8, with
/// "path contains invalid UTF-8 characters"; nothing is written then.
[[nodiscard]] JsonResult<void> serialize_localization(const Localization& localization, JsonWriter& writer);

/// Strict reader: catalog, locale and strict required; fallback_locale optional.
JsonResult<void> read_json_field(JsonIn& in, Localization& out);

}  // namespace kav
