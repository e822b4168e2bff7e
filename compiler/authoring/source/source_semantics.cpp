// What a scene source means, for an agent that is about to edit it: the inspection of the
// expanded scene with every value and where it was declared, the cross-references the source
// holds, the files it depends on, and whether this knowledge is complete enough to rewrite
// the source safely. The source is the editor's text, which may differ from the disk.

#include "compiler/authoring/authoring.h"
#include "compiler/authoring/source/source.h"

#include <algorithm>
#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/authoring/inspection/inspection.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/pipeline/asset_scan.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/json_pointer.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "format/catalog.h"

namespace kav {
namespace {

using json = nlohmann::json;

// Members that hold references to other objects, timelines or sources, at any depth.
constexpr std::array<std::string_view, 8> kReferenceKeys{"parent",   "target",     "src_idx",     "src_name",
                                                         "timeline", "target_idx", "parent_name", "target_name"};

// The top-level members whose references the report covers fully.
constexpr std::array<std::string_view, 20> kInterpretedSceneFields{
    "w",         "h",         "font",      "rigs",     "swipe",      "screen",       "styles",
    "themes",    "actions",   "objects",   "res_refs", "screen_bg",  "font_link",    "timelines",
    "components", "font_charset", "swipe_target", "font_max_bytes", "default_font_size", "font_charset_file"};

// Exact, case-sensitive match by linear scan. Both key tables above go through it: the nested
// reference keys and the interpreted top-level fields.
bool is_listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Resolves a {"file", "pointer"} reference against the file documents.
const json* resolve_file_reference(const json& reference, const std::vector<json>& documents) {
  // "file" is an index into `documents`, "pointer" a JSON pointer inside that document. The result
  // points into `documents`, which must therefore outlive it.
  const std::optional<std::uint64_t> file = json_field_u64(reference, "file");
  const std::string* pointer = json_field_str_ptr(reference, "pointer");
  // A missing member or an index past the end gives null, which enrich_nodes takes as nothing to
  // show rather than as an error.
  if (!file || pointer == nullptr || *file >= documents.size()) return nullptr;
  return resolve_json_pointer(documents[*file], *pointer);
}

// Every property entry gets its final value and, where its references resolve, the values
// they point at.
void enrich_nodes(json& report, const json& expanded, const std::vector<json>& documents) {
  json* nodes = report.contains("nodes") ? &report["nodes"] : nullptr;
  if (nodes == nullptr || !nodes->is_array()) return;
  // A node's id is used as an index into the expanded "objects", so `expanded` has to be the
  // document after expansion. In the text as written the same index can name another object or
  // none.
  const json* objects = json_member(expanded, "objects");
  for (json& node : *nodes) {
    const std::uint64_t index = json_field_u64(node, "id").value_or(0);
    const json* object = objects != nullptr && objects->is_array() && index < objects->size() ? &(*objects)[index] : nullptr;
    if (!node.is_object() || !node.contains("properties") || !node["properties"].is_object()) continue;
    for (auto& [name, entry] : node["properties"].items()) {
      const json* value = object != nullptr ? json_member(*object, name) : nullptr;
      // A property the expanded object does not hold gets an explicit null, so "value" is present
      // on each entry visited here.
      entry["value"] = value != nullptr ? *value : json(nullptr);
      entry["value_complete"] = true;
      // "source" and "declared_at" resolve independently. One that does not resolve leaves its
      // "source_value" or "declared_value" out instead of writing null.
      if (const json* source = json_member(entry, "source"))
        if (const json* found = resolve_file_reference(*source, documents)) entry["source_value"] = *found;
      if (const json* declared = json_member(entry, "declared_at"))
        if (const json* found = resolve_file_reference(*declared, documents)) entry["declared_value"] = *found;
    }
  }
}

}  // namespace

// The version is a checksum of the raw bytes plus their count, so a 9-byte text ends in ":9" and a
// change of whitespace alone counts as a change. substr(2) drops the two leading characters of the
// hex text. The candidate rewrites compare this string for equality, so a change of format makes
// versions already handed out stale.
std::string source_version_string(std::string_view bytes) {
  return "crc32:" + hex32_text(crc32(bytes)).substr(2) + ":" + std::to_string(bytes.size());
}

// Walks depth first and carries the JSON pointer along in `prefix`. With an empty prefix, a
// "parent" of 0 in the third object is reported as kind "parent", pointer "/objects/2/parent",
// value 0. Scalars end the walk without an entry.
void collect_source_references(const json& value, std::string_view prefix, json& references) {
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      collect_source_references(value[i], std::string(prefix) + "/" + std::to_string(i), references);
    return;
  }
  if (!value.is_object()) return;
  for (const auto& [key, member] : value.items()) {
    // The key is turned into a pointer token because a raw "/" or "~" in it would make the pointer
    // lead elsewhere.
    const std::string pointer = std::string(prefix) + "/" + json_pointer_token(key);
    // A reference member is reported whole and not descended into, so an object or array under
    // such a key gives one entry, not one for each reference inside it.
    if (is_listed(kReferenceKeys, key))
      references.push_back(json{{"kind", key}, {"pointer", pointer}, {"value", member}});
    else
      collect_source_references(member, pointer, references);
  }
}

