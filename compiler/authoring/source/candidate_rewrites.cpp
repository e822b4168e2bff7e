// Guarded rewrites of a scene source: verifying that an edited candidate still expands to
// the same preprocessed scene, and detaching the first component instance into plain
// objects. Both are guarded by the source version the agent read, both prove the result
// before returning it, and neither writes a file.

#include "compiler/authoring/authoring.h"
#include "compiler/authoring/source/source.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

using json = nlohmann::json;

// The scene text with the components directory merged, as the compile loads it.
std::expected<std::string, std::string> document_text(std::string_view text, const OptionalPath& path,
                                                      const OptionalPath& components_dir) {
  if (!components_dir) return std::string(text);
  // The components of an editor's text, read from the disk as it is.
  auto merged = load_scene_document(FileReads(), text, path, *components_dir, nullptr);
  if (!merged) return std::unexpected(first_diagnostic_message(merged.error()));
  return std::move(*merged);
}

// A scene document as the front end expands it, and the order its objects paint and take
// taps in: the same objects in another order draw another screen.
struct ExpandedScene {
  json document;
  std::vector<std::uint32_t> object_order;
};

// A scene document expanded by the front end; its findings are dropped.
std::expected<ExpandedScene, std::string> expanded_value(json document) {
  if (!document.is_object()) return std::unexpected("Expected scene object");
  std::vector<Diagnostic> discarded;
  FrontEndResult result =
      expand_scene_document(document, discarded, FrontEndServices{production_rig_target_scan(), nullptr});
  return ExpandedScene{std::move(document), std::move(result.object_order)};
}

// A loaded scene text parsed and expanded.
std::expected<ExpandedScene, std::string> expanded_document(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return std::unexpected(parsed.error().message());
  return expanded_value(std::move(*parsed));
}

// The scene as the front end expands it, without "components" and component marks.
std::expected<ExpandedScene, std::string> preprocessed_scene(std::string_view text, const OptionalPath& path,
                                                             const OptionalPath& components_dir) {
  auto loaded = document_text(text, path, components_dir);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto expanded = expanded_document(*loaded);
  if (!expanded) return expanded;
  expanded->document.erase("components");
  strip_component_source_marks(expanded->document);
  return expanded;
}

std::expected<void, std::string> require_version(std::string_view source, std::string_view version) {
  if (source_version_string(source) != version) return std::unexpected("Stale source version");
  return {};
}

// The semantics of a text, required to be complete (or reference-complete) with `message`.
std::expected<void, std::string> require_complete(std::string_view text, const OptionalPath& path,
                                                  const OptionalPath& components_dir, const char* member,
                                                  const char* message) {
  auto semantics = authoring_source_semantics(text, path, components_dir);
  if (!semantics) return std::unexpected(std::move(semantics.error()));
  if (!json_field_is_true(*semantics, member)) return std::unexpected(message);
  return {};
}

json objects_member(const json& document) {
  const json* objects = json_member(document, "objects");
  return objects != nullptr ? *objects : json(nullptr);
}

}  // namespace

void strip_component_source_marks(json& value) {
  if (value.is_object()) {
    value.erase("__kav_component_source");
    for (auto& [key, member] : value.items()) strip_component_source_marks(member);
  } else if (value.is_array()) {
    for (json& element : value) strip_component_source_marks(element);
  }
}

std::string first_diagnostic_message(std::span<const Diagnostic> diagnostics) {
  return diagnostics.empty() ? std::string() : diagnostics.front().message;
}

AuthoringResult preprocessed_scene_form(std::string_view text, const OptionalPath& path,
                                        const OptionalPath& components_dir) {
  auto expanded = preprocessed_scene(text, path, components_dir);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  return std::move(expanded->document);
}

