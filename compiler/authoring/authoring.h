#pragma once
// What editors and authoring agents ask of the compiler besides a compile, for the command
// line and the daemon alike: widget cards, the authoring guide and the application API cards
// (cards/), the authoring schema (schema/), the doctor report with the facts of the
// application's build (doctor/), the inspection of compiled scenes with its selector and
// sidecars (inspection/), what a scene source means and the guarded rewrites of it (source/),
// what an asset file is (assets/), and whether an object's property can change at run time
// (runtime/). Every JSON object built here is a value tree, written with its keys in byte
// order. Reports do not fail on bad input: what cannot be read becomes a status, a null or an
// entry of a list; the questions fail with a message text, or a typed error where the daemon
// must tell its kinds apart.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/error_kinds.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/support/result.h"

namespace kav {

class AnimationCompiler;
class InspectionRecordMaker;
class OxaContainerReader;
struct CompileContext;
struct CompiledScene;
struct Diagnostic;

using AuthoringResult = std::expected<nlohmann::json, std::string>;
using OptionalPath = std::optional<std::filesystem::path>;

// ---- Cards ----------------------------------------------------------------------------------

/// {"schema_version": 1, "widgets": the summary of every widget type}: "cards/list".
[[nodiscard]] nlohmann::json agent_widget_card_list();
/// {"cards", "schema_version"}: one card, or every card without a name; "cards/get". An
/// unregistered name fails with its advice text.
[[nodiscard]] AuthoringResult agent_widget_card(std::optional<std::string_view> widget);
/// The cards command's document: full or brief cards of the named types (all without names).
[[nodiscard]] AuthoringResult agent_widget_cards(std::span<const std::string> names, bool brief,
                                                 bool resolve_aliases);
/// The fixed authoring cheat-sheet (markdown, ending in a line feed).
[[nodiscard]] std::string_view authoring_guide_text();
/// The API card document of compiled scenes; names that match nothing fail the call. Its
/// "include" is the application header the build of `context` wrote (null when that path has
/// no file name that is text), or without a context the header a build writes by default.
[[nodiscard]] AuthoringResult agent_scene_api_cards(std::span<const CompiledScene> scenes,
                                                    std::span<const std::string> names, bool several_scenes,
                                                    const CompileContext* context = nullptr);

// ---- Authoring schema -----------------------------------------------------------------------

/// The document's protocol and schema versions; "schema/get" accepts exactly these.
inline constexpr unsigned kAuthoringSchemaProtocolVersion = 1;
inline constexpr unsigned kAuthoringSchemaVersion = 2;

/// One member per registered widget type, in registry order: its schema card.
[[nodiscard]] nlohmann::json schema_widget_list();
/// The whole document: versions, the registry hash, capabilities, widgets and constructs.
[[nodiscard]] nlohmann::json build_authoring_schema();

// ---- Doctor ---------------------------------------------------------------------------------

/// The doctor report; the compile contexts found are checked against `compatibility_report`
/// (the compiler's compatibility contract), and `daemon_methods` are the methods the editor
/// daemon answers. The caller adds "compatibility".
[[nodiscard]] nlohmann::json agent_doctor_report(const OptionalPath& project, const OptionalPath& build,
                                                 const nlohmann::json& compatibility_report,
                                                 std::span<const std::string_view> daemon_methods);

/// Narrows the report's "contexts" to those that may hold `scene` (an absolute path): a context
/// is dropped only when every scene it lists is an absolute path and none of them is `scene`,
/// as every road answers whether a scene is one of a context's.
void keep_doctor_contexts_of_scene(nlohmann::json& report, const std::filesystem::path& scene, const FileReads& reads);

// ---- Inspection -----------------------------------------------------------------------------

/// What an editor asked to see of each screen: every node as a summary (no target), or the
/// nodes that one name, object index or node id names, in full; paged by offset and limit.
struct InspectSelector {
  std::optional<std::string> name;  ///< matched byte for byte, white space included
  std::optional<std::uint64_t> object_index;
  std::optional<std::uint64_t> node_id;
  std::uint64_t offset = 0;
  std::uint64_t limit = 32;  ///< 1..100
};

/// No value (absent) or false: no inspection; true or an object: a selector; else the
/// message that tells what is wrong with the parameter.
[[nodiscard]] std::expected<std::optional<InspectSelector>, std::string> parse_inspect_selector(
    const nlohmann::json* inspect);
/// Whether one element of an inspection's "nodes" satisfies every target the selector sets.
[[nodiscard]] bool inspection_node_matches_selector(const InspectSelector& selector, const nlohmann::json& node);
/// A copy of `inspection` whose "nodes" is the selected page and whose "selection" tells
/// how many matched. Never fails.
[[nodiscard]] nlohmann::json inspection_select_nodes(const InspectSelector& selector, const nlohmann::json& inspection);

/// Makes the record that a compile fills for each scene it inspects (no objects in front).
[[nodiscard]] const InspectionRecordMaker& inspection_record_maker();

/// The bundle's cost report with each scene's inspection (when it has one) attached.
[[nodiscard]] nlohmann::json scene_inspection_json(std::span<const CompiledScene> scenes,
                                                   std::span<const std::uint8_t> bundle);
/// {"artifact", "scenes": the selector's page of every inspected scene, "schema_version": 1}.
[[nodiscard]] nlohmann::json agent_compile_result(std::span<const CompiledScene> scenes,
                                                  std::span<const std::uint8_t> bundle,
                                                  const InspectSelector& selector);
/// The scene inspection report, written whole or not at all.
[[nodiscard]] Result<void> write_scene_inspection_report(const std::filesystem::path& path,
                                                         std::span<const CompiledScene> scenes,
                                                         std::span<const std::uint8_t> bundle);

// ---- Source semantics and rewrites ----------------------------------------------------------

/// "crc32:" + the CRC-32 of the bytes as eight lower-case hex digits + ":" + the byte count.
[[nodiscard]] std::string source_version_string(std::string_view bytes);
/// The inspection of the scene source with every value, cross-reference, dependency and
/// diagnostic, and whether it is complete enough to rewrite the source safely.
/// The files around the text (its components, the assets it names) are read through `reads`.
[[nodiscard]] AuthoringResult authoring_source_semantics(const FileReads& reads, std::string_view text,
                                                         const OptionalPath& path, const OptionalPath& components_dir);
/// Every file the scene depends on, sorted by bytes, each once. Never fails.
[[nodiscard]] std::vector<std::string> authoring_asset_dependencies(const FileReads& reads, std::string_view text,
                                                                    const OptionalPath& path,
                                                                    const OptionalPath& components_dir);
/// The object query of a source semantics report: every node named `object` with its
/// `property`, the nodes whose same property comes from the same source, and the report's
/// scope members. Never fails: what the report lacks is null.
[[nodiscard]] nlohmann::json authoring_object_query(const nlohmann::json& semantics, std::string_view object,
                                                    std::string_view property);
/// Succeeds when the candidate expands to the same scene as the source of `source_version`: the
/// same objects in the same places of the array, painted in the same order.
[[nodiscard]] AuthoringResult authoring_verify_candidate(const FileReads& reads, std::string_view source,
                                                         std::string_view candidate,
                                                         std::string_view source_version, const OptionalPath& path,
                                                         const OptionalPath& components_dir);
/// The source with the component instance at `index` replaced by its objects, written where it
/// stands; refused when the compile would meet or paint them elsewhere than the use's.
[[nodiscard]] AuthoringResult authoring_detach_component(const FileReads& reads, std::string_view source,
                                                         std::string_view source_version,
                                                         std::uint64_t index, const OptionalPath& path,
                                                         const OptionalPath& components_dir);

// ---- Runtime properties ---------------------------------------------------------------------

/// Compiles one text of the question's scene with the caller's compile options and limits: the
/// compiled scene, or the findings that stopped it. Asked for the source and, when an edit is
/// proposed, once more for the edited source.
using RuntimePropertyCompile =
    std::function<std::expected<CompiledScene, std::vector<Diagnostic>>(std::string_view text)>;

/// Can the application change `property` of the object named `object` on this screen at run
/// time, and through which generated C accessor?
struct RuntimePropertyQuestion {
  std::filesystem::path scene;      ///< absolute; the caller has already admitted it
  std::optional<std::string> text;  ///< the source; none reads the scene file
  std::string object;
  std::string property;
  OptionalPath components_dir;      ///< of the compile options in force
  /// The scenes of the compile context in force; the scene must be one of them.
  std::optional<std::vector<std::filesystem::path>> context_scenes;
};

enum class RuntimePropertyStatus { Available, NotGenerated, Derived, CompileError };

/// The answer: its status and the whole reply object (members in byte order, "status" among
/// them); a scene that does not compile is an answer too, holding only its diagnostics.
struct RuntimePropertyAnswer {
  RuntimePropertyStatus status = RuntimePropertyStatus::CompileError;
  nlohmann::json reply;
};

/// Why a question has no answer.
struct RuntimePropertyError {
  struct NotPublic {};     ///< an empty or generated ("__") object name or property key
  struct NotInContext {};  ///< the scene is none of the compile context's scenes
  struct Unreadable {      ///< the scene file could not be read
    Error error;
  };
  struct NoSemantics {  ///< the source semantics report failed
    std::string message;
  };
  struct UnknownObject {  ///< neither a node nor a compiled component has the name
    std::string object;
    std::filesystem::path scene;
  };
  struct NotJson {  ///< the source is no JSON document to edit
    JsonError error;
  };
  std::variant<NotPublic, NotInContext, Unreadable, NoSemantics, UnknownObject, NotJson> detail;