// The result runs parallel to `files`: entry i is the document for files[i], which is what lets a
// "file" index be used on it directly. Entry 0 is the screen itself, the others are component
// files found by path.
std::vector<json> inspection_file_documents(std::span<const json> files, const InspectionRecord& record) {
  std::vector<json> documents;
  documents.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i == 0) {
      documents.push_back(record.document);
      continue;
    }
    const std::string* path = json_field_str_ptr(files[i], "path");
    json found = nullptr;
    for (const auto& [name, source] : record.component_sources) {
      // The record's path is canonicalized before the comparison, so the entry's "path" has to be
      // in canonical form to match. A path that is not valid UTF-8 never matches.
      const std::string canonical = canonicalize_or_keep(record.reads, source.path).string();
      if (path != nullptr && is_valid_utf8(canonical) && canonical == *path) {
        found = source.json;
        break;
      }
    }
    // Pushed even when nothing matched: skipping a null here would shift the later documents off
    // their file indices.
    documents.push_back(std::move(found));
  }
  return documents;
}

namespace {

/// What an editor's text depends on, its components folder as loaded (null without one).
std::vector<std::string> asset_dependencies(const FileReads& reads, std::string_view text, const OptionalPath& path,
                                            const OptionalPath& components_dir, const ComponentFolder* folder);

/// The editor's screen loaded as the build loads it, its folder merged in; a screen whose
/// folder cannot be merged is loaded as written, after the findings that say why.
LoadedScreen load_semantics_screen(std::string_view text, const OptionalPath& path, const ComponentFolder* folder,
                                   InspectionRecord& record, std::vector<Diagnostic>& diagnostics) {
  // Errors of a failed merge end up in the report's "incomplete_reasons", so the caller still gets
  // an answer about the text, but one that the rewrites refuse to build on.
  if (folder != nullptr) {
    std::expected<LoadedScreen, std::vector<Diagnostic>> merged = load_screen(std::string(text), path, folder, &record);
    if (merged) return std::move(*merged);
    append_findings(diagnostics, std::move(merged.error()));
  }
  // Without a folder the load cannot fail.
  return std::move(*load_screen(std::string(text), path, nullptr, nullptr));
}

}  // namespace

