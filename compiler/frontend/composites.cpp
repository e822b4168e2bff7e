// Composite expansion: one pass per composite kind over the objects array. Each pass reads
// the array as it stood when the pass began and writes into a working copy, so objects it
// generates are not candidates of the same pass and indexes do not move while it runs.
// Replacements are tagged with their composite's geometry, which also marks them as
// expanded; a later call only expands composites added since.

#include "compiler/frontend/composite_expansion.h"
#include "compiler/frontend/recycled_templates.h"

#include "compiler/frontend/composites/composites.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/json_access.h"
#include "compiler/frontend/layout_given_size.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/frontend/styling.h"
#include "compiler/support/json_access.h"
#include "compiler/support/spoken_list.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

/// The composite as its expander reads it: its own style taken and the theme references of its
/// colours resolved, with the findings the style and theme steps would give. A member its style
/// gives that the composite has no field for would reach none of its parts: that is reported.
nlohmann::json styled_composite(const nlohmann::json& composite, std::uint32_t index, const CompositeScene& scene,
                                const frontend::ThemeTable& themes, std::vector<Diagnostic>& diagnostics) {
  nlohmann::json input = composite;
  const std::string type = json_field_str_or(input, "type", "");
  const nlohmann::json* styles = &frontend::declared_styles(scene.styles);
  if (frontend::styles_table_usable(styles)) {
    const std::string style = json_field_str_or(input, "style", "");
    for (const std::string& member : frontend::apply_object_style(input, index, *styles, diagnostics)) {
      if (is_free_object_member(member) || widget_property_lookup(type, member) != nullptr) continue;
      // Placed where the member is written, in the style, naming the composite it reached.
      const std::string path = "$.styles." + style + "." + member;
      const std::string at = frontend::recorded_origin(composite, frontend::object_path(index)).at;
      diagnostics.push_back(diagnostic_at_path(
          make_diagnostic(kUnsupportedFieldCode,
                          path + ": field is not supported by " + type + " (style of " + at + ")"),
          path));
    }
  }
  std::vector<std::string> colours;
  for (const auto& [key, value] : input.items()) {
    const PropertyDescriptor* field = widget_property_lookup(type, key);
    if (field != nullptr && field->kind == PropertyKind::Color && json_is_theme_color(value)) colours.push_back(key);
  }
  for (const std::string& key : colours) {
    frontend::resolve_theme_reference(input, index, key, themes, diagnostics);
    // A reference that did not resolve is reported here, at the composite; its parts must not
    // carry it on to be reported again at objects the author never wrote.
    if (json_is_theme_color(input[key])) input.erase(key);
  }
  return input;
}

void tag_replacement(const nlohmann::json& composite, nlohmann::json& replacement,
                     std::uint32_t index) {
  if (!replacement.is_object()) return;
  // The replacement stands for the composite: made by the component use that made the
  // composite, and so are the parts that name it as their owner.
  for (const char* mark : {"__kav_component_root", "__kav_composite_owner", "__kav_component_source"})
    if (const nlohmann::json* value = json_member(composite, mark)) replacement[mark] = *value;
  const std::int64_t x = json_field_i64_or(replacement, "x", 0);
  const std::int64_t y = json_field_i64_or(replacement, "y", 0);
  const std::int64_t w = std::max<std::int64_t>(json_field_i64_or(replacement, "w", 0), 0);
  const std::int64_t h = std::max<std::int64_t>(json_field_i64_or(replacement, "h", 0), 0);
  replacement["__kav_composite_geometry"] = nlohmann::json::array({x, y, w, h});
  replacement["__kav_composite_id"] = frontend::index_value(index);
}

