// The image rules: checks made before any file is read, the automatic codec
// resolution that decides which requests share a memo entry, the source kind
// (animated or still), the choice of compiler, the pressed dim and the
// registration. A failure before registration leaves no image behind.

#include "compiler/scene/context/image_rules.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/support/path.h"
#include "compiler/scene/context/registry_codes.h"
#include "compiler/vector/svg_raster_resource.h"
#include "compiler/vector/vector.h"
#include "compiler/video/video_tools.h"
#include "format/common.h"

namespace kav {

// Belongs to one registry through its request_memo. Only successful requests are stored, so a
// request that failed is checked and compiled again.
struct ImageRuleMemo {
  std::map<std::string, ImageSourceResult> results;  ///< keyed by the resolved request's text
};

// Defined here because ImageRuleMemo is complete only in this file; elsewhere the registry can
// hold the pointer without knowing the type.
void ImageRuleMemoDeleter::operator()(ImageRuleMemo* memo) const noexcept { delete memo; }

namespace {

using Kind = ImageCodecChoice::Kind;

constexpr std::uint8_t kArgb8888 = 2;

// The resolved request as one text: every member of the request and every
// resolved member, doubles in hexadecimal so that equal means bit-equal.
class RequestKey {
 public:
  // The length before the value keeps the text unambiguous even when a value contains the
  // separators. A fit of "a;b" is written as "svg_fit=3:a;b;", so a path or element id cannot
  // imitate the start of another member.
  RequestKey& add(std::string_view name, std::string_view value) {
    text_ += name;
    text_ += '=';
    text_ += std::to_string(value.size());
    text_ += ':';
    text_ += value;
    text_ += ';';
    return *this;
  }
  RequestKey& add(std::string_view name, std::uint64_t value) {
    return add(name, std::string_view(std::to_string(value)));
  }
  // The %a form loses no bits, unlike a short decimal form: 0.1 and the next larger double give
  // different texts. Zero and minus zero also differ, which at worst costs a second compile.
  RequestKey& add(std::string_view name, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return add(name, std::string_view(buffer));
  }
  // A missing value is written as "-" and a present one gets a leading "+" if it is a string or
  // path. An element id that is itself "-" therefore becomes "+-" and stays distinct from no id at
  // all, and an empty string becomes "+".
  template <typename T>
  RequestKey& add_optional(std::string_view name, const std::optional<T>& value) {
    if (!value) return add(name, std::string_view("-"));
    if constexpr (std::is_same_v<T, std::string>) return add(name, std::string_view("+" + *value));
    else if constexpr (std::is_same_v<T, std::filesystem::path>) return add(name, std::string_view("+" + value->native()));
    else if constexpr (std::is_floating_point_v<T>) return add(name, static_cast<double>(*value));
    else return add(name, static_cast<std::uint64_t>(*value));
  }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Writes the request part of the memo key. Whatever in the request can change the compiled result
// has to be written here, otherwise two different requests would be served the same image. A
// missing group leaves a "-" marker, so its absence is part of the key too. Sizes go in as
// requested, before any clamping.
void add_request_members(RequestKey& key, const ImageRequest& request) {
  key.add("source", std::string_view(request.source.native()));
  if (request.video) {
    const VideoOptions& v = *request.video;
    key.add("video_start_ms", std::uint64_t{v.video_start_ms})
        .add_optional("video_duration_ms", v.video_duration_ms)
        .add("video_fit", std::uint64_t{static_cast<std::uint8_t>(v.video_fit)})
        .add("video_loop_count", std::uint64_t{v.video_loop_count})
        .add("video_max_decoded_bytes", v.video_max_decoded_bytes)
        .add("video_max_frames", std::uint64_t{v.video_max_frames})
        .add_optional("max_fps", v.max_fps);
  } else {
    key.add("video", std::string_view("-"));
  }
  if (request.svg_raster) {
    key.add("svg_fit", std::string_view(request.svg_raster->fit))
        .add("svg_x", request.svg_raster->position_x)
        .add("svg_y", request.svg_raster->position_y);
  } else {
    key.add("svg_raster", std::string_view("-"));
  }
  key.add_optional("svg_element", request.svg_element).add_optional("morph_to", request.morph_to);
  if (request.svg_canvas)
    key.add("canvas_w", request.svg_canvas->first).add("canvas_h", request.svg_canvas->second);
  else
    key.add("canvas", std::string_view("-"));
  key.add("width", request.width).add("height", request.height);
  if (request.crop)
    key.add("crop_x", std::uint64_t{request.crop->x})
        .add("crop_y", std::uint64_t{request.crop->y})
        .add("crop_w", std::uint64_t{request.crop->width})
        .add("crop_h", std::uint64_t{request.crop->height});
  else
    key.add("crop", std::string_view("-"));
  key.add("pressed_dim", std::uint64_t{request.pressed_dim})
      .add("compact_animation", std::uint64_t{request.compact_animation});
}

std::string codec_key_text(const ImageCodecChoice& codec) {
  return std::to_string(static_cast<unsigned>(codec.kind)) + "/" + std::to_string(codec.quality);
}

// What every form of the resolved request shares beside its encoding.
struct ResolvedCommon {
  // Tells whether dithering takes effect, while the next field tells whether the object itself
  // asked for it. Both go into the key because a JPEG that refuses dithering is an error in the
  // second case, but is compiled again without it when only the profile asked.
  bool dither_applies = false;
  std::uint8_t dither = 0;
  std::uint8_t pixel_format = 0;
  // 0xFF stands for no baking; any other value makes the checks force the store codec.
  std::uint8_t baked_opacity = 0xFF;
};

// Used for still and animated requests alike. The first letter of the encoding text, E for a
// settled codec, A for an automatic choice and N for an animation, keeps the three forms from
// matching each other.
std::string resolved_key(const ImageRequest& request, const std::string& encoding,
                         const ResolvedCommon& common) {
  RequestKey key;
  add_request_members(key, request);
  key.add("encoding", std::string_view(encoding))
      .add("dither_applies", std::uint64_t{common.dither_applies})
      .add("dither", std::uint64_t{common.dither})
      .add("pixel_format", std::uint64_t{common.pixel_format})
      .add("baked_opacity", std::uint64_t{common.baked_opacity});
  return key.text();
}

std::string cache_key_text(const std::optional<CachePolicyChoice>& policy) {
  return policy ? std::to_string(static_cast<unsigned>(*policy)) : "-";
}

bool is_svg_source(const std::filesystem::path& path) { return has_svg_extension(path); }

// Codes other than 1 and 2 fall through to RGB565, so this function does not reject an unknown
// code.
SurfaceFormat surface_of(std::uint8_t pixel_format) {
  if (pixel_format == 1) return SurfaceFormat::Rgb888;
  if (pixel_format == kArgb8888) return SurfaceFormat::Argb8888;
  return SurfaceFormat::Rgb565;
}

// Clamps instead of casting, because a side above the signed maximum would otherwise turn
// negative: 2^63 becomes 2^63 - 1.
std::int64_t signed_side(std::uint64_t side) {
  return side > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : static_cast<std::int64_t>(side);
}

ImageError opacity_error(const ImageRequest& request, std::uint8_t opacity, std::string reason) {
  return ImageError{ImageError::OpacityBakeUnsupported{request.source, opacity, std::move(reason)}};
}

// Frame classification: whether animation frames are JPEG, and their quality.
std::pair<bool, std::uint8_t> classify_animation_codec(const ImageRuleOptions& options,
                                                       const AutoCodecConfig& config,
                                                       std::uint8_t effective_quality,
                                                       std::uint8_t codec_quality) {
  // The returned pair says whether the frames are JPEG and at which quality. A recognised
  // animation_codec name decides first; without one, the object's still codec does, so a plain
  // JPEG codec also gives JPEG frames at that codec's own quality.
  const std::string_view name =
      options.animation_codec ? std::string_view(*options.animation_codec) : std::string_view();
  if (options.animation_codec && name == "jpeg") return {true, effective_quality};
  // Without a hardware decoder in the target's settings, this name falls back to frames that are
  // not JPEG instead of failing.
  if (options.animation_codec && name == "hardware_jpeg")
    return config.hardware_jpeg ? std::pair{true, effective_quality} : std::pair{false, codec_quality};
  if (options.animation_codec && (name == "oxa4" || name == "oxa4_bounded" || name == "lossless"))
    return {false, codec_quality};
  return {options.codec && options.codec->kind == Kind::Jpeg, codec_quality};
}

// The class is settled by the most specific setting present: the animation codec, then the
// object's codec, then the profile's policy. A Speed codec gives 4 even under a Size policy, while
// "oxa4" gives 1 whatever the other two say. Classes 3 to 5 are the ones record_image_usage counts
// as policy driven, so an explicit animation codec must stay at 2 or below.
AnimationEncodingClass animation_class(const ImageRuleOptions& options,
                                       const std::optional<ImageCodecChoice>& codec,
                                       ImageCodecPolicy policy, bool frames_jpeg) {
  if (options.animation_codec) {
    if (*options.animation_codec == "oxa4") return 1;
    if (*options.animation_codec == "oxa4_bounded") return 2;
    return 0;
  }
  // JPEG frames get class 0 before the policy is looked at, which keeps them out of the
  // policy-driven classes.
  if (frames_jpeg) return 0;
  if (codec) {
    if (codec->kind == Kind::Speed) return 4;
    if (codec->kind == Kind::Size) return 5;
    return 0;
  }
  switch (policy) {
    case ImageCodecPolicy::Auto: return 3;
    case ImageCodecPolicy::Speed: return 4;
    case ImageCodecPolicy::Size: return 5;
    case ImageCodecPolicy::Default: break;
  }
  return 0;
}

// The first catalog name whose code the compiled codec carries, as a choice
// for the dimmed second compile; "store" when none matches.
ImageCodecChoice choice_for_compiled_codec(std::uint8_t codec, std::uint8_t jpeg_quality) {
  struct Row {
    std::uint32_t code;
    Kind kind;
  };
  // Both JPEG codes map to the one JPEG kind, because an ImageCodecChoice has no separate kind
  // here for JPEG with alpha.
  const Row rows[] = {
      {common::codec::store, Kind::Store},     {common::codec::qoi, Kind::Qoi},
      {common::codec::rle16, Kind::Rle16},     {common::codec::rle16_a8, Kind::Rle16A8},
      {common::codec::rle32, Kind::Rle32},     {common::codec::png, Kind::Png},
      {common::codec::jpeg, Kind::Jpeg},       {common::codec::jpeg_a8, Kind::Jpeg},
  };
  for (const Row& row : rows)
    if (row.code == codec)
      return row.kind == Kind::Jpeg ? ImageCodecChoice::jpeg(jpeg_quality) : ImageCodecChoice{row.kind, 0};
  // Also reached for codes that are not in the table, so the caller gets a usable choice in each
  // case.
  return ImageCodecChoice{Kind::Store, 0};
}

// The image encoders a baked SVG goes through: the raster is already RGBA.
class DecodedRasterEncoders final : public SvgRasterEncoders {
 public:
  // Keeps only a reference, so the services must outlive this object. compile_request meets this
  // by using it as a local for a single call.
  explicit DecodedRasterEncoders(const ImageServices& services) : services_(services) {}

