#pragma once
// The compile context: the record of how one application was compiled in
// project mode, kept in a ".context.json" file so that later commands work on
// the same inputs and settings; and the index of a build directory's contexts.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/localization.h"
#include "compiler/project/optional_json.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"

namespace kav {

/// Where a compile's outputs went.
struct ContextArtifacts {
  std::filesystem::path bundle;
  std::filesystem::path api_json;
  std::filesystem::path api_header;

  friend bool operator==(const ContextArtifacts&, const ContextArtifacts&) = default;
};

/// One application's compile record. `compiler` and `profile` always hold a
/// value once read (JSON null included); the fields follow the file's key order.
struct CompileContext {
  std::uint32_t schema_version = 1;
  OptionalJson compiler;
  std::vector<std::filesystem::path> scenes;
  OptionalJson profile;
  SlotLimits slot_limits;
  ProjectRequirementLimits project_limits;
  PassOptions passes;
  std::optional<std::filesystem::path> components_dir;
  bool deployable = false;
  std::optional<Localization> localization;
  ContextArtifacts artifacts;

  friend bool operator==(const CompileContext&, const CompileContext&) = default;
};

/// The format version this compiler writes and accepts.
inline constexpr std::uint32_t kCompileContextSchemaVersion = 1;

/// How a compile-context operation failed, in the order of CompileContextError's variants.
enum class CompileContextErrorKind : std::uint8_t { Io, Json, Profile, Format, CompilerMismatch, Invalid };

/// The error of reading, writing and validating a compile context. Io, Json,
/// Profile and Format carry the inner error unchanged and show its message.
struct CompileContextError {
  struct Io {
    Error error;
    friend bool operator==(const Io&, const Io&) = default;
  };
  struct Json {
    JsonError error;
    friend bool operator==(const Json&, const Json&) = default;
  };
  struct Profile {
    ProfileError error;
    friend bool operator==(const Profile&, const Profile&) = default;
  };
  struct Format {
    CatalogError error;
    friend bool operator==(const Format&, const Format&) = default;
  };
  /// The compiler identity key whose value differs from this compiler's.
  struct CompilerMismatch {
    std::string field;
    friend bool operator==(const CompilerMismatch&, const CompilerMismatch&) = default;
  };
  struct Invalid {
    std::string text;
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };

  std::variant<Io, Json, Profile, Format, CompilerMismatch, Invalid> detail;

