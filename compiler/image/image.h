#pragma once
// Image resources: reading picture files (PNG, JPEG, WebP, GIF, BMP and the
// maker's animation containers), converting pixels to the device's native
// layouts, and compiling images into CompiledResource records.
//
// Every failure is an ImageError that names the file. Decoding is bounded
// before any pixel buffer is made: a picture whose RGBA8 form would exceed
// kDecodeByteLimit is refused from its header, whatever its format and use.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/animation/animation.h"
#include "compiler/codec/codec.h"
#include "compiler/codec/compiled_resource.h"
#include "compiler/diagnostics/image_error.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/codec_policy.h"
#include "compiler/video/video_tools.h"

namespace kav {


/// The most bytes one decoded picture may occupy as RGBA8 (the form every use of it works
/// on): 512 MiB, so at most 128 Mi pixels in any format.
inline constexpr std::uint64_t kDecodeByteLimit = 512ull * 1024 * 1024;

/// The most pixels one working copy of a picture (resized, fitted, cropped or centred for a
/// box) may hold: 64 Mi pixels, 256 MiB as RGBA8. No screen asset of a small device comes near
/// it, while a box of 65535 x 65535 pixels would otherwise ask for 16 GiB per copy.
inline constexpr std::uint64_t kMaxWorkingPixels = 64ull * 1024 * 1024;

/// WorkingSize, naming `path` and the sizes, when a working copy of width x height would hold
/// more than kMaxWorkingPixels; none otherwise.
[[nodiscard]] std::optional<ImageError> working_size_refusal(const std::filesystem::path& path,
                                                             std::uint64_t width, std::uint64_t height);

/// A whole file's bytes, shared read-only between the values that hold them.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// ---- Decoded pictures --------------------------------------------------------

/// The channels of a decoded picture, 8 bits each. Decoders scale 16-bit
/// samples to 8 bits; palette pictures arrive expanded (with alpha when they
/// carry transparency).
enum class ChannelLayout : std::uint8_t { Grey, GreyAlpha, Rgb, Rgba };

[[nodiscard]] constexpr unsigned channel_count(ChannelLayout layout) {
  return static_cast<unsigned>(layout) + 1;
}
[[nodiscard]] constexpr bool has_alpha_channel(ChannelLayout layout) {
  return layout == ChannelLayout::GreyAlpha || layout == ChannelLayout::Rgba;
}

/// A picture in memory: rows packed top to bottom, straight alpha.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ChannelLayout layout = ChannelLayout::Rgba;
  std::vector<std::uint8_t> samples;  ///< width x height x channel_count bytes
  friend bool operator==(const DecodedImage&, const DecodedImage&) = default;
};

/// The picture as RGBA8 (4 bytes per pixel); an RGBA picture is moved, not copied.
[[nodiscard]] DecodedImage to_rgba8(DecodedImage image);

/// A picture the compiler holds before encoding.
struct RasterSource {
  struct FileBytes {
    SharedBytes bytes;
  };
  /// File bytes to be cut to a rectangle (source pixels) after decoding.
  struct CroppedFileBytes {
    SharedBytes bytes;
    CropRect crop;
  };
  struct Decoded {
    DecodedImage rgba;  ///< RGBA8
  };
  std::variant<FileBytes, CroppedFileBytes, Decoded> form;
};

// ---- Animation containers ----------------------------------------------------

/// Reads the maker's animation containers (the animation area's decoder in a
/// real compile). Failures are message texts ("not an OXA/OXB/OXA4 container").
class OxaContainerReader {
 public:
  virtual ~OxaContainerReader() = default;
  [[nodiscard]] virtual std::expected<OxaContainerInfo, std::string> summarize(
      std::span<const std::uint8_t> bytes) const = 0;
  /// Decodes every frame, one working frame at a time (visit_oxa_container_frames).
  [[nodiscard]] virtual std::expected<OxaContainerInfo, std::string> visit(
      std::span<const std::uint8_t> bytes, const OxaFrameVisitor& visit) const = 0;
};

/// The animation area's reader of the maker's containers, the one a real compile passes.
[[nodiscard]] const OxaContainerReader& animation_container_reader();

class DecodeBudget;
class PayloadCache;

class SharedResults;