  // Takes no opacity or dim, unlike encode_requested.
  ImageResult<CompiledResource> encode_by_policy(const std::filesystem::path& source,
                                                 const RgbaRaster& pixels, SurfaceFormat surface,
                                                 const AutoCodecConfig& config,
                                                 std::uint32_t row_alignment) const override {
    // The target's policy, as for a picture file of this size: store, run-length, QOI or PNG.
    const DecodedImage image{pixels.width, pixels.height, ChannelLayout::Rgba, pixels.pixels};
    return choose_codec_by_policy_for_pixels(services_, source, image, surface, config, row_alignment);
  }

  ImageResult<CompiledResource> encode_requested(const std::filesystem::path& source,
                                                 const RgbaRaster& pixels, SurfaceFormat surface,
                                                 ImageCodecChoice codec, const AutoCodecConfig& config,
                                                 std::uint32_t row_alignment, std::uint8_t opacity,
                                                 std::uint8_t dim) const override {
    // config is the plan's own copy of the settings, so image_dither already holds the outcome of
    // the dither checks and not the raw profile value.
    RequestedEncoding request;
    request.codec = codec;
    request.stride_alignment = row_alignment;
    request.hardware_jpeg = config.hardware_jpeg;
    request.dither = config.image_dither;
    request.baked_opacity = opacity;
    request.pressed_dim = dim;
    return encode(source, pixels, surface, request);
  }

