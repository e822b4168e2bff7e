#pragma once
// External asset packages: images, animations and videos that no scene embeds, listed in a
// manifest and packed into a KAVB bundle that the application keeps on a mounted file
// system, with a generated C header that opens the package and names each asset. Every
// frame of every asset becomes one resource member of its own, so the runtime can load the
// frames one by one. Nothing here writes a file: the `assets` command writes what
// compile_external_assets returns.
//
//   auto package = compile_external_assets("assets/manifest.json", profile, "ui");
//   if (!package) report(package.error().message);

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/codec/compiled_resource.h"
#include "compiler/diagnostics/image_error.h"
#include "compiler/support/json_in.h"
#include "compiler/video/video_tools.h"

namespace kav {

struct TargetProfile;
struct ImageServices;

// ---- The manifest ---------------------------------------------------------------------------

/// The scene image an asset stands in for.
struct AssetTargetHint {
  std::string scene;  ///< the scene file, relative to the manifest's folder
  std::string image;  ///< the placeholder's "name", or failing that its "bind"
};

/// One asset of a manifest; keys other than the ten named ones land in `extra`.
struct ManifestAsset {
  std::string name;
  std::string src;
  std::optional<std::uint16_t> width;
  std::optional<std::uint16_t> height;
  std::optional<AssetTargetHint> target;
  std::string codec = "auto";
  std::optional<std::uint8_t> quality;
  std::optional<bool> dither;
  std::optional<std::string> animation_codec;
  std::optional<std::uint16_t> max_fps;
  std::map<std::string, nlohmann::json> extra;
};

struct AssetManifest {
  std::vector<ManifestAsset> assets;
};

/// Reads a whole manifest text strictly; failures carry their line and column.
[[nodiscard]] JsonResult<AssetManifest> read_asset_manifest(std::string_view text);

// ---- One asset's frames ---------------------------------------------------------------------

/// The frames of one asset: a still image as one resource; an animation or a video as one
/// one-frame native animation per frame entry (marked as an external delta frame unless its
/// frames are JPEG). `codec` must be one of the package codec names; a still image is
/// compiled with `images`; the files are read through `reads`.
[[nodiscard]] ImageResult<std::vector<CompiledResource>> compile_manifest_asset(
    const FileReads& reads, const ImageServices& images, const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
    const TargetProfile& profile,
    std::string_view codec, std::uint8_t quality, std::uint16_t max_fps,
    const std::optional<std::string>& animation_codec, const std::optional<VideoOptions>& video);

/// One resource per frame entry of a native animation resource, each holding that entry alone.
[[nodiscard]] ImageResult<std::vector<CompiledResource>> split_animation_frames(const CompiledResource& resource);

/// False exactly for "fill" and "stretch".
[[nodiscard]] bool video_fit_keeps_aspect(std::string_view fit);

// ---- The package ----------------------------------------------------------------------------

/// A compiled package: the KAVB bundle, the C header that opens it, and every file the
/// compile read or relied on, in the order met.
struct AssetPackage {
  std::vector<std::uint8_t> bundle;
  std::string header;
  std::vector<std::string> dependencies;
};

/// Why a package could not be compiled: one message and the causes behind it.
struct AssetFailure {
  std::string message;
  std::vector<std::string> causes;
};

/// The package of the manifest at `manifest` for `profile`, its header's names starting with
/// `symbol`, its pictures compiled with `images`, every file read through `reads`. Sources and
/// target scenes resolve from the manifest's folder, a placeholder's picture from its scene's
/// folder, whatever folder the command runs in.
[[nodiscard]] std::expected<AssetPackage, AssetFailure> compile_external_assets(
    const FileReads& reads, const std::filesystem::path& manifest, const TargetProfile& profile,
    std::string_view symbol, const ImageServices& images);

/// The objects of a parsed scene, depth first, whose "type" is "image" (any ASCII case) and
/// whose "name" equals `target`, or failing that whose "bind" does.
[[nodiscard]] std::vector<const nlohmann::json*> find_image_targets(const nlohmann::json& scene,
                                                                    std::string_view target);

}  // namespace kav
