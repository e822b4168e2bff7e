#pragma once
// The steps that rewrite members of the objects in place: named styles fill members, theme
// references of colour fields resolve, and bounded declarations become "__kav_dynamic".

#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

/// Fills members from the named styles; `styles` may be null (absent).
void expand_styles(nlohmann::json& objects, const nlohmann::json* styles,
                   std::vector<Diagnostic>& diagnostics);
/// Resolves theme references of the themeable colour fields; `themes` may be null.
void expand_themes(nlohmann::json& objects, const nlohmann::json* themes,
                   std::vector<Diagnostic>& diagnostics);
/// Normalises bounded declarations into "__kav_dynamic".
void expand_dynamic_declarations(nlohmann::json& objects, std::vector<Diagnostic>& diagnostics);

}  // namespace kav
