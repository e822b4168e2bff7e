/*
 * Decides, for each field listed under an object's `__kav_dynamic` member, whether the widget type
 * can honour it, and turns the failures into diagnostics. lower_dynamic_template looks up the
 * field's capability, declaration_holds tests that requirement against the object and the SVG
 * state, and a failure gets its text from kDynamicDiags, its place from at_field and its hints
 * from check_bounded_dynamic_fields. check_nested_shape_position stands apart: it needs the whole
 * object list, because it follows parent links between objects. No state is kept between calls.
 */
#include "compiler/widget/widget.h"

// Checks of an object's bounded dynamic declarations against what its widget type can move at
// run time. Scene lowering runs them for every object before its widget lowering; image
// lowering runs the declaration checks again once it knows whether the source is an SVG.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget_codes.h"

namespace kav {
namespace {

// The values serve as indexes into kDynamicDiags, so a new one needs its own row at the same
// position there.
enum class DynamicDiagId : std::uint8_t {
  TemplateProperty,
  ImageDynamic,
  ShapeDynamic,
  DynamicNoVisual,
  DynamicUnsupported,
  ShapeNestedPosition,
};

struct DynamicDiagKind {
  DynamicDiagId id;
  const DiagnosticCode* code;
  std::string_view message;  // {0}, {1}, ... filled by the producer
};

// Filled in this order: widget name, field, "template" or "scene", capability name. Four kinds
// share the text, so lower_dynamic_template can pass the same arguments whichever failure_id
// picks.
constexpr std::string_view kUnsupportedDeclaration =
    "{0}.{1}: bounded dynamic declaration is unsupported in this {2} context (requirement: {3}); "
    "use a literal value";

constexpr std::array kDynamicDiags{
    DynamicDiagKind{DynamicDiagId::TemplateProperty, &kTemplatePropertyCode,
                    "template slots use the field name {0}; omit property or use that name"},
    DynamicDiagKind{DynamicDiagId::ImageDynamic, &kImageDynamicCode, kUnsupportedDeclaration},
    DynamicDiagKind{DynamicDiagId::ShapeDynamic, &kShapeDynamicCode, kUnsupportedDeclaration},
    DynamicDiagKind{DynamicDiagId::DynamicNoVisual, &kDynamicNoVisualCode, kUnsupportedDeclaration},
    DynamicDiagKind{DynamicDiagId::DynamicUnsupported, &kDynamicUnsupportedCode,
                    kUnsupportedDeclaration},
    DynamicDiagKind{DynamicDiagId::ShapeNestedPosition, &kShapeNestedPositionCode,
                    "shape.{0}: bounded position cannot be nested with another bounded x/y "
                    "object at $.objects[{1}]{2}; nested damage bounds cannot preserve all moved "
                    "pixels"},
};

// Rows are found by indexing with DynamicDiagId, so they must follow the enum.
static_assert([] {
  for (std::size_t i = 0; i < kDynamicDiags.size(); ++i)
    if (static_cast<std::size_t>(kDynamicDiags[i].id) != i) return false;
  return true;
}());

constexpr std::string_view kFillSuggestion =
    "Fill-based dynamics need bg_color, color, or fill on this object. Alternatively move the "
    "bounded property to a filled parent layer/container";
constexpr std::string_view kShapeSuggestion =
    "Shape supports bounded x/y in scenes only; keep its geometry literal. Template shapes and "
    "other bounded fields remain unsupported";
constexpr std::string_view kNestedShapeSuggestion =
    "Keep one moving level: use literal Shape coordinates under a moving parent, or keep bounded "
    "Shape x/y and use literal x/y on its ancestors and descendants";

/// The template with each {N} replaced by args[N].
std::string fill_message(std::string_view message, std::span<const std::string_view> args) {
  std::string out;
  for (std::size_t i = 0; i < message.size(); ++i) {
    // A placeholder is exactly three characters with one digit, so a message can use {0} to {9}.
    // With args {"x", "4", ""}, "shape.{0}" becomes "shape.x". Inserted text is not scanned again,
    // so braces in an object's name stay as they are.
    if (message[i] == '{' && i + 2 < message.size() && message[i + 2] == '}') {
      const std::size_t arg = static_cast<std::size_t>(message[i + 1] - '0');
      assert(arg < args.size() && "a message argument is missing");
      out += args[arg];
      i += 2;
      continue;
    }
    out += message[i];
  }
  return out;
}

// The arguments are matched to placeholders by position alone; a caller has to keep the order the
// row's message expects.
Diagnostic dynamic_diagnostic(DynamicDiagId id, std::initializer_list<std::string_view> args) {
  const DynamicDiagKind& kind = kDynamicDiags[static_cast<std::size_t>(id)];
  return make_diagnostic(*kind.code, fill_message(kind.message, args));
}

// Places a diagnostic on one field of one object. With index 3, field "x" and suffix ".property"
// the path is "$.objects[3].x.property", while the property recorded next to it stays "x".
Diagnostic at_field(Diagnostic diagnostic, std::uint32_t index, std::string_view field,
                    std::string_view path_suffix = {}) {
  const std::string path = "$.objects[" + std::to_string(index) + "]." + std::string(field) +
                           std::string(path_suffix);
  return diagnostic_at_property(diagnostic_with_path_owned(std::move(diagnostic), path), index,
                                field);
}

bool has_own_fill(const nlohmann::json& object) {
  return json_has_member(object, "bg_color") || json_has_member(object, "color") ||
         json_has_member(object, "fill");
}

// Tests a capability against this particular object. OwnFill and Image look for members of the
// object itself, so a fill on a parent does not satisfy them.
bool declaration_holds(DynamicCapability capability, const nlohmann::json& object,
                       SvgState svg) {
  switch (capability) {
    case DynamicCapability::Unsupported: return false;
    case DynamicCapability::Supported: return true;
    case DynamicCapability::OwnFill: return has_own_fill(object);
    case DynamicCapability::Image: return json_has_member(object, "image");
    // During the scene pass it is not yet known whether the source is an SVG, so the declaration
    // is let through; image lowering repeats the check with the answer.
    case DynamicCapability::Svg: return svg == SvgState::Svg || svg == SvgState::ScenePass;
  }
  return false;
}

// The widget type goes before the capability: a shape that lacks a fill is reported as
// ShapeDynamic, not as DynamicNoVisual.
DynamicDiagId failure_id(std::string_view type, DynamicCapability capability) {
  if (type == "image") return DynamicDiagId::ImageDynamic;
  if (type == "shape") return DynamicDiagId::ShapeDynamic;
  if (capability == DynamicCapability::OwnFill) return DynamicDiagId::DynamicNoVisual;
  return DynamicDiagId::DynamicUnsupported;
}

// Null covers a non-object, an absent member and a member that is not an object, so callers need
// one test. The pointer refers into `object` and lasts only while that is left unchanged.
const nlohmann::json* dynamic_declarations(const nlohmann::json& object) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find("__kav_dynamic");
  if (found == object.end() || !found->is_object()) return nullptr;
  return &*found;
}

/// The object's parent index when it names an existing object.
std::optional<std::size_t> usable_parent(const nlohmann::json& object, std::size_t count) {
  const nlohmann::json* parent = json_member(object, "parent");
  const std::optional<std::uint64_t> index = parent == nullptr ? std::nullopt : json_uint64(*parent);
  // An index outside the list counts as no parent, which keeps the `objects[current]` access in
  // walk_reaches within bounds.
  if (!index || *index >= count) return std::nullopt;
  return static_cast<std::size_t>(*index);
}

/// True when following `parent` members upward from `from` reaches `target`. The walk takes at
/// most as many steps as there are objects, so a parent cycle ends it.
bool walk_reaches(const nlohmann::json& objects, std::size_t from, std::size_t target) {
  const std::size_t count = objects.size();
  std::size_t current = from;
  // With parents 0 to 1 and 1 to 0 among three objects, looking for 2 goes 1, 0, 1 and then gives
  // up. `from` itself is not compared at the start, so an object does not reach itself unless it
  // lies on a cycle.
  for (std::size_t step = 0; step < count; ++step) {
    const auto parent = usable_parent(objects[current], count);
    if (!parent) return false;
    if (*parent == target) return true;
    current = *parent;
  }
  return false;
}

bool declares_position(const nlohmann::json& object) {
  const nlohmann::json* declarations = dynamic_declarations(object);
  return declarations != nullptr && (declarations->contains("x") || declarations->contains("y"));
}

}  // namespace

