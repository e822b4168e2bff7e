// Can the application change property P of object O on this screen at run time, and through
// which generated C accessor? When it cannot, the answer says what the compiled screen offers,
// which public bind the object already has, and which small edit of the source would make the
// property addressable, an edit proved by compiling the edited source in memory. The compile
// is the caller's (the daemon's keeps its services between requests), so both the daemon's
// "authoring/runtimeProperty" and the authoring command ask this one function.

#include "compiler/authoring/authoring.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/context/scene_membership.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/reports/scene_reports.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

using json = nlohmann::json;

// Lets a property be asked for under another name. Each entry stands for "color" on the listed
// widget types; the substitution is made in answer_runtime_property.
struct PropertyAlias {
  std::string_view requested;
  std::array<std::string_view, 4> types;
};
constexpr std::array<PropertyAlias, 3> kPropertyAliases{{
    {"text_color", {"label"}},
    {"bg_color", {"rect", "button", "container", "round_rect"}},
    {"fg_color", {"label", "chart"}},
}};

/// What the query reads of one compiled screen.
struct CompiledView {
  SceneApiRecord api;
  // Bind name to bind id. The ids are compared with the bind_id of the API properties to find what
  // a bind drives.
  std::map<std::string, std::uint16_t> binds;
  std::vector<CFunction> functions;  ///< those of the screen's objects header, in its order
};

// A header that cannot be built leaves the function list empty. No setter is found then, and the
// answer becomes "not_generated" instead of an error.
CompiledView compiled_view(const CompiledScene& scene) {
  SceneHeaderInput input = scene_header_input(scene);
  Result<ObjectsHeader> header = build_objects_header(input.objects);
  return CompiledView{scene_api_record(scene, 0), std::move(input.binds),
                      header ? std::move(header->functions) : std::vector<CFunction>()};
}

// The pointer leads into the view, so the view has to outlive it.
const ApiObject* find_component(const CompiledView& view, std::string_view name) {
  for (const ApiObject& object : view.api.objects)
    if (object.name == name) return &object;
  return nullptr;
}

// Takes a null object so that the result of find_component can be passed straight in.
const ApiProperty* find_property(const ApiObject* object, std::string_view name) {
  if (object == nullptr) return nullptr;
  for (const ApiProperty& property : object->properties)
    if (property.name == name) return &property;
  return nullptr;
}

/// The prototypes of the accessors that set `key` of object `name`, in header order.
json runtime_property_c_snippet(const CompiledView& view, std::string_view name, std::string_view key) {
  json prototypes = json::array();
  const ApiObject* object = find_component(view, name);
  const ApiProperty* property = find_property(object, key);
  if (property == nullptr) return prototypes;
  // Accessors are found by their full C name. With stem "main", object "title" and key "color" the
  // prefix is "kav_main_title", and the second candidate below is
  // "kav_main_title_set_color_rgb888".
  const std::string prefix = "kav_" + view.api.stem + "_" + std::string(name);
  const std::optional<std::string> setter = runtime_property_setter_suffix(prefix, *property, object->is_private).setter;
  const std::optional<std::string> rgb888 =
      property->value_kind == "color" ? std::optional<std::string>(prefix + "_set_" + std::string(key) + "_rgb888")
                                      : std::nullopt;
  // The names built above are candidates only; what counts is whether the header holds such a
  // function. An empty array is how callers learn that the property has no setter.
  for (const CFunction& function : view.functions)
    if ((setter && function.name == *setter) || (rgb888 && function.name == *rgb888))
      prototypes.push_back(function.prototype());
  return prototypes;
}

// Yields null for a value that is not an object as well as for a missing member, so lookups on
// report nodes of unknown shape can be chained without type checks.
const json* member_of(const json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(std::string(name));
  return it == value.end() ? nullptr : &*it;
}

/// The `value` of property `name` in a node's "properties", or null.
const json* node_property_value(const json& node, std::string_view name) {
  const json* properties = member_of(node, "properties");
  const json* property = properties ? member_of(*properties, name) : nullptr;
  return property ? member_of(*property, "value") : nullptr;
}

