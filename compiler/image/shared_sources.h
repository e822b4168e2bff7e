#pragma once
// What the scenes of one project compile share of the image area's work: a value made from a
// source file is made once and handed to every scene that asks with the same inputs. Each kind
// of value has its own map; a key names the file as it stands now and every input that changes
// the value.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image.h"
#include "compiler/support/shared_results.h"

namespace kav {

/// The file as a key part: the path as named (errors name it so), its canonical path, its
/// length and modification time, so that a file changed during the compile is not served
/// from before; looked at through `reads`. None when it cannot be looked at (the caller's own
/// read reports that).
[[nodiscard]] std::optional<std::string> shared_source_identity(const FileReads& reads,
                                                               const std::filesystem::path& path);

/// Appends `text` to a key so that no two lists of parts give the same key.
void add_key_part(std::string& key, std::string_view text);

// The kinds of value the image area shares, each with its own map.
struct SharedPictures {
  using Value = ImageResult<CompiledResource>;
};
struct SharedAnimations {
  using Value = ImageResult<CompiledResource>;
};
struct SharedAnimatedFlags {
  using Value = bool;
};
struct SharedOpaqueBounds {
  using Value = std::optional<OpaqueBounds>;
};

/// The value of `Kind` made from `path` with `inputs`: taken from `shared` when a scene made it
/// already (waiting while one makes it), made by `make` and kept there otherwise. Without a
/// store, or for a file that cannot be looked at, `make` runs here.
template <typename Kind, typename Make>
[[nodiscard]] typename Kind::Value shared_or_made(const FileReads& reads, SharedResults* shared,
                                                  const std::filesystem::path& path, std::string_view inputs,
                                                  Make&& make) {
  if (shared == nullptr) return std::forward<Make>(make)();
  std::optional<std::string> key = shared_source_identity(reads, path);
  if (!key) return std::forward<Make>(make)();
  add_key_part(*key, inputs);
  return *shared->values<Kind>().get_or_make(*key, std::forward<Make>(make));
}

}  // namespace kav