 private:
  ImageResult<CompiledResource> encode(const std::filesystem::path& source, const RgbaRaster& pixels,
                                       SurfaceFormat surface, const RequestedEncoding& request) const {
    // The raster was drawn at its final size, so its own width and height are handed on as the
    // requested size.
    DecodedImage image{pixels.width, pixels.height, ChannelLayout::Rgba, pixels.pixels};
    return encode_requested_codec(services_, source, pixels.width, pixels.height, surface, request,
                                  RasterSource{RasterSource::Decoded{std::move(image)}});
  }

  const ImageServices& services_;
};

// Everything the compile steps need, settled by the checks.
struct CompilePlan {
  SurfaceFormat surface = SurfaceFormat::Rgb565;
  // Empty means the automatic choice under settings.policy. Baked opacity replaces an empty value
  // with Store.
  std::optional<ImageCodecChoice> codec;
  // A copy of the registry's configuration with the object's overrides applied, so one object's
  // quality or policy does not leak into the next.
  AutoCodecConfig settings;
  bool animated = false;
  bool frames_jpeg = false;
  // Counts only when frames_jpeg is set; otherwise the memo key writes "-" in its place.
  std::uint8_t frame_quality = 0;
  std::uint8_t effective_quality = 0;
  AnimationEncodingClass encoding_class = 0;
};

// Compiles a still raster with one given codec. It serves both an object that names its codec and
// the second, dimmed compile of any other still raster. Codec, dim and dither are parameters, and
// not read from the plan or the request, because the two calls differ in them.
ImageResult<CompiledResource> compile_with_codec(const FileReads& reads, const ResourceRegistry& registry,
                                                 const ImageRuleServices& services,
                                                 const ImageRequest& request,
                                                 const ImageRuleOptions& options,
                                                 const CompilePlan& plan, ImageCodecChoice codec,
                                                 std::uint8_t dim, bool dither) {
  FullImageRequest full;
  full.codec = codec;
  full.store_scale = options.store_scale;
  full.stride_alignment = registry.stride_alignment;
  full.hardware_jpeg = plan.settings.hardware_jpeg;
  full.baked_opacity = options.baked_opacity;
  full.pressed_dim = dim;
  full.dither = dither;
  full.crop = request.crop;
  auto compiled = compile_full_image_resource(reads, services.images, request.source, signed_side(request.width),
                                              signed_side(request.height), plan.surface, full);
  // Only this one kind of error leads to a second try; any other failure is returned as it is.
  const bool dither_refused =
      !compiled && std::holds_alternative<ImageError::DitherUnsupported>(compiled.error().detail);
  // A JPEG cannot keep a dither the profile asked for; only the object's own
  // `dither` member makes that an error.
  if (dither_refused && codec.kind == Kind::Jpeg && !options.dither) {
    full.dither = false;
    return compile_full_image_resource(reads, services.images, request.source, signed_side(request.width),
                                       signed_side(request.height), plan.surface, full);
  }
  return compiled;
}

ImageResult<CompiledResource> compile_vector(const FileReads& reads, const ImageRequest& request,
                                             const ImageRuleOptions& options) {
  // Vector output has no place for pixel settings, so they are refused instead of being ignored.
  // Baked opacity needs no test here, because the caller has already turned it away for vectors.
  if (options.pixel_format == kArgb8888) return std::unexpected(vector_error("SVG rendering requires an RGB565 or RGB888 scene"));
  if (options.codec || options.store_scale != 1.0 || options.cache_policy)
    return std::unexpected(
        vector_error("SVG paths do not accept raster codec, cache_policy or store_scale overrides"));
  // The view points into the request's own string, which outlives the calls below.
  const std::optional<std::string_view> element =
      request.svg_element ? std::optional<std::string_view>(*request.svg_element) : std::nullopt;
  // A canvas takes precedence, and its compiler receives the optional morph target itself. Without
  // a canvas, the presence of a morph target picks between the two remaining compilers.
  if (request.svg_canvas) {
    const auto [cw, ch] = *request.svg_canvas;
    // Compared in 64 bits first, because the casts below would turn a width of 2^32 into 0.
    if (cw > 0xFFFFFFFFu || ch > 0xFFFFFFFFu) return std::unexpected(ImageError{ImageError::SizeRange{request.source}});
    return compile_svg_canvas_vector(reads, request.source, request.morph_to, element, static_cast<std::uint32_t>(cw),
                                     static_cast<std::uint32_t>(ch));
  }
  if (!request.morph_to) return compile_svg_vector(reads, request.source, element);
  return compile_svg_morph_vector(reads, request.source, *request.morph_to, element);
}

// Picks the compiler for a request that passed the checks. The order of the tests is part of the
// logic: a baked SVG also has an SVG source, so it has to be caught before the vector branch. Only
// the baked SVG is dimmed here; for other images the caller applies pressed_dim afterwards.
ImageResult<CompiledResource> compile_request(const FileReads& reads, const ResourceRegistry& registry,
                                              const ImageRuleServices& services,
                                              const ImageRequest& request,
                                              const ImageRuleOptions& options, const CompilePlan& plan,
                                              bool dither_applies) {
  if (request.svg_raster) {
    // Guards the two casts below, which would otherwise drop the upper bits of a large side.
    if (request.width > 0xFFFFFFFFu || request.height > 0xFFFFFFFFu)
      return std::unexpected(ImageError{ImageError::SizeRange{request.source}});
    SvgRasterRequest raster;
    raster.width = static_cast<std::uint32_t>(request.width);
    raster.height = static_cast<std::uint32_t>(request.height);
    raster.surface = plan.surface;
    raster.row_alignment = registry.stride_alignment;
    raster.fit = SvgFit{request.svg_raster->fit, request.svg_raster->position_x, request.svg_raster->position_y};
    raster.element_id = request.svg_element;
    raster.codec = plan.codec;
    raster.opacity = options.baked_opacity;
    // The dim goes straight into the rasterising step, which is why the caller skips its own
    // dimming for these requests.
    raster.dim = request.pressed_dim;
    const DecodedRasterEncoders encoders(services.images);
    return compile_svg_raster_resource(reads, request.source, raster, plan.settings, encoders);
  }
  if (is_svg_source(request.source)) return compile_vector(reads, request, options);
  if (plan.animated) {
    // A null animation service is a valid setup: stills and vectors still compile, and only an
    // animated source is turned into an error.
    if (services.animations == nullptr)
      return std::unexpected(ImageError{
          ImageError::Decode{request.source, "animated images cannot be compiled in this build"}});
    AnimationCompileRequest animation{request.source, request.width, request.height, plan.surface,
                                      options.max_fps, plan.settings, plan.encoding_class,
                                      plan.frames_jpeg, plan.frame_quality, request.video,
                                      request.compact_animation};
    animation.shared = services.images.shared;
    animation.reads = reads;
    return services.animations->compile_animation_resource(animation);
  }
  if (plan.codec && plan.codec->is_selection_policy()) {
    // The scaled compile is a separate entry because compile_image_resource has no parameter for a
    // store scale.
    if (plan.codec->kind == Kind::Size && options.store_scale < 1.0)
      return compile_scaled_image_resource(reads, services.images, request.source, signed_side(request.width),
                                           signed_side(request.height), plan.surface, plan.settings,
                                           options.store_scale, registry.stride_alignment,
                                           options.baked_opacity);
    return compile_image_resource(reads, services.images, request.source, signed_side(request.width),
                                  signed_side(request.height), plan.surface, plan.settings,
                                  registry.stride_alignment, request.crop);
  }
  // With no codec the choice is left to plan.settings, where the policy still has its configured
  // value.
  if (!plan.codec)
    return compile_image_resource(reads, services.images, request.source, signed_side(request.width),
                                  signed_side(request.height), plan.surface, plan.settings,
                                  registry.stride_alignment, request.crop);
  // The dim is 0 on purpose: the caller compiles a second time with the real value once it knows
  // which codec was used.
  return compile_with_codec(reads, registry, services, request, options, plan, *plan.codec, 0, dither_applies);
}

// Gives a repeated request its result without compiling. The cached reference is only a way to the
// image id; the reference returned is worked out anew. A fresh request thus gets an entry of its
// own for the same image, and a shared one gets the common entry, which is created now if the
// first use was a fresh one.
ImageResult<ImageSourceResult> serve_from_memo(ResourceRegistry& registry, const ImageSourceResult& cached,
                                               bool fresh) {
  // A memo entry always names a reference this registry gave out.
  if (cached.reference >= registry.resource_refs.size()) std::abort();
  const std::uint32_t image_id = registry.resource_refs[cached.reference].resource_id;
  auto reference = register_image_reference(registry, image_id, fresh);
  if (!reference) return std::unexpected(std::move(reference.error()));
  return ImageSourceResult{*reference, cached.resource};
}

}  // namespace

// Despite its name it loads nothing for the caller: it answers whether the source is a video or an
// animated image. The image test runs only when the video test says no.
bool load_image_for_object(const FileReads& reads, const std::filesystem::path& path, const ImageServices& images) {
  return is_video_file(reads, path) || is_animated_image_file(reads, path, images);
}

// Takes one object's image from request to registered reference. Rules that need only the request
// come first, then the memo lookup for stills, the probe of the source, the rules for animations
// with their own lookup, the compile, the dim, the cache policy and last the registration. Checks
// placed before a lookup also hold for repeated requests, so a new rule must either stand there or
// depend only on values in the key.
ImageResult<ImageSourceResult> check_image_resource_rules(const FileReads& reads, ResourceRegistry& registry,
                                                          const ImageRuleServices& services,
                                                          const ImageRequest& request,
                                                          const ImageRuleOptions& options) {
  // Created on first use, so a registry that sees no images carries no memo.
  if (!registry.request_memo) registry.request_memo.reset(new ImageRuleMemo);
  auto& memo = registry.request_memo->results;
  const AutoCodecConfig& config = registry.codec_config;
  const bool svg = is_svg_source(request.source);

  // A baked SVG has a fixed size and no vector output, so morphing, a vector canvas and a store
  // scale are all refused with it.
  if (request.svg_raster &&
      (!svg || request.morph_to || request.svg_canvas || options.store_scale != 1.0))
    return std::unexpected(vector_error(
        "static SVG raster requires an SVG source, content layout and store_scale 1 without morphing"));
  // An element id that is present but empty is an error, and is not treated like a missing one.
  if (request.svg_element && (!svg || request.svg_element->empty()))
    return std::unexpected(vector_error("svg_element requires an SVG image and a non-empty element id"));

  // The object's own setting wins over the profile in both directions, and pixel formats other
  // than 0 do not dither.
  const bool dither_wanted = options.dither.value_or(config.image_dither) && options.pixel_format == 0;
  // Only provisional: for an animated source the value is worked out again after the probe, by a
  // different rule.
  bool dither_applies = dither_wanted && options.store_scale == 1.0 && (!svg || request.svg_raster);

  CompilePlan plan;
  plan.surface = surface_of(options.pixel_format);
  plan.codec = options.codec;
  // Opacity can be baked only into still pixels kept raw, so vectors, other codecs and a store
  // scale are refused in turn. Animated sources are refused further down, once the probe has told
  // them apart.
  if (options.baked_opacity != 0xFF) {
    if (svg && !request.svg_raster)
      return std::unexpected(opacity_error(request, options.baked_opacity,
                                           "static raster opacity baking does not support vector images"));
    if (plan.codec && plan.codec->kind != Kind::Store)
      return std::unexpected(opacity_error(request, options.baked_opacity,
                                           "static opacity baking requires codec auto/none or codec store"));
    if (options.store_scale != 1.0)
      return std::unexpected(
          opacity_error(request, options.baked_opacity, "static opacity baking requires store_scale 1"));
    // Turns an automatic choice into Store. This also leads the request to a compile path that
    // takes the opacity; the automatic one has no parameter for it.
    plan.codec = ImageCodecChoice{Kind::Store, 0};
  }

  plan.effective_quality = options.quality.value_or(config.jpeg_quality);
  // The quality written in a JPEG codec is kept apart from the effective quality, which comes from
  // the quality option or the profile. Any other codec leaves it at 0.
  const std::uint8_t codec_quality =
      options.codec && options.codec->kind == Kind::Jpeg ? options.codec->quality : 0;
  // The product needs 128 bits: sides of 2^32 each give 2^64, which would wrap to 0 in 64 bits and
  // pass for a tiny picture below the compression threshold. Anything above the signed 64-bit
  // maximum is held at that maximum.
  const unsigned __int128 wide = static_cast<unsigned __int128>(request.width) * request.height;
  const std::uint64_t pixels = wide > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())
                                   ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                   : static_cast<std::uint64_t>(wide);
  const bool default_policy = config.policy == ImageCodecPolicy::Default;
  std::string encoding;
  if (!plan.codec) {
    // An automatic request that is sure to stay uncompressed is given the same text as an explicit
    // Store at scale 1, so both share a memo entry. With a threshold of 4096 pixels under the
    // default policy, 63 x 64 = 4032 is raw, while 64 x 64 = 4096 is not. This settles only the
    // key; plan.codec stays empty.
    const bool raw = options.pixel_format == kArgb8888 || (default_policy && config.compress_min_pixels == 0) ||
                     (default_policy && pixels < config.compress_min_pixels);
    // The cache policy is part of every form: two uses of one picture with different policies
    // are two resources, whichever comes first.
    encoding = raw ? "E:" + codec_key_text({Kind::Store, 0}) + ":" + cache_key_text(options.cache_policy) + ":" +
                         RequestKey().add("s", 1.0).text() + ":-"
                   : "A:" + std::to_string(plan.effective_quality) + ":" + cache_key_text(options.cache_policy);
  } else {
    // A selection policy reads the quality from the settings, so that quality must be in the key.
    // A fixed codec already carries its own within the codec text.
    const bool policy_quality = plan.codec->is_selection_policy();
    encoding = "E:" + codec_key_text(*plan.codec) + ":" + cache_key_text(options.cache_policy) + ":" +
               RequestKey().add("s", options.store_scale).text() + ":" +
               (policy_quality ? std::to_string(plan.effective_quality) : "-");
  }
  // Only an explicit true counts as the object's own wish; an explicit false and a missing value
  // both give 0, and dither_applies tells those apart where they matter.
  ResolvedCommon common{dither_applies, static_cast<std::uint8_t>(options.dither.value_or(false) ? 1 : 0),
                        options.pixel_format, options.baked_opacity};
  // Checked before the memo: the raw request an overlay image resolves to
  // drops the store scale, and a refusal must not depend on earlier objects.
  if (options.pixel_format == kArgb8888 && options.store_scale < 1.0)
    return std::unexpected(ImageError{ImageError::OverlayStoreScale{}});
  // This lookup can find only stills, because animations are stored under the N form. A hit saves
  // even the probe of the source file. The test for an empty memo merely spares building a key
  // that could not match.
  if (!memo.empty()) {
    if (const auto hit = memo.find(resolved_key(request, encoding, common)); hit != memo.end())
      return serve_from_memo(registry, hit->second, options.fresh_reference);
  }