/// A source location {path, pointer} from a node's (or property's) "source", or null.
json source_location(const json* source, const json& report) {
  const json* file = source ? member_of(*source, "file") : nullptr;
  const std::optional<std::uint64_t> index = file ? json_uint64(*file) : std::nullopt;
  // Without a usable file index the whole location is null. With an index outside the report's
  // file list the location is still returned, but its path stays null.
  if (!index) return nullptr;
  json location = json::object();
  location["path"] = nullptr;
  if (const json* files = member_of(report, "files"); files && files->is_array() && *index < files->size())
    if (const json* path = member_of((*files)[*index], "path")) location["path"] = *path;
  const json* pointer = member_of(*source, "pointer");
  location["pointer"] = pointer ? *pointer : json(nullptr);
  return location;
}

std::vector<std::string> public_property_names(const ApiObject* object) {
  std::vector<std::string> names;
  if (object == nullptr) return names;
  // Names starting with "__" are internal here: they are left out of the reply, and
  // check_runtime_property_names refuses questions about them.
  for (const ApiProperty& property : object->properties)
    if (!property.name.starts_with("__")) names.push_back(property.name);
  return names;
}

/// The members to add to the scene object so that `key` becomes addressable; none when no
/// such edit applies.
std::optional<json> suggested_addition(const json& node, const json& object, std::string_view type,
                                       std::string_view name, std::string_view key, const CompiledView& view,
                                       std::int64_t screen_w, std::int64_t screen_h) {
  // A bounded field becomes a bounded dynamic declaration around its current value.
  if (const DynamicExpressionBound* field = dynamic_expression_bound(key)) {
    // Being a bounded field is not enough; the widget type must also support a dynamic value for
    // this key.
    const WidgetSpec* spec = widget_registry_entry(type);
    if (spec == nullptr || widget_dynamic_capability(*spec, key, false) == DynamicCapability::Unsupported)
      return std::nullopt;
    std::int64_t current = 0;
    const json* properties = member_of(node, "properties");
    if (const json* property = properties ? member_of(*properties, key) : nullptr) {
      const json* origin = member_of(*property, "origin");
      const json* complete = member_of(*property, "value_complete");
      const json* value = member_of(*property, "value");
      // A value the object already has is usable only as a complete integer that is authored or
      // comes from a style. For other origins, such as a theme or a component, there is no
      // suggestion, since the edit would replace that declaration with a fixed default.
      if (!origin || !(*origin == "style" || *origin == "authored") || !complete || *complete != true || !value ||
          !value->is_number_integer())
        return std::nullopt;
      current = value->get<std::int64_t>();
    } else {
      // With no value in the report, the widget's own default becomes the current value, provided
      // it is an integer.
      const PropertyDescriptor* descriptor = widget_property_lookup(type, key);
      if (descriptor == nullptr || !std::holds_alternative<std::int64_t>(descriptor->default_value))
        return std::nullopt;
      current = std::get<std::int64_t>(descriptor->default_value);
    }
    // The range is stretched where needed so that the current value lies within it.
    std::int64_t low = std::min(field->min, current);
    std::int64_t high = std::max(field->max, current);
    // Position and size take their limits from the screen instead of the field. For x = 300 on a
    // screen 480 wide the result is min 0, max 480; x = -20 moves min down to -20. Sizes start at
    // 1, not 0.
    if (key == "x" || key == "y") low = std::min<std::int64_t>(current, 0);
    if (key == "w" || key == "h") low = std::min<std::int64_t>(current, 1);
    if (key == "x" || key == "w") high = std::max(screen_w, current);
    if (key == "y" || key == "h") high = std::max(screen_h, current);
    // Returns before the check for existing members at the end, because this edit is meant to
    // replace a plain number written under the same key.
    return json{{std::string(key), json{{"default", current}, {"max", high}, {"min", low}}}};
  }
  json addition = json::object();
  if (key == "text" || key == "color" || key == "resource" || key == "visible") {
    const json* bind = node_property_value(node, "bind");
    const std::string bind_name = std::string(name) + "_" + std::string(key);
    // No bind is suggested when the object already has one, when the widget type has no
    // bind_target, or when the new name, such as "title_text", is already used on the screen.
    if ((bind && !bind->is_null()) || widget_property_lookup(type, "bind_target") == nullptr ||
        view.binds.contains(bind_name))
      return std::nullopt;
    addition["bind"] = bind_name;
    addition["bind_target"] = std::string(key);
  } else if (key == "enabled") {
    const json* enabled = node_property_value(node, "enabled");
    if ((enabled && !enabled->is_null()) || widget_property_lookup(type, "enabled") == nullptr) return std::nullopt;
    addition["enabled"] = true;
  } else {
    return std::nullopt;
  }
  // The edit may add members but not overwrite them; one clash drops the whole suggestion.
  for (const auto& [member, value] : addition.items())
    if (object.contains(member)) return std::nullopt;
  return addition;
}

