#pragma once
// The machine-readable reports of a build: the resource budget report of one
// compiled scene ("<stem>.execution.json") with its image usage figures,
// budget section and one row per compiled image variant; and the artifact
// description of compiled scenes ("<stem>.api.json", and the cost report of a
// bundle) with the runtime facts application code and authoring agents need.
//
// Every builder is a pure function of plain records, so tests can feed them
// any figures; scene_report_inputs.h fills the records from a compiled scene.
// Every JSON object orders its keys by their bytes when written, and every
// sum is 64-bit, so sizes near the 32-bit limits stay exact.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/scene/rig/rig_lower.h"
#include "compiler/scene/timeline/timeline_compile.h"
#include "compiler/support/result.h"

namespace kav {


class JsonWriter;
struct TargetProfile;
struct ProjectRequirements;

// ---- resource records ------------------------------------------------------

/// What a vector drawing carries instead of decoded pixels.
struct VectorFacts {
  std::uint16_t paths = 0;
  std::uint64_t points = 0;
  bool morph = false;
};

/// One compiled variant of an image, as the scene's resource member holds it.
struct ImageVariantRecord {
  std::string source_path;
  std::string pixel_format;
  std::string alpha_mode;
  std::string codec;
  std::string cache_policy;
  std::string requested_codec;
  std::string selection_source;
  std::string dither_stage = "off";
  std::uint64_t encoded_bytes = 0;
  std::uint32_t decoded_bytes = 0;  ///< one decoded frame
  std::uint32_t content_hash = 0;   ///< the resource entry's CRC-32 of its stored payload
  std::uint32_t frame_count = 0;    ///< 0 for a still image
  std::uint64_t patch_pixels = 0;
  std::uint64_t full_frame_pixels = 0;
  std::uint32_t scratch_bytes = 0;
  bool spatially_compacted = false;
  std::uint16_t source_width = 0, source_height = 0;
  std::uint16_t stored_width = 0, stored_height = 0;
  std::optional<VectorFacts> vector;
  bool scene_referenced = false;
  bool initially_visible = false;
  std::vector<ImageUseRow> uses;
};

struct FontDetails {
  std::optional<std::uint64_t> glyph_count;
  std::optional<std::string> charset;
  std::optional<std::string> link;
  std::uint16_t size_px = 0;
};

/// One resource blob of a scene: an image member with its variants, or a font pack.
struct ResourceReportRecord {
  std::string kind;  ///< "font" for a font pack, "image" for an image member
  std::optional<FontDetails> font;
  std::string source_path;
  std::uint64_t blob_bytes = 0;
  std::uint32_t asset_id = 0;
  std::vector<std::pair<std::uint32_t, ImageVariantRecord>> variants;  ///< resource id, variant
};

// ---- resource budget report ------------------------------------------------

/// How many images the scene registers, references and shows first, and their decoded bytes.
[[nodiscard]] nlohmann::json image_usage_json(std::span<const ResourceReportRecord> records);
/// The budget section: blob, payload and font bytes, the cache verdict, multi-variant sources, notes.
[[nodiscard]] nlohmann::json resource_budget_notes_json(std::span<const ResourceReportRecord> records,
                                                        std::uint32_t cache_budget, bool cache_enabled);
/// The decode path the runtime is expected to take for a codec.
[[nodiscard]] std::string_view runtime_decode_path_name(std::string_view codec, bool hardware_jpeg);
/// One row of the report's "resources" array.
[[nodiscard]] nlohmann::json asset_memory_report_rows(const TargetProfile& profile, std::uint32_t resource_id,
                                                      const ImageVariantRecord& variant);
/// The font entry of a record; none when it carries no font details.
[[nodiscard]] std::optional<nlohmann::json> font_budget_entry_json(const ResourceReportRecord& record);

struct ResourceBudgetInput {
  std::string scene;   ///< the scene's name
  std::string source;  ///< the last component of the scene file's path
  const TargetProfile* profile = nullptr;  ///< null: the default profile
  std::uint32_t content_id = 0;
  const ProjectRequirements* requirements = nullptr;  ///< null: every counter 0
  std::span<const ResourceReportRecord> records;
};

/// The whole report document.
[[nodiscard]] nlohmann::json resource_budget_json(const ResourceBudgetInput& input);
/// The report's bytes: the document pretty-printed, one line feed after it.
[[nodiscard]] std::string resource_budget_text(const ResourceBudgetInput& input);

// ---- runtime API facts -----------------------------------------------------

struct ApiProperty {
  std::string name;
  std::optional<std::string> derived_from_joint;
  std::string codec = "direct";
  std::string value_kind = "i32";
  std::int64_t min = 0, max = 0;
  std::uint16_t bind_id = 0;
  bool timeline_writable = false;  ///< a timeline may drive it
  bool writable = true;            ///< the application may set it
};

struct ApiObject {
  std::string name;
  std::string type;
  std::vector<ApiProperty> properties;  ///< in directory order
  std::vector<std::uint32_t> hit_indices;
  std::optional<DynamicRegion> region;
  std::optional<std::uint16_t> list_template, grid_template, message_list_template;
  bool reflow = false;
  bool is_private = false;
};

struct ApiTemplate {
  std::uint16_t template_id = 0;
  std::uint16_t first_hit = 0;
  std::uint16_t hit_count = 0;
};

/// What one compiled screen offers to application code.
struct SceneApiRecord {
  std::string screen;
  std::string stem;
  std::uint16_t scene_id = 0;
  std::uint32_t content_id = 0;
  std::vector<ApiObject> objects;
  std::map<std::string, std::uint16_t> callbacks;  ///< name -> action id
  std::map<std::uint16_t, std::string> binds;      ///< bind id -> name
  std::vector<ApiTemplate> templates;
  std::vector<ClipSummary> timelines;
  std::vector<RigSummary> rigs;
  /// The codec of every resource record of the scene's members, members in bundle order.
  std::vector<std::string> resource_codecs;
};

struct AccessorNames {
  std::optional<std::string> getter;
  std::optional<std::string> setter;
};

/// The generated getter and setter of a property of the object with C prefix `prefix`.
[[nodiscard]] AccessorNames runtime_property_setter_suffix(std::string_view prefix, const ApiProperty& property,
                                                           bool object_private);
/// An object's record without its "interaction" block.
[[nodiscard]] nlohmann::json agent_runtime_api_facts(std::string_view stem, const ApiObject& object,
                                                     const std::map<std::uint16_t, std::string>& binds);
/// One record per object, in the order given, each with its "interaction" block.
[[nodiscard]] nlohmann::json agent_object_facts(const SceneApiRecord& scene,
                                                std::span<const ApiObject* const> objects);
[[nodiscard]] nlohmann::json agent_callback_facts(std::string_view stem,
                                                  const std::map<std::string, std::uint16_t>& callbacks);
[[nodiscard]] nlohmann::json agent_bind_facts(const std::map<std::uint16_t, std::string>& binds);
[[nodiscard]] nlohmann::json agent_timeline_facts(std::string_view stem, std::span<const ClipSummary> timelines);
[[nodiscard]] nlohmann::json agent_rig_facts(std::string_view stem, std::span<const RigSummary> rigs);

/// One screen of the artifact description: its identifiers and, in name order, every object
/// record given, then its callbacks, binds, timelines and rigs.
[[nodiscard]] nlohmann::json scene_artifact_entry(const SceneApiRecord& scene);
/// The runtime API section of a screen: its entry over the objects whose names do not begin
/// with "__".
[[nodiscard]] nlohmann::json agent_scene_runtime_api(const SceneApiRecord& scene);
/// Writes the runtime API section of a screen at the writer's place, object by object, with
/// the keys of every object in byte order: the bytes a value tree of the section prints as.
void write_scene_runtime_api(JsonWriter& writer, const SceneApiRecord& scene);
/// The value a writer has written, read back from its text.
[[nodiscard]] nlohmann::json written_json(const JsonWriter& writer);

// ---- artifact description and cost report ----------------------------------

/// "bytes", "crc32" and "kind" of a bundle.
[[nodiscard]] nlohmann::json artifact_record_json(std::span<const std::uint8_t> bundle);
/// The runtime API sections of the scenes, with the artifact record when one is given.
[[nodiscard]] nlohmann::json agent_artifact_json(std::span<const SceneApiRecord> scenes,
                                                 const nlohmann::json* artifact);
/// The bytes of the runtime API sections of the scenes as a report file, written as the
/// sections are made: pretty-printed, one line feed after it.
[[nodiscard]] std::string agent_artifact_text(std::span<const SceneApiRecord> scenes);
/// The artifact description of a bundle with its resource costs.
[[nodiscard]] nlohmann::json agent_artifact_cost_report(std::span<const SceneApiRecord> scenes,
                                                        std::span<const std::uint8_t> bundle);
/// The bytes of the cost report as a file, written as its sections are made.
[[nodiscard]] std::string agent_artifact_cost_report_text(std::span<const SceneApiRecord> scenes,
                                                          std::span<const std::uint8_t> bundle);
/// The bytes of a JSON report file: pretty-printed, one line feed after it.
[[nodiscard]] std::string agent_json_text(const nlohmann::json& value);

/// "0x" and eight lower-case hexadecimal digits.
[[nodiscard]] std::string report_hex32(std::uint32_t value);

}  // namespace kav