/// What image compiles use besides their arguments: the animation import's
/// container reader (null: containers are refused), the budget that the decoded
/// pictures of the whole process share (null: each picture is bounded on its own only),
/// the payload cache of whoever runs the compiles (null: nothing is memoised) and the
/// results that the scenes of one project compile share (null: each scene makes its own).
/// What a compile reads the pictures through is its own: each call that reads takes it.
struct ImageServices {
  const OxaContainerReader* containers = nullptr;
  DecodeBudget* decode_budget = nullptr;
  PayloadCache* payload_cache = nullptr;
  SharedResults* shared = nullptr;
};

// ---- Decoding and probing ----------------------------------------------------

/// Whether the bytes hold more than one frame (GIF, WebP, a container) or an
/// animated PNG. Never fails: anything unreadable is not animated. A null
/// `containers` reads no container.
[[nodiscard]] bool is_animated_image_data(std::span<const std::uint8_t> bytes,
                                          const OxaContainerReader* containers);

struct ImageDimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageDimensions&, const ImageDimensions&) = default;
};

/// The pixel size of a picture file from its header, without decoding pixels.
/// In a workspace the content decides the format; on disk the extension does.
[[nodiscard]] ImageResult<ImageDimensions> read_image_dimensions(const FileReads& reads,
    const std::filesystem::path& path, const OxaContainerReader* containers);

/// A picture's format ("PNG", "JPEG", "GIF", "WebP" or "BMP") and size, as a probe tells
/// them: the format the content's signature names, else the one the file extension names;
/// the size from the header alone or, with `decode`, from decoding the whole picture.
struct PictureProbe {
  std::string_view format;
  ImageDimensions size;
};

/// None when neither the content nor the extension names a format the decoders read.
/// `path` names the file in errors and gives the extension.
[[nodiscard]] std::optional<ImageResult<PictureProbe>> probe_picture_bytes(const std::filesystem::path& path,
                                                                           std::span<const std::uint8_t> bytes,
                                                                           bool decode);

/// The picture in `bytes`, its format found from the content; a container
/// gives its first frame as RGBA8. `path` only names the file in errors.
[[nodiscard]] ImageResult<DecodedImage> decode_image_bytes(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
    const OxaContainerReader* containers);

/// The source's pixels: decoded, then cropped (the rectangle clamped to the picture).
[[nodiscard]] ImageResult<DecodedImage> materialize_raster_source(
    RasterSource source, const std::filesystem::path& path, const OxaContainerReader* containers);

/// A picture's size and the box around its pixels whose alpha is not 0.
struct OpaqueBounds {
  std::uint32_t image_width = 0, image_height = 0;
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const OpaqueBounds&, const OpaqueBounds&) = default;
};

/// The opaque box of a file's first frame (the whole picture when nothing is
/// opaque); none when the file cannot be read or decoded or has no pixels.
[[nodiscard]] std::optional<OpaqueBounds> image_opaque_bounds(
    const FileReads& reads, const std::filesystem::path& path, const OxaContainerReader* containers);
/// image_opaque_bounds with the services' container reader, through their shared store when
/// there is one: the scenes of a project compile decode each file for it once.
[[nodiscard]] std::optional<OpaqueBounds> image_opaque_bounds(const FileReads& reads,
                                                              const std::filesystem::path& path,
                                                              const ImageServices& services);
/// is_animated_image_data of a whole file (unreadable: not animated), through the services'
/// shared store when there is one, so that each file is looked at once per project compile.
[[nodiscard]] bool is_animated_image_file(const FileReads& reads, const std::filesystem::path& path,
                                          const ImageServices& services);

// ---- Pixel conversion ----------------------------------------------------------
//
// The operations below take RGBA8 pixels (4 bytes each, straight alpha, rows
// packed). Buffers shorter than their stated size are the caller's mistake.

/// A picture in one of the device's native layouts.
struct ConvertedPixels {
  std::uint32_t stride = 0;       ///< bytes per row, a multiple of the stride alignment
  std::uint32_t aux = 0;          ///< offset of the a8 alpha plane (rgb565_a8), else 0
  std::uint8_t pixel_format = 0;  ///< catalog code of the common enum pixel_format
  std::uint8_t alpha_mode = 0;    ///< catalog code of the common enum alpha_mode
  std::vector<std::uint8_t> bytes;  ///< height rows of stride bytes (padding 0), then any a8 plane
  friend bool operator==(const ConvertedPixels&, const ConvertedPixels&) = default;
};

