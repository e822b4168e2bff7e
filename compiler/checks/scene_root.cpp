// The scene root checks: the JSON text, the root keys, then the passes over
// `objects` in their fixed order, the timelines, and last the source ranges
// of all object findings. Only a syntax error or a root that is not an object
// stops early; everything else is reported in one list.

#include "compiler/checks/checks.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/checks/layout_bounds.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/project_codes.h"
#include "compiler/project/scene_load.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/json_in.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

struct RootChecker {
  const SceneText& text;
  const OptionalPath& path;
  std::vector<Diagnostic>& diagnostics;

  void push(Diagnostic diagnostic) { diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), path)); }

  void missing(std::string_view key) {
    push(diagnostic_with_path_owned(
        make_member_diagnostic(kMissingRootKeyCode, key, "scene is missing $." + std::string(key)),
        "$." + std::string(key)));
  }
  // A present key with a bad value: the range is the key's first quoted occurrence.
  // A family entry ("KAVC-RS-{}-RANGE") takes the key as its member.
  void at_key(const DiagnosticCode& code, std::string_view key, std::string message) {
    Diagnostic diagnostic = make_member_diagnostic(code, key, std::move(message));
    diagnostic = diagnostic_with_path_owned(std::move(diagnostic), "$." + std::string(key));
    push(place_on_root_key(text, key, std::move(diagnostic)));
  }
  void timeline(std::string path, std::string_view message) {
    push(diagnostic_with_path_owned(make_diagnostic(kTimelineCode, std::string(message)), path));
  }
};

/// ", got <value>" for a plain value, as the object fields' refusals name it; nothing for
/// an array or an object.
std::string written(const nlohmann::json& value) {
  return value.is_primitive() ? ", got " + write_json(value, JsonStyle::Compact) : std::string();
}

bool is_u16(const nlohmann::json& value) {
  const std::optional<std::uint64_t> v = json_uint64(value);
  return v && *v <= 65535;
}

bool names_a_timeline(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

void check_size_keys(RootChecker& check, const nlohmann::json& root) {
  for (std::string_view key : {"w", "h"}) {
    const nlohmann::json* value = json_member(root, key);
    if (value == nullptr)
      check.missing(key);
    else if (!is_u16(*value))
      check.at_key(kRootKeyRangeCode, key,
                   "$." + std::string(key) + " must fit in an unsigned 16-bit integer" + written(*value));
  }
  for (std::string_view key : {"w", "h"}) {
    const nlohmann::json* value = json_member(root, key);
    if (value != nullptr && json_uint64(*value) == 0u)
      check.at_key(kScreenSizeCode, key, "$." + std::string(key) + " must be greater than zero");
  }
}

// The member's shape and its names, which every compile needs before anything can name a
// clip. What a clip holds is the timeline reader's to judge, with its own texts at the
// timeline's path; a second opinion here would only speak over it.
void check_timelines(RootChecker& check, const nlohmann::json& timelines) {
  if (!timelines.is_object()) {
    check.at_key(kTimelineCode, "timelines", json_invalid_type(timelines, "a map").message());
    return;
  }
  for (const auto& entry : timelines.get_ref<const nlohmann::json::object_t&>()) {
    if (!names_a_timeline(entry.first))
      check.timeline("$.timelines." + entry.first,
                     "timeline names must contain 1–63 ASCII letters, digits, underscores or hyphens");
  }
}

void run_object_passes(RootChecker& check, const nlohmann::json& objects_value, const nlohmann::json* styles) {
  const auto& objects = objects_value.get_ref<const nlohmann::json::array_t&>();
  const std::span<const nlohmann::json> elements(objects.data(), objects.size());
  // The order is fixed: style support and layout bounds see the scene as
  // written, parent references before the per-object checks. Their findings
  // carry the scene's file like every other.
  std::vector<Diagnostic> members;
  check_style_field_support(elements, members);
  (void)check_layout_size_bounds(objects_value, members);
  for (Diagnostic& diagnostic : members) check.push(std::move(diagnostic));
  for (Diagnostic& diagnostic : resolve_object_parents(elements)) check.push(std::move(diagnostic));
  MemberSuggestions suggestions;
  for (std::size_t i = 0; i < elements.size(); ++i)
    check_scene_object(check.path, check.text, elements[i], static_cast<std::uint32_t>(i), styles, suggestions,
                       check.diagnostics);
}

}  // namespace

