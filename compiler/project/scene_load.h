#pragma once
// Loading scene files: reading and checking one file, the merged scene
// document with the components directory, and the hooks through which the
// checks reach later stages (the flow layout's size bounds, the scene
// compile, the inspection record). A hook that nothing installed is reported,
// never answered with a made-up result.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/checks/checks.h"
#include "compiler/support/result.h"

namespace kav {

struct TargetProfile;
struct SlotLimits;

/// The scene compile as the single-scene entry points use it: scene index 0,
/// all four pass switches on, the given content id seed, no inspection record.
/// Success carries the compiled scene's own diagnostics; failure the compile's.
using SceneCompileOutcome = std::expected<std::vector<Diagnostic>, std::vector<Diagnostic>>;
using SceneCheckCompile = SceneCompileOutcome (*)(std::string_view text, const OptionalPath& path,
                                                  const TargetProfile& profile,
                                                  const SlotLimits& slot_limits,
                                                  std::uint32_t content_id_seed);
/// Installed once by the scene compile.
void install_scene_check_compile(SceneCheckCompile compile);

/// Receives every component file that loads (the daemon's inspection record).
class ComponentSourceSink {
 public:
  virtual ~ComponentSourceSink() = default;
  virtual void record_component_source(std::string_view name, std::string_view text,
                                       const std::filesystem::path& path,
                                       const nlohmann::json& value) = 0;
};

/// Component name -> definition, ordered by the bytes of the names.
using ComponentSet = std::map<std::string, nlohmann::json, std::less<>>;

/// Root checks, then (when they found no error) the scene compile.
[[nodiscard]] std::vector<Diagnostic> parse_and_compile_scene(std::string_view text,
                                                              const OptionalPath& path,
                                                              const TargetProfile& profile,
                                                              const SlotLimits& slot_limits);
[[nodiscard]] std::vector<Diagnostic> load_and_compile_scene_file(const std::filesystem::path& path,
                                                                  const TargetProfile& profile,
                                                                  const SlotLimits& slot_limits);

/// The scene with the directory's components merged under `components`
/// (the scene's own definitions win), as compact JSON with sorted keys.
[[nodiscard]] std::expected<std::string, std::vector<Diagnostic>> load_scene_document(
    std::string_view text, const OptionalPath& path, const std::filesystem::path& components_dir,
    ComponentSourceSink* sink);
[[nodiscard]] std::expected<std::string, std::vector<Diagnostic>> load_scene_document_default(
    std::string_view text, const OptionalPath& path, const std::filesystem::path& components_dir);
/// Every "<name>.json" file directly in the directory, in sorted path order.
[[nodiscard]] std::expected<ComponentSet, std::vector<Diagnostic>> load_components_directory(
    const std::filesystem::path& components_dir, ComponentSourceSink* sink);

/// The current directory joined with `path`, canonical when the system can make it so.
/// Fails only when the current directory cannot be determined.
[[nodiscard]] Result<std::filesystem::path> absolute_path_from_cwd(const std::filesystem::path& path);

}  // namespace kav