/// The proved edit: the addition merged into the source, compiled again with the same
/// options, keeping every compiled property and producing a setter for `key`.
std::optional<json> runtime_property_suggestion(const RuntimePropertyCompile& compile, json document,
                                                const json& node, std::string_view type, std::string_view name,
                                                std::string_view key, const CompiledView& view) {
  // The document is taken by value, so the edit is made on this function's own copy. Each check
  // below returns no suggestion rather than an error, because the answer is useful without one.
  const json* source = member_of(node, "source");
  const json* index_value = source ? member_of(*source, "object_index") : nullptr;
  const std::optional<std::uint64_t> object_index = index_value ? json_uint64(*index_value) : std::nullopt;
  if (!object_index) return std::nullopt;
  const std::uint64_t index = *object_index;
  const json* file = member_of(*source, "file");
  const json* pointer = member_of(*source, "pointer");
  // Only an object written directly in file 0, at exactly "/objects/N", can be edited. A node
  // whose source points elsewhere, for instance into a component definition, is turned away.
  if (!file || json_uint64(*file) != 0u || !pointer || *pointer != "/objects/" + std::to_string(index))
    return std::nullopt;
  json* objects = document.is_object() && document.contains("objects") ? &document["objects"] : nullptr;
  if (objects == nullptr || !objects->is_array() || index >= objects->size()) return std::nullopt;
  json& object = (*objects)[index];
  const json* node_name = member_of(node, "name");
  const json* node_type = member_of(node, "type");
  // The index comes from the report while the edit goes into the parsed document. Name and type
  // must agree in both, so that the members are not added to some other object.
  if (!object.is_object() || !node_name || !node_type || member_of(object, "name") == nullptr ||
      *member_of(object, "name") != *node_name || member_of(object, "type") == nullptr ||
      *member_of(object, "type") != *node_type || !node_name->is_string() || !node_type->is_string())
    return std::nullopt;
  const json* w = member_of(document, "w");
  const json* h = member_of(document, "h");
  // The screen size feeds the bounds for x, y, w and h; 480 by 320 stands in when the document
  // gives no integer.
  const std::int64_t screen_w = w && w->is_number_integer() ? w->get<std::int64_t>() : 480;
  const std::int64_t screen_h = h && h->is_number_integer() ? h->get<std::int64_t>() : 320;
  std::optional<json> addition = suggested_addition(node, object, type, name, key, view, screen_w, screen_h);
  if (!addition) return std::nullopt;
  // Assignment adds the member or replaces it, and the bounded case relies on the latter.
  for (const auto& [member, value] : addition->items()) object[member] = value;

  // The edited document goes through the same compile function as the original text, so a
  // suggestion that would not compile is dropped here.
  auto edited = compile(write_json(document, JsonStyle::Compact));
  if (!edited) return std::nullopt;
  const CompiledView after = compiled_view(*edited);
  json setters = runtime_property_c_snippet(after, name, key);
  const ApiObject* before_object = find_component(view, name);
  const ApiObject* after_object = find_component(after, name);
  // Every public property that the object had must still be there with the same value kind and
  // codec, or the edit would break code that uses its accessors. An object that was not in the
  // compiled screen has nothing to compare.
  for (const ApiProperty& property : before_object ? before_object->properties : std::vector<ApiProperty>{}) {
    if (property.name.starts_with("__")) continue;
    const ApiProperty* kept = find_property(after_object, property.name);
    if (kept == nullptr || kept->value_kind != property.value_kind || kept->codec != property.codec)
      return std::nullopt;
  }
  // Compiling is not proof enough: the edited screen must also have a setter for the key.
  if (setters.empty()) return std::nullopt;
  return json{{"add", std::move(*addition)}, {"setters", std::move(setters)}};
}