  [[nodiscard]] std::string message() const;
};

/// NotPublic unless both names are non-empty and neither begins with "__". The answer checks
/// it first; a caller that checks more of its request may ask it before that.
[[nodiscard]] std::expected<void, RuntimePropertyError> check_runtime_property_names(std::string_view object,
                                                                                     std::string_view property);
/// The answer to `question`, compiling through `compile`. When the property is not generated
/// it names what the compiled screen offers, the public bind the object already has and, when
/// one exists, a small edit of the source proved by compiling the edited text in memory. The
/// scene file (without a text) and the files around it are read through `reads`, as the
/// compile reads them.
[[nodiscard]] std::expected<RuntimePropertyAnswer, RuntimePropertyError> answer_runtime_property(
    const RuntimePropertyQuestion& question, const RuntimePropertyCompile& compile, const FileReads& reads);

// ---- Assets and fonts -----------------------------------------------------------------------

/// Decodes the first second of a video into small frames to prove that it imports.
class VideoSampleDecoder {
 public:
  virtual ~VideoSampleDecoder() = default;
  [[nodiscard]] virtual std::expected<void, VideoError> decode_sample(const FileReads& reads,
                                                                      const std::filesystem::path& path) const = 0;
};

/// The video import's sample decoder (ffmpeg through the video area).
[[nodiscard]] const VideoSampleDecoder& video_import_sample_decoder();

/// What the asset probe uses of other areas (null: that kind of check is not available to
/// the caller and is reported as such) and the project whose files ffprobe may be run on.
struct AssetProbeServices {
  const OxaContainerReader* containers = nullptr;
  const AnimationCompiler* animations = nullptr;
  const VideoSampleDecoder* videos = nullptr;
  /// A video outside this folder is refused before ffprobe starts; none admits any file.
  OptionalPath project_root;
  /// What the asset is read through: the disk as it is for the editor's and the command
  /// line's probes.
  FileReads reads{};
};

/// The probe's services of a real compile: ffprobe runs only on files inside `project_root`
/// (none: the caller has already kept the path inside its project).
[[nodiscard]] AssetProbeServices asset_probe_services(OptionalPath project_root);
/// What an asset file is (video, font, drawing, animation, picture) with its size and MIME
/// type; `validate` also decodes its content.
[[nodiscard]] AuthoringResult probe_asset_info(const std::filesystem::path& path, bool validate,
                                               const AssetProbeServices& services);
/// The size of an unwrapped text in the font at `font_size` pixels (1..255), per line; the font
/// is read through `reads`.
[[nodiscard]] AuthoringResult authoring_font_text_metrics(const FileReads& reads, const std::filesystem::path& font,
                                                          std::string_view text,
                                                          std::uint16_t font_size);

}  // namespace kav
