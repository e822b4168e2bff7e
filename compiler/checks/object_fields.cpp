// The members of one object against its widget type: members the type does
// not accept (with did-you-mean suggestions), required properties that are
// missing, bounded expressions on compile-time composites, property values,
// a bind_target without bind, and last the rules of the type itself.

#include <algorithm>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/suggest.h"
#include "compiler/checks/checks.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"
#include "compiler/widget/widget_codes.h"

namespace kav {
namespace {

inline constexpr std::array<std::string_view, 5> kDynamicMembers{
    "dynamic_expression", "dynamic_color", "dynamic_image", "dynamic_items", "dynamic_text"};

}  // namespace

bool is_free_object_member(std::string_view name) {
  if (name == "style" || name.starts_with("__kav_")) return true;
  // Each dynamic member starts "dynamic_"; most names are ruled out by that alone.
  if (!name.starts_with("dynamic_")) return false;
  return std::find(kDynamicMembers.begin(), kDynamicMembers.end(), name) != kDynamicMembers.end();
}

namespace {

inline constexpr std::array<std::string_view, 5> kNeverMissing{"x", "y", "w", "h", "parent"};

struct Unsupported {
  std::string_view name;
  std::optional<std::string_view> suggested;
  std::optional<std::string_view> advice;
};

void report_unsupported_members(const OptionalPath& file, const SceneText& text,
                                const nlohmann::json& object, std::uint32_t index,
                                const WidgetSpec& widget,
                                const PropertyMap& properties, MemberSuggestions& suggestions,
                                std::vector<Diagnostic>& diagnostics) {
  std::vector<Unsupported> unsupported;
  std::vector<std::string_view> candidates;
  for (const auto& [name, value] : object.get_ref<const nlohmann::json::object_t&>()) {
    if (is_free_object_member(name) || properties.contains(name)) continue;
    Unsupported entry{name, std::nullopt, property_alias_suggestion(name)};
    if (!entry.advice) {
      auto [known, added] =
          suggestions.by_type_and_name.try_emplace(std::string(widget.name) + '\0' + name, std::nullopt);
      if (added) {
        if (candidates.empty())
          for (const auto& [property, descriptor] : properties) candidates.push_back(property);
        known->second = suggest_name(name, candidates, property_name_aliases());
      }
      entry.suggested = known->second;
    }
    unsupported.push_back(entry);
  }
  // How many unsupported members each suggested name would be given to,
  // counted once rather than once per member.
  std::map<std::string_view, std::size_t> claims_of;
  for (const Unsupported& entry : unsupported)
    if (entry.suggested) ++claims_of[*entry.suggested];
  for (const Unsupported& entry : unsupported) {
    Diagnostic diagnostic = make_diagnostic(
        kUnsupportedFieldCode, "$.objects[" + std::to_string(index) + "]." +
                                         std::string(entry.name) + ": field is not supported by " +
                                         std::string(widget.name));
    if (entry.suggested) {
      const std::string_view target = *entry.suggested;
      if (object.contains(target) || claims_of[target] >= 2) {
        diagnostic = diagnostic_with_suggestion(
            std::move(diagnostic),
            suggestion_hint("`" + std::string(target) +
                            "` already exists or is claimed by another field; reconcile or remove `" +
                            std::string(entry.name) + "` rather than creating a duplicate field"));
      } else {
        diagnostic = diagnostic_with_suggestion(
            std::move(diagnostic),
            suggestion_replace("Rename field to `" + std::string(target) + "`", target));
      }
    } else if (entry.advice) {
      diagnostic = diagnostic_with_suggestion(std::move(diagnostic), suggestion_hint(*entry.advice));
    } else {
      diagnostic = diagnostic_with_suggestion(
          std::move(diagnostic),
          suggestion_hint("See `kavc cards " + std::string(widget.name) + "` for supported fields"));
    }
    diagnostic = place_on_object_field(text, index, entry.name, std::move(diagnostic));
    drop_replacements_without_range(diagnostic);
    diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
  }
}

void report_missing_property(const OptionalPath& file, std::uint32_t index, std::string_view name,
                             std::vector<Diagnostic>& diagnostics) {
  if (std::find(kNeverMissing.begin(), kNeverMissing.end(), name) != kNeverMissing.end()) return;
  const std::string path = object_field_path(index, name);
  Diagnostic diagnostic = make_diagnostic(kMissingObjectFieldCode, path + ": required");
  diagnostic = diagnostic_with_path(std::move(diagnostic), path);
  diagnostic = diagnostic_at_property(std::move(diagnostic), index, name);
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
}

void check_present_property(const OptionalPath& file, const SceneText& text, std::uint32_t index,
                            const WidgetSpec& widget, std::string_view name,
                            const PropertyDescriptor& descriptor, const nlohmann::json& value,
                            std::vector<Diagnostic>& diagnostics) {
  if ((name == "shadow_color" || name == "outline_color") && json_is_theme_color(value)) return;
  if (json_is_bounded_expression(value) && dynamic_expression_bound(name) != nullptr) {
    if (widget.composite) {
      Diagnostic diagnostic = make_diagnostic(
          kDynamicUnsupportedCode,
          std::string(widget.name) + "." + std::string(name) +
              ": bounded expressions are not supported by this compile-time composite");
      diagnostic = place_on_object_field(text, index, name, std::move(diagnostic));
      diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
    }
    return;
  }
  if (descriptor.kind == PropertyKind::Color && value.is_object()) {
    const nlohmann::json* theme = json_member(value, "theme");
    if (theme != nullptr && theme->is_string()) return;
  }
  // The front end expands the shorthands ("x", "y", true, "both", ...) before anything else
  // reads `scroll`; the registry's choices are the words that stay readable after it.
  if (name == "scroll" && read_scroll_shorthand(widget.name, value)) return;
  check_property_value(file, text, index, descriptor, value, diagnostics);
}

// Findings come in byte order of the property's name: the members present, and the required
// properties absent. Both lists are in that order, so one walk merges them; the object's few
// members are looked up, never the type's many properties.
void check_properties(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                      std::uint32_t index, const WidgetSpec& widget,
                      const PropertyMap& properties, const nlohmann::json* styles,
                      std::vector<Diagnostic>& diagnostics) {
  const auto& members = object.get_ref<const nlohmann::json::object_t&>();
  const std::vector<const PropertyDescriptor*>& required = widget_required_properties(widget);
  auto next_required = required.begin();
  const auto report_missing_before = [&](const std::string* limit) {
    for (; next_required != required.end() && (limit == nullptr || (*next_required)->name < *limit);
         ++next_required) {
      const std::string_view name = (*next_required)->name;
      if (members.find(name) == members.end()) report_missing_property(file, index, name, diagnostics);
    }
  };
  for (const auto& [name, value] : members) {
    report_missing_before(&name);
    const auto found = properties.find(name);
    if (found == properties.end()) continue;
    // A "style" that names a scene style is that style, which the front end expands; it is
    // the widget's own property only otherwise.
    if (name == "style" && names_scene_style(object, styles)) continue;
    check_present_property(file, text, index, widget, found->first, *found->second, value, diagnostics);
  }
  report_missing_before(nullptr);
}

/// A "bind_target" that the widget's lowering does not bind would be dropped without a word
/// (or bind another state under its name): it is refused, naming the targets the type has.
/// Values that are no choice at all are reported by the property check, and a type without
/// bind targets (a shape) has its "bind" refused by its own rules.
void check_bind_target_of_widget(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                                 std::uint32_t index, const WidgetSpec& widget,
                                 std::vector<Diagnostic>& diagnostics) {
  const std::string* target = json_field_str_ptr(object, "bind_target");
  if (target == nullptr || widget.bind_targets.empty() || widget_has_bind_target(widget, *target)) return;
  const PropertyDescriptor* row = widget_property_map(widget).at("bind_target");
  if (std::find(row->choices.begin(), row->choices.end(), *target) == row->choices.end()) return;
  push_object_field_error(file, text, index, "bind_target", kBindTargetCode,
                          std::string(widget.name) + " has no " + quote_name(*target) + " bind; its bind targets are " +
                              widget_bind_targets_text(widget),
                          diagnostics);
  diagnostics.back().suggestions.push_back(
      suggestion_hint("See `kavc cards --brief " + std::string(widget.name) + "` for its bind targets"));
}

}  // namespace

void check_object_fields(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                         std::uint32_t index, const WidgetSpec& widget, const nlohmann::json* styles,
                         MemberSuggestions& suggestions, std::vector<Diagnostic>& diagnostics) {
  if (!object.is_object()) return;
  const PropertyMap& properties = widget_property_map(widget);
  report_unsupported_members(file, text, object, index, widget, properties, suggestions, diagnostics);
  check_properties(file, text, object, index, widget, properties, styles, diagnostics);
  if (json_has_member(object, "bind_target") && !json_has_member(object, "bind"))
    push_object_field_error(file, text, index, "bind_target", kBindTargetCode,
                            "bind_target requires bind", diagnostics);
  else
    check_bind_target_of_widget(file, text, object, index, widget, diagnostics);
  check_widget_type_rules(file, text, object, index, widget.name, diagnostics);
}

}  // namespace kav