/// The sides of its size the composite leaves to the layout of its parent, each given on
/// `input` a stand-in size to expand at: the most that layout can give (its parent's extent
/// there), or the screen's extent when that is more, so that a size the layout gives that the
/// composite cannot be drawn at is told as the layout's (fit_composites_to_layout).
std::vector<std::string_view> await_layout_size(const nlohmann::json& objects, const CompositeKind& kind,
                                                const CompositeScene& scene, std::int64_t screen_w,
                                                std::int64_t screen_h, nlohmann::json& input) {
  std::vector<std::string_view> awaited;
  if (std::none_of(kind.sized_by.begin(), kind.sized_by.end(),
                   [&](std::string_view side) { return frontend::size_left_unwritten(input, side); }))
    return awaited;
  const frontend::LayoutGivenSides given = frontend::layout_given_sides(objects, input, scene.styles);
  for (const std::string_view side : kind.sized_by) {
    if (!frontend::size_left_unwritten(input, side) || !given.side(side).given) continue;
    input[std::string(side)] = std::max<std::int64_t>({given.side(side).most, side == "w" ? screen_w : screen_h, 1});
    awaited.push_back(side);
  }
  return awaited;
}

/// A composite refused for a side of its size it left to a layout that does not size it: the
/// refusal says so.
void tell_what_layout_leaves(const nlohmann::json& objects, const CompositeKind& kind, const CompositeScene& scene,
                             const nlohmann::json& input, std::span<Diagnostic> refusals) {
  for (Diagnostic& refusal : refusals) {
    if (!refusal.property) continue;
    const std::string_view side = *refusal.property;
    if (std::find(kind.sized_by.begin(), kind.sized_by.end(), side) == kind.sized_by.end() ||
        !frontend::size_left_unwritten(input, side))
      continue;
    const std::string why = frontend::layout_given_sides(objects, input, scene.styles).side(side).why_not;
    if (!why.empty()) refusal.message += "; " + why;
  }
}

void run_pass(nlohmann::json& objects, const CompositeKind& kind, std::int64_t screen_w, std::int64_t screen_h,
              const CompositeScene& scene, const frontend::ThemeTable& themes, std::vector<Diagnostic>& diagnostics,
              std::vector<nlohmann::json>& overlays, std::map<std::uint64_t, std::string>& shown_as) {
  // The pass rewrites a copy of the whole array; a scene without this kind keeps its own.
  if (std::none_of(objects.begin(), objects.end(), [&](const nlohmann::json& object) {
        return frontend::is_unexpanded_composite(object, kind.type);
      }))
    return;
  nlohmann::json working = objects;
  std::vector<nlohmann::json> queue;
  const std::size_t count = objects.size();
  for (std::size_t i = 0; i < count; ++i) {
    const nlohmann::json& composite = objects[i];
    if (!frontend::is_unexpanded_composite(composite, kind.type)) continue;
    const auto index = static_cast<std::uint32_t>(i);
    const std::size_t noted = diagnostics.size();
    std::vector<Diagnostic> styling;
    nlohmann::json input = styled_composite(composite, index, scene, themes, styling);
    const std::vector<std::string_view> awaited = await_layout_size(objects, kind, scene, screen_w, screen_h, input);
    const auto next_index = static_cast<std::uint32_t>(count + queue.size());
    const CompositeCall call{input, index, next_index, screen_w, screen_h};
    std::optional<CompositeExpansion> expansion = kind.expand(call, diagnostics);
    // A composite left as written keeps its style and theme references, and the style and
    // theme steps report them there; an expanded one reports them now, before its own.
    if (expansion) diagnostics.insert(diagnostics.begin() + static_cast<std::ptrdiff_t>(noted), styling.begin(), styling.end());
    if (!expansion) {
      tell_what_layout_leaves(objects, kind, scene, input, std::span(diagnostics).subspan(noted));
      continue;
    }
    // The replacement stands where the composite was written, its style's members where the
    // style wrote them; every part reads its own place from there. Taken before the input is
    // kept for layout below.
    frontend::copy_origin_record(input, expansion->replacement);
    if (scene.expanded != nullptr)
      (*scene.expanded)[index] = ExpandedComposite{std::move(input), next_index, screen_w, screen_h, kind.expand};
    if (expansion->shown_as) {
      // The replacement keeps the composite's place among its siblings, beside the part that
      // is shown rather than below it, so it is tied to that part's visibility by name.
      shown_as[index] = *expansion->shown_as;
      if (expansion->replacement.is_object()) expansion->replacement["__kav_shown_with"] = *expansion->shown_as;
    }
    tag_replacement(composite, expansion->replacement, index);
    // Layout reads the size the author left it: none. The geometry tag keeps the stand-in
    // size the parts were made at, so that they follow the size layout gives.
    for (const std::string_view side : awaited)
      if (expansion->replacement.is_object()) expansion->replacement[std::string(side)] = 0;
    for (nlohmann::json& object : expansion->generated)
      if (object.is_object()) object["__kav_composite_owner"] = frontend::index_value(index);
    for (nlohmann::json& object : expansion->overlay)
      if (object.is_object()) object["__kav_composite_owner"] = frontend::index_value(index);
    assert(i < working.size() && "slots come from the array being scanned");
    working[i] = std::move(expansion->replacement);
    for (nlohmann::json& object : expansion->generated) queue.push_back(std::move(object));
    for (nlohmann::json& object : expansion->overlay) {
      if (object.is_object()) object["__kav_overlay"] = true;
      overlays.push_back(std::move(object));
    }
  }
  for (nlohmann::json& object : queue) working.push_back(std::move(object));
  objects = std::move(working);
}

