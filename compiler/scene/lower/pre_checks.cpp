// Pre-checks: rules that need the whole object and its place in the scene (template
// membership, dynamic declarations, theme tokens) and are checked on every visible widget
// object before anything is lowered, so that one run reports all of them.

#include <algorithm>
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/object_visuals.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/recycled_templates.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/template_codes.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 9> kSceneControls{
    "clip_children", "pressed_image", "selected_image", "disabled_image", "press_feedback",
    "pressed_dim",   "pressed_color", "pressed_shadow", "series"};

/// Colours a widget draws with the value they have when the scene is built: a dynamic
/// theme there gives its default and does not follow the theme at run time.
struct FixedColour {
  std::string_view type;
  std::string_view field;
};
constexpr std::array<FixedColour, 33> kFixedColours{{
    {"progress", "bg_color"},       {"slider", "bg_color"},         {"slider", "fg_color"},
    {"slider", "knob_color"},       {"arc", "bg_color"},            {"needle", "fg_color"},
    {"effect", "bg_color"},         {"effect", "fg_color"},         {"charging_orb", "bg_color"},
    {"charging_orb", "fg_color"},   {"toggle", "bg_color"},         {"toggle", "fg_color"},
    {"toggle", "knob_color"},       {"checkbox", "bg_color"},       {"checkbox", "border_color"},
    {"checkbox", "fg_color"},       {"radio", "bg_color"},          {"radio", "border_color"},
    {"radio", "fg_color"},          {"list", "fg_color"},           {"wheel", "fg_color"},
    {"clock", "bg_color"},          {"clock", "border_color"},      {"clock", "fg_color"},
    {"clock", "hour_color"},        {"clock", "minute_color"},      {"clock", "second_color"},
    {"clock", "tick_color"},        {"message_list", "incoming_color"}, {"message_list", "message_text_color"},
    {"glass", "tint_color"},        {"spinner", "fg_color"},        {"spinner", "bg_color"},
}};

/// The geometry keys whose runtime movement a static decoration cannot follow, in report order.
constexpr std::array<std::string_view, 5> kGeometryKeys{"w", "h", "radius", "x", "y"};

struct ObjectChecks {
  LoweringState& state;
  std::uint64_t index;
  const json& object;
  bool in_template;

  void report(const DiagnosticCode& code, std::string message, std::string_view key, bool with_property) {
    state.diagnostics.push_back(object_diagnostic(code, std::move(message), index, object_json_path(index, key),
                                                  with_property ? std::optional<std::string_view>(key) : std::nullopt,
                                                  state.in.path));
  }

  /// Dynamic geometry keys; `x` and `y` count only inside a template, since outside one a
  /// moving position moves the decoration with its transform group.
  template <typename Report>
  void dynamic_geometry(Report each) {
    for (std::string_view key : kGeometryKeys) {
      if (!in_template && (key == "x" || key == "y")) continue;
      if (dynamic_default_value(object, key)) each(key);
    }
  }

  void template_controls() {
    if (!in_template) return;
    for (std::string_view key : kSceneControls) {
      const json* value = json_member(object, key);
      if (value == nullptr || (key == "clip_children" && value->is_boolean() && !value->get<bool>())) continue;
      report(lower_codes::kTemplateControl,
             std::string(key) + " requires a scene control outside a recycled row template", key, true);
    }
  }

  /// A widget the template stage cannot draw would become a bare box in its background
  /// colour, without its parts or its state: it is refused, naming the types a template takes.
  void template_member(const WidgetSpec& widget) {
    if (!in_template || std::find(kTemplateMemberTypes.begin(), kTemplateMemberTypes.end(), widget.name) !=
                            kTemplateMemberTypes.end())
      return;
    refuse_in_template(std::string(widget.name),
                       std::find(kTemplateEffectTypes.begin(), kTemplateEffectTypes.end(), widget.name) !=
                           kTemplateEffectTypes.end(),
                       index);
  }

  /// The finding, at the type of object `at`, that `what` cannot be drawn in the template
  /// that holds this object.
  void refuse_in_template(const std::string& what, bool effect, std::uint64_t at) {
    const std::string path = object_json_path(at, "type");
    state.diagnostics.push_back(object_diagnostic(effect ? lower_codes::kEffectTemplate : kTemplateMemberCode,
                                                  template_member_refusal(path, what, holder_template()), at, path,
                                                  "type", state.in.path));
  }

  void background_opacity() {
    const json* value = json_member(object, "bg_opacity");
    const std::optional<std::int64_t> opacity = value ? json_int64(*value) : std::nullopt;
    if (!opacity || *opacity >= 255 || !dynamic_default_value(object, "opacity")) return;
    report(lower_codes::kBackgroundOpacity,
           "bg_opacity below 255 requires literal opacity; animate a separate background instead", "bg_opacity",
           false);
  }