  const std::string probe_key = request.source.native();
  // The answer is remembered for each path, so a source used by many objects is probed once in
  // this registry, even if the requests differ in size or codec.
  auto probed = registry.animated_sources.find(probe_key);
  if (probed == registry.animated_sources.end())
    probed = registry.animated_sources
                 .emplace(probe_key, load_image_for_object(reads, request.source, services.images))
                 .first;
  plan.animated = probed->second;
  if (plan.animated && options.cache_policy) return std::unexpected(ImageError{ImageError::AnimationCachePolicy{}});
  if (plan.animated && options.store_scale < 1.0) return std::unexpected(ImageError{ImageError::AnimationStoreScale{}});
  if (plan.animated && options.baked_opacity != 0xFF)
    return std::unexpected(opacity_error(request, options.baked_opacity,
                                         "static opacity baking does not support animated images"));
  std::tie(plan.frames_jpeg, plan.frame_quality) =
      classify_animation_codec(options, config, plan.effective_quality, codec_quality);
  // An animation's dither depends on its frames and not on the rule for stills: JPEG frames rule
  // it out. The store scale needs no second look, as a scale below 1 was refused just above.
  if (plan.animated) dither_applies = dither_wanted && !plan.frames_jpeg;
  // Only an explicit wish that cannot be met is an error. A dither that comes from the profile is
  // dropped silently, and for other pixel formats the wish has no effect.
  if (options.dither == true && options.pixel_format == 0 && !dither_applies)
    return std::unexpected(ImageError{ImageError::DitherUnsupported{
        plan.animated ? "use lossless animation frames; JPEG cannot retain the dither pattern"
                      : "use raster pixels at store_scale 1"}});