  [[nodiscard]] CompileContextErrorKind kind() const {
    return static_cast<CompileContextErrorKind>(detail.index());
  }
  [[nodiscard]] std::string message() const;
  /// Profile(Validation("...")), CompilerMismatch("kavc_version"), ...
  [[nodiscard]] std::string developer_form() const;
  /// Underlying causes, nearest first: the wrapped error's own for the
  /// transparent variants (a catalog's YAML failure among them).
  [[nodiscard]] std::vector<std::string> causes() const;
  friend bool operator==(const CompileContextError&, const CompileContextError&) = default;
};

template <typename T>
using ContextResult = std::expected<T, CompileContextError>;

/// The exact text of a context file: pretty JSON in declared key order and one
/// final line feed. Fails when a path is not valid UTF-8.
[[nodiscard]] ContextResult<std::string> compile_context_text(const CompileContext& context);

/// The context's members as one JSON value, as its file holds them (compile_context_text read
/// back): the editor's daemon names a build's options by it, so the two never tell them apart.
/// Fails as compile_context_text fails.
[[nodiscard]] ContextResult<nlohmann::json> compile_context_value(const CompileContext& context);

/// Writes the context to `path` through the one writer (commit_files_atomic), on the disk
/// even while a workspace is in use, since contexts are read back from it: replaced whole,
/// its folder not made. A path that cannot be written as text is refused before the file is
/// touched; a failed write is "cannot write compile context <path>: <cause>".
[[nodiscard]] ContextResult<void> write_compile_context(const CompileContext& context,
                                                        const std::filesystem::path& path);

/// The "scenes" member: an array whose elements must all be JSON strings; the
/// first other element fails the whole read and no partial list is kept.
JsonResult<void> deserialize_context_seq(JsonIn& in, std::vector<std::filesystem::path>& out);

/// Reads a context from JSON text by the strict rules; no validation.
[[nodiscard]] ContextResult<CompileContext> parse_compile_context(std::string_view text);

/// Reads and parses a context file from the disk, through `reads` (whose record, when it keeps
/// one, lists the file among what the build read), never through its stand-in texts.
[[nodiscard]] ContextResult<CompileContext> read_compile_context(const std::filesystem::path& path,
                                                                 const FileReads& reads);

/// Resolves the context's stored profile; errors are of kind Profile.
[[nodiscard]] ContextResult<TargetProfile> context_profile_builder(const CompileContext& context);

/// The compiler identity keys compared between a context and this compiler.
inline constexpr std::array<std::string_view, 6> kCompilerIdentityKeys{
    "kavc_version", "formats", "format_variants", "config", "requirements_version", "kmd_runtime_abi"};

/// Checks a context against this compiler: format version, absolute paths,
/// localisation, the compiler identity against `compatibility_report` (this
/// compiler's own report), the profile and the slot capacities; stops at the
/// first failure.
[[nodiscard]] ContextResult<void> validate_compile_context(const CompileContext& context,
                                                           const nlohmann::json& compatibility_report);

/// This compiler's compatibility report for a build identifier, or the
/// catalog error that stopped it (build_compatibility_report, or a stand-in in tests).
using CompatibilityReportBuilder = std::expected<nlohmann::json, CatalogError> (*)(std::string_view build_id);

/// The same checks with the report built here, after the localisation check,
/// for the build identifier "unknown" (which is not compared); a report that
/// cannot be built is a Format error.
[[nodiscard]] ContextResult<void> validate_compile_context(const CompileContext& context,
                                                           CompatibilityReportBuilder build_report);

/// read_compile_context, then validate_compile_context; an invalid context is dropped.
[[nodiscard]] ContextResult<CompileContext> load_compile_context(const std::filesystem::path& path,
                                                                 const FileReads& reads,
                                                                 CompatibilityReportBuilder build_report);

/// An option a compile context settles: a command or request given a context refuses it, since
/// the context already says what the build that wrote it used.
struct ContextSettledOption {
  std::string_view option;          ///< the command line's argument id
  std::string_view request_member;  ///< the daemon's compile option; empty when it has none
};

/// Every option a context settles, the daemon's first, in the order a request is looked over.
inline constexpr std::array<ContextSettledOption, 28> kContextSettledOptions{{
    {"profile", "profile"},
    {"pixel_format", "pixelFormat"},
    {"max_font_packs", "maxFontPacks"},
    {"list_max_slots", "listMaxSlots"},
    {"list_text_slots", "listTextSlots"},
    {"instance_states_per_slot", "instanceStatesPerSlot"},
    {"max_dynamic_image_targets", "maxDynamicImageTargets"},
    {"deployable", "deployable"},
    {"components_dir", ""},
    {"platform_soc", ""},
    {"psram", ""},
    {"software_jpeg", ""},
    {"hardware_jpeg", ""},
    {"kba", ""},
    {"dma2d", ""},
    {"image_cache_bytes", ""},
    {"disable_jpeg", ""},
    {"animation_deflate", ""},
    {"disable_animation_deflate", ""},
    {"font_codec", ""},
    {"bundle_max_bytes", ""},
    {"static_bake_max_bytes", ""},
    {"animation_oxa4", ""},
    {"image_png", ""},
    {"image_png8", ""},
    {"image_alpha_trim", ""},
    {"deflate_zopfli", ""},
    {"i18n", ""},
}};

/// A compile context a command works from: read, checked against this compiler, its profile
/// resolved.
struct OpenedContext {
  CompileContext context;
  TargetProfile profile;
  std::filesystem::path file;  ///< the context file it was read from, as named
};

/// load_compile_context with this compiler's own contract, then the context's profile: the one
/// way commands and daemon requests open the context a build wrote, read through the build's
/// `reads`.
[[nodiscard]] ContextResult<OpenedContext> open_compile_context(const std::filesystem::path& path,
                                                                const FileReads& reads);

/// Lists the index files of `build_dir`/kav_contexts and reports, for each,
/// where its context is and in what state, read through `reads`. Never fails.
[[nodiscard]] nlohmann::json compile_context_index(const FileReads& reads, const std::filesystem::path& build_dir,
                                                   const nlohmann::json& compatibility_report);

}  // namespace kav
