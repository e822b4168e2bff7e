#pragma once
// The compile context: the record of how one application was compiled in
// project mode, kept in a ".context.json" file so that later commands work on
// the same inputs and settings; and the index of a build directory's contexts.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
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

enum class CompileContextErrorKind : std::uint8_t { Io, Json, Profile, Format, CompilerMismatch, Invalid };

/// The error of every compile-context operation; `message` is what users see.
struct CompileContextError {
  CompileContextErrorKind kind = CompileContextErrorKind::Invalid;
  std::string message;
  int os_error = 0;            ///< Io: the operating system's error number, when it refused
  std::string mismatch_field;  ///< CompilerMismatch: the compiler identity key that differs

  friend bool operator==(const CompileContextError&, const CompileContextError&) = default;
};

template <typename T>
using ContextResult = std::expected<T, CompileContextError>;

/// The exact text of a context file: pretty JSON in declared key order and one
/// final line feed. Fails when a path is not valid UTF-8.
[[nodiscard]] ContextResult<std::string> compile_context_text(const CompileContext& context);

/// Writes the context to `path` with one whole-file write straight to the
/// operating system (no temporary file, no parent directories created). A
/// path that cannot be written as text is refused before the file is touched.
[[nodiscard]] ContextResult<void> write_compile_context(const CompileContext& context,
                                                        const std::filesystem::path& path);

/// The "scenes" member: an array whose elements must all be JSON strings; the
/// first other element fails the whole read and no partial list is kept.
JsonResult<void> deserialize_context_seq(JsonIn& in, std::vector<std::filesystem::path>& out);

/// Reads a context from JSON text by the strict rules; no validation.
[[nodiscard]] ContextResult<CompileContext> parse_compile_context(std::string_view text);

/// Reads and parses a context file from the operating system's file system.
[[nodiscard]] ContextResult<CompileContext> read_compile_context(const std::filesystem::path& path);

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

/// Lists the index files of `build_dir`/kav_contexts and reports, for each,
/// where its context is and in what state. Never fails.
[[nodiscard]] nlohmann::json compile_context_index(const std::filesystem::path& build_dir,
                                                   const nlohmann::json& compatibility_report);

}  // namespace kav
