#pragma once
// What one run of the front end needs from areas above it. What belongs there (rig targets,
// the editor's inspection record) comes in as interfaces in FrontEndServices, which the caller
// builds once; the rig scan is required, the inspection record optional. The scene checks,
// dynamic lists and layout, which sit below, are called directly.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/project/scene_load.h"

namespace kav {

/// The editor's per-scene provenance record, as the front end fills it. The inspection side
/// implements it; a run without a record skips every call. It also receives the component
/// files that loading the scene read.
class InspectionSink : public ComponentSourceSink {
 public:
  /// After component expansion: a node per object (a snapshot of its members, its style name,
  /// its component source) and the styles and components the scene uses.
  virtual void inspect_styles_components(const nlohmann::json& objects, const nlohmann::json& document) = 0;
  /// How many object nodes the record holds.
  [[nodiscard]] virtual std::size_t node_count() const = 0;
  /// Node `index`'s theme references and bounded declarations as the author wrote them.
  virtual void set_declared_values(std::size_t index, nlohmann::json values) = 0;
  /// Just before layout: one object per scene object holding its "x", "y", "w", "h".
  virtual void set_authored_geometry(nlohmann::json geometry) = 0;
  /// Member names that layout wrote for one object.
  virtual void record_layout_paths(std::uint32_t object_index, std::span<const std::string_view> names) = 0;
  /// After an error-free layout: where each object's layout values come from.
  virtual void inspect_layout_provenance(const nlohmann::json& objects, const nlohmann::json& document) = 0;
  /// The objects a project compile places in front of the scene's own (the shared registry's):
  /// node ids and source indexes count from them.
  virtual void set_object_offset(std::uint64_t count) = 0;
  /// Once the scene is compiled: the inspection document with the compiled scene's content id,
  /// or none when the front end built none (an expansion with errors). Consumes what the
  /// record gathered.
  [[nodiscard]] virtual std::optional<nlohmann::json> finish(std::uint32_t content_id) = 0;
};

/// Makes the inspection record of each scene that a compile is asked to inspect. The
/// inspection side implements it; a compile that inspects nothing is given none.
class InspectionRecordMaker {
 public:
  virtual ~InspectionRecordMaker() = default;
  /// A fresh record for one scene: `text` is its source as written, `path` its file, which it
  /// compares with what `reads` find there.
  [[nodiscard]] virtual std::unique_ptr<InspectionSink> make_record(
      const FileReads& reads, std::string_view text, const std::optional<std::filesystem::path>& path) const = 0;
};

/// Turns the members that rig joints move into bounded declarations (`rigs` is the scene's
/// "rigs" member or null). The rigs area implements it.
class RigTargetScan {
 public:
  virtual ~RigTargetScan() = default;
  virtual void scan_rig_targets(nlohmann::json& objects, const nlohmann::json* rigs, std::int64_t screen_w,
                                std::int64_t screen_h) const = 0;
};

/// What one run of the front end needs from other areas; the caller builds it.
struct FrontEndServices {
  const RigTargetScan& rigs;
  InspectionSink* inspection = nullptr;  ///< null: no provenance is recorded
};

}  // namespace kav
