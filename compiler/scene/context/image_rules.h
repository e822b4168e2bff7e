#pragma once
// The image rules: one image source of a scene object, with the storage
// options the object asks for, becomes a registered image and a resource
// reference. The rules tie the source kind (raster file, SVG drawing, animated
// image or video) to the options, resolve the automatic codec policy, memoise
// identical requests within the scene (the same image on ten buttons compiles
// once), pick the compiler and register the result.
//
//   ImageRequest request{.source = *resolved, .width = 64, .height = 64};
//   ImageRuleOptions options{.pixel_format = 0, .codec = ImageCodecChoice{...}};
//   auto image = check_image_resource_rules(registry, services, request, options);
//   if (!image) diagnostics.push_back(image_rule_diagnostic(reads, image.error(), index, file));
//   else draw with image->reference, image->resource.width ...

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/image/image.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/video/video_tools.h"

namespace kav {

/// An SVG rendered to pixels at build time (`svg_mode` "raster").
struct SvgRasterOptions {
  std::string fit;
  double position_x = 0.5;
  double position_y = 0.5;
};

/// One image source of a scene object with its storage options.
struct ImageRequest {
  std::filesystem::path source;  ///< already resolved (resolve_path_from_base)
  std::optional<VideoOptions> video;  ///< the object's video options (parse_video_options)
  std::optional<SvgRasterOptions> svg_raster;
  std::optional<std::string> svg_element;
  std::optional<std::filesystem::path> morph_to;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> svg_canvas;  ///< `svg_layout` "canvas"
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::optional<CropRect> crop;     ///< from `__kav_trim`
  std::uint8_t pressed_dim = 0;     ///< 0: none
  /// A plainly stretched animation of the Size policy that may be stored reduced to a
  /// strip (every row one colour) and stretched back by the runtime.
  bool compact_animation = false;
};

/// The object's options beside the request.
struct ImageRuleOptions {
  std::uint8_t pixel_format = 0;  ///< 0 rgb565, 1 rgb888, 2 argb8888
  std::optional<ImageCodecChoice> codec;  ///< none: automatic; Jpeg carries its quality
  std::optional<CachePolicyChoice> cache_policy;
  double store_scale = 1.0;
  std::uint16_t max_fps = 0;
  std::optional<std::string> animation_codec;
  std::optional<std::uint8_t> quality;
  std::uint8_t baked_opacity = 0xFF;  ///< 0xFF: none
  bool fresh_reference = false;       ///< the object has a `canvas` member
  std::optional<bool> dither;         ///< the object's `dither` member
};

/// The registered image: its reference and a copy of the compiled resource.
struct ImageSourceResult {
  std::uint16_t reference = kNoResourceRef;
  CompiledResource resource;
};

/// What the animation compiler receives for an animated source.
struct AnimationCompileRequest {
  std::filesystem::path source;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  SurfaceFormat surface = SurfaceFormat::Rgb565;
  std::uint16_t max_fps = 0;
  AutoCodecConfig settings;
  AnimationEncodingClass encoding_class = 0;
  bool frames_jpeg = false;
  std::uint8_t frame_quality = 0;
  std::optional<VideoOptions> video;
  bool strip_allowed = false;  ///< the compact form may be stored as a strip
  std::uint8_t bound = 4;      ///< the error bound of the bounded OXA4 coding
  SharedResults* shared = nullptr;  ///< the compile's store shared by its scenes, if any
  FileReads reads{};                ///< what the compile reads the source through
};

/// The animation import, handed in so that tests can stand in for it.
class AnimationCompiler {
 public:
  virtual ~AnimationCompiler() = default;
  /// The animation resource of a scene's request, with its alternative encodings.
  [[nodiscard]] virtual ImageResult<CompiledResource> compile_animation_resource(
      const AnimationCompileRequest& request) const = 0;
  /// A quick sample at width x height (RGB565, fixed settings, no alternatives) that proves
  /// the source decodes and encodes.
  [[nodiscard]] virtual ImageResult<CompiledResource> probe_animation_resource(const FileReads& reads,
                                                                               const std::filesystem::path& path,
                                                                               std::uint64_t width,
                                                                               std::uint64_t height) const = 0;
};

/// What the rules call besides the image and vector compilers.
struct ImageRuleServices {
  ImageServices images;
  /// Null: animated sources are refused with a Decode error naming the file.
  const AnimationCompiler* animations = nullptr;
};

/// Checks, compiles (or finds in the memo) and registers one image request, reading its
/// files through `reads`.
[[nodiscard]] ImageResult<ImageSourceResult> check_image_resource_rules(
    const FileReads& reads, ResourceRegistry& registry, const ImageRuleServices& services,
    const ImageRequest& request, const ImageRuleOptions& options);

/// Whether a file is animated: a video by its first bytes or extension, or a
/// picture the decoder sees more than one frame in. Unreadable: not animated.
[[nodiscard]] bool load_image_for_object(const FileReads& reads, const std::filesystem::path& path,
                                         const ImageServices& images);

/// The property a rule failure is reported at: "dither", "cache_policy",
/// "store_scale", "pressed_dim", "codec", "animation_codec" or "image".
[[nodiscard]] std::string_view image_error_property(const ImageError& error);
/// The text of an image error of the scene `file`, each file it names as the user named it
/// (named_path), as the scene's findings name it.
[[nodiscard]] std::string image_error_text(const FileReads& reads, const ImageError& error,
                                           const std::optional<std::filesystem::path>& file);
/// The text of a video error of the scene `file`, the clip named as the user named it.
[[nodiscard]] std::string video_error_text(const FileReads& reads, VideoError error,
                                           const std::optional<std::filesystem::path>& file);
/// "KAVC-RS-IMAGE" with the error's text at "$.objects[<index>].<property>".
[[nodiscard]] Diagnostic image_rule_diagnostic(const FileReads& reads, const ImageError& error,
                                               std::uint32_t object_index,
                                               const std::optional<std::filesystem::path>& file);

/// "KAVC-RS-IMAGE-MASK" for an object's `alpha_mask` that image_resource_source
/// refused, at "$.objects[<index>].alpha_mask".
[[nodiscard]] Diagnostic image_mask_diagnostic(const FileReads& reads, const ImageError& error,
                                               std::uint32_t object_index,
                                               const std::optional<std::filesystem::path>& file);

}  // namespace kav
