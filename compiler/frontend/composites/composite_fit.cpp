// Composites after layout. A composite is expanded at the box its author wrote; layout may
// then move it or give it another size (a stretching column, a growing row, a grid cell).
// Its parts must follow: the composite is expanded again at the laid-out box, and each part
// takes exactly the members that differ between the two expansions, which are the ones the
// box decides (positions, sizes, stroke widths, bounds). Everything else a part holds by now
// (resolved styles and themes, binds, bounded declarations) stays as it is. The laid-out box
// is judged as the same box written out is: by the composite's own rules, each finding under
// its own code and at its own place.

#include "compiler/frontend/composite_expansion.h"
#include "compiler/frontend/frontend_services.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/json_access.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

using Box = std::array<std::int64_t, 4>;

std::optional<Box> laid_out_box(const nlohmann::json& replacement) {
  const auto x = json_field_i64(replacement, "x");
  const auto y = json_field_i64(replacement, "y");
  const auto w = json_field_i64(replacement, "w");
  const auto h = json_field_i64(replacement, "h");
  if (!x || !y || !w || !h) return std::nullopt;
  return Box{*x, *y, *w, *h};
}

std::optional<Box> expanded_box(const nlohmann::json& replacement) {
  const nlohmann::json* geometry = json_member(replacement, "__kav_composite_geometry");
  if (geometry == nullptr || !geometry->is_array() || geometry->size() < 4) return std::nullopt;
  Box box{};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto value = json_int64((*geometry)[k]);
    if (!value) return std::nullopt;
    box[k] = *value;
  }
  return box;
}

bool is_bounded_declaration(const nlohmann::json& value) {
  return value.is_object() && value.contains("default") && value.contains("min") && value.contains("max");
}

/// Sets `key` of `part` to `value`. A bounded declaration was already normalised into the
/// part's "__kav_dynamic" by now: its entry takes the new bounds and the member its default.
void set_member(nlohmann::json& part, const std::string& key, const nlohmann::json& value) {
  nlohmann::json* dynamic = part.contains("__kav_dynamic") ? &part["__kav_dynamic"] : nullptr;
  if (is_bounded_declaration(value) && dynamic != nullptr && dynamic->is_object() && dynamic->contains(key) &&
      (*dynamic)[key].is_object()) {
    nlohmann::json& entry = (*dynamic)[key];
    for (const char* bound : {"default", "min", "max"}) entry[bound] = value[bound];
    part[key] = value["default"];
    return;
  }
  part[key] = value;
}

/// The members of `after` that differ from `before`, onto `part`; `skip` names members the
/// part keeps whatever the expansions say. Returns the geometry members it changed.
std::vector<std::string_view> take_changes(nlohmann::json& part, const nlohmann::json& before, const nlohmann::json& after,
                                           bool keep_box) {
  std::vector<std::string_view> geometry;
  if (!part.is_object() || !before.is_object() || !after.is_object()) return geometry;
  for (const auto& [key, value] : after.items()) {
    const bool box_member = key == "x" || key == "y" || key == "w" || key == "h";
    if (keep_box && box_member) continue;
    const auto was = before.find(key);
    if (was != before.end() && *was == value) continue;
    set_member(part, key, value);
    for (std::string_view name : {"x", "y", "w", "h"})
      if (key == name) geometry.push_back(name);
  }
  return geometry;
}

std::size_t part_count(const CompositeExpansion& expansion) {
  return expansion.generated.size() + expansion.overlay.size();
}

const nlohmann::json& part_at(const CompositeExpansion& expansion, std::size_t k) {
  return k < expansion.generated.size() ? expansion.generated[k] : expansion.overlay[k - expansion.generated.size()];
}

void report_unfit(std::vector<Diagnostic>& diagnostics, std::uint32_t index, const nlohmann::json& input,
                  const Box& box, std::string_view reason) {
  const std::string path = frontend::object_path(index) + ".layout";
  const std::string type = json_field_str_or(input, "type", "composite");
  std::string message = path + ": layout gives the " + type + " a " + std::to_string(box[2]) + "x" +
                        std::to_string(box[3]) + " box, where it cannot be drawn";
  if (!reason.empty()) message += ": " + std::string(reason);
  diagnostics.push_back(diagnostic_at_path(make_diagnostic(kLayoutFlowCode, std::move(message)), path));
}

