#pragma once
// What authoring agents and editors ask of the compiler besides a compile: widget cards and
// the authoring guide, the C signatures of compiled scenes, the facts of the application's
// MUB-QIV build, the doctor report, and the inspection sidecars of a compile. Every JSON
// object is a value tree, written with its keys in byte order. The builders do not fail on
// bad input: what cannot be read becomes a status, a null or an entry of a list.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/explain/explain.h"
#include "compiler/filesystem/read_bounds.h"
#include "compiler/support/result.h"

namespace kav {

struct CompiledScene;
struct PropertyDescriptor;
struct WidgetSpec;

// ---- Widget cards ---------------------------------------------------------------------------

/// Property name -> number of widget types that have a property of that name.
using PropertyFrequency = std::map<std::string_view, std::uint32_t>;
[[nodiscard]] PropertyFrequency property_name_frequency();
/// The fields a card lists first: required, core, distinctive, then common ones.
[[nodiscard]] std::vector<const PropertyDescriptor*> card_template_fields(const WidgetSpec& widget,
                                                                          const PropertyFrequency& frequency);
[[nodiscard]] nlohmann::json card_field_json(const WidgetSpec& widget, const PropertyDescriptor& row);
[[nodiscard]] std::vector<const PropertyDescriptor*> card_example_fields(const WidgetSpec& widget);
[[nodiscard]] nlohmann::json widget_card_example(const WidgetSpec& widget,
                                                 std::span<const PropertyDescriptor* const> fields);
[[nodiscard]] nlohmann::json widget_doc_paths(std::string_view type);
[[nodiscard]] nlohmann::json widget_summary_entry(const WidgetSpec& widget);
[[nodiscard]] nlohmann::json widget_card_json(const WidgetSpec& widget, const PropertyFrequency& frequency);
/// {"schema_version": 1, "widgets": the summary of every widget type}: "cards/list".
[[nodiscard]] nlohmann::json agent_widget_card_list();
/// {"cards", "schema_version"}: one card, or every card without a name; "cards/get". An
/// unregistered name fails with its advice text.
[[nodiscard]] std::expected<nlohmann::json, std::string> agent_widget_card(std::optional<std::string_view> widget);
/// The cards command's document: full or brief cards of the named types (all without names).
[[nodiscard]] std::expected<nlohmann::json, std::string> agent_widget_cards(std::span<const std::string> names,
                                                                            bool brief, bool resolve_aliases);
/// "enum(a|b)", "int(0..100)", "color(#RRGGBB)" ..., with "|{default,min,max}" or "|dynamic".
[[nodiscard]] std::string compact_field_type(const WidgetSpec& widget, const PropertyDescriptor& row);
/// The fixed authoring cheat-sheet (markdown, ending in a line feed).
[[nodiscard]] std::string_view authoring_guide_text();

// ---- Application API cards ------------------------------------------------------------------

/// "static inline " and the function head of one piece of header text (the text after one
/// "static inline "), on one line, ending in ";"; none without a head or for internals.
[[nodiscard]] std::optional<std::string> static_inline_signature(std::string_view piece);
/// The head of the piece's function, on one line with ";", when it is named `expected` or,
/// for a property of kind "color", `alternative`.
[[nodiscard]] std::optional<std::string> static_inline_declaration_named(std::string_view piece,
                                                                         std::optional<std::string_view> expected,
                                                                         std::string_view kind,
                                                                         std::string_view alternative);
/// The API card document of compiled scenes; names that match nothing fail the call.
[[nodiscard]] std::expected<nlohmann::json, std::string> agent_scene_api_cards(std::span<const CompiledScene> scenes,
                                                                               std::span<const std::string> names,
                                                                               bool several_scenes);

// ---- Application build facts and the doctor report ------------------------------------------

/// Largest build description, configuration or CMake cache the facts read.
inline constexpr std::uint64_t kBuildFileByteLimit = file_bound(FileKind::BuildFile);

[[nodiscard]] nlohmann::json tekopts_parse_value(std::string_view text);
[[nodiscard]] std::optional<std::pair<std::string, std::string>> parse_tekopts_line(std::string_view line);
[[nodiscard]] std::optional<std::pair<std::string, nlohmann::json>> parse_cmake_cache_line(std::string_view line);
[[nodiscard]] bool cmake_cache_key_kept(std::string_view key);
[[nodiscard]] bool is_runtime_component_dir(std::string_view path);
[[nodiscard]] std::optional<std::string> runtime_component_path_of_pair(const nlohmann::json& name,
                                                                        const nlohmann::json& path);
/// The facts of the build description found from the project root or the build option.
[[nodiscard]] nlohmann::json agent_build_system_facts(const std::optional<std::filesystem::path>& project,
                                                      const std::optional<std::filesystem::path>& build);

/// The 26 methods the editor daemon accepts, in their fixed order.
inline constexpr std::array<std::string_view, 26> kDaemonMethodNames{
    "format/get",         "cache/clearImages",    "cache/imageStats",      "cache/configureImages",
    "project/open",       "project/updateScreen", "project/dirtyScreens",  "diagnostics/pull",
    "diagnostics/watch",  "diagnostics/unwatch",  "compile/pack",          "compile/preview",
    "compile/previewProject", "compile/build",    "cards/list",            "cards/get",
    "doctor/get",         "schema/get",           "authoring/semantics",   "authoring/runtimeProperty",
    "authoring/dependencies", "authoring/detach", "authoring/verify",      "authoring/asset",
    "lifecycle/ping",     "lifecycle/shutdown"};

/// The JSON files of the project's scene folder ("scenes", else the root), in path order.
[[nodiscard]] std::vector<std::string> project_scene_files(const std::optional<std::filesystem::path>& project);
/// The doctor report; the compile contexts found are checked against `compatibility_report`
/// (the compiler's compatibility contract). The caller adds "compatibility".
[[nodiscard]] nlohmann::json agent_doctor_report(const std::optional<std::filesystem::path>& project,
                                                 const std::optional<std::filesystem::path>& build,
                                                 const nlohmann::json& compatibility_report);

// ---- Inspection sidecars --------------------------------------------------------------------

/// The bundle's cost report with each scene's inspection (when it has one) attached.
[[nodiscard]] nlohmann::json scene_inspection_json(std::span<const CompiledScene> scenes,
                                                   std::span<const std::uint8_t> bundle);
/// {"artifact", "scenes": the selector's page of every inspected scene, "schema_version": 1}.
[[nodiscard]] nlohmann::json agent_compile_result(std::span<const CompiledScene> scenes,
                                                  std::span<const std::uint8_t> bundle,
                                                  const InspectSelector& selector);

}  // namespace kav
