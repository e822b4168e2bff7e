// Whether a scene is one of a compile context's scenes, answered once for every road.

#include "compiler/context/scene_membership.h"

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/support/path.h"

namespace kav {

std::optional<std::size_t> context_scene_place(std::span<const std::filesystem::path> scenes,
                                               const std::filesystem::path& scene, const FileReads& reads) {
  // Resolved once, before the loop; the listed scenes are resolved one by one until a match.
  const std::filesystem::path wanted = canonicalize_or_keep(reads, scene);
  // The first match wins, so a scene listed twice gives its lower index, and an empty list gives
  // none.
  for (std::size_t i = 0; i < scenes.size(); ++i)
    if (paths_equal_any_separator(canonicalize_or_keep(reads, scenes[i]).native(), wanted.native())) return i;
  return std::nullopt;
}

bool context_lists_scene(std::span<const std::filesystem::path> scenes, const std::filesystem::path& scene,
                         const FileReads& reads) {
  // Goes through the lookup above, so both functions agree on what counts as the same scene.
  return context_scene_place(scenes, scene, reads).has_value();
}

}  // namespace kav