AuthoringResult authoring_verify_candidate(std::string_view source, std::string_view candidate,
                                           std::string_view source_version, const OptionalPath& path,
                                           const OptionalPath& components_dir) {
  if (auto fresh = require_version(source, source_version); !fresh) return std::unexpected(fresh.error());
  for (std::string_view text : {source, candidate})
    if (auto complete = require_complete(text, path, components_dir, "complete",
                                         "Cannot verify incomplete source semantics");
        !complete)
      return std::unexpected(complete.error());
  auto before = preprocessed_scene(source, path, components_dir);
  if (!before) return std::unexpected(std::move(before.error()));
  auto after = preprocessed_scene(candidate, path, components_dir);
  if (!after) return std::unexpected(std::move(after.error()));
  if (!json_equal(before->document, after->document) || before->object_order != after->object_order)
    return std::unexpected("Cannot preserve preprocessed geometry, paint order and interaction references");
  return json{{"candidate_version", source_version_string(candidate)},
              {"equivalent", true},
              {"source_version", std::string(source_version)}};
}

AuthoringResult authoring_detach_component(std::string_view source_text, std::string_view source_version,
                                           std::uint64_t index, const OptionalPath& path,
                                           const OptionalPath& components_dir) {
  if (auto fresh = require_version(source_text, source_version); !fresh) return std::unexpected(fresh.error());
  if (auto complete = require_complete(source_text, path, components_dir, "references_complete",
                                       "Cannot preserve references: source semantics are incomplete");
      !complete)
    return std::unexpected(complete.error());
  auto parsed_source = parse_json(source_text);
  if (!parsed_source) return std::unexpected(parsed_source.error().message());
  json source = std::move(*parsed_source);
  auto loaded = document_text(source_text, path, components_dir);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto parsed_document = parse_json(*loaded);
  if (!parsed_document) return std::unexpected(parsed_document.error().message());
  const json document = std::move(*parsed_document);

  const json* objects = json_member(source, "objects");
  if (objects == nullptr || !objects->is_array()) return std::unexpected("Missing objects");
  if (index >= objects->size() || !json_field_str_ptr((*objects)[index], "use"))
    return std::unexpected("Target is not a component instance");
  for (std::uint64_t i = 0; i < index; ++i)
    if (json_has_member((*objects)[i], "use"))
      return std::unexpected(
          "Detaching this instance could change component paint order; detach preceding instances first");

  const std::size_t before = objects->size();
  json detached = *objects;
  std::vector<Diagnostic> diagnostics;
  expand_components(detached, json_member(document, "components"), json_member(source, "styles"), diagnostics, true,
                    index);
  if (has_error(diagnostics))
    return std::unexpected(first_diagnostic_message(diagnostics));
  for (json& object : detached)
    if (object.is_object())
      for (const char* mark : {"__kav_component_root", "__kav_component_source"}) object.erase(mark);
  const std::size_t after = detached.size();
  source["objects"] = std::move(detached);
  const std::string candidate = write_json(source, JsonStyle::Pretty) + "\n";

  if (auto complete = require_complete(candidate, path, components_dir, "complete",
                                       "Detached candidate failed validation; source unchanged");
      !complete)
    return std::unexpected(complete.error());
  auto original = expanded_value(document);
  if (!original) return std::unexpected(std::move(original.error()));
  auto candidate_loaded = document_text(candidate, path, components_dir);
  if (!candidate_loaded) return std::unexpected(std::move(candidate_loaded.error()));
  auto rewritten = expanded_document(*candidate_loaded);
  if (!rewritten) return std::unexpected(std::move(rewritten.error()));
  if (!json_equal(objects_member(original->document), objects_member(rewritten->document)))
    return std::unexpected("Cannot preserve preprocessed object order and interaction references");
  // The detached objects are written at the end of the array, where they paint over
  // everything; the instance painted where its use was written.
  if (original->object_order != rewritten->object_order)
    return std::unexpected("Detaching this instance would paint its objects above the objects written after it");

  json index_map = json::array();
  for (std::size_t i = 0; i < before; ++i) index_map.push_back(i);
  return json{{"candidate", candidate},
              {"diagnostics", diagnostics_to_json_value(diagnostics)},
              {"index_map", std::move(index_map)},
              {"schema_version", 1},
              {"source_version", std::string(source_version)},
              {"summary",
               {{"added_objects", static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before)},
                {"shared_definition_retained", true},
                {"target", index}}}};
}

}  // namespace kav