std::vector<Diagnostic> parse_scene_root(std::string_view text, const OptionalPath& path) {
  std::optional<nlohmann::json> unused;
  return parse_scene_root(text, path, unused);
}

std::vector<Diagnostic> parse_scene_root(std::string_view text, const OptionalPath& path,
                                         std::optional<nlohmann::json>& document) {
  auto parsed = parse_json(text);
  if (!parsed) return {diagnostic_with_file(json_syntax_diagnostic(parsed.error(), path), path)};
  return check_scene_root(document.emplace(std::move(*parsed)), text, path);
}

std::vector<Diagnostic> check_scene_root(const nlohmann::json& root, const SceneText& source, const OptionalPath& path) {
  std::vector<Diagnostic> diagnostics;
  RootChecker check{source, path, diagnostics};
  if (!root.is_object()) {
    check.push(make_diagnostic(kSceneTypeCode, "scene root must be a JSON object"));
    return diagnostics;
  }
  const nlohmann::json* screen = json_member(root, "screen");
  if (screen == nullptr)
    check.missing("screen");
  else if (!screen->is_string())
    check.at_key(kScreenTypeCode, "screen", "$.screen must be a string");
  check_size_keys(check, root);
  if (const nlohmann::json* size = json_member(root, "default_font_size")) {
    const std::optional<std::uint64_t> v = json_uint64(*size);
    if (!v || *v < 1 || *v > 255)
      check.at_key(kSchemaFieldCode, "default_font_size",
                   "$.default_font_size must be an integer in 1..255" + written(*size));
  }
  for (std::string_view key : {"swipe", "swipe_target"}) {
    const nlohmann::json* value = json_member(root, key);
    if (value != nullptr && !value->is_boolean())
      check.at_key(key == "swipe" ? kSwipeTypeCode : kSwipeTargetTypeCode, key,
                   "$." + std::string(key) + " must be a boolean");
  }
  const nlohmann::json* objects = json_member(root, "objects");
  if (objects == nullptr)
    check.missing("objects");
  else if (!objects->is_array())
    check.at_key(kObjectsTypeCode, "objects", "$.objects must be an array");
  else
    run_object_passes(check, *objects, json_member(root, "styles"));
  if (const nlohmann::json* timelines = json_member(root, "timelines"))
    check_timelines(check, *timelines);
  // These errors stop the build before the front end judges the objects as they are drawn:
  // those drawn as they are written are judged now, so that one run names them too.
  if (objects != nullptr && objects->is_array() && has_error(diagnostics)) {
    const auto& elements = objects->get_ref<const nlohmann::json::array_t&>();
    check_objects_drawn_as_written(path, source, std::span<const nlohmann::json>(elements.data(), elements.size()),
                                diagnostics);
  }

  attach_object_diagnostic_ranges(source, diagnostics);
  return diagnostics;
}

std::vector<Diagnostic> parse_scene_root_default(std::string_view text, const OptionalPath& path) {
  return parse_scene_root(text, path);
}

Diagnostic scene_read_failure(const std::filesystem::path& path, const Error& error) {
  return diagnostic_with_file(make_diagnostic(kSceneIoCode, "cannot read " + display_path(path) + ": " + error.message),
                              path);
}

std::expected<std::string, Diagnostic> read_scene_text(const FileReads& reads, const std::filesystem::path& path) {
  Result<std::string> text = fs_read_to_string(reads, path);
  if (text) return std::move(*text);
  return std::unexpected(scene_read_failure(path, text.error()));
}

std::vector<Diagnostic> read_and_parse_scene_file(const FileReads& reads, const std::filesystem::path& path) {
  std::expected<std::string, Diagnostic> text = read_scene_text(reads, path);
  if (!text) return {std::move(text.error())};
  return parse_scene_root(*text, path);
}

std::vector<Diagnostic> component_scene_diagnostics(std::span<const nlohmann::json> objects) {
  nlohmann::json document = nlohmann::json::object();
  document["objects"] = nlohmann::json::array_t(objects.begin(), objects.end());
  const std::string text = write_json(document, JsonStyle::Compact);
  const SceneText source(text);
  std::vector<Diagnostic> diagnostics;
  MemberSuggestions suggestions;
  for (std::size_t i = 0; i < objects.size(); ++i)
    check_scene_object(std::nullopt, source, objects[i], static_cast<std::uint32_t>(i), nullptr, suggestions,
                       diagnostics);
  return diagnostics;
}

}  // namespace kav