/// `row_bytes` rounded up to a multiple of `alignment` (a power of two; 0 and 1 do not pad).
[[nodiscard]] std::uint64_t aligned_stride(std::uint64_t row_bytes, std::uint32_t alignment);

/// The bytes of a native buffer: `height` rows of the aligned stride, plus a
/// width x height a8 plane when asked; none when that passes 4 GiB - 1, which
/// the record's 32-bit sizes cannot describe.
[[nodiscard]] std::optional<std::uint32_t> native_buffer_size(std::uint64_t width,
                                                              std::uint64_t height,
                                                              unsigned bytes_per_pixel,
                                                              bool a8_plane,
                                                              std::uint32_t alignment);

/// 5-6-5 little-endian (rgb565 / opaque); with alpha, followed by an a8 plane
/// of width x height bytes (rgb565_a8 / a8_plane, `aux` = height x stride).
[[nodiscard]] ConvertedPixels convert_rgb565(
    std::span<const std::uint8_t> rgba, std::uint16_t width,
    std::uint16_t height, bool with_alpha, std::uint32_t stride_alignment);
/// Blue, green, red (rgb888 / opaque); with alpha blue, green, red, alpha (argb8888 / straight).
[[nodiscard]] ConvertedPixels convert_rgb888(
    std::span<const std::uint8_t> rgba, std::uint16_t width,
    std::uint16_t height, bool with_alpha, std::uint32_t stride_alignment);
/// Blue, green, red, alpha in every case (argb8888, straight or opaque).
[[nodiscard]] ConvertedPixels convert_argb8888(
    std::span<const std::uint8_t> rgba, std::uint16_t width,
    std::uint16_t height, bool with_alpha, std::uint32_t stride_alignment);

/// The first `height` rows of `buffer` without their padding. When the stride
/// is the row length the buffer's own bytes are returned; otherwise the rows
/// are copied into `storage` and the result borrows it.
[[nodiscard]] std::span<const std::uint8_t> pack_rows(std::span<const std::uint8_t> buffer,
                                                      std::size_t stride, std::size_t row_bytes,
                                                      std::size_t height,
                                                      std::vector<std::uint8_t>& storage);

/// True when some pixel's alpha is not 255.
[[nodiscard]] bool has_alpha(std::span<const std::uint8_t> rgba);
/// True when every pixel's colour is a 5-6-5 value expanded by bit replication.
[[nodiscard]] bool is_rgb565_exact(std::span<const std::uint8_t> rgba);
/// True when some pixel has alpha 0 and a colour that is not black.
[[nodiscard]] bool needs_alpha_trim(std::span<const std::uint8_t> rgba);
/// A copy in which every pixel of alpha 0 is black.
[[nodiscard]] std::vector<std::uint8_t> alpha_trim(std::span<const std::uint8_t> rgba);
/// Every alpha becomes (opacity x alpha + 127) div 255.
void bake_opacity(std::span<std::uint8_t> rgba, std::uint8_t opacity);
/// Every colour channel becomes ((255 - dim) x value + 127) div 255; alpha is kept.
void apply_pressed_dim(std::span<std::uint8_t> rgba, std::uint8_t dim);