/// The reply with its "status" member written from the status.
RuntimePropertyAnswer answered(RuntimePropertyStatus status, json reply) {
  constexpr std::array<std::string_view, 4> kStatusNames{"available", "not_generated", "derived", "compile_error"};
  // The status value is the index into the array, so the names must stay in the order of the
  // enumerators.
  reply["status"] = std::string(kStatusNames[static_cast<std::size_t>(status)]);
  return RuntimePropertyAnswer{status, std::move(reply)};
}

}  // namespace

std::string RuntimePropertyError::message() const {
  // std::visit needs an overload for each alternative of detail, so a new kind of error without a
  // message here fails to compile.
  struct Message {
    std::string operator()(const NotPublic&) const { return "Expected a public object name and runtime property key"; }
    std::string operator()(const NotInContext&) const { return "scene is not part of the selected compile context"; }
    std::string operator()(const Unreadable& e) const { return e.error.message; }
    std::string operator()(const NoSemantics& e) const { return e.message; }
    std::string operator()(const UnknownObject& e) const {
      return "unknown object " + quote_name(e.object) + " in " + display_path(e.scene);
    }
    std::string operator()(const NotJson& e) const { return e.error.message(); }
  };
  return std::visit(Message{}, detail);
}

std::expected<void, RuntimePropertyError> check_runtime_property_names(std::string_view object,
                                                                       std::string_view property) {
  // The empty test matters because an empty name would otherwise go on to the lookups and end as
  // an unknown object or a missing setter.
  if (object.empty() || property.empty() || object.starts_with("__") || property.starts_with("__"))
    return std::unexpected(RuntimePropertyError{RuntimePropertyError::NotPublic{}});
  return {};
}