// Fails only when the text is not JSON or the scene is not an object. Other problems are gathered
// as findings and reasons, and the report comes back with "complete" false.
// Authoring_verify_candidate and authoring_detach_component read that flag before they trust a
// text.
AuthoringResult authoring_source_semantics(const FileReads& reads, std::string_view text, const OptionalPath& path,
                                           const OptionalPath& components_dir) {
  // Kept apart from the loaded document, which has the folder's components merged in and is then
  // expanded. Unknown fields and references are looked up in this one, so their pointers lead into
  // the text the editor holds.
  auto source = parse_json(text);
  if (!source) return std::unexpected("Invalid source JSON: " + source.error().message());
  // An editor's question about its own text: the files around it are read through its reads,
  // its components folder once for the whole answer.
  InspectionRecord record(reads, text, path, 0);
  std::optional<ComponentFolder> folder;
  if (components_dir) folder = load_component_folder(reads, *components_dir);
  std::vector<Diagnostic> diagnostics;
  LoadedScreen loaded = load_semantics_screen(text, path, folder ? &*folder : nullptr, record, diagnostics);
  if (!loaded.document) return std::unexpected(std::string("Scene must be an object"));
  if (!loaded.document->is_object()) return std::unexpected("Scene must be an object");
  // Expansion rewrites this copy in place while `record` is handed to the front end; enrich_nodes
  // later reads the final values from it.
  json document = std::move(*loaded.document);
  (void)expand_scene_document(document, diagnostics, FrontEndServices{production_rig_target_scan(), &record});

  // Must come before the next statement, which moves `record` away.
  const std::vector<json> documents = inspection_file_documents(record.files, record);
  // Nothing is compiled here, so the id is a placeholder 0 and its member is erased again below.
  // Without a form, the report starts with empty "files" and "nodes", so readers still find both.
  std::optional<json> form = inspection_set_compiled_content_id(std::move(record), 0);
  json report = form ? std::move(*form) : json{{"files", json::array()}, {"nodes", json::array()}};
  report.erase("compiled_content_id");
  enrich_nodes(report, document, documents);

  diagnostics.insert(diagnostics.end(), loaded.root.begin(), loaded.root.end());
  // Only errors make the source incomplete; lesser findings stay visible in "diagnostics" alone.
  json reasons = json::array();
  for (const Diagnostic& d : diagnostics)
    if (d.severity == Severity::Error) reasons.push_back(d.message);
  // An unlisted top-level field could hold object references that nobody would update when objects
  // move, so it blocks completeness. A field "notes" gives the reason "Source field /notes has no
  // authoring reference interpretation". Unknown members deeper down are not checked here.
  if (source->is_object())
    for (const auto& [key, value] : source->items())
      if (!is_listed(kInterpretedSceneFields, key))
        reasons.push_back("Source field /" + key + " has no authoring reference interpretation");
  json references = json::array();
  collect_source_references(*source, "", references);

  json dependencies = json::array();
  for (std::string& dependency : asset_dependencies(reads, text, path, components_dir, folder ? &*folder : nullptr))
    dependencies.push_back(std::move(dependency));
  // Taken before `reasons` is moved into the report. Both "complete" and "references_complete" get
  // this one value, so a single reason clears both.
  const bool complete = reasons.empty();
  report["complete"] = complete;
  report["dependencies"] = std::move(dependencies);
  report["diagnostics"] = diagnostics_to_json_value(diagnostics);
  report["incomplete_reasons"] = std::move(reasons);
  report["references"] = std::move(references);
  report["references_complete"] = complete;
  report["schema_version"] = 1;
  report["source_version"] = source_version_string(text);
  return report;
}

// The standalone form of the question: it loads the folder itself, where
// authoring_source_semantics passes on the one it already has.
std::vector<std::string> authoring_asset_dependencies(const FileReads& reads, std::string_view text,
                                                      const OptionalPath& path, const OptionalPath& components_dir) {
  std::optional<ComponentFolder> folder;
  if (components_dir) folder = load_component_folder(reads, *components_dir);
  return asset_dependencies(reads, text, path, components_dir, folder ? &*folder : nullptr);
}