  plan.settings = config;
  plan.settings.image_dither = dither_applies;
  plan.settings.jpeg_quality = plan.effective_quality;
  // The compilers read the policy from the settings, so an object that names Speed or Size has to
  // override the profile's policy here.
  if (plan.codec && plan.codec->kind == Kind::Speed) plan.settings.policy = ImageCodecPolicy::Speed;
  if (plan.codec && plan.codec->kind == Kind::Size) plan.settings.policy = ImageCodecPolicy::Size;
  // Takes the profile's policy, not the overridden one; an object's Speed or Size reaches it
  // through the codec argument.
  plan.encoding_class = animation_class(options, plan.codec, config.policy, plan.frames_jpeg);

  std::string memo_key;
  if (plan.animated) {
    // The key must carry the animation's own dither outcome, which may differ from the one used
    // for the first lookup.
    common.dither_applies = dither_applies;
    // The bounded OXA4 class carries its bound.
    const std::string bound = plan.encoding_class == 2 ? "/4" : "";
    // Replaces the still encoding text with the values that shape an animation: quality, frame
    // rate, class and, for JPEG frames only, the frame quality.
    encoding = "N:" + std::to_string(plan.effective_quality) + ":" + std::to_string(options.max_fps) + ":" +
               std::to_string(plan.encoding_class) + bound + ":" +
               (plan.frames_jpeg ? std::to_string(plan.frame_quality) : "-");
    memo_key = resolved_key(request, encoding, common);
    if (const auto hit = memo.find(memo_key); hit != memo.end()) {
      record_image_usage(registry, registry.resource_refs.at(hit->second.reference).resource_id,
                         plan.encoding_class);
      return serve_from_memo(registry, hit->second, options.fresh_reference);
    }
  } else {
    // The same key as in the first lookup, since nothing it is built from has changed for a still.
    memo_key = resolved_key(request, encoding, common);
  }