// The yes-or-no form of the check for a single field, without a diagnostic; lower_dynamic_template
// decides through it too, so both give the same answer.
bool bounded_declaration_holds(const WidgetSpec& widget, std::string_view field, const nlohmann::json& object,
                               bool template_use, SvgState svg) {
  return declaration_holds(widget_dynamic_capability(widget, field, template_use), object, svg);
}

std::vector<Diagnostic> lower_dynamic_template(const WidgetSpec& widget,
                                               const nlohmann::json& object, std::uint32_t index,
                                               bool template_use, SvgState svg) {
  std::vector<Diagnostic> diagnostics;
  const nlohmann::json* declarations = dynamic_declarations(object);
  if (declarations == nullptr) return diagnostics;
  // Object members are kept in byte order of their names, the order the checks report in.
  for (const auto& [field, declaration] : declarations->items()) {
    // The capability is fetched here as well because a failure needs it for the diagnostic kind,
    // the message and the hints.
    const DynamicCapability capability = widget_dynamic_capability(widget, field, template_use);
    if (bounded_declaration_holds(widget, field, object, template_use, svg)) {
      // In a scene a declaration that holds needs nothing more; the `property` rule below concerns
      // templates only.
      if (!template_use) continue;
      const auto property = declaration.is_object() ? declaration.find("property")
                                                    : declaration.end();
      // Under field "x", a `property` of "x" or none at all passes, and "y" is reported at
      // ".x.property". A `property` that is not a string is not reported by this check.
      if (property != declaration.end() && property->is_string() &&
          property->get_ref<const std::string&>() != field) {
        diagnostics.push_back(at_field(dynamic_diagnostic(DynamicDiagId::TemplateProperty, {field}),
                                       index, field, ".property"));
      }
      continue;
    }
    Diagnostic diagnostic =
        dynamic_diagnostic(failure_id(widget.name, capability),
                        {widget.name, field, template_use ? "template" : "scene",
                         dynamic_capability_name(capability)});
    // Passes on the capability that failed, so that the fill hint appears only where a missing
    // fill was the reason.
    diagnostic.suggestions = check_bounded_dynamic_fields(widget, template_use, object, capability);
    diagnostics.push_back(at_field(std::move(diagnostic), index, field));
  }
  return diagnostics;
}