namespace {

// `folder` may be null only when `components_dir` is unset, since the folder branch below
// dereferences it; both callers keep to this. The result joins what the loader lists, what the raw
// text mentions, the screen's own path and the components folder.
std::vector<std::string> asset_dependencies(const FileReads& reads, std::string_view text, const OptionalPath& path,
                                            const OptionalPath& components_dir, const ComponentFolder* folder) {
  // The references of an editor's text, resolved through its reads.
  AssetReferenceSet found;
  collect_asset_path_set(list_scene_asset_references(reads, text, path, folder, production_rig_target_scan()),
                         found);
  if (path) found.insert(path->string());
  // Text that does not parse skips only this step; the other sources still contribute.
  if (auto source = parse_json(text)) {
    walk_json_asset_references(*source, path, found);
    AssetReferenceList objects;
    scene_object_asset_references(reads, *source, path, objects);
    collect_asset_path_set(std::move(objects), found);
  }
  // The folder and each JSON file in it count as dependencies whether or not the scene uses them.
  // If the folder cannot be listed, only its own path is added.
  if (components_dir) {
    found.insert(components_dir->string());
    auto listing = fs_read_dir(reads, *components_dir);
    std::vector<std::filesystem::path> entries;
    if (listing)
      for (const Result<WorkspaceDirEntry>& entry : *listing)
        if (std::optional<std::filesystem::path> file = json_entry_path(entry)) entries.push_back(std::move(*file));
    for (const std::filesystem::path& entry : entries) {
      // Inserted before any reading, so a component that cannot be read or parsed is still a
      // dependency, just without the assets it would name.
      found.insert(entry.string());
      // The folder's definitions as loaded; a file the load did not reach is read here.
      const auto loaded = std::find_if(folder->files.begin(), folder->files.end(),
                                       [&](const FolderComponent& file) { return file.path == entry; });
      // Reusing the loaded definition avoids a second read and keeps the answer in line with what
      // the load saw.
      if (loaded != folder->files.end()) {
        scene_asset_references(reads, loaded->definition, path, found);
        continue;
      }
      auto component = fs_read_to_string(reads, entry);
      if (!component) continue;
      if (auto value = parse_json(*component)) scene_asset_references(reads, *value, path, found);
    }
  }
  return std::vector<std::string>(found.begin(), found.end());
}

}  // namespace

// Works purely on a report from authoring_source_semantics and reads no files. Names need not be
// unique: each node with the given name becomes a match, and an unknown name gives an empty
// "matches".
json authoring_object_query(const json& semantics, std::string_view object_name, std::string_view property_name) {
  const std::string object(object_name);
  const std::string property(property_name);
  // Returns a copy, and null for a missing key or a value that is not an object, so lookups can be
  // chained without checks in between.
  const auto member = [](const nlohmann::json& value, const char* key) {
    const auto found = value.is_object() ? value.find(key) : value.end();
    return value.is_object() && found != value.end() ? *found : nlohmann::json(nullptr);
  };
  const auto property_of = [&](const nlohmann::json& node) {
    const nlohmann::json properties = member(node, "properties");
    return properties.is_object() && properties.contains(property) ? properties[property] : nlohmann::json(nullptr);
  };
  const nlohmann::json nodes = member(semantics, "nodes");
  nlohmann::json matches = nlohmann::json::array();
  if (nodes.is_array()) {
    for (const nlohmann::json& node : nodes) {
      const nlohmann::json name = member(node, "name");
      if (!name.is_string() || name.get_ref<const std::string&>() != object) continue;
      const nlohmann::json found = property_of(node);
      const nlohmann::json source = member(found, "source");
      nlohmann::json shared = nlohmann::json::array();
      // Without this check, a property with no source would compare equal to null on the other
      // nodes and list them as sharing it.
      if (!source.is_null()) {
        // Finds the nodes whose property of the same name comes from the same place, which an edit
        // there would also change. If nodes 1 and 4 both take the property from one pointer in one
        // file, a match on node 1 lists node 4, and the reverse. The scan runs once per match over
        // all nodes.
        for (const nlohmann::json& other : nodes) {
          if (json_equal(member(other, "id"), member(node, "id"))) continue;
          if (json_equal(member(property_of(other), "source"), source))
            shared.push_back({{"id", member(other, "id")}, {"name", member(other, "name")}, {"source", member(other, "source")}});
        }
      }
      // "source" here is where the node itself comes from; the source of the property stays inside
      // "property".
      nlohmann::json match{{"id", member(node, "id")},         {"name", name},
                           {"property", found},                {"shared_by", std::move(shared)},
                           {"source", member(node, "source")}, {"type", member(node, "type")}};
      // A value set by layout is governed by the layout's owner, so the match names it; other
      // origins get no such member.
      if (member(found, "origin") == "layout") match["layout_owner"] = member(member(node, "layout"), "owner");
      matches.push_back(std::move(match));
    }
  }
  nlohmann::json report{{"matches", std::move(matches)}, {"object", object}, {"property", property}};
  // Carried over so that the reader of a single property still sees which version it belongs to
  // and whether the semantics were complete. A key the semantics lack becomes null.
  for (const char* key : {"schema_version", "scope", "source_version", "screen", "complete", "incomplete_reasons", "files"})
    report[key] = member(semantics, key);
  return report;
}

}  // namespace kav