/// Show, hide and toggle aimed at a composite by its index act on the part that holds all
/// of it.
void retarget_visibility_actions(nlohmann::json& objects, const std::map<std::uint64_t, std::string>& shown_as) {
  if (shown_as.empty()) return;
  for (nlohmann::json& object : objects) {
    if (!object.is_object()) continue;
    auto events = object.find("events");
    if (events == object.end() || !events->is_array()) continue;
    for (nlohmann::json& entry : *events) {
      const std::string* action = json_field_str_ptr(entry, "action");
      if (action == nullptr || (*action != "show" && *action != "hide" && *action != "toggle") ||
          json_member(entry, "target_name") != nullptr)
        continue;
      const char* key = json_member(entry, "target_idx") != nullptr ? "target_idx" : "target";
      const nlohmann::json* target = json_member(entry, key);
      const std::optional<std::uint64_t> index = target != nullptr ? json_uint64(*target) : std::nullopt;
      const auto found = index ? shown_as.find(*index) : shown_as.end();
      if (found == shown_as.end()) continue;
      entry.erase(key);
      entry["target_name"] = found->second;
    }
  }
}

/// A composite inside a recycled template that is none of the template's members (a table's
/// parts are containers and labels, which it draws) is refused at its type as written, before
/// expansion makes it into something else: a message box would be lifted above the whole screen,
/// a keyboard's keys would switch pages no instance holds, a tab view would be a page flow. It is
/// expanded all the same, so that the names it makes (a tab view's pages) still name something
/// and the refusal is its only finding.
void refuse_composites_in_templates(const nlohmann::json& objects, std::vector<Diagnostic>& diagnostics) {
  if (!objects.is_array() || std::none_of(objects.begin(), objects.end(), [](const nlohmann::json& object) {
        return json_field_str_ptr(object, "template") != nullptr;
      }))
    return;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const std::string* type = json_field_str_ptr(objects[i], "type");
    if (type == nullptr ||
        std::find(kTemplateMemberTypes.begin(), kTemplateMemberTypes.end(), *type) != kTemplateMemberTypes.end())
      continue;
    const std::span<const CompositeKind> kinds = composite_kinds();
    if (std::none_of(kinds.begin(), kinds.end(), [&](const CompositeKind& kind) {
          return frontend::is_unexpanded_composite(objects[i], kind.type);
        }))
      continue;
    const auto& array = objects.get_ref<const nlohmann::json::array_t&>();
    const std::optional<std::string> holder = template_holding(std::span(array.data(), array.size()), i);
    if (!holder) continue;
    const auto index = static_cast<std::uint32_t>(i);
    const std::string path = frontend::object_path(index) + ".type";
    diagnostics.push_back(diagnostic_at_property(
        diagnostic_with_path(make_diagnostic(kTemplateMemberCode, template_member_refusal(path, *type, *holder)), path),
        index, "type"));
  }
}

}  // namespace