/// What the composite's own expander told of the box layout gave it, told as it tells it of a
/// box written out (its code, at its object or member), saying which box layout gave. What the
/// expansion at the authored box told already is not told again.
void tell_refusals(std::vector<Diagnostic>& diagnostics, std::vector<Diagnostic>& refused,
                   const std::vector<Diagnostic>& told, const Box& box) {
  const std::string given = "layout gives it a " + std::to_string(box[2]) + "x" + std::to_string(box[3]) + " box";
  for (Diagnostic& refusal : refused) {
    if (std::any_of(told.begin(), told.end(), [&](const Diagnostic& seen) {
          return seen.code == refusal.code && seen.message == refusal.message;
        }))
      continue;
    refusal.message += "; " + given;
    diagnostics.push_back(std::move(refusal));
  }
}

}  // namespace

void fit_composites_to_layout(nlohmann::json& objects, const ExpandedComposites& expanded,
                              std::vector<Diagnostic>& diagnostics, InspectionSink* inspection) {
  if (!objects.is_array() || expanded.empty()) return;
  // The parts of each composite in array order: its generated objects, then its overlays,
  // as its expander listed them.
  std::map<std::uint64_t, std::vector<std::size_t>> parts;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json* owner = json_member(objects[i], "__kav_composite_owner");
    if (owner != nullptr && owner->is_number_unsigned()) parts[owner->get<std::uint64_t>()].push_back(i);
  }
  for (const auto& [index, record] : expanded) {
    if (index >= objects.size() || record.expand == nullptr) continue;
    nlohmann::json& replacement = objects[index];
    // A message box's placeholder holds no room; its dialog is centred on the screen.
    if (!replacement.is_object() || json_field_is_true(replacement, "__kav_placeholder")) continue;
    const std::optional<Box> was = expanded_box(replacement);
    const std::optional<Box> now = laid_out_box(replacement);
    if (!was || !now || *was == *now) continue;

    std::vector<Diagnostic> told;
    const std::optional<CompositeExpansion> before = record.expand(
        CompositeCall{record.input, index, record.next_index, record.screen_w, record.screen_h}, told);
    nlohmann::json moved = record.input;
    const char* names[] = {"x", "y", "w", "h"};
    for (std::size_t k = 0; k < 4; ++k) moved[names[k]] = (*now)[k];
    std::vector<Diagnostic> refused;
    const std::optional<CompositeExpansion> after =
        record.expand(CompositeCall{moved, index, record.next_index, record.screen_w, record.screen_h}, refused);
    const std::vector<std::size_t>& owned = parts[index];
    if (!before || part_count(*before) != owned.size()) continue;
    // The box is judged by the composite's own rules, as the same box written out would be:
    // a refusal is its own finding. Parts too small to draw are drawn as at such a box.
    if (!after && !refused.empty()) {
      const std::size_t was_told = diagnostics.size();
      tell_refusals(diagnostics, refused, told, *now);
      if (diagnostics.size() > was_told) continue;
    }
    // Its parts are already in the array: an expansion that makes others cannot be followed.
    if (!after || part_count(*after) != part_count(*before)) {
      report_unfit(diagnostics, index, record.input, *now, after ? "it would draw other parts" : "");
      continue;
    }
    // Layout has placed the replacement itself; the rest of its members follow the box.
    take_changes(replacement, before->replacement, after->replacement, true);
    for (std::size_t k = 0; k < owned.size(); ++k) {
      const std::vector<std::string_view> changed =
          take_changes(objects[owned[k]], part_at(*before, k), part_at(*after, k), false);
      if (inspection != nullptr && !changed.empty())
        inspection->record_layout_paths(static_cast<std::uint32_t>(owned[k]), changed);
    }
    replacement["__kav_composite_geometry"] = nlohmann::json::array({(*now)[0], (*now)[1], (*now)[2], (*now)[3]});
  }
}

void check_laid_out_composites(const nlohmann::json& objects, const ExpandedComposites& expanded,
                               std::vector<Diagnostic>& diagnostics) {
  if (!objects.is_array()) return;
  // No text: the composite's members need not stand where the author wrote them.
  const SceneText unplaced;
  for (const auto& [index, record] : expanded) {
    const std::string type = json_field_str_or(record.input, "type", "");
    if (index >= objects.size() || !widget_rules_read_size(type)) continue;
    const std::optional<Box> box = laid_out_box(objects[index]);
    if (!box) continue;
    nlohmann::json drawn = record.input;
    drawn["w"] = (*box)[2];
    drawn["h"] = (*box)[3];
    check_sized_widget_rules(std::nullopt, unplaced, drawn, index, type, diagnostics);
  }
}

}  // namespace kav
