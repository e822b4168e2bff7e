// Guarded rewrites of a scene source: verifying that an edited candidate still expands to
// the same preprocessed scene, and detaching a component instance into plain objects written
// where the instance stands. Both are guarded by the source version the agent read, both prove
// the result before returning it, and neither writes a file. A scene is the same when the
// compile meets the same objects in the same places and paints them in the same order: it
// numbers templates, pictures, texts and binds as it meets objects in the array, and paints
// them in the order the front end settles, which for a use's members is where the use stands
// though expansion appends them. A rewrite that changes either compiles to other members.

#include "compiler/authoring/authoring.h"
#include "compiler/authoring/source/source.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/frontend/components.h"
#include "compiler/frontend/composite_expansion.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/frontend_services.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

using json = nlohmann::json;

// The scene loaded as the compile loads it, the components folder merged in, read through
// the caller's reads; the document as the compile takes it.
std::expected<json, std::string> loaded_document(const FileReads& reads, std::string_view text,
                                                 const OptionalPath& path, const OptionalPath& components_dir) {
  std::optional<ComponentFolder> folder;
  if (components_dir) folder = load_component_folder(reads, *components_dir);
  std::expected<LoadedScreen, std::vector<Diagnostic>> loaded =
      load_screen(std::string(text), path, folder ? &*folder : nullptr, nullptr);
  if (!loaded) return std::unexpected(first_diagnostic_message(loaded.error()));
  if (loaded->document) return std::move(*loaded->document);
  // No document: the text does not read as JSON, which its reader says.
  auto parsed = parse_json(loaded->text);
  return std::unexpected(parsed ? std::string("Expected scene object") : parsed.error().message());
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

// Whether the compile makes the same of two expanded scenes: the same document with its
// objects in the same places, painted in the same order.
bool compiles_alike(const ExpandedScene& a, const ExpandedScene& b) {
  return a.object_order == b.object_order && json_equal(a.document, b.document);
}

// The scene as the front end expands it, without "components" and component marks.
std::expected<ExpandedScene, std::string> preprocessed_scene(const FileReads& reads, std::string_view text,
                                                             const OptionalPath& path,
                                                             const OptionalPath& components_dir) {
  auto loaded = loaded_document(reads, text, path, components_dir);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto expanded = expanded_value(std::move(*loaded));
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
std::expected<void, std::string> require_complete(const FileReads& reads, std::string_view text,
                                                  const OptionalPath& path, const OptionalPath& components_dir,
                                                  const char* member, const char* message) {
  auto semantics = authoring_source_semantics(reads, text, path, components_dir);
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

AuthoringResult preprocessed_scene_form(const FileReads& reads, std::string_view text, const OptionalPath& path,
                                        const OptionalPath& components_dir) {
  auto expanded = preprocessed_scene(reads, text, path, components_dir);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  return std::move(expanded->document);
}

AuthoringResult authoring_verify_candidate(const FileReads& reads, std::string_view source, std::string_view candidate,
                                           std::string_view source_version, const OptionalPath& path,
                                           const OptionalPath& components_dir) {
  if (auto fresh = require_version(source, source_version); !fresh) return std::unexpected(fresh.error());
  for (std::string_view text : {source, candidate})
    if (auto complete = require_complete(reads, text, path, components_dir, "complete",
                                         "Cannot verify incomplete source semantics");
        !complete)
      return std::unexpected(complete.error());
  auto before = preprocessed_scene(reads, source, path, components_dir);
  if (!before) return std::unexpected(std::move(before.error()));
  auto after = preprocessed_scene(reads, candidate, path, components_dir);
  if (!after) return std::unexpected(std::move(after.error()));
  if (!compiles_alike(*before, *after))
    return std::unexpected("Cannot preserve preprocessed geometry, paint order and interaction references");
  return json{{"candidate_version", source_version_string(candidate)},
              {"equivalent", true},
              {"source_version", std::string(source_version)}};
}

AuthoringResult authoring_detach_component(const FileReads& reads, std::string_view source_text,
                                           std::string_view source_version,
                                           std::uint64_t index, const OptionalPath& path,
                                           const OptionalPath& components_dir) {
  if (auto fresh = require_version(source_text, source_version); !fresh) return std::unexpected(fresh.error());
  if (auto complete = require_complete(reads, source_text, path, components_dir, "references_complete",
                                       "Cannot preserve references: source semantics are incomplete");
      !complete)
    return std::unexpected(complete.error());
  auto parsed_source = parse_json(source_text);
  if (!parsed_source) return std::unexpected(parsed_source.error().message());
  json source = std::move(*parsed_source);
  auto loaded = loaded_document(reads, source_text, path, components_dir);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const json document = std::move(*loaded);

  const json* objects = json_member(source, "objects");
  if (objects == nullptr || !objects->is_array()) return std::unexpected("Missing objects");
  if (index >= objects->size() || !json_field_str_ptr((*objects)[index], "use"))
    return std::unexpected("Target is not a component instance");

  const std::size_t before = objects->size();
  json expanded = *objects;
  std::vector<Diagnostic> diagnostics;
  expand_components(expanded, json_member(document, "components"), json_member(source, "styles"), diagnostics, true,
                    index);
  if (has_error(diagnostics))
    return std::unexpected(first_diagnostic_message(diagnostics));
  // Expansion wrote the use's root in its place and appended its other members; the candidate
  // writes them right after the root, in the use's own order, where the compile places and
  // paints them, and every reference to an object follows it to its new place.
  const std::size_t added = expanded.size() - before;
  // A composite among the use's objects: the compile expands it after the scene's own.
  const auto is_composite = [](const json& object) {
    const std::string* type = json_field_str_ptr(object, "type");
    const std::span<const CompositeKind> kinds = composite_kinds();
    return type != nullptr &&
           std::any_of(kinds.begin(), kinds.end(), [&](const CompositeKind& kind) { return kind.type == *type; });
  };
  const bool makes_composite = is_composite(expanded[index]) ||
                               std::any_of(expanded.begin() + static_cast<std::ptrdiff_t>(before), expanded.end(), is_composite);
  std::vector<std::uint64_t> moved(expanded.size());
  for (std::size_t i = 0; i < moved.size(); ++i)
    moved[i] = i <= index ? i : i < before ? i + added : index + 1 + (i - before);
  json detached = json::array();
  for (std::size_t i = 0; i <= index; ++i) detached.push_back(std::move(expanded[i]));
  for (std::size_t i = before; i < expanded.size(); ++i) detached.push_back(std::move(expanded[i]));
  for (std::size_t i = index + 1; i < before; ++i) detached.push_back(std::move(expanded[i]));
  remove_expansion_marks(detached);
  const std::size_t after = detached.size();
  source["objects"] = std::move(detached);
  for_each_object_reference(source, [&](json& reference) { move_object_index(reference, moved); });
  const std::string candidate = write_json(source, JsonStyle::Pretty) + "\n";

  if (auto complete = require_complete(reads, candidate, path, components_dir, "complete",
                                       "Detached candidate failed validation; source unchanged");
      !complete)
    return std::unexpected(complete.error());
  auto original = expanded_value(document);
  if (!original) return std::unexpected(std::move(original.error()));
  auto candidate_loaded = loaded_document(reads, candidate, path, components_dir);
  if (!candidate_loaded) return std::unexpected(std::move(candidate_loaded.error()));
  auto rewritten = expanded_value(std::move(*candidate_loaded));
  if (!rewritten) return std::unexpected(std::move(rewritten.error()));
  // Only the objects: the candidate keeps every other member of the source as it was.
  original->document = json{{"objects", objects_member(original->document)}};
  rewritten->document = json{{"objects", objects_member(rewritten->document)}};
  if (!compiles_alike(*original, *rewritten)) {
    if (makes_composite)
      return std::unexpected(
          "Cannot preserve preprocessed object order and interaction references: the compile expands the "
          "composites a use makes after those the scene writes, so their parts are numbered and their overlays "
          "painted after the scene's, and a composite written out is expanded with the scene's; keep this "
          "instance as a use");
    return std::unexpected("Cannot preserve preprocessed object order and interaction references");
  }

  // Where each object of the source stands in the candidate.
  json index_map = json::array();
  for (std::size_t i = 0; i < before; ++i) index_map.push_back(moved[i]);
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
