#pragma once
// Finished bundles read back: the one validated inspection of a bundle that
// bundle-info, verify, bundle-diff and the storage report read; the runtime
// features an application's bundles need and the assembly link contract
// written from them; release declarations and the comparison of a bundle
// with one; the comparison of two bundles; and member files packed into a
// bundle, the way `kavc bundle` and the daemon's compile/pack read them.
//
// The bundle-info validation, the runtime link and the member pack read their
// files through the reads they are given and decide alone; the caller prints
// or commits what they return. Font linking reads and writes its own files.
// Everything else here works on bytes the caller has read. JSON documents are
// value trees, so their objects print with their keys in byte order.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/json.h"
#include "compiler/support/result.h"
#include "format/catalog.h"

namespace kav {

class FileReads;

// ---- Inspection ---------------------------------------------------------------

/// The validated view of one bundle: identity, members, resources, scenes with their
/// resolved references, storage, motion capacity and external assets. The first failed
/// check is the error; there is no partial result.
[[nodiscard]] ReadResult<nlohmann::json> bundle_info_inspect(const FormatCatalog& catalog,
                                                             std::span<const std::uint8_t> bundle);

/// The call actions of one scene member and the action descriptors of the component
/// member with the same id.
struct SceneActionSummary {
  std::set<std::uint32_t> callback_ids;             ///< action ids of the scene's call actions
  std::map<std::uint16_t, std::uint32_t> kmd_action_keys;  ///< action id -> callback key
  std::uint32_t command_count = 0;
  bool has_kmd = false;
};

/// Member id -> its actions, for every scene and component member of a bundle.
[[nodiscard]] ReadResult<std::map<std::uint32_t, SceneActionSummary>> collect_bundle_actions(
    const FormatCatalog& catalog, std::span<const std::uint8_t> bundle);

// ---- Runtime features and the link contract -------------------------------------

/// One bundle handed to the runtime analysis: its display name and its whole bytes.
struct RuntimeBundleInput {
  std::string label;
  std::span<const std::uint8_t> bytes;  ///< borrowed from the caller
};

/// The identity of one analysed bundle.
struct RuntimeLinkInput {
  std::string path;
  std::uint32_t content_id = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t bytes = 0;
};

/// Which optional runtime modules an application keeps, and why.
struct RuntimeSpecialization {
  std::uint32_t schema_version = 1;
  std::uint32_t runtime_link_abi = 0;
  std::string dynamic_features;
  std::set<std::string> disabled_features;
  std::map<std::string, std::set<std::string>> retained_features;  ///< feature -> reasons
  std::vector<std::string> removed_features;                      ///< in feature-table order
  std::vector<RuntimeLinkInput> inputs;
};

/// The nine feature names in table order, each with its configuration switch name.
struct RuntimeFeatureName {
  std::string_view name;
  std::string_view config_key;  ///< "MUB_KAV_ENABLE_..."; empty for anim_spans, which has none
};
[[nodiscard]] std::span<const RuntimeFeatureName> runtime_feature_names();

/// "all", "none", or comma-separated feature names, exactly as written.
[[nodiscard]] Result<std::set<std::string>> parse_feature_list(std::string_view text);

/// The features the bundles and the dynamic-feature declaration need, checked against the
/// disabled ones.
[[nodiscard]] Result<RuntimeSpecialization> specialize_runtime(const FormatCatalog& catalog,
                                                               std::span<const RuntimeBundleInput> inputs,
                                                               std::string_view dynamic_features,
                                                               std::string_view disabled_features);

/// The assembly link contract (.S) of a specialisation.
[[nodiscard]] std::string write_runtime_link_asm(const RuntimeSpecialization& specialization);
/// The runtime-link report without "kavc_version".
[[nodiscard]] nlohmann::json runtime_link_report_json(const RuntimeSpecialization& specialization);
/// One input's identity object.
[[nodiscard]] nlohmann::json runtime_input_json(const RuntimeLinkInput& input);

/// A bundle tool's failure: what went wrong, then why (nearest cause first).
struct BundleToolError {
  std::string message;
  std::vector<std::string> causes;
};

/// One file a bundle tool writes, and its text.
struct BundleToolFile {
  std::filesystem::path path;
  std::string text;
};

/// One runtime-link run: the bundles in the order given, where the contract (`output`) and its
/// report go, and the two feature settings as written.
struct RuntimeLinkRequest {
  std::vector<std::filesystem::path> bundles;
  std::filesystem::path output;
  std::filesystem::path report;
  std::string dynamic_features = "auto";
  std::string disabled_features = "none";
};

/// What a runtime-link run writes, in the order it is written (the report, then the contract),
/// and the line it prints once both are written.
struct RuntimeLinkPlan {
  std::vector<BundleToolFile> files;
  std::string summary;
};

/// Reads every bundle through `reads`, specialises the runtime for them, and makes the contract
/// and its report, refused when either output is the other or one of the bundles ("runtime-link
/// output and report must be distinct from each other and from input bundles", the clash as
/// its cause). Writes nothing.
[[nodiscard]] std::expected<RuntimeLinkPlan, BundleToolError> plan_runtime_link(const FormatCatalog& catalog,
                                                                                const FileReads& reads,
                                                                                const RuntimeLinkRequest& request);

/// The switches of the features command, read from a build configuration's JSON; the failure
/// names `config_path` and the missing key.
[[nodiscard]] Result<std::map<std::string, bool>> read_feature_switches(const nlohmann::json& config,
                                                                        std::string_view config_path);
/// The link feature report: each feature classified from the declared analysis and the
/// analysis of the bundles alone.
[[nodiscard]] nlohmann::json link_feature_report(const RuntimeSpecialization& declared,
                                                 const RuntimeSpecialization& bundles_only,
                                                 const std::map<std::string, bool>& switches,
                                                 bool runtime_declared);
/// The text form of the link feature report.
[[nodiscard]] std::string render_link_feature_text(const nlohmann::json& report, bool runtime_declared);

// ---- Release declarations and bundle-info ------------------------------------------

struct ReleaseIdentity {
  std::optional<std::uint64_t> bytes;
  std::optional<std::uint32_t> crc32;
  std::optional<std::uint32_t> content_id;
  std::optional<std::uint32_t> target_profile_id;
  std::optional<std::uint16_t> version_major;
  std::optional<std::uint16_t> version_minor;
};
struct ReleaseMember {
  std::string kind;
  std::uint16_t id = 0;
  std::optional<std::uint32_t> content_id;
  std::optional<std::uint32_t> name_hash;
};
struct ReleaseBinding {
  std::uint16_t scene_id = 0;
  std::uint16_t bind_id = 0;
  std::optional<std::string> bind_type;
};
struct ReleaseAnimation {
  std::uint16_t member_id = 0;
  std::uint32_t resource_id = 0;
  std::optional<std::uint16_t> frame_count;
  std::optional<std::uint16_t> loop_count;
  std::optional<std::uint64_t> cycle_duration_ms;
  std::optional<std::vector<std::uint16_t>> frame_intervals_ms;
};
struct ExpectedBundle {
  std::filesystem::path path;  ///< resolved by validate_release_declaration
  std::optional<ReleaseIdentity> identity;
  std::optional<std::vector<std::uint16_t>> scenes;
  bool allow_extra_scenes = false;
  std::optional<std::vector<ReleaseMember>> members;
  bool allow_extra_members = false;
  std::vector<ReleaseBinding> bindings;
  std::vector<ReleaseAnimation> animations;
};
/// A release declaration: the bundles a release ships and what each must hold.
struct Release {
  std::uint32_t schema_version = 0;
  std::vector<ExpectedBundle> bundles;
};

/// Reads a declaration's text strictly (unknown, missing and repeated keys refused).
[[nodiscard]] JsonResult<Release> parse_release_declaration(std::string_view text);
/// Checks a declaration and resolves its bundle paths against the declaration's directory.
[[nodiscard]] Result<Release> validate_release_declaration(Release release,
                                                           const std::filesystem::path& declaration_path);
/// Absolute, and canonical when the file exists.
[[nodiscard]] Result<std::filesystem::path> resolve_bundle_path(const std::filesystem::path& path);

/// Appends one finding object per difference between an inspected bundle and its entry.
void compare_with_declared_bundle(nlohmann::json& findings, const nlohmann::json& entry,
                                  const ExpectedBundle& declared);

/// What bundle-info checks: the bundles named (none: those the declaration lists), the release
/// declaration they must meet, and whether the report is printed as JSON or as text.
struct BundleValidationRequest {
  std::vector<std::filesystem::path> bundles;
  std::optional<std::filesystem::path> declaration;
  bool as_json = false;
};

/// The report of a bundle-info run, as it is printed, and its verdict.
struct BundleValidation {
  std::string report;  ///< pretty JSON with a final line feed, or the text form
  /// Why the run fails once its report is printed; none when every check passed.
  std::optional<std::string> failure;
};

/// Reads the declaration and every bundle through `reads`, inspects each, compares them with
/// the declaration and resolves font references across them. A bundle that cannot be read or
/// inspected is a finding ("KAVC-BUNDLE-INVALID"); a run that cannot start (an unreadable
/// declaration, an unresolvable or repeated bundle path) reports why with every check "not_run".
[[nodiscard]] BundleValidation validate_bundles(const FormatCatalog& catalog, const FileReads& reads,
                                                const BundleValidationRequest& request);

/// The bundle-info run over inspected entries: resolves font references across the entries
/// (changing them in place) and returns whether some reference stays unresolved or unverified.
[[nodiscard]] bool resolve_font_references(nlohmann::json& entries);
/// The bundle report's text form.
[[nodiscard]] std::string bundle_report_text(const nlohmann::json& report);

// ---- Font linking ------------------------------------------------------------------------

/// One font-link run: the application bundles in order and where their rewritten copies go
/// (each under its own file name), and the catalog bundle, written when fonts move out of the
/// applications, read when they come back in.
struct FontLinkRequest {
  enum class Direction { Externalize, Materialize };
  std::vector<std::filesystem::path> apps;
  std::filesystem::path output_dir;
  Direction direction = Direction::Externalize;
  std::filesystem::path catalog;
  std::optional<std::filesystem::path> report;  ///< the markdown report; externalizing only
};

/// What a font-link run did, once every output is in place.
struct FontLinkSummary {
  /// Fonts an application gave up because another application's policy moved them, in order.
  std::vector<std::string> warnings;
  std::size_t catalog_fonts = 0;  ///< externalizing: the catalog's members
  std::size_t externalized = 0;   ///< externalizing: the members moved out of the applications
  std::size_t restored = 0;       ///< materializing: the members put back
};

/// Reads every bundle through `reads` and the bundle readers, builds every output in memory, refuses an
/// output that is an input or another output, and writes all outputs or none. Nothing is
/// written unless every bundle was read and every new bundle built.
[[nodiscard]] Result<FontLinkSummary> link_fonts(const FileReads& reads, const FontLinkRequest& request);

// ---- Packing member files ------------------------------------------------------------

/// A member file that cannot join a bundle: it could not be read (`Error`), or it holds no
/// member container (`BinaryError`, from member_kind_of).
using MemberFileError = std::variant<Error, BinaryError>;

/// Member files gathered for one bundle, in the order given: each read whole, its kind taken
/// from its container magic and its id the number of members of that kind before it.
class MemberFiles {
 public:
  /// Reads the file at `path` through `reads` as the next member, named `name` (whose CRC-32
  /// the bundle keeps).
  [[nodiscard]] std::expected<void, MemberFileError> add(const FileReads& reads, const std::filesystem::path& path,
                                                         std::string name);
  [[nodiscard]] const std::vector<BundleMember>& members() const { return members_; }
  [[nodiscard]] bool has_kind(std::uint32_t kind) const;
  /// The bundle of the members in version `version`, with a requirements member made of
  /// `needs` unless one is among them. Its scene count is the number of scene members, whatever
  /// `needs` says: the bundle holds what it holds.
  [[nodiscard]] BinaryResult<ByteBuffer> pack(ProjectRequirements needs, FormatVersion version) const;

