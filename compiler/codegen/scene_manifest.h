#pragma once
// The inputs of a scene's build manifest `<scene>.manifest.md`: what the
// compile of one screen produced, as the per-scene output writer hands it
// over. Included through codegen.h.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/codegen/template_info.h"
#include "compiler/support/result.h"

namespace kav {


struct ManifestProfile {
  std::string name;
  std::uint8_t pixel_format = 0;  ///< 0 rgb565, 1 rgb888, 2 argb8888
  std::uint32_t resource_alignment = 4;
  std::uint32_t profile_id = 0;
  std::uint32_t image_cache_budget_bytes = 0;  ///< 0: automatic
  bool image_cache_enabled = true;
};

struct ManifestTileIndex {
  std::uint16_t tile_width = 0, tile_height = 0, columns = 0, rows = 0;
  std::uint64_t references = 0;
};

struct ManifestImage {
  std::uint32_t id = 0;
  std::string source;
  std::uint16_t width = 0, height = 0;
  std::string codec, format, cache, requested, selected_by, dither;
  std::uint64_t encoded_bytes = 0;
  std::uint32_t decoded_bytes = 0;
  std::uint32_t content_hash = 0;
  bool scene_referenced = false, initially_visible = false;
};

enum class ManifestFontKind { Glyphs, Vector, Member };  ///< Member: shown by its own name, size 0

/// A resource member of the scene: an image member (name ending ".krb") or a font member.
struct ManifestResourceMember {
  std::string name;
  std::uint64_t container_bytes = 0;  ///< image members
  std::vector<ManifestImage> images;
  ManifestFontKind font_kind = ManifestFontKind::Glyphs;  ///< font members
  std::uint32_t resource_id = 0;
  std::string font_source;
  std::uint16_t pixel_size = 0;
};

/// One file the compile produced. `bytes` is the size the file is written with when the
/// manifest is made before it (the drivers write every output together at the end); without
/// it the file's current size on disk is shown.
struct ManifestOutput {
  std::string label;
  std::filesystem::path path;
  std::optional<std::uint64_t> bytes;
};

struct SceneManifest {
  std::string screen_name;
  std::string source;
  std::string compiler_version;  ///< the executable's own version text, passed down by the driver
  ManifestProfile profile;
  std::uint32_t content_id = 0;
  std::vector<ManifestOutput> outputs;
  std::uint64_t commands = 0, state_slots = 0, binds = 0, actions = 0, hits = 0, visibility_groups = 0,
                resource_refs = 0, glyph_run_pool_bytes = 0, text_defaults_pool_bytes = 0,
                dead_objects_removed = 0, zero_area_skipped = 0, occlusion_culled = 0,
                background_fills_removed = 0, same_color_rects_merged = 0;
  std::optional<std::string> static_bake;
  std::uint32_t animation_players = 0, animation_frame_bytes = 0;
  std::uint16_t width = 0, height = 0, scene_id = 0;
  std::optional<ManifestTileIndex> tile_index;
  std::map<std::string, std::uint16_t> public_binds;
  std::map<std::string, std::uint16_t> callbacks;
  std::vector<TemplateHeaderInfo> templates;  ///< as the templates header tells them
  std::vector<ManifestResourceMember> resources;
  /// What the image usage and budget reports computed for these resources
  /// (their producers live with the resource reports); read by key only.
  const nlohmann::json* image_usage = nullptr;
  const nlohmann::json* budget_notes = nullptr;
  std::vector<std::string> warnings;
};

/// The manifest text.
[[nodiscard]] std::string scene_report_markdown(const SceneManifest& manifest);

}  // namespace kav
