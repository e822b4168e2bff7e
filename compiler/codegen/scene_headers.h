#pragma once
// The per-scene header set (binds, actions, objects, templates), the
// application API header that re-exports it for a whole bundle, and the
// planning of these files for the drivers. Every authored name reaches C
// through the C-name routine; two names that meet in one C name refuse the
// set with both names instead of producing a header that does not compile.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/codegen.h"
#include "compiler/codegen/template_info.h"
#include "compiler/support/result.h"

namespace kav {


struct WidgetSpec;

/// A compiled timeline as its wrapper functions need it.
struct TimelineHeaderInfo {
  std::string name;
  std::uint32_t key = 0;  ///< FNV-1a of the name, the runtime's timeline key
  std::uint32_t duration_ms = 0;
};

struct IkChainHeaderInfo {
  std::string name;
  std::uint32_t upper_hash = 0;
  std::uint32_t lower_hash = 0;
  std::int16_t end_x = 0;
  std::int16_t end_y = 0;
  std::int8_t bend = 1;
  std::uint16_t blend_ms = 0;
  std::uint16_t release_blend_ms = 0;
  std::uint16_t smooth_freq_hz_q8 = 0;
  std::uint16_t smooth_damping_q8 = 0;
};

struct RigHeaderInfo {
  bool has_look_at = false;
  std::vector<IkChainHeaderInfo> ik_chains;
};

/// What the four headers of one scene are made of. `stem` names the files
/// ("{stem}_binds.h" ...) exactly as given; identifiers use its C form.
struct SceneHeaderInput {
  std::string stem;
  std::uint16_t scene_id = 0;
  std::map<std::string, std::uint16_t> binds;    ///< byte order of the names
  std::map<std::string, std::uint16_t> actions;  ///< callback name to action id
  std::vector<TimelineHeaderInfo> timelines;
  std::vector<RigHeaderInfo> rigs;
  std::vector<TemplateHeaderInfo> templates;
  ObjectsHeaderInput objects;  ///< its symbol is the stem
};

struct SceneHeaderPaths {
  std::filesystem::path binds;
  std::filesystem::path actions;
  std::filesystem::path objects;
  std::filesystem::path templates;
};

/// One file a driver writes, with its complete text.
struct GeneratedFile {
  std::filesystem::path path;
  std::string text;
};

/// The four paths in `out_dir`, in writing order.
[[nodiscard]] SceneHeaderPaths scene_header_paths(const std::filesystem::path& out_dir, std::string_view stem);

[[nodiscard]] Result<std::string> binds_header_text(std::string_view stem,
                                                    const std::map<std::string, std::uint16_t>& binds);
[[nodiscard]] Result<std::string> actions_header_text(std::string_view stem, std::uint16_t scene_id,
                                                      const std::map<std::string, std::uint16_t>& actions,
                                                      std::span<const TimelineHeaderInfo> timelines,
                                                      std::span<const RigHeaderInfo> rigs);
[[nodiscard]] Result<std::string> templates_header_text(std::string_view stem,
                                                        std::span<const TemplateHeaderInfo> templates);
/// The conversion lines of an angle setter: the angle clamped to lo..hi and
/// passed as its position in the range, 0 to 100, rounded half up.
void angle_to_value_lines(std::vector<std::string>& lines, std::int32_t lo, std::int32_t hi);

/// The four headers of one scene with every C name they define.
struct PlannedSceneHeaders {
  std::vector<GeneratedFile> files;  ///< binds, actions, objects, templates
  std::vector<GeneratedCName> names;
};

/// The four headers of one scene, texts built and names checked together
/// (a name of the actions header may not meet one of the templates or
/// objects header); nothing is written.
[[nodiscard]] std::expected<PlannedSceneHeaders, HeaderRefusal> plan_scene_header_set(
    const SceneHeaderInput& input, const std::filesystem::path& out_dir);
/// The files of plan_scene_header_set.
[[nodiscard]] Result<std::vector<GeneratedFile>> plan_scene_headers(const SceneHeaderInput& input,
                                                                    const std::filesystem::path& out_dir);

// ---- application API header ----------------------------------------------

struct HeaderDefine {
  std::string name;
  std::string value;
  friend bool operator==(const HeaderDefine&, const HeaderDefine&) = default;
};

/// A "#define NAME VALUE" line of a scene header that the API header
/// re-exports (binds, action ids, objects, property keys, templates, theme keys).
[[nodiscard]] std::optional<HeaderDefine> parse_header_define(std::string_view line);
/// The unqualified names of scene 0 mapped to their scene-qualified form.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> legacy_define_aliases(
    std::span<const HeaderDefine> defines, std::string_view scene);

/// The C names of one scene's headers, under the scene's stem.
struct SceneCNames {
  std::string stem;
  std::span<const GeneratedCName> names;
};