  // Can stand after the lookup because the dim is part of the key and failed requests are not
  // stored, so no entry with a dimmed animation exists.
  if (plan.animated && request.pressed_dim != 0) return std::unexpected(ImageError{ImageError::AnimationDim{}});
  auto compiled = compile_request(reads, registry, services, request, options, plan, dither_applies);
  if (!compiled) return std::unexpected(std::move(compiled.error()));

  const bool vector = compiled->codec == common::codec::vector;
  // Dims every still that was not dimmed while rasterising. A vector has its colours changed in
  // the finished payload, which needs no second compile.
  if (request.pressed_dim != 0 && !request.svg_raster) {
    if (vector) {
      if (auto dimmed = dim_vector_payload_colors(*compiled, request.pressed_dim); !dimmed)
        return std::unexpected(std::move(dimmed.error()));
    } else {
      // The policy compilers accept no dim, so the first compile serves to find the codec and the
      // second applies the dim with it. If the automatic choice came out as QOI, the dimmed
      // picture is compiled as QOI too, instead of letting the darker pixels lead to another
      // choice.
      const ImageCodecChoice produced = choice_for_compiled_codec(compiled->codec, plan.effective_quality);
      compiled = compile_with_codec(reads, registry, services, request, options, plan, produced, request.pressed_dim,
                                    dither_applies);
      if (!compiled) return std::unexpected(std::move(compiled.error()));
    }
  }
  // Has to come after the dim, because the second compile replaces the whole resource and would
  // lose the policy.
  if (!plan.animated && !vector && options.cache_policy) {
    if (auto applied = apply_cache_policy(*compiled, *options.cache_policy); !applied)
      return std::unexpected(std::move(applied.error()));
  }

