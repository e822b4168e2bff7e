#pragma once
// Whether a scene is one of a compile context's scenes: the one answer every command and every
// daemon request gives, however the scene's path is spelled.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>

namespace kav {

class FileReads;

/// The place of `scene` among `scenes` (a compile context's, or the scenes a request names),
/// or none. Each path is taken in its canonical form where `reads` resolve it (links followed,
/// "." and ".." gone), as it stands otherwise; two paths then name one scene when their
/// components are equal, "\" separating them as "/" does.
[[nodiscard]] std::optional<std::size_t> context_scene_place(std::span<const std::filesystem::path> scenes,
                                                             const std::filesystem::path& scene,
                                                             const FileReads& reads);

/// Whether `scene` is one of `scenes`: context_scene_place found it.
[[nodiscard]] bool context_lists_scene(std::span<const std::filesystem::path> scenes,
                                       const std::filesystem::path& scene, const FileReads& reads);

}  // namespace kav