struct BundleApiHeaderInput {
  std::string symbol{kDefaultApplicationSymbol};
  std::vector<std::string> scenes;  ///< stems, position = scene id
  std::filesystem::path gen_dir;    ///< holds "scene{index}/" per scene
  std::optional<std::string> font_symbol;
  bool image_cache_disabled = false;
  std::optional<std::uint32_t> image_cache_bytes;
  std::uint64_t dynamic_image_slots = 0;
};

/// The names the application header itself defines for `symbol` (its scene enumeration and
/// type, the bundle's and the font's linker symbols, the directory table and its accessor,
/// the image slot count and the configuration function), owned by "the application header".
[[nodiscard]] std::vector<GeneratedCName> application_header_c_names(std::string_view symbol,
                                                                     std::span<const std::string> scenes,
                                                                     const std::optional<std::string>& font_symbol);

/// Refuses the headers of a project that cannot be included into one translation unit, as
/// the application header includes them: an identifier defined by two scenes, or a macro
/// that stays defined with two values; with `application`, also a scene's name that the
/// application header defines itself. A scene's own binds, action ids, object, property,
/// template and theme keys are undefined by the application header and stay under their
/// scene-qualified names, so those are the names compared.
[[nodiscard]] Result<void> check_project_header_names(std::span<const SceneCNames> scenes,
                                                      std::span<const GeneratedCName> application = {});
/// The collision check_project_header_names refuses, as a record: the later screen of the
/// first pair of screens whose names meet (screens in project order, each screen's names in
/// the order it claimed them), or else the first scene's name the application header defines.
[[nodiscard]] std::optional<CNameCollision> find_project_c_name_collision(
    std::span<const SceneCNames> scenes, std::span<const GeneratedCName> application = {});

/// Reads a scene header for the API header: its text, or nothing when the
/// file is not there.
using SceneHeaderReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

/// The API header's text, or an InvalidInput error for a symbol or font
/// symbol that is not a C identifier or two scenes with one C name.
[[nodiscard]] Result<std::string> bundle_api_header_text(const BundleApiHeaderInput& input,
                                                         const SceneHeaderReader& read);
/// The API header read against files planned but not written yet.
[[nodiscard]] Result<GeneratedFile> plan_bundle_api_header(const std::filesystem::path& header_path,
                                                           const BundleApiHeaderInput& input,
                                                           std::span<const GeneratedFile> planned);

/// Every generated header of a project: each scene's four headers in
/// "{gen_dir}/scene{index}/", then, when `api_header` is given, the API
/// header read against them. `api.scenes` and `api.gen_dir` are filled here.
[[nodiscard]] Result<std::vector<GeneratedFile>> plan_project_headers(
    std::span<const SceneHeaderInput> scenes, const std::filesystem::path& gen_dir,
    const std::optional<std::filesystem::path>& api_header, BundleApiHeaderInput api);
/// plan_project_headers for scene headers already planned in "scene{index}/", one set per
/// name of `stems`: the names are checked together with the API header's and every file
/// moves into `gen_dir`.
[[nodiscard]] Result<std::vector<GeneratedFile>> place_project_headers(
    std::vector<PlannedSceneHeaders> planned, std::vector<std::string> stems, const std::filesystem::path& gen_dir,
    const std::optional<std::filesystem::path>& api_header, BundleApiHeaderInput api);

// ---- authoring reference ---------------------------------------------------

/// One markdown table cell: "&", "<", ">" as entities, "|" escaped, line feeds as spaces.
[[nodiscard]] std::string escape_markdown_cell(std::string_view text);
/// The authoring reference of the scene language, built from the widget registry.
[[nodiscard]] std::string authoring_reference_markdown();
/// The reference's table rows of one widget's fields, "| `name` | type | default | description |",
/// in the order of its property list; a widget's descriptions say how a field changes at run time.
[[nodiscard]] std::vector<std::string> reference_field_rows(const WidgetSpec& widget);
/// The shortest decimal that reads back as `value`, never in exponent form ("2", "0.5").
[[nodiscard]] std::string reference_number_text(double value);

// ---- authoring analysis and component inventory ----------------------------

/// How the constructs of one authored scene refer to each other: definitions, names,
/// component instances, style and theme uses, template roots and action references.
[[nodiscard]] nlohmann::json analyze_authoring_constructs(const nlohmann::json& document);

/// The widget registry as an inventory: pretty JSON with a line feed, or markdown.
[[nodiscard]] std::string component_inventory_json();
[[nodiscard]] std::string component_inventory_markdown();
[[nodiscard]] nlohmann::json inventory_widget_record(const WidgetSpec& widget);
[[nodiscard]] nlohmann::json inventory_field_record(const WidgetSpec& widget, const PropertyDescriptor& row);
/// Adds the number of the widget's fields whose field schema says "dynamic": true.
void inventory_count_dynamic_fields(const WidgetSpec& widget, std::uint64_t& total);

// ---- dependency file -------------------------------------------------------

/// Every dependency in its depfile form, in order; the first refused path fails all.
[[nodiscard]] Result<std::vector<std::string>> normalize_dependency_paths(std::span<const std::string> paths);

}  // namespace kav