  // The first step that adds to the image list; the failures above return before it. It must also
  // precede the move below, since the registry takes its copy from compiled.
  const std::uint32_t image_id = image_resource_key(registry, *compiled);
  if (plan.animated) record_image_usage(registry, image_id, plan.encoding_class);
  auto reference = register_image_reference(registry, image_id, options.fresh_reference);
  if (!reference) return std::unexpected(std::move(reference.error()));
  ImageSourceResult result{*reference, std::move(*compiled)};
  // Stored last, so the entry names a reference that exists, which serve_from_memo relies on.
  memo.insert_or_assign(memo_key, result);
  return result;
}

// Names the object property a message should point at. The types are tested at compile time, and
// an error kind without a branch of its own, such as an opacity or vector error, is reported at
// "image". The results are string literals, so the view stays valid after the error is gone.
std::string_view image_error_property(const ImageError& error) {
  return std::visit(
      [](const auto& detail) -> std::string_view {
        using T = std::decay_t<decltype(detail)>;
        if constexpr (std::is_same_v<T, ImageError::DitherUnsupported>) return "dither";
        else if constexpr (std::is_same_v<T, ImageError::AnimationCachePolicy> ||
                           std::is_same_v<T, ImageError::InvalidCachePolicy>)
          return "cache_policy";
        else if constexpr (std::is_same_v<T, ImageError::AnimationStoreScale> ||
                           std::is_same_v<T, ImageError::OverlayStoreScale>)
          return "store_scale";
        else if constexpr (std::is_same_v<T, ImageError::AnimationDim>) return "pressed_dim";
        else if constexpr (std::is_same_v<T, ImageError::UnsupportedCodec>) return "codec";
        else if constexpr (std::is_same_v<T, ImageError::UnsupportedAnimationCodec>) return "animation_codec";
        else return "image";
      },
      error.detail);
}

std::string image_error_text(const FileReads& reads, const ImageError& error,
                             const std::optional<std::filesystem::path>& file) {
  // Works on a copy, because the paths are rewritten for display and the original is needed again
  // below.
  ImageError named = error;
  rename_detail_path(named.detail, [&](const std::filesystem::path& path) { return named_path(reads, path, file); });
  // A vector image's message names its file within the text, at a line and column.
  if (const auto* vector = std::get_if<ImageError::Vector>(&error.detail)) {
    auto& text = std::get<ImageError::Vector>(named.detail);
    rename_path_in_text(text.message, vector->path, text.path);
  }
  return named.message();
}

std::string video_error_text(const FileReads& reads, VideoError error,
                             const std::optional<std::filesystem::path>& file) {
  // The error is taken by value, so the caller's path is not changed.
  error.path = named_path(reads, error.path, file);
  return error.message();
}

// Builds the message for one object and ties it to the property the error belongs to. A refused
// dither on object 3 gets the path "$.objects[3].dither".
Diagnostic image_rule_diagnostic(const FileReads& reads, const ImageError& error, std::uint32_t object_index,
                                 const std::optional<std::filesystem::path>& file) {
  const std::string_view property = image_error_property(error);
  Diagnostic diagnostic = make_diagnostic(kResourceImageCode, image_error_text(reads, error, file));
  diagnostic = diagnostic_with_path_owned(
      std::move(diagnostic), "$.objects[" + std::to_string(object_index) + "]." + std::string(property));
  return diagnostic_with_file(diagnostic_at_property(std::move(diagnostic), object_index, property), file);
}

// Points at alpha_mask whatever the error kind, because a mask has no codec, dither or scale
// property of its own to blame.
Diagnostic image_mask_diagnostic(const FileReads& reads, const ImageError& error, std::uint32_t object_index,
                                 const std::optional<std::filesystem::path>& file) {
  Diagnostic diagnostic = make_diagnostic(kResourceImageMaskCode, image_error_text(reads, error, file));
  diagnostic = diagnostic_with_path_owned(std::move(diagnostic),
                                          "$.objects[" + std::to_string(object_index) + "].alpha_mask");
  return diagnostic_with_file(diagnostic_at_property(std::move(diagnostic), object_index, "alpha_mask"), file);
}

}  // namespace kav
