#pragma once
// Loading scene documents: the scene text with the components directory
// merged under `components`, the component files themselves, and making a
// path absolute for the command line and the daemon. The checks of a loaded
// scene live in compiler/checks; the scene compile in compiler/pipeline.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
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

/// One file of a components folder as the folder's load read it.
struct FolderComponent {
  std::string name;  ///< the file name without ".json"
  std::filesystem::path path;
  std::string text;  ///< as written
  /// The definition as a screen compiles it: localised when the build localises.
  nlohmann::json definition;
  /// The text `definition` was read from when it is not `text` (a localised definition).
  std::optional<std::string> compiled_text;
  /// Why no scene can hold the definition (it nests too deep once merged under a scene's
  /// "components"), told at this file; none when one can.
  std::optional<Diagnostic> too_deep;
};

/// A components folder loaded once for a build: each screen's load and every reader of its
/// definitions take this value instead of reading the folder again.
struct ComponentFolder {
  std::filesystem::path directory;
  /// The component files in path order: all of them, or those read before the failure.
  std::vector<FolderComponent> files;
  /// The one diagnostic of a folder that does not load; empty when it loads.
  std::vector<Diagnostic> failure;

  [[nodiscard]] bool loaded() const { return failure.empty(); }
  /// The file that defines `name`, when the folder read one.
  [[nodiscard]] const FolderComponent* file_named(std::string_view name) const;
  /// The file of each name, in the byte order of the names, as a component set holds them.
  [[nodiscard]] std::vector<const FolderComponent*> by_name() const;
};

/// Every "<name>.json" file directly in the directory, read once through `reads`, in sorted
/// path order; the first file that cannot be read or parsed ends the load.
[[nodiscard]] ComponentFolder load_component_folder(const FileReads& reads, const std::filesystem::path& directory);

/// The folder's definitions as a component set; its failure when it did not load. `sink`
/// receives each file as the set takes it.
[[nodiscard]] std::expected<ComponentSet, std::vector<Diagnostic>> component_set(const ComponentFolder& folder,
                                                                                 ComponentSourceSink* sink);

/// A scene's text parsed once, with the folder's components merged in.
struct MergedScene {
  /// The scene with the folder's components merged under `components` (the scene's own
  /// definitions win).
  nlohmann::json document;
  /// The components the scene as written defines itself.
  std::set<std::string, std::less<>> own_definitions;
};

/// The scene text parsed and the folder's components merged in; the one diagnostic of a
/// text that is no JSON or no object, of a folder that did not load, or of a folder
/// definition the scene takes that nests too deep for a scene to hold.
[[nodiscard]] std::expected<MergedScene, std::vector<Diagnostic>> merge_scene_components(
    std::string_view text, const OptionalPath& path, const ComponentFolder& folder, ComponentSourceSink* sink);
/// The names of the components a scene's document as written defines in its own "components".
[[nodiscard]] std::set<std::string, std::less<>> document_own_component_names(const nlohmann::json& document);
/// The component files of the directory: every regular "<name>.json" directly in it, each
/// the directory joined with its name, in sorted path order; why it cannot be listed.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, Diagnostic> component_file_paths(
    const FileReads& reads, const std::filesystem::path& components_dir);
/// The definitions of the directory: load_component_folder's, as a set.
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
