#pragma once
// Loading scene documents: the scene text with the components directory
// merged under `components`, the component files themselves, and making a
// path absolute for the command line and the daemon. The checks of a loaded
// scene live in compiler/checks; the scene compile in compiler/pipeline.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/result.h"

namespace kav {

using OptionalPath = std::optional<std::filesystem::path>;

/// Receives every component file that loads (the daemon's inspection record).
class ComponentSourceSink {
 public:
  virtual ~ComponentSourceSink() = default;
  virtual void record_component_source(std::string_view name, std::string_view text,
                                       const std::filesystem::path& path,
                                       const nlohmann::json& value) = 0;
};

struct JsonError;

/// "KAVC-RS-JSON-SYNTAX" for a text that does not read as JSON: in the file `path` names, as
/// named, on every road that reads the text, and placed on the character where reading
/// stopped when the reader knows it.
[[nodiscard]] Diagnostic json_syntax_diagnostic(const JsonError& error, const OptionalPath& path);

/// Component name -> definition, ordered by the bytes of the names.
using ComponentSet = std::map<std::string, nlohmann::json, std::less<>>;

/// A scene's text parsed once, with the directory's components merged in.
struct MergedScene {
  /// The scene with the directory's components merged under `components` (the scene's own
  /// definitions win).
  nlohmann::json document;
  /// The components the scene as written defines itself.
  std::set<std::string, std::less<>> own_definitions;
};

/// The scene text parsed and the directory's components merged in; the one diagnostic of a
/// text that is no JSON or no object, or those of a directory that does not load.
[[nodiscard]] std::expected<MergedScene, std::vector<Diagnostic>> merge_scene_components(
    const FileReads& reads, std::string_view text, const OptionalPath& path,
    const std::filesystem::path& components_dir, ComponentSourceSink* sink);
/// The merged scene of merge_scene_components as compact JSON with sorted keys.
[[nodiscard]] std::expected<std::string, std::vector<Diagnostic>> load_scene_document(
    const FileReads& reads, std::string_view text, const OptionalPath& path,
    const std::filesystem::path& components_dir, ComponentSourceSink* sink);
/// The names of the components a scene's text defines in its own "components": none when it
/// does not read as JSON or defines none.
[[nodiscard]] std::set<std::string, std::less<>> scene_own_component_names(std::string_view text);
/// The same of a scene's document as written.
[[nodiscard]] std::set<std::string, std::less<>> document_own_component_names(const nlohmann::json& document);
[[nodiscard]] std::expected<std::string, std::vector<Diagnostic>> load_scene_document_default(
    const FileReads& reads, std::string_view text, const OptionalPath& path,
    const std::filesystem::path& components_dir);
/// The component files of the directory: every regular "<name>.json" directly in it, each
/// the directory joined with its name, in sorted path order; why it cannot be listed.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, Diagnostic> component_file_paths(
    const FileReads& reads, const std::filesystem::path& components_dir);
/// Every "<name>.json" file directly in the directory, in sorted path order.
[[nodiscard]] std::expected<ComponentSet, std::vector<Diagnostic>> load_components_directory(
    const FileReads& reads, const std::filesystem::path& components_dir, ComponentSourceSink* sink);

/// Makes `document` what its compact text reads back as (a non-negative integer is unsigned, a
/// NaN or infinity null, invalid UTF-8 replaced as the writer replaces it), so that a value
/// built in code is the value a compile of its text would read. False when the reader would
/// refuse that text: it nests deeper than the reader allows.
[[nodiscard]] bool settle_as_read_back(nlohmann::json& document);

/// The current directory joined with `path`, canonical when the system can make it so.
/// Fails only when the current directory cannot be determined.
[[nodiscard]] Result<std::filesystem::path> absolute_path_from_cwd(const std::filesystem::path& path);

}  // namespace kav