std::expected<RuntimePropertyAnswer, RuntimePropertyError> answer_runtime_property(
    const RuntimePropertyQuestion& question, const RuntimePropertyCompile& compile, const FileReads& reads) {
  using E = RuntimePropertyError;
  // The checks run from cheap to costly: names, then membership in the context, then reading, then
  // compiling. The first failure decides the error.
  if (auto names = check_runtime_property_names(question.object, question.property); !names)
    return std::unexpected(std::move(names.error()));
  const std::string& name = question.object;
  const std::string& requested = question.property;
  const std::filesystem::path& path = question.scene;
  // Without a context in the question any scene is accepted.
  if (question.context_scenes && !context_lists_scene(*question.context_scenes, path, reads))
    return std::unexpected(E{E::NotInContext{}});
  std::string text;
  // Text sent with the question takes the place of the file's content; the path then still
  // identifies the scene for the report and the messages.
  if (question.text) {
    text = *question.text;
  } else {
    Result<std::string> read = fs_read_to_string(reads, path);
    if (!read) {
      // The system's text alone does not say which file.
      read.error().message = "cannot read " + display_path(path) + ": " + read.error().message;
      return std::unexpected(E{E::Unreadable{std::move(read.error())}});
    }
    text = std::move(*read);
  }

  auto compiled = compile(text);
  // A scene that does not compile is an answer with diagnostics, not an error. The error channel
  // is for questions that cannot be answered at all.
  if (!compiled)
    return answered(RuntimePropertyStatus::CompileError,
                    json{{"diagnostics", diagnostics_to_json_value(compiled.error())}});
  // The report describes the source, while the compiled view describes the generated API. The
  // answer needs both, and an object may be present in just one of them.
  auto report = authoring_source_semantics(reads, text, path, question.components_dir);
  if (!report) return std::unexpected(E{E::NoSemantics{std::move(report.error())}});

  // An empty object stands in for a missing node, so the lookups below find nothing instead of
  // needing a null check each. It is static because found_node refers to it.
  static const json kNoNode = json::object();
  const json* node = nullptr;
  if (const json* nodes = member_of(*report, "nodes"); nodes && nodes->is_array())
    for (const json& candidate : *nodes)
      if (const json* candidate_name = member_of(candidate, "name"); candidate_name && *candidate_name == name) {
        node = &candidate;
        break;
      }
  const CompiledView view = compiled_view(*compiled);
  const ApiObject* component = find_component(view, name);
  // Unknown means absent from both sides; one of them is enough to go on.
  if (node == nullptr && component == nullptr) return std::unexpected(E{E::UnknownObject{name, path}});
  const json& found_node = node ? *node : kNoNode;

  std::optional<std::string> type;
  // The compiled type goes before the type in the report. If neither gives one, type stays empty,
  // and both the aliases and the suggestion are skipped.
  if (component && !component->type.empty()) type = component->type;
  else if (const json* node_type = member_of(found_node, "type"); node_type && node_type->is_string())
    type = node_type->get<std::string>();
  std::string key = requested;
  // An alias applies only when the compiled object has no property of the requested name. For
  // example, "bg_color" on a button becomes "color", but a property really called "bg_color" would
  // be kept.
  if (type && find_property(component, key) == nullptr)
    for (const PropertyAlias& alias : kPropertyAliases)
      if (alias.requested == key && std::find(alias.types.begin(), alias.types.end(), *type) != alias.types.end())
        key = "color";

  json reply = json::object();
  reply["object"] = name;
  reply["property"] = key;
  reply["screen"] = view.api.screen;
  reply["type"] = type ? json(*type) : json(nullptr);
  reply["source"] = source_location(member_of(found_node, "source"), *report);
  // The setters are looked up under the resolved key, and whether any was found decides the
  // status.
  reply["setters"] = runtime_property_c_snippet(view, name, key);
  const RuntimePropertyStatus status =
      reply["setters"].empty() ? RuntimePropertyStatus::NotGenerated : RuntimePropertyStatus::Available;
  // Goes before the availability test, so a property derived from a joint is reported as derived
  // even if setters were found for it.
  if (const ApiProperty* property = find_property(component, key); property && property->derived_from_joint) {
    reply["derived_from_joint"] = *property->derived_from_joint;
    return answered(RuntimePropertyStatus::Derived, std::move(reply));
  }
  // Set before the early return so that an available property reached through an alias carries it
  // too. The note about an existing bind further down replaces it.
  if (key != requested) reply["note"] = "This widget exposes " + requested + " through bind_target=\"color\".";
  if (status == RuntimePropertyStatus::Available) return answered(status, std::move(reply));

  // From here on no setter exists, and the rest of the reply explains what can be done instead.
  reply["compiled_properties"] = public_property_names(component);
  if (const json* bind = node_property_value(found_node, "bind"); bind && bind->is_string()) {
    const std::string bind_name = bind->get<std::string>();
    json binding = json::object();
    binding["name"] = bind_name;
    const json* target = node_property_value(found_node, "bind_target");
    binding["bind_target"] = target ? *target : json(nullptr);
    json bound = json::array();
    // Lists the public properties that share the bind's id. The list stays empty when the compiled
    // screen does not know the bind or has no such object.
    if (const auto id = view.binds.find(bind_name); id != view.binds.end() && component != nullptr)
      for (const ApiProperty& property : component->properties)
        if (!property.name.starts_with("__") && property.bind_id == id->second) bound.push_back(property.name);
    binding["properties"] = std::move(bound);
    const json* properties = member_of(found_node, "properties");
    const json* bind_property = properties ? member_of(*properties, "bind") : nullptr;
    // This is the location of the bind member itself, which can differ from that of the object.
    binding["source"] = source_location(bind_property ? member_of(*bind_property, "source") : nullptr, *report);
    reply["existing_binding"] = std::move(binding);
    if (key == "text" || key == "color" || key == "visible" || key == "resource")
      reply["note"] =
          "This object already has a public bind. Use its compiled properties or name a separate object for an "
          "independent binding.";
  }
  // The text is parsed here, where an editable document is first needed; earlier answers do
  // without it.
  auto document = parse_json(text);
  if (!document) return std::unexpected(E{E::NotJson{std::move(document.error())}});
  if (type)
    if (std::optional<json> suggestion =
            runtime_property_suggestion(compile, std::move(*document), found_node, *type, name, key, view))
      reply["suggestion"] = std::move(*suggestion);
  return answered(status, std::move(reply));
}

}  // namespace kav