std::string template_member_refusal(std::string_view path, std::string_view type, std::string_view holder) {
  const std::string named = holder.empty() ? std::string() : " \"" + std::string(holder) + "\"";
  return std::string(path) + ": a " + std::string(type) + " cannot be drawn in the recycled template" + named +
         "; a template member is a " + spoken_list(kTemplateMemberTypes, "or");
}

std::optional<std::string> template_holding(std::span<const nlohmann::json> objects, std::size_t index) {
  std::map<std::string_view, std::size_t> names;  // the last object of a name wins
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (const std::string* name = json_field_str_ptr(objects[i], "name")) names[*name] = i;
  // A chain longer than the array has met an object twice: a cycle, which holds no template.
  for (std::size_t steps = 0; steps <= objects.size() && index < objects.size(); ++steps) {
    const nlohmann::json& object = objects[index];
    if (const std::string* name = json_field_str_ptr(object, "template")) return *name;
    if (const std::string* parent = json_field_str_ptr(object, "parent_name")) {
      const auto found = names.find(*parent);
      if (found == names.end()) return std::nullopt;
      index = found->second;
      continue;
    }
    const nlohmann::json* parent = json_member(object, "parent");
    const std::optional<std::uint64_t> at = parent != nullptr ? json_uint64(*parent) : std::nullopt;
    if (!at) return std::nullopt;
    index = static_cast<std::size_t>(std::min<std::uint64_t>(*at, SIZE_MAX));
  }
  return std::nullopt;
}

void expand_composites(nlohmann::json& objects, std::int64_t screen_w, std::int64_t screen_h,
                       std::vector<Diagnostic>& diagnostics, const CompositeScene& scene) {
  // Nameless message lists would all get the same generated names: give each a
  // distinct one before any pass runs.
  name_unnamed_message_lists(objects, diagnostics);
  refuse_composites_in_templates(objects, diagnostics);
  expand_composites_with(objects, screen_w, screen_h, diagnostics, composite_kinds(), scene);
}

void expand_composites_with(nlohmann::json& objects, std::int64_t screen_w, std::int64_t screen_h,
                            std::vector<Diagnostic>& diagnostics,
                            std::span<const CompositeKind> kinds, const CompositeScene& scene) {
  if (!objects.is_array()) return;
  // The theme step reports the definitions once; the composites only read the table.
  std::vector<Diagnostic> definitions;
  const frontend::ThemeTable themes = frontend::build_theme_table(scene.themes, definitions);
  std::vector<nlohmann::json> overlays;
  std::map<std::uint64_t, std::string> shown_as;
  for (const CompositeKind& kind : kinds) {
    if (kind.expand == nullptr) continue;
    run_pass(objects, kind, screen_w, screen_h, scene, themes, diagnostics, overlays, shown_as);
  }
  for (nlohmann::json& object : overlays) objects.push_back(std::move(object));
  retarget_visibility_actions(objects, shown_as);
}

void inherit_disabled_style(const nlohmann::json& source, nlohmann::json& target) {
  for (std::string_view key : {"enabled", "disabled_color", "disabled_opacity"}) {
    if (const nlohmann::json* value = json_member(source, key)) target[std::string(key)] = *value;
  }
}

std::optional<nlohmann::json> json_parent_field(const std::optional<nlohmann::json>& given,
                                                const nlohmann::json& source) {
  if (given) return given;
  if (const nlohmann::json* parent = json_member(source, "parent")) return *parent;
  return std::nullopt;
}

}  // namespace kav