// Builds the hints for a declaration that was refused: first the fields this widget could move in
// the same context, then advice specific to the failure or to shapes.
std::vector<Suggestion> check_bounded_dynamic_fields(const WidgetSpec& widget, bool template_use,
                                                    const nlohmann::json& object,
                                                    DynamicCapability failed) {
  std::vector<Suggestion> suggestions;
  const PropertyMap& properties = widget_property_map(widget);
  std::vector<std::string_view> allowed;
  for (const DynamicExpressionBound& bound : kDynamicExpressionBounds) {
    // A field is listed when the widget has it and its capability is anything but Unsupported.
    // Whether this object meets the requirement is not tested, which is why the hint ends with a
    // reservation.
    if (properties.contains(bound.field) &&
        widget_dynamic_capability(widget, bound.field, template_use) !=
            DynamicCapability::Unsupported)
      allowed.push_back(bound.field);
  }
  // Sorting gives a stable order and brings equal names together, as std::unique drops only
  // neighbouring duplicates.
  std::sort(allowed.begin(), allowed.end());
  allowed.erase(std::unique(allowed.begin(), allowed.end()), allowed.end());
  if (!allowed.empty()) {
    std::string names;
    for (std::string_view name : allowed) {
      if (!names.empty()) names += ", ";
      names += name;
    }
    suggestions.push_back(suggestion_hint("Bounded dynamic fields declared for " +
                                          std::string(widget.name) + " here: " + names +
                                          ". (fill, image or SVG requirements still apply)"));
  }
  if (failed == DynamicCapability::OwnFill && !has_own_fill(object))
    suggestions.push_back(suggestion_hint(kFillSuggestion));
  if (widget.name == "shape") suggestions.push_back(suggestion_hint(kShapeSuggestion));
  return suggestions;
}

// Reports a scene shape with bounded x or y that sits above or below another object with bounded x
// or y. The other object may be of any widget type. At most one diagnostic is returned per call,
// for the conflicting object with the lowest index.
std::optional<Diagnostic> check_nested_shape_position(const WidgetSpec& widget,
                                                      const nlohmann::json& objects,
                                                      std::uint32_t index,
                                                      const std::vector<bool>& template_use) {
  // `template_use` is read at every index of `objects`, so it must be at least as long. With
  // asserts compiled out, a bad call yields no diagnostic instead of reading out of range.
  const bool valid = objects.is_array() && index < objects.size() &&
                     template_use.size() >= objects.size();
  assert(valid && "callers pass an existing object and one flag per object");
  if (!valid) return std::nullopt;
  if (widget.name != "shape" || template_use[index]) return std::nullopt;
  const nlohmann::json* declarations = dynamic_declarations(objects[index]);
  if (declarations == nullptr) return std::nullopt;
  std::string_view axis;
  // When both axes are declared, the diagnostic is placed on x.
  if (declarations->contains("x")) {
    axis = "x";
  } else if (declarations->contains("y")) {
    axis = "y";
  } else {
    return std::nullopt;
  }
  for (std::size_t other = 0; other < objects.size(); ++other) {
    if (other == index || template_use[other] || !declares_position(objects[other])) continue;
    // Both directions are tried because either object may be the ancestor. If shape 2 has parent 1
    // and 1 has parent 0, then 2 conflicts with a moving 0 although 1 stays still. Two siblings
    // under the same parent do not reach each other, so they may both move.
    if (!walk_reaches(objects, index, other) && !walk_reaches(objects, other, index)) continue;
    const nlohmann::json& conflicting = objects[other];
    // The leading space belongs to the label, so an unnamed object leaves no gap: "$.objects[4]
    // (menu);" against "$.objects[4];".
    std::string label;
    if (conflicting.is_object()) {
      const auto name = conflicting.find("name");
      if (name != conflicting.end() && name->is_string())
        label = " (" + name->get<std::string>() + ")";
    }
    // Kept in a named string because the argument list holds only views, which must stay valid
    // while the message is filled.
    const std::string other_index = std::to_string(other);
    Diagnostic diagnostic =
        dynamic_diagnostic(DynamicDiagId::ShapeNestedPosition, {axis, other_index, label});
    diagnostic.suggestions.push_back(suggestion_hint(kNestedShapeSuggestion));
    return at_field(std::move(diagnostic), index, axis);
  }
  return std::nullopt;
}

}  // namespace kav
