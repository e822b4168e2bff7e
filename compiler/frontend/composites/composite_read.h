#pragma once
// Small builders and the exact geometry arithmetic shared by the composite expanders.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/json_access.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"

namespace kav::composite_detail {

using nlohmann::json;

using frontend::object_path;

/// Copies `key` from `source` onto `target` when the source has it.
inline void copy_member(const json& source, json& target, std::string_view key) {
  if (const json* value = json_member(source, key)) target[std::string(key)] = *value;
}

/// The composite's own `font` and `font_size`, when it writes them, onto a generated widget
/// that draws text: the author's font reaches every text the composite shows.
inline void copy_text_font(const json& source, json& target) {
  copy_member(source, target, "font");
  copy_member(source, target, "font_size");
}

/// A colour of the composite as its parts take it: the value the author wrote, its theme
/// already resolved (whatever its JSON type, so that a bad value is reported like any other
/// widget's), or the composite's default; and the dynamic theme it follows at run time.
struct PartColour {
  json value;
  std::optional<std::string> theme;
};

[[nodiscard]] inline PartColour read_colour(const json& source, std::string_view key, std::string_view fallback) {
  PartColour colour{json(std::string(fallback)), std::nullopt};
  if (const json* value = json_member(source, key)) colour.value = *value;
  if (const std::string* theme = json_field_str_ptr(source, "__kav_theme_" + std::string(key))) colour.theme = *theme;
  return colour;
}

/// The colour as the part's member `key`, with the dynamic theme's name beside it, which
/// lowering binds to the theme's runtime slot.
inline void put_colour(json& part, std::string_view key, const PartColour& colour) {
  part[std::string(key)] = colour.value;
  if (colour.theme) part["__kav_theme_" + std::string(key)] = *colour.theme;
}

/// "parent_name" with its value, else "parent" with its value, else "parent": -1.
inline void set_parent_reference(const json& source, json& target) {
  if (const json* name = json_member(source, "parent_name")) {
    target["parent_name"] = *name;
  } else if (const json* parent = json_member(source, "parent")) {
    target["parent"] = *parent;
  } else {
    target["parent"] = -1;
  }
}

/// A finding of a composite. Each message opens with the path it is about ("$.objects[2].tabs:
/// ..."), and the finding is placed there.
inline void report(std::vector<Diagnostic>& diagnostics, const DiagnosticCode& code, std::string message) {
  std::string path = message.substr(0, message.find(": "));
  diagnostics.push_back(diagnostic_at_path(make_diagnostic(code, std::move(message)), std::move(path)));
}

/// A size refusal of a whole composite, naming the side to change: where a component use gave
/// the size, the use is at fault, not the definition that wrote the composite.
inline void report_size(std::vector<Diagnostic>& diagnostics, const DiagnosticCode& code, std::string message,
                        std::string_view side) {
  report(diagnostics, code, std::move(message));
  diagnostics.back().property = std::string(side);
}

[[nodiscard]] inline json click(std::string_view action, std::string_view target) {
  return json{{"event", "click"}, {"action", std::string(action)}, {"target_name", std::string(target)}};
}

/// Exact geometry arithmetic of one expansion. Each operation runs in 128 bits, so sums and
/// products neither wrap nor clamp. A result outside the signed 64-bit range that JSON
/// integers hold makes `fits()` false and the expander refuses the composite; every result
/// inside it goes on as computed, and lowering checks it against the runtime's own fields.
class ExactGeometry {
 public:
  [[nodiscard]] std::int64_t add(std::int64_t a, std::int64_t b) { return narrow(Wide{a} + b); }
  [[nodiscard]] std::int64_t sub(std::int64_t a, std::int64_t b) { return narrow(Wide{a} - b); }
  [[nodiscard]] std::int64_t mul(std::int64_t a, std::int64_t b) { return narrow(Wide{a} * b); }
  /// Division truncating toward zero; `b` is never 0 where the expanders divide.
  [[nodiscard]] std::int64_t div(std::int64_t a, std::int64_t b) { return narrow(Wide{a} / b); }
  [[nodiscard]] bool fits() const { return fits_; }

 private:
  using Wide = __int128;
  std::int64_t narrow(Wide value) {
    if (value >= std::numeric_limits<std::int64_t>::min() && value <= std::numeric_limits<std::int64_t>::max())
      return static_cast<std::int64_t>(value);
    fits_ = false;
    return value < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  bool fits_ = true;
};

/// False (after one report under `code`) when some geometry of the expansion left the signed
/// 64-bit range.
[[nodiscard]] inline bool check_expanded_geometry(const ExactGeometry& geometry, std::uint32_t index,
                                                  const DiagnosticCode& code, std::vector<Diagnostic>& diagnostics) {
  if (geometry.fits()) return true;
  report(diagnostics, code, object_path(index) + ": expanded geometry does not fit a signed 64-bit integer");
  return false;
}

}  // namespace kav::composite_detail