  /// A border on some sides only ("top", "left", ...).
  [[nodiscard]] bool has_partial_border() const {
    const json* side = json_member(object, "border_side");
    return side != nullptr && side->is_string() && *side != "none" && *side != "all";
  }

  void partial_border() {
    if (!has_partial_border()) return;
    if (const json* radius = json_member(object, "radius"); radius && json_int64(*radius) != 0)
      report(lower_codes::kBorderSide, "partial borders require radius: 0; use border_side: all for rounded borders",
             "radius", true);
    dynamic_geometry([&](std::string_view key) {
      report(lower_codes::kBorderSide,
             "partial borders require literal " + std::string(key) +
                 "; move the scene group or whole template instance instead",
             key, true);
    });
    if (in_template && theme_property_ref(object, "border_color"))
      report(lower_codes::kTemplateTheme, "template partial borders require a literal color or static theme token",
             "border_color", false);
  }

  /// A dynamic theme in a colour the widget cannot change at run time is named, with the
  /// widget and the field, rather than quietly becoming a constant.
  void fixed_dynamic_themes(const std::string& type) {
    if (in_template) return template_dynamic_themes(type);
    for (const FixedColour& fixed : kFixedColours) {
      if (fixed.type != type) continue;
      const std::optional<std::string> theme = theme_property_ref(object, fixed.field);
      if (!theme) continue;
      report(lower_codes::kThemeFixed,
             type + " cannot change its " + std::string(fixed.field) + " at run time: it draws with the default of "
                 "the dynamic theme \"" + *theme + "\" and does not follow it; use a static theme or a literal colour",
             fixed.field, true);
    }
  }

  /// In a recycled template no colour follows a dynamic theme: the theme's binds drive the
  /// screen's state slots, and an instance's commands read only the instance's own. Each such
  /// colour is named with its field, where it draws the theme's default for good; an outline,
  /// a shadow and a partial border refuse the theme instead (KAVC-RS-TEMPLATE-THEME).
  void template_dynamic_themes(const std::string& type) {
    constexpr std::string_view kThemeKey = "__kav_theme_";
    for (const auto& [key, value] : object.items()) {
      if (!key.starts_with(kThemeKey) || !value.is_string()) continue;
      const std::string field = key.substr(kThemeKey.size());
      if (field == "outline_color" || field == "shadow_color" || (field == "border_color" && has_partial_border()))
        continue;
      report(lower_codes::kThemeFixed,
             type + " in the recycled template \"" + holder_template() + "\" draws its " + field +
                 " with the default of the dynamic theme \"" + value.get<std::string>() +
                 "\" and does not follow the theme: a template instance reads its own slots, never the screen's "
                 "theme; use a static theme or a literal colour",
             field, true);
    }
  }

  /// The name of the template whose subtree holds this object.
  [[nodiscard]] std::string holder_template() const {
    return template_holding(state.objects, index).value_or(std::string());
  }

  void decorations() {
    if (!object_has_shadow(object) && !object_has_outline(object)) return;
    dynamic_geometry([&](std::string_view key) {
      report(lower_codes::kDecorationGeometry,
             "static outline/shadow requires literal " + std::string(key) +
                 "; move a scene parent or the whole template instance instead",
             key, true);
    });
    if (!in_template) return;
    for (std::string_view key : {"outline_color", "shadow_color"})
      if (theme_property_ref(object, key))
        report(lower_codes::kTemplateTheme, "template decorations require a static color or static theme token", key,
               false);
  }
};

}  // namespace

void run_pre_checks(LoweringState& state) {
  const json& objects_json = state.in.root.at("objects");
  for (std::uint64_t i = 0; i < state.objects.size(); ++i) {
    const json& object = state.objects[i];
    if (!object.is_object() || state.hidden[i]) continue;
    const json* type = json_member(object, "type");
    if (type == nullptr || !type->is_string()) continue;
    const WidgetSpec* widget = widget_registry_entry(type->get_ref<const std::string&>());
    if (widget == nullptr) continue;
    ObjectChecks checks{state, i, object, state.in_template[i]};
    checks.template_controls();
    checks.template_member(*widget);
    checks.background_opacity();
    checks.partial_border();
    checks.decorations();
    checks.fixed_dynamic_themes(type->get_ref<const std::string&>());
    for (Diagnostic& found :
         lower_dynamic_template(*widget, object, static_cast<std::uint32_t>(i), state.in_template[i],
                                SvgState::ScenePass))
      state.diagnostics.push_back(diagnostic_with_file(std::move(found), state.in.path));
    if (auto nested = check_nested_shape_position(*widget, objects_json, static_cast<std::uint32_t>(i),
                                                  state.in_template))
      state.diagnostics.push_back(diagnostic_with_file(std::move(*nested), state.in.path));
  }
}

}  // namespace kav
