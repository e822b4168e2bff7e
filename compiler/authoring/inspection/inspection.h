#pragma once
// The record of one scene's inspection, private to compiler/authoring: where every object of
// the expanded scene, every value and every layout decision comes from.
//
//   InspectionRecord record(text, path, 0);           // before the components load
//   ... the loader, front end and layout fill it through InspectionSink ...
//   std::optional<nlohmann::json> document = record.finish(id);
//   nlohmann::json page = inspection_select_nodes(selector, *document);
//
// The record is owned by the compile of one scene on one thread. Every JSON object built here
// is a value tree, so it is written with its members in byte order of their names.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/authoring/authoring.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/frontend/frontend_services.h"

namespace kav {

// ---- The record ----------------------------------------------------------------------------

struct NodeComponent {
  std::string name;
  std::uint64_t member = 0;  ///< index in the definition's "objects"
};

/// Where one expanded object comes from.
struct NodeSource {
  std::optional<std::uint64_t> object_index;  ///< in the scene file's own "objects"
  std::optional<NodeComponent> component;
  bool generated = false;  ///< no one-to-one object in the sources
};

struct InspectionNode {
  std::set<std::string, std::less<>> fields;  ///< member names before styles were applied
  std::optional<std::string> style;
  NodeSource source;
  nlohmann::json theme_refs;  ///< unresolved theme references and bounded values, by member
};

struct ComponentFile {
  std::string text;
  nlohmann::json json;
  std::filesystem::path path;
};

struct ComponentUse {
  nlohmann::json definition;  ///< the scene's definition after expansion, or null
  nlohmann::json source;      ///< a source reference to the text defining it, or null
};

/// The per-scene record the loader, the front end and the layout fill while one scene is
/// compiled. Compiles get theirs from inspection_record_maker().
struct InspectionRecord final : InspectionSink {
  /// `text` is the scene source exactly as received; `object_offset` counts the objects the
  /// compile places in front of the scene's own (node ids and source indexes count from it).
  /// The files' texts are compared with what `reads` find at their paths.
  InspectionRecord(const FileReads& reads, std::string_view text, const std::optional<std::filesystem::path>& path,
                   std::uint64_t object_offset);

  void record_component_source(std::string_view name, std::string_view text, const std::filesystem::path& path,
                               const nlohmann::json& value) override;
  void inspect_styles_components(const nlohmann::json& objects, const nlohmann::json& scene) override;
  [[nodiscard]] std::size_t node_count() const override { return nodes.size(); }
  void set_declared_values(std::size_t index, nlohmann::json values) override;
  void set_authored_geometry(nlohmann::json geometry) override;
  void record_layout_paths(std::uint32_t object_index, std::span<const std::string_view> names) override;
  void inspect_layout_provenance(const nlohmann::json& objects, const nlohmann::json& scene) override;
  void set_object_offset(std::uint64_t count) override { object_offset = count; }
  [[nodiscard]] std::optional<nlohmann::json> finish(std::uint32_t content_id) override;

  nlohmann::json document;                 ///< the source parsed; null when it is not JSON
  std::vector<nlohmann::json> files;       ///< entry 0 the scene, then component files
  std::map<std::string, ComponentFile, std::less<>> component_sources;
  std::vector<InspectionNode> nodes;       ///< one per expanded object
  std::vector<nlohmann::json> before_layout;  ///< geometry views right before layout
  std::map<std::uint64_t, std::set<std::string, std::less<>>> controlled_fields;
  std::map<std::string, ComponentUse, std::less<>> components;
  nlohmann::json styles;                   ///< the scene's "styles" when nodes were made
  std::optional<nlohmann::json> inspection;  ///< the finished document
  std::uint64_t object_offset = 0;
  FileReads reads;                         ///< what the files' texts are compared with
};

/// Where expanded object `index` comes from; `visited` guards composite-owner cycles.
[[nodiscard]] NodeSource inspection_component_source_of(std::uint64_t index, const nlohmann::json& objects,
                                                        std::uint64_t object_offset, std::uint64_t source_count,
                                                        std::set<std::uint64_t>& visited);
/// {"member", "name", "source"} of a node made by a component use; none otherwise.
[[nodiscard]] std::optional<nlohmann::json> inspection_node_definition(
    const std::map<std::string, ComponentUse, std::less<>>& components, const InspectionNode& node);
/// {"file": 0, "object_index", "pointer"} of a node with a source object; null otherwise.
[[nodiscard]] nlohmann::json inspection_node_source_json(const InspectionNode& node);
/// {"file", "pointer"}.
[[nodiscard]] nlohmann::json source_reference_json(std::uint64_t file, std::string_view pointer);
/// Consumes the record: its document with "compiled_content_id" set, or none when the front
/// end built none (an expansion with errors).
[[nodiscard]] std::optional<nlohmann::json> inspection_set_compiled_content_id(InspectionRecord&& record,
                                                                               std::uint32_t content_id);

// ---- Value origins and layout provenance ---------------------------------------------------

/// Where member `key` (holding `value`) of the node's object was declared and which step
/// produced its value.
[[nodiscard]] nlohmann::json inspect_value_origin(const InspectionRecord& record, const InspectionNode& node,
                                                  std::string_view key, const nlohmann::json& value);
/// What an inspection carries of a value: objects and arrays summarised, long texts cut.
[[nodiscard]] nlohmann::json inspection_value_view(const nlohmann::json& value);

}  // namespace kav