/// Ordered (4 x 4 Bayer) dithering before an RGB565 conversion, only where
/// it helps: opaque pixels in gentle gradients, never flat areas, sharp edges
/// or pixels next to transparency. Returns the number of pixels whose 5-6-5
/// value changed; when none did, the buffer is left exactly as it was.
std::size_t dither_rgb565(std::span<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

/// One frame of an animation: RGBA8 pixels and how long it shows (ms, at least 1).
struct AnimatedFrame {
  std::vector<std::uint8_t> rgba;
  std::uint64_t duration_ms = 1;
  friend bool operator==(const AnimatedFrame&, const AnimatedFrame&) = default;
};

/// The frames of an animation in order, with its loop count (0 plays forever).
struct AnimatedFrames {
  std::vector<AnimatedFrame> frames;
  std::uint16_t loop_count = 0;
};

/// The most frames one animated source may hold: as many as a native animation can show.
inline constexpr std::uint64_t kMaxAnimationSourceFrames = 65535;

/// The frames of an animated source (a container, GIF, APNG or WebP) at exactly width x
/// height (resized with Lanczos-3 when the source differs), each lasting at least 1 ms; with
/// `max_fps` above 0 a kept frame absorbs the frames after it until it lasts 1000 / max_fps
/// ms. A source of more than kMaxAnimationSourceFrames frames, or whose kept frames would
/// pass kMaxDecodedAnimationBytes, is refused as AnimationLimit.
[[nodiscard]] ImageResult<AnimatedFrames> extract_animated_frames(std::span<const std::uint8_t> bytes,
                                                                  std::uint16_t width, std::uint16_t height,
                                                                  const std::filesystem::path& path,
                                                                  std::uint16_t max_fps);

// ---- Native animation payload -------------------------------------------------

/// How encode_native_animation codes the frames.
struct NativeAnimationOptions {
  SurfaceFormat surface = SurfaceFormat::Rgb565;  ///< the target's scene pixel format
  std::uint16_t loop_count = 0;                   ///< copied into the header; 0 plays forever
  bool jpeg_frames = false;      ///< every frame one whole-frame JPEG (with its alpha when transparent)
  std::uint8_t jpeg_quality = 85;
  bool lenient_patches = false;  ///< accept slightly larger multi-patch layouts that cover fewer pixels
  bool native_patches = false;   ///< try raw native patches where they beat QOI
  std::uint8_t native_min_savings_percent = 0;  ///< the share of the payload native patches must save
};

/// The `anim_qoi` resource of frames of width x height RGBA pixels (each width x height x 4
/// bytes), in play order. Refused as AnimationLimit (naming `name`) when no frame is left,
/// past 65535 frame entries or a 32-bit payload.
[[nodiscard]] ImageResult<CompiledResource> encode_native_animation(std::span<const FrameView> frames,
                                                                    std::uint16_t width, std::uint16_t height,
                                                                    const NativeAnimationOptions& options,
                                                                    std::string_view name);
/// The device memory that playing an animation resource needs: its frame buffer (twice for
/// JPEG frames) and inflate workspace, or an OXA4 file's working buffers.
[[nodiscard]] std::uint64_t animation_runtime_bytes(const CompiledResource& resource);

// ---- Animation resource compile -------------------------------------------------

/// How an animation is encoded: native only, OXA4 first (unbounded or bounded), or the
/// automatic policies that weigh native, JPEG frames, spans and OXA4.
enum class AnimationPolicy : std::uint8_t { Default = 0, Oxa4 = 1, Oxa4Bounded = 2, Auto = 3, Speed = 4, Size = 5 };

/// The chosen encoding and, when JPEG frames won under Size, the native one to fall back on.
struct AnimationEncoding {
  CompiledResource chosen;
  std::optional<CompiledResource> fallback;
};

/// The native payload of the frames under `policy`, or JPEG frames where the policy finds
/// them small enough (or the caller asks for them).
[[nodiscard]] ImageResult<AnimationEncoding> encode_animation_with_policy(
    std::span<const FrameView> frames, std::uint16_t width, std::uint16_t height, SurfaceFormat surface,
    std::uint16_t loop_count, std::string_view name, bool jpeg_frames, std::uint8_t jpeg_quality,
    AnimationPolicy policy, const AutoCodecConfig& config);
/// encode_animation_with_policy without the fallback.
[[nodiscard]] ImageResult<CompiledResource> encode_animation(std::span<const FrameView> frames, std::uint16_t width,
                                                             std::uint16_t height, SurfaceFormat surface,
                                                             std::uint16_t loop_count, std::string_view name,
                                                             bool jpeg_frames, std::uint8_t jpeg_quality,
                                                             AnimationPolicy policy, const AutoCodecConfig& config);
/// The OXA4 file of the frames through the payload cache when there is one (a video's never),
/// or none when the frames lie outside the OXA4 limits.
[[nodiscard]] ImageResult<std::optional<CompiledResource>> compile_oxa4_animation(const FileReads& reads,
    std::span<const FrameView> frames, std::uint16_t width, std::uint16_t height, SurfaceFormat surface,
    std::uint16_t max_fps, std::optional<std::uint8_t> bound, bool dithered, const AutoCodecConfig& config,
    const std::filesystem::path& path, PayloadCache* cache);
/// The frames of an animated source at width x height with the loop count they play with: a
/// video through ffmpeg (its frame of width x height x 2 (RGB565) or 3 bytes refused past 32
/// bits or `frame_budget` first; without options a video's defaults with `max_fps`, where 0
/// means no cap), anything else read whole and through extract_animated_frames.
[[nodiscard]] ImageResult<AnimatedFrames> decode_animated_source(const FileReads& reads,
                                                                 const std::filesystem::path& path, std::uint16_t width,
                                                                 std::uint16_t height, SurfaceFormat surface,
                                                                 std::uint16_t max_fps, std::uint32_t frame_budget,
                                                                 const std::optional<VideoOptions>& video);
/// When every row of every frame is one colour, cuts each frame to its column of row colours
/// (1 x height), or to one pixel when every frame is one colour; true when it did.
bool collapse_uniform_rows(std::vector<AnimatedFrame>& frames, std::uint16_t& width, std::uint16_t& height);

/// What compile_animation_resource is asked.
struct AnimationCompileInput {
  std::filesystem::path path;
  std::int64_t width = 0;
  std::int64_t height = 0;
  SurfaceFormat surface = SurfaceFormat::Rgb565;
  std::uint16_t max_fps = 0;       ///< the decoders' frame-rate cap; 0: none
  bool jpeg_frames = false;        ///< the caller asked for JPEG frames
  std::uint8_t jpeg_quality = 85;
  AnimationPolicy policy = AnimationPolicy::Default;
  std::uint8_t bound = 4;          ///< with Oxa4Bounded
  AutoCodecConfig config;
  std::optional<VideoOptions> video;  ///< none: a video's defaults with `max_fps`
  bool strip_allowed = false;
  FileReads reads{};                      ///< what the source is read through
  PayloadCache* payload_cache = nullptr;  ///< where an OXA4 encoding is memoised; null: nowhere
  /// Where the scenes of one project compile find an animation another already compiled
  /// from the same file with the same inputs; null: compiled here.
  SharedResults* shared = nullptr;
};

/// An animated source (video, animated GIF, PNG or WebP, or a container) as an animation
/// resource whose `alternatives` hold, in order, its span encoding, its OXA4 file and the
/// native fallback of a JPEG choice, each when produced. With a shared store, one compile
/// of each file and set of inputs serves every scene that asks (a video runs ffprobe and
/// ffmpeg once).
[[nodiscard]] ImageResult<CompiledResource> compile_animation_resource(const AnimationCompileInput& input);
/// compile_animation_resource with the fixed settings of a quick probe, alternatives dropped.
[[nodiscard]] ImageResult<CompiledResource> probe_animation_resource(const FileReads& reads,
                                                                     const std::filesystem::path& path,
                                                                     std::int64_t width, std::int64_t height,
                                                                     SurfaceFormat surface, std::uint16_t max_fps,
                                                                     bool jpeg_frames, std::uint8_t jpeg_quality);

/// A standalone OXA4 file and what a scene showing it needs to know.
struct Oxa4Export {
  std::vector<std::uint8_t> bytes;
  std::uint32_t frame_count = 0;
  std::uint16_t width = 0;   ///< the logical size of the frames
  std::uint16_t height = 0;
  std::uint8_t alpha_mode = 0;  ///< common enum `alpha_mode`
};

/// The animation at `path` as an OXA4 file for a display of `target_format` (0 rgb565,
/// 1 rgb888, 2 argb8888); a missing width or height comes from the source.
[[nodiscard]] ImageResult<Oxa4Export> export_oxa4(const FileReads& reads, const std::filesystem::path& path,
                                                  std::optional<std::uint16_t> width,
                                                  std::optional<std::uint16_t> height,
                                                  std::uint8_t target_format, std::uint16_t max_fps);

/// Ordered dithering of a whole animation for an RGB565 target: positions that are opaque
/// or transparent in every frame and, where opaque, exact or inside a gentle gradient share
/// one 4 x 4 Bayer pattern, so still areas dither alike in every frame. True when a pixel
/// changed.
bool dither_animation_frames_rgb565(std::vector<AnimatedFrame>& frames, std::uint16_t width, std::uint16_t height);

/// The frames with every colour rounded to the 5-6-5 grid the target shows,
/// so that changes the display cannot show do not count as changes. Alpha,
/// durations and frame lengths are untouched.
[[nodiscard]] std::vector<AnimatedFrame> round_frames_to_rgb565(
    const std::vector<AnimatedFrame>& frames);

/// The picture (RGBA8) resampled to exactly width x height with a 3-lobe Lanczos filter.
/// The result is allocated whole: callers refuse sizes past kMaxWorkingPixels first
/// (working_size_refusal).
[[nodiscard]] DecodedImage resize_lanczos3(const DecodedImage& rgba, std::uint32_t width,
                                           std::uint32_t height);

// ---- Candidate payloads --------------------------------------------------------

/// libjpeg encodes no side longer than this.
inline constexpr std::uint32_t kJpegMaxSide = 65500;

/// Whether a JPEG of width x height (widened to whole 16 x 16 blocks with
/// `pad_for_hardware`) stays within libjpeg's limit.
[[nodiscard]] bool jpeg_encodable(std::uint32_t width, std::uint32_t height, bool pad_for_hardware);

/// A `jpeg` payload, or with alpha a `jpeg_a8` one: the JPEG's length (u32
/// LE), the JPEG, then the run-length coded alpha of every pixel. With
/// `pad_for_hardware` the colour is widened to whole 16 x 16 blocks by
/// repeating the last column and row. The sides must be jpeg_encodable.
[[nodiscard]] std::vector<std::uint8_t> encode_jpeg_payload(std::span<const std::uint8_t> rgba,
                                                            std::uint16_t width,
                                                            std::uint16_t height, bool with_alpha,
                                                            std::uint8_t quality,
                                                            bool pad_for_hardware);
/// The `rle16_a8` payload: the colour stream's length (u32 LE), the
/// run-length coded RGB565 plane, then the run-length coded a8 plane.
[[nodiscard]] std::vector<std::uint8_t> assemble_rle16_a8(std::span<const std::uint8_t> rgb565_plane,
                                                          std::span<const std::uint8_t> a8_plane);
/// A PNG of the pixels (RGBA with alpha, else RGB), snapped to the 5-6-5 grid
/// for an RGB565 surface; `quantize` allows a lossy palette, `optimise` the
/// exhaustive DEFLATE optimiser.
[[nodiscard]] std::vector<std::uint8_t> encode_png_candidate(std::span<const std::uint8_t> rgba,
                                                             std::uint32_t width,
                                                             std::uint32_t height,
                                                             SurfaceFormat surface,
                                                             bool with_alpha, bool quantize,
                                                             bool optimise);

// ---- Codec choices and the compile entries ------------------------------------

/// The automatic policy's encoder: decode, size, dither for RGB565 when asked,
/// convert, and keep the candidate the policy accepts, else store raw.
[[nodiscard]] ImageResult<CompiledResource> choose_codec_by_policy(
    const ImageServices& services, const std::filesystem::path& path, const SharedBytes& bytes,
    const std::optional<CropRect>& crop, std::int64_t width, std::int64_t height,
    SurfaceFormat surface, const AutoCodecConfig& config, std::uint32_t stride_alignment);

/// The same policy over pixels already decoded at their target size (a baked drawing).
[[nodiscard]] ImageResult<CompiledResource> choose_codec_by_policy_for_pixels(
    const ImageServices& services, const std::filesystem::path& path, const DecodedImage& pixels,
    SurfaceFormat surface, const AutoCodecConfig& config, std::uint32_t stride_alignment);

/// A scene's request: an explicit codec, or the automatic request (QOI,
/// replaced by JPEG or PNG when allowed and smaller), with its options.
struct RequestedEncoding {
  std::variant<ImageCodecChoice, AutoCodecConfig> codec = ImageCodecChoice{};
  std::optional<CachePolicyChoice> cache_policy;
  double store_scale = 1.0;  ///< below 1 stores the image reduced
  std::uint32_t stride_alignment = 1;
  bool hardware_jpeg = false;
  std::uint8_t baked_opacity = 255;  ///< 255: none
  std::uint8_t pressed_dim = 0;      ///< 0: none
  bool dither = false;
};
[[nodiscard]] ImageResult<CompiledResource> encode_requested_codec(
    const ImageServices& services, const std::filesystem::path& path, std::int64_t width,
    std::int64_t height, SurfaceFormat surface, const RequestedEncoding& request,
    RasterSource source);

/// The explicit request of compile_full_image_resource.
struct FullImageRequest {
  ImageCodecChoice codec;
  std::optional<CachePolicyChoice> cache_policy;
  double store_scale = 1.0;
  std::uint32_t stride_alignment = 4;
  bool hardware_jpeg = false;
  std::uint8_t baked_opacity = 255;
  std::uint8_t pressed_dim = 0;
  bool dither = false;
  std::optional<CropRect> crop;
};

/// The settings texts under which the payload cache files each entry's encoding.
[[nodiscard]] std::string auto_memo_key(const AutoCodecConfig& config, SurfaceFormat surface,
                                        std::uint32_t stride_alignment,
                                        const std::optional<CropRect>& crop);
[[nodiscard]] std::string scaled_memo_key(const AutoCodecConfig& config, double store_scale,
                                          std::uint32_t stride_alignment,
                                          std::uint8_t baked_opacity);
[[nodiscard]] std::string full_memo_key(const FullImageRequest& request, SurfaceFormat surface);

/// An image file under the target's automatic policy, through the payload cache.
[[nodiscard]] ImageResult<CompiledResource> compile_image_resource(
    const FileReads& reads, const ImageServices& services, const std::filesystem::path& path, std::int64_t width,
    std::int64_t height, SurfaceFormat surface, const AutoCodecConfig& config,
    std::uint32_t stride_alignment, std::optional<CropRect> crop);
/// An image file at a target size, stored at `store_scale`, with the automatic request.
[[nodiscard]] ImageResult<CompiledResource> compile_scaled_image_resource(
    const FileReads& reads, const ImageServices& services, const std::filesystem::path& path, std::int64_t width,
    std::int64_t height, SurfaceFormat surface, const AutoCodecConfig& config, double store_scale,
    std::uint32_t stride_alignment, std::uint8_t baked_opacity);
/// An image file with an explicit codec and options, through the payload cache.
[[nodiscard]] ImageResult<CompiledResource> compile_full_image_resource(
    const FileReads& reads, const ImageServices& services, const std::filesystem::path& path, std::int64_t width,
    std::int64_t height, SurfaceFormat surface, const FullImageRequest& request);
/// The image audit's forms: the automatic policy without a crop, and an
/// explicit codec with every other option at its default and alignment 4.
[[nodiscard]] ImageResult<CompiledResource> audit_image_auto(
    const FileReads& reads, const ImageServices& services, const std::filesystem::path& path, std::int64_t width,
    std::int64_t height, SurfaceFormat surface, const AutoCodecConfig& config,
    std::uint32_t stride_alignment);
[[nodiscard]] ImageResult<CompiledResource> audit_image_full(const FileReads& reads,
                                                             const ImageServices& services,
                                                             const std::filesystem::path& path,
                                                             std::int64_t width,
                                                             std::int64_t height,
                                                             SurfaceFormat surface,
                                                             ImageCodecChoice codec);

// ---- Stored resources and the capability check ------------------------------

/// Pixels the compiler renders itself: RGBA8, straight alpha.
struct GeneratedRaster {
  std::vector<std::uint8_t> rgba;  ///< width x height x 4 bytes
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

/// The raster stored raw (store / mmap_direct) for an RGB565 surface, or as
/// RGB888 for any other; with alpha when some pixel is not opaque.
[[nodiscard]] ImageResult<CompiledResource> store_rgba_image_resource(
    const std::filesystem::path& path, const GeneratedRaster& raster,
    SurfaceFormat surface, std::uint32_t stride_alignment);
/// As store_rgba_image_resource, with the caller saying whether alpha is kept.
[[nodiscard]] ImageResult<CompiledResource> store_generated_raster(
    const std::filesystem::path& path, const GeneratedRaster& raster,
    SurfaceFormat surface, std::uint32_t stride_alignment, bool with_alpha);
/// The alpha of a PNG mask as a raw a8 plane; the mask must have an alpha
/// channel and exactly the source image's pixel size.
[[nodiscard]] ImageResult<CompiledResource> compile_alpha_mask(const FileReads& reads,
                                                               const std::filesystem::path& path, std::uint32_t width,
                                                               std::uint32_t height, std::uint32_t stride_alignment);

/// Checks every resource (with the id it is written under), in order, against the codecs and alpha modes that the
/// target's capability object lists; the first unsupported one is the error.
/// A null capability, or one without either list, restricts nothing.
[[nodiscard]] ImageResult<void> check_resource_capability(
    std::span<const ResourceMemberItem> resources,
    const nlohmann::json* capability);

}  // namespace kav