 private:
  std::vector<BundleMember> members_;
  std::map<std::uint16_t, std::uint16_t> next_id_;
};

/// "out/main.ksb" -> "out/main.execution.json": the requirements sidecar a build writes beside
/// a scene member (the text after the last "." of the file name replaced; a name without "."
/// gets ".execution.json").
[[nodiscard]] std::filesystem::path requirements_sidecar_path(const std::filesystem::path& member);

/// The "requirements" value of a sidecar: an object of the eleven counters (absent ones 0,
/// other names ignored) or an array of at most eleven in counter order. The error is the
/// reader's own text.
[[nodiscard]] std::expected<ProjectRequirements, std::string> read_bundle_requirements(const nlohmann::json& value);

/// Why member files could not be packed: a member file that could not be read (`unread`, with
/// the read's error), a scene member whose requirements sidecar is missing or does not hold its
/// needs (an `Error` whose message names the sidecar), or a file that holds no member or
/// members that form no bundle (`BinaryError`).
struct MemberPackError {
  std::optional<std::filesystem::path> unread{};
  std::variant<Error, BinaryError> cause;
};

/// The message of a failed pack, naming the file at fault.
[[nodiscard]] std::string member_pack_error_text(const MemberPackError& error);

/// The bundle of member files compiled earlier, in the order given, as `kavc bundle` and the
/// daemon's compile/pack of members pack them: each named after its file (or "member" when that
/// name is not text), the scenes' needs read from their requirements sidecars unless a
/// requirements member is given, and the deployable version when a component member is among
/// them. Reads only, every file through `reads`, whose record then holds each member and
/// sidecar read.
[[nodiscard]] std::expected<ByteBuffer, MemberPackError> pack_member_files(
    const FileReads& reads, std::span<const std::filesystem::path> paths);

// ---- Bundle comparison ----------------------------------------------------------------

/// One side of a bundle comparison: the file's display path and bytes, its inspection and
/// its scene actions (all borrowed).
struct BundleDiffSide {
  std::string_view path;
  std::span<const std::uint8_t> bytes;
  const nlohmann::json& inspection;
  const std::map<std::uint32_t, SceneActionSummary>& actions;
};

/// How a candidate bundle may reach a device that runs the baseline, with the size deltas and
/// every member, scene, binding, callback and command change the verdict rests on.
[[nodiscard]] nlohmann::json diff_bundles(const BundleDiffSide& baseline, const BundleDiffSide& candidate);
/// The comparison report as text.
[[nodiscard]] std::string bundle_diff_text(const nlohmann::json& report);

}  // namespace kav
