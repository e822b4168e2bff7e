#pragma once
// The resource encoding plan: at the end of a scene's lowering its images and
// fonts are settled under the target's animation budget (the animation area's
// grouped-DEFLATE and alternative selection passes), checked against the
// target's capabilities and decoded-image cache, and written as the scene's
// resource members ("images.krb" and one "font<N>.kfb" per font), each with a
// plan that names how every resource is stored.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/vector/vector.h"

namespace kav {

/// How one resource is stored.
struct ResourcePlan {
  enum class Kind : std::uint8_t { Image, Font };
  Kind kind = Kind::Image;
  std::uint64_t glyph_count = 0;  ///< fonts: the glyphs of the pack
  std::vector<std::string> entries;  ///< filled by later stages (none do yet)
  std::string source;
  std::string pixel_format;
  std::string alpha_mode;
  std::string codec;
  std::string cache_policy;
  std::string origin = "generated";
  std::string selection;
  std::optional<std::string> charset;      ///< fonts: the pack's characters in glyph order
  std::optional<std::string> link_policy;  ///< fonts: "external", "auto" or "embedded"
  std::optional<VectorPayloadStats> vector_stats;
  std::string dither = "off";  ///< "decode", "compile" or "off"
  std::uint64_t payload_bytes = 0;
  std::pair<std::uint64_t, std::uint64_t> payload_extra{0, 0};  ///< decoded and total pixels
  std::uint32_t runtime_bytes = 0;
  std::uint32_t content_hash = 0;
  std::uint32_t animation_marker = 0;  ///< non-zero for an animation: its frame count
  std::uint32_t deflate_workspace_bytes = 0;
  std::uint32_t resource_word = 0;  ///< the frame count of an animation
  std::uint16_t resource_half = 0;  ///< 1 when the stored picture is spatially compacted (trimmed to a strip)
  std::uint16_t width = 0;
  std::uint16_t height = 0;  ///< fonts: the pixel size
};

/// One resource member of a scene.
struct ResourceMember {
  ResourcePlan plan;  ///< images: the first image's plan; fonts: the font's
  std::string name;   ///< "images.krb" or "font<N>.kfb"
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<std::uint32_t, ResourcePlan>> resource_plans;  ///< images, in order
  std::uint32_t font_identity = 0;
};

/// What plan_resource_encoding reads beside the registry.
struct ResourcePlanInput {
  const nlohmann::json* capability = nullptr;      ///< the profile's capability object, if any
  std::span<const nlohmann::json> objects;         ///< only to point findings at an object
  const std::set<std::uint32_t>* fit_rotation_images = nullptr;  ///< drawn with fit or rotation
  std::uint32_t profile_id = 0;
  std::uint32_t resource_alignment = 1;
  std::uint32_t content_id = 0;
  std::optional<std::filesystem::path> scene_path;
  FileReads reads{};  ///< how the scene's files were resolved and named: to find the object of a
                     ///< finding, and to name its pictures and fonts as the scene named them
  /// By image id: the objects whose commands draw it. A finding about an image points at the
  /// first of them; an image that no command draws is found by its source.
  const std::map<std::uint32_t, std::vector<std::uint64_t>>* image_objects = nullptr;
};

/// The scene's members ("images.krb" when it has images, then the fonts by
/// index), or the one error that stops it; notes and warnings are appended.
[[nodiscard]] std::expected<std::vector<ResourceMember>, Diagnostic> plan_resource_encoding(
    ResourceRegistry& registry, const ResourcePlanInput& input, std::vector<Diagnostic>& diagnostics);

/// The plan of one compiled image, whose reports name it `source` (as the user named it).
[[nodiscard]] ResourcePlan describe_image_plan(const CompiledResource& resource, const std::filesystem::path& source);

/// The object a finding about image `resource_id` points at: the first object that draws it,
/// else the last object that names its source; none when no object shows it.
[[nodiscard]] std::optional<std::uint64_t> image_object(std::span<const ImageEntry> images,
                                                        const ResourcePlanInput& input, std::uint32_t resource_id);

/// Adds "; image <source>" for image `resource_id`, the source as the scene names it
/// (named_path: relative to the scene's folder, as written), and points the diagnostic at that object
/// (image_object), at the first candidate it has ("image" else).
[[nodiscard]] Diagnostic attach_image_context(Diagnostic diagnostic, std::span<const ImageEntry> images,
                                              const ResourcePlanInput& input,
                                              std::optional<std::uint32_t> resource_id,
                                              std::span<const std::string_view> property_candidates);

}  // namespace kav
