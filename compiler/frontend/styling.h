#pragma once
// The scene's colour themes as one front-end run reads them: the table built from the root
// "themes", and the resolution of one theme reference. The theme step resolves every object's
// themeable fields with them; a composite resolves its own colours with them before it expands,
// so that its parts carry the author's colours and dynamic theme names.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav::frontend {

struct ThemeDefinition {
  nlohmann::json value;
  bool dynamic = false;
  /// False when the value is no colour: the definition's finding names it, and a reference
  /// to it is left as written without a second finding at the use.
  bool colour = true;
};

using ThemeTable = std::map<std::string, ThemeDefinition, std::less<>>;

/// The definitions of the root "themes" (`themes` may be null), each problem reported at
/// "$.themes..." under KAVC-RS-THEMES.
[[nodiscard]] ThemeTable build_theme_table(const nlohmann::json* themes, std::vector<Diagnostic>& diagnostics);

/// Resolves the theme reference in `field` of object `index`, when it holds one: the field
/// takes the theme's value and a dynamic theme leaves its name in "__kav_theme_<field>".
void resolve_theme_reference(nlohmann::json& object, std::size_t index, std::string_view field,
                             const ThemeTable& table, std::vector<Diagnostic>& diagnostics);

/// Takes the members of the named "style" of object `index` that the object does not set,
/// as the style step does for one object, and returns their names. Findings as the style step
/// words them. `styles` is the root "styles", already known to be a usable table.
std::vector<std::string> apply_object_style(nlohmann::json& object, std::size_t index, const nlohmann::json& styles,
                                            std::vector<Diagnostic>& diagnostics);

/// The root "styles" is an object of objects none of which names a style of its own; anything
/// else is refused by the style step, which then styles nothing.
[[nodiscard]] bool styles_table_usable(const nlohmann::json* styles);

/// The root "styles" (`styles` may be null), or for a scene that declares none an empty table:
/// such a scene has no style to give, and a style it names is refused as any unknown one.
[[nodiscard]] const nlohmann::json& declared_styles(const nlohmann::json* styles);

}  // namespace kav::frontend
