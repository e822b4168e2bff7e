// Images: one draw item that shows one stored picture. The picture is either stored at the
// size it is drawn and copied unchanged (blit_opaque / blit_alpha), or placed, scaled,
// rotated, warped or masked by the runtime inside the object's box (blit_image_fit). Which
// of the two is the heart of this file: a copy is cheapest on the device, so every picture
// that can be stored at its drawn size is. The picture itself is compiled and registered by
// the scene's resource registry, which de-duplicates equal requests and equal payloads.

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/checks/color.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/image/image.h"
#include "compiler/scene/context/image_rules.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/context/scene_events.h"
#include "compiler/scene/lower/dynamic_binds.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/scene_images.h"
#include "compiler/scene/rig/rig_targets.h"
#include "compiler/support/json_access.h"
#include "compiler/vector/image_options.h"
#include "compiler/vector/vector.h"
#include "compiler/vector/vector_codes.h"
#include "compiler/video/video_tools.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/control_support.h"
#include "compiler/widgets/image_codes.h"
#include "compiler/widgets/image_parts.h"
#include "compiler/widgets/widget_images.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widgets.h"
#include "format/common.h"
#include "format/ksb.h"

namespace kav {

namespace {

using nlohmann::json;

// The gap between 1.0 and the next double above it. A scale that is off by no more than this, for
// example through a sum or division that should have given 1, still counts as unscaled, so the
// picture can be copied and needs no scale slot.
constexpr double kScaleEpsilon = 0x1p-52;

// Both names end up as the same stretch mode in emit(). They fill the whole box whatever the
// aspect ratio, so a picture stored at the size of its box already looks as it should and needs no
// placing at run time.
bool image_fit_is_plain(std::string_view fit) { return fit == "fill" || fit == "stretch"; }

/// round(value x factor) half away from zero, clamped to lo..hi; a NaN gives lo.
std::int64_t image_round_clamped(double value, double factor, std::int64_t lo, std::int64_t hi) {
  // With factor 255 a value of 0.5 gives 127.5 and rounds to 128; with factor 256 a value of 4.0
  // gives 1024.
  const double scaled = std::round(value * factor);
  // The test is written as a negated comparison because every comparison with NaN is false, which
  // sends NaN to lo. Both bounds are checked before the cast, since converting a double that does
  // not fit the integer type is undefined behaviour.
  if (!(scaled >= static_cast<double>(lo))) return lo;
  if (scaled >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(scaled);
}

/// The bind that swaps the picture at run time: `__kav_dyn_bind_resource`, else `bind` when
/// `bind_target` is "resource". A bare `bind` names no property of an image.
std::optional<std::string> image_resource_bind(const json& object) {
  if (const std::string* name = json_field_str_ptr(object, "__kav_dyn_bind_resource")) return *name;
  if (json_field_str_is(object, "bind_target", "resource"))
    if (const std::string* name = json_field_str_ptr(object, "bind")) return *name;
  return std::nullopt;
}

// Lowers one picture, once: run() calls the steps in a fixed order and each leaves its findings in
// the fields for the steps after it. A step that returns false ends the run before a draw item is
// added. Keeps references to the input and its JSON object, and pointers into that JSON, so it
// must not outlive either.
class ImageLowering {
 public:
  // `image_object` is true for the image widget itself and false when another widget lowers its
  // picture through here. It selects the message for a missing picture, and warp grids, alpha
  // masks and compact animations are refused without it.
  ImageLowering(const WidgetLoweringInput& input, bool image_object)
      : in_(input), object_(input.object), image_object_(image_object) {}

  void run();

 private:
  void report(const DiagnosticCode& code, std::string message, std::string_view property) {
    in_.diagnostics.push_back(
        object_diagnostic(code, std::move(message), in_.index, object_json_path(in_.index, property), property, in_.file));
  }
  void report_missing() {
    report(kImageSourceCode, object_json_path(in_.index) + " image object requires image", "image");
  }
  void canvas_failure(std::string_view property, std::string message) {
    in_.diagnostics.push_back(canvas_diagnostic(in_.index, property, std::move(message), in_.file));
  }
  void attach(Diagnostic diagnostic) { in_.diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), in_.file)); }
  void table_failure(const Error& error) { scene_table_diagnostic(error, in_.index, in_.diagnostics, in_.file); }

  // Tells whether the source moves: a video file, or an image that load_image_for_object() says is
  // animated. The answer is kept in this object and, for images, per path in the shared resources,
  // so many objects showing one file load it once. Call it only after read_source() has set path_
  // and checked that the resources exist; an earlier call would remember the answer for an empty
  // path.
  bool source_animated() {
    if (animated_) return *animated_;
    if (is_video_file(in_.reads, path_)) {
      animated_ = true;
    } else {
      const std::string key = path_.native();
      auto known = in_.resources->animated_sources.find(key);
      // The lookup comes before emplace because the arguments of emplace are evaluated even when
      // the key is already there, which would load the file again for each object.
      if (known == in_.resources->animated_sources.end())
        known = in_.resources->animated_sources
                    .emplace(key, load_image_for_object(in_.reads, path_, in_.images->rules.images))
                    .first;
      animated_ = known->second;
    }
    return *animated_;
  }

  /// Steps 1 to 11: the object's keys, its box and its source; false when it stopped.
  bool read_source();
  /// Warp grid and alpha mask eligibility and the grid itself; false when refused.
  bool read_warp();
  bool check_vector();
  bool read_rotation();
  /// The object's dynamic declarations against what an image can bind, now that the source
  /// kind is known; the scene-wide pass already reported the warnings that do not depend on it.
  bool check_dynamic_declarations() {
    // With no registry entry for images there is nothing to check against, so the object passes.
    const WidgetSpec* spec = widget_registry_entry("image");
    if (spec == nullptr) return true;
    bool refused = false;
    // A baked SVG has vector_ false and is therefore checked as a raster. The loop does not stop
    // at the first error, so one build shows every refused declaration of the object.
    for (Diagnostic& d : lower_dynamic_template(*spec, object_, static_cast<std::uint32_t>(in_.index), false,
                                                vector_ ? SvgState::Svg : SvgState::NotSvg))
      if (d.severity == Severity::Error) {
        attach(std::move(d));
        refused = true;
      }
    return !refused;
  }
  bool check_canvas_draw();
  /// Whether the picture may be stored as a compact animation (a strip of row colours).
  bool compact_animation(const std::optional<VideoOptions>& video);
  void decide_crop();
  bool source_size();
  void emit();
  void binds(std::uint32_t command);

  // The caller's input, held by reference; diagnostics, draw items and binds are written straight
  // through it.
  const WidgetLoweringInput& in_;
  const json& object_;
  const bool image_object_;
  std::string type_;
  // Points at the string inside the object's JSON, null when the key gives no string. mask_ works
  // the same way.
  const std::string* canvas_ = nullptr;
  bool has_events_ = false;
  ImageStorageOptions storage_;
  // Where the picture is drawn, in absolute coordinates. It starts as the object's own box, and
  // check_vector() may replace it with the box of an SVG canvas layout; w_ and h_ keep the
  // authored size in that case.
  DrawBox box_{};
  std::int64_t w_ = 0, h_ = 0;
  std::int64_t origin_x_ = 0, origin_y_ = 0;
  std::filesystem::path path_;
  std::optional<std::filesystem::path> morph_to_;
  // Set when the object asks for its SVG to be turned into pixels at compile time. From then on
  // the picture is handled as a bitmap, and vector_ is false.
  std::optional<SvgRasterSpec> baked_;
  bool vector_ = false;
  // Empty until source_animated() is first asked, so an object whose other keys already settle the
  // matter never loads the file for this.
  std::optional<bool> animated_;
  bool compact_ = false;
  std::optional<std::string> resource_target_;
  std::optional<WarpGrid> warp_;
  bool warp_present_ = false;
  const std::string* mask_ = nullptr;
  std::string fit_ = "stretch";
  bool scalable_ = false;
  double scale_ = 1.0;
  std::uint8_t opacity_ = 255;
  std::uint8_t image_opacity_ = 255;
  // opacity_ times image_opacity_, scaled back to 0..255. It goes back to 255 once run() has moved
  // image_opacity_ into the stored pixels, so that the translucency is not applied twice.
  std::uint8_t combined_ = 255;
  bool runtime_rotation_ = false;
  bool dynamic_rotation_ = false;
  std::int32_t literal_rotation_ = 0;
  // The early estimate, made before the picture is registered, of whether the runtime must place
  // it. It steers the stored size, the crop and the codec; emit() takes the final decision in
  // `fitted`, when the stored picture is known.
  bool provisional_ = false;
  std::uint8_t baked_opacity_ = 255;
  // The part of the source to store, in source pixels; empty stores the whole picture.
  std::optional<CropRect> crop_;
  // Where an automatically cropped picture lands on screen. An explicit rectangle or a trim
  // request sets crop_ alone and leaves this empty, and emit() then draws in box_.
  std::optional<DrawBox> crop_box_;
  // The size the picture is requested at, which is also the size of its alpha mask. Filled by
  // source_size() and not zero once that step has succeeded.
  std::uint64_t source_w_ = 0, source_h_ = 0;
  ImageSourceResult image_;
  std::optional<std::uint16_t> mask_ref_;
};

bool ImageLowering::read_source() {
  const json* image = json_member(object_, "image");
  // An image widget without a picture gets the plain message. For another widget the absence is
  // reported as a bound part that is missing its resource.
  if (image == nullptr) {
    if (image_object_)
      report_missing();
    else
      controls::report_bound_part_missing(in_, "resource", "image");
    return false;
  }
  // The later steps dereference both pointers without testing them again, so the run has to end
  // here when either is null.
  if (in_.resources == nullptr || in_.images == nullptr) {
    feature_unavailable_diagnostic("images", object_json_path(in_.index, "image"), in_.index, in_.diagnostics,
                                   in_.file);
    return false;
  }
  std::optional<ImageStorageOptions> storage =
      parse_image_storage_options(object_, in_.index, in_.file, in_.resources->codec_config, in_.diagnostics);
  if (!storage) return false;
  storage_ = *storage;
  if (!image->is_string()) {
    report(kImageSourceCode, "image object requires image", "image");
    return false;
  }
  const auto& authored = image->get_ref<const std::string&>();
  if (authored.empty()) {
    report(kImageSourceCode, "image path must not be empty", "image");
    return false;
  }
  std::vector<std::uint64_t> walk;
  const std::optional<ObjectOrigin> origin =
      validate_object_parent(in_.objects, in_.index, in_.origins, in_.diagnostics, in_.file, walk);
  if (!origin) return false;
  origin_x_ = origin->x;
  origin_y_ = origin->y;
  w_ = widget_prop_int(object_, type_, "w");
  h_ = widget_prop_int(object_, type_, "h");
  if (!check_positive_size(type_, w_, h_, in_.index, in_.diagnostics, in_.file)) return false;
  // The corners are stored as 16-bit numbers. A box at x 32700 with width 100 would end at 32800,
  // above 32767, and is refused rather than wrapped.
  const std::optional<DrawBox> box = box_in_i16(origin_x_, origin_y_, w_, h_);
  if (!box) {
    check_rect_coordinate_range(in_.index, in_.diagnostics, in_.file);
    return false;
  }
  box_ = *box;

  path_ = object_file_path(in_.reads, object_, authored, in_.file);
  if (const std::string* morph = json_field_str_ptr(object_, "morph_to"))
    morph_to_ = resolve_path_from_base(in_.reads, *morph, in_.file);
  // Parsed after path_ is resolved and before vector_ is set, because vector_ means an SVG file
  // for which no baking was asked. Swapping the two would treat each baked SVG as a vector.
  VectorResult<std::optional<SvgRasterSpec>> svg = parse_svg_options(object_, path_);
  if (!svg) {
    attach(svg_raster_option_diagnostic(svg.error(), static_cast<std::uint32_t>(in_.index)));
    return false;
  }
  baked_ = *svg;
  vector_ = has_svg_extension(path_) && !baked_;
  resource_target_ = image_resource_bind(object_);

  // A canvas needs a still raster. The extension is tested instead of vector_ so that a baked SVG
  // is refused as well, and source_animated() comes second because it may have to load the file.
  if (canvas_ != nullptr) {
    if (in_.pixel_format == kPixelFormatArgb8888) {
      canvas_failure("canvas", "Canvas requires an RGB565 or RGB888 scene");
      return false;
    }
    if (has_svg_extension(path_) || source_animated()) {
      canvas_failure("image", "Canvas requires a static raster placeholder; SVG and compiled animations are unsupported");
      return false;
    }
  }
  return true;
}

bool ImageLowering::read_warp() {
  const json* warp = json_member(object_, "warp_grid");
  warp_present_ = warp != nullptr;
  mask_ = json_field_str_ptr(object_, "alpha_mask");
  // With neither key there is nothing to check, and the common image leaves without the
  // eligibility tests below.
  if (!warp_present_ && mask_ == nullptr) return true;
  // The cheap tests stand before source_animated(), so the file is loaded only when nothing else
  // has already refused the object. A trimmed picture is excluded because the grid is meant for
  // the original, untrimmed picture.
  const bool eligible = image_object_ && !vector_ && !baked_ && canvas_ == nullptr && !resource_target_ &&
                        in_.pixel_format != kPixelFormatArgb8888 && storage_.store_scale == 1.0 &&
                        !source_animated() && !json_field_is_true(object_, "trim_transparent");
  if (!eligible) {
    // When both keys are present the diagnostic names `warp_grid`.
    const std::string_view property = warp_present_ ? "warp_grid" : "alpha_mask";
    report(image_codes::kImageWarp,
           "use a static raster scene image in RGB565 or RGB888 at store_scale 1 with its original untrimmed grid",
           property);
    return false;
  }
  if (warp_present_) {
    // An object with only a mask skips this and leaves warp_ empty; emit() then pairs the mask
    // with a default grid.
    warp_ = parse_warp_preset(*warp);
    if (!warp_) {
      report(image_codes::kImageWarp,
             "warp_grid expects 4 or 9 [dx, dy] integer pairs (-128..127), a {points: [...]} grid, or a preset object "
             "{\"preset\": \"turn_x\"|\"turn_y\"|\"bend_x\"|\"breathe\", \"strength\": -100..100, \"tilt\": -32..32}",
             "warp_grid");
      return false;
    }
  }
  return true;
}

// Runs for rasters too: the three key checks receive vector_ among their facts, and fit_ is read
// here for every picture. The first failing check ends the step, so one diagnostic is reported at
// a time.
bool ImageLowering::check_vector() {
  const VectorImageFacts facts{type_, path_, morph_to_, vector_};
  for (auto check : {check_vector_morph, check_vector_element, check_vector_tint})
    if (std::optional<Diagnostic> found = check(object_, facts)) {
      attach(std::move(*found));
      return false;
    }
  if (vector_) {
    std::expected<VectorExtent, Diagnostic> extent = check_vector_size(object_);
    if (!extent) {
      attach(std::move(extent.error()));
      return false;
    }
    // read_source() tested the authored size; this tests the largest extent the vector may take.
    // At x 32000 a width of 500 fits, but a largest width of 900 would reach 32900 and is refused.
    if (!box_in_i16(origin_x_, origin_y_, extent->max_w, extent->max_h)) {
      check_rect_coordinate_range(in_.index, in_.diagnostics, in_.file);
      return false;
    }
  }
  fit_ = json_field_str_or(object_, "fit", "stretch");
  std::expected<std::optional<VectorCanvasLayout>, Diagnostic> layout = vector_canvas_layout(in_.reads, object_, facts);
  if (!layout) {
    attach(std::move(layout.error()));
    return false;
  }
  // The layout gives its own corners, so the size is taken from their differences and the result
  // replaces box_. It must pass the same 16-bit test as the object's box did.
  if (*layout) {
    const VectorCanvasLayout& placed = **layout;
    const std::optional<DrawBox> moved =
        box_in_i16(placed.x0, placed.y0, placed.x1 - placed.x0, placed.y1 - placed.y0);
    if (!moved) {
      check_rect_coordinate_range(in_.index, in_.diagnostics, in_.file);
      return false;
    }
    box_ = *moved;
  }
  return true;
}

// Needs combined_, which run() computes just before, because the rotation parser takes the opacity
// into account. Rotation by literal or bind and rotation by a declared range are kept in two
// flags; either of them makes the runtime place the picture.
bool ImageLowering::read_rotation() {
  const bool deci = rotation_uses_deci_degrees(object_);
  literal_rotation_ = image_literal_rotation(object_);
  runtime_rotation_ = parse_image_rotation(object_, combined_, vector_, in_.index, in_.file, in_.diagnostics);
  const json* dynamic = json_member(object_, "__kav_dynamic");
  dynamic_rotation_ = dynamic != nullptr && dynamic->is_object() && json_member(*dynamic, "rotation") != nullptr;
  // A declared range cannot be combined with tenths of a degree, so the object is stopped here,
  // before anything is registered for it.
  if (dynamic_rotation_ && deci) {
    report(image_codes::kImageRotation,
           "deci_deg / smooth_rotation uses full 0.1-degree direct precision; use literal rotation: 0 (or omit "
           "rotation) instead of a bounded {default,min,max} range",
           "rotation_precision");
    return false;
  }
  // A baked SVG is a bitmap by the time it is turned, so it falls under the pixel format limit for
  // bitmaps.
  if (baked_ && (runtime_rotation_ || dynamic_rotation_) && in_.pixel_format == kPixelFormatArgb8888) {
    report(image_codes::kImageRotation, "bitmap rotation requires an RGB565 or RGB888 scene", "rotation");
    return false;
  }
  return true;
}

bool ImageLowering::check_canvas_draw() {
  // Only the value "draw" carries these limits; any other canvas mode goes on to the later steps.
  if (canvas_ == nullptr || *canvas_ != "draw") return true;
  const std::string message =
      "canvas draw requires an unscaled opaque image: use fixed rotation 0 or omit it, fit stretch/fill, "
      "scale/store_scale 1, scalable false and fixed opacity 255; use canvas push for transformed frames";
  // The first key in this chain that breaks a rule is the one the diagnostic points at. With
  // image_opacity 128 and scale 2, for example, it names `image_opacity`. An opacity with a
  // declared range fails even when it starts at 255, since it may change later.
  std::string_view failed;
  if (image_opacity_ != 255) failed = "image_opacity";
  else if (combined_ != 255 || dynamic_default_value(object_, "opacity")) failed = "opacity";
  else if (runtime_rotation_ || dynamic_rotation_) failed = "rotation";
  else if (!image_fit_is_plain(fit_)) failed = "fit";
  else if (scalable_) failed = "scalable";
  else if (scale_ != 1.0) failed = "scale";
  else if (storage_.store_scale != 1.0) failed = "store_scale";
  if (failed.empty()) return true;
  canvas_failure(failed, message);
  return false;
}

// Fills crop_ and, for the automatic crop, crop_box_. It reads provisional_, warp_ and the storage
// options, so it runs after they are settled, and before source_size(), which takes the crop's
// size first.
void ImageLowering::decide_crop() {
  // An explicit rectangle, then the author's trim request, then the automatic crop.
  if (std::optional<CropRect> trim = parse_trim_rect(json_member(object_, "__kav_trim"))) {
    crop_ = trim;
    return;
  }
  // Vectors, baked SVGs and videos can be cropped by an explicit rectangle, handled above, but not
  // by looking for their opaque part.
  if (vector_ || baked_ || is_video_file(in_.reads, path_)) return;
  if (json_field_is_true(object_, "trim_transparent")) {
    if (std::optional<OpaqueBounds> bounds = image_opaque_bounds(in_.reads, path_, in_.images->rules.images))
      crop_ = CropRect{bounds->x, bounds->y, bounds->width, bounds->height};
    // A trim request ends the decision even when no bounds were found; the picture is then stored
    // whole and the automatic crop is not tried.
    return;
  }
  const AutoCodecConfig& config = in_.resources->codec_config;
  if (!config.image_alpha_trim) return;
  const json* dither = json_member(object_, "dither");
  // A boolean on the object overrides the configuration; any other type is ignored here and the
  // configured default applies.
  const bool dithering = dither != nullptr && dither->is_boolean() ? dither->get<bool>() : config.image_dither;
  if (in_.pixel_format == kPixelFormatRgb565 && dithering) return;
  // The automatic crop works only where one stored pixel is one screen pixel and the picture stays
  // the same. Whatever is placed by the runtime, swapped at run time, stored at another scale or
  // put on a canvas is therefore left whole.
  if (warp_ || mask_ != nullptr || provisional_ || !image_fit_is_plain(fit_)) return;
  if (canvas_ != nullptr || resource_target_ || json_field_is_true(object_, "dynamic_image")) return;
  if (storage_.store_scale != 1.0) return;
  if (storage_.codec && storage_.codec->kind == ImageCodecChoice::Kind::Store) return;
  if (in_.pixel_format == kPixelFormatArgb8888) return;
  constexpr std::string_view kPlace[] = {"x", "y", "w", "h"};
  // crop_box_ is computed once from the fixed position and size. If x, y, w or h could change at
  // run time, the cropped picture would stay behind its object.
  if (!no_dynamic_ranges(kPlace, object_)) return;
  if (source_animated()) return;
  const std::optional<OpaqueBounds> bounds = image_opaque_bounds(in_.reads, path_, in_.images->rules.images);
  if (!bounds) return;
  // The bounds are in source pixels and are added to the screen origin as they stand. That holds
  // only if the picture has exactly the size of the box; a resized one would be cut and shifted by
  // the wrong amounts.
  if (bounds->image_width != static_cast<std::uint64_t>(w_) || bounds->image_height != static_cast<std::uint64_t>(h_))
    return;
  // Empty bounds would give a crop of zero size, which source_size() reports as an error. Leaving
  // crop_ unset keeps such a picture whole instead.
  if (bounds->width == 0 || bounds->height == 0) return;
  // Crops only when the kept area is at most 85 percent of the whole, compared in integers to
  // avoid rounding. For a 100 x 100 picture the limit is 850000: bounds of 80 x 100 give 800000
  // and are cropped, while 90 x 100 give 900000 and stay whole.
  const std::uint64_t kept = std::uint64_t{bounds->width} * bounds->height * 100;
  const std::uint64_t whole = std::uint64_t{bounds->image_width} * bounds->image_height * 85;
  if (kept > whole) return;
  if (bounds->x > 32767 || bounds->y > 32767 || bounds->width > 32767 || bounds->height > 32767) return;
  crop_ = CropRect{bounds->x, bounds->y, bounds->width, bounds->height};
  const auto saturate = [](std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
  };
  // With the object at x 10 and bounds starting at 20 with width 60, the box runs from 30 to 90.
  // The right and bottom edges are added in 64 bits and saturated afterwards, so the sums cannot
  // wrap.
  const std::int16_t x0 = saturate(origin_x_ + bounds->x);
  const std::int16_t y0 = saturate(origin_y_ + bounds->y);
  crop_box_ = DrawBox{x0, y0, saturate(std::int64_t{x0} + bounds->width), saturate(std::int64_t{y0} + bounds->height)};
}

// Accepted only for a plain, opaque, unscaled image stored with the size codec. It reads
// provisional_ and combined_, so it must run after both have their final values.
bool ImageLowering::compact_animation(const std::optional<VideoOptions>& video) {
  const bool size_policy = storage_.codec && storage_.codec->kind == ImageCodecChoice::Kind::Size;
  if (!image_object_ || !size_policy || !image_fit_is_plain(fit_) || provisional_ || resource_target_ ||
      canvas_ != nullptr || has_events_ || combined_ != 255 || storage_.store_scale != 1.0)
    return false;
  // A name, a bind or `dynamic_image` rules the compact form out, and so does a declared range on
  // the position, size or opacity below. The picture must keep one fixed look and place.
  if (json_member(object_, "name") != nullptr || json_member(object_, "bind") != nullptr ||
      json_field_is_true(object_, "dynamic_image"))
    return false;
  for (const char* key : {"x", "y", "w", "h", "opacity", "image_opacity"})
    if (dynamic_default_value(object_, key)) return false;
  if (video && video->video_fit != VideoFit::Stretch) return false;
  // Asked last because it may load the file; by now every cheaper reason to refuse has been tried.
  return source_animated();
}

bool ImageLowering::source_size() {
  // Picks the size to store. A crop keeps its own size; a picture that is copied, baked or a video
  // takes the size of the box; any other picture placed at run time keeps its natural size. A 200
  // x 100 photo in a 100 x 100 box is stored as 100 x 100 with fit "stretch", but as 200 x 100
  // with "contain".
  if (crop_) {
    source_w_ = crop_->width;
    source_h_ = crop_->height;
  } else if (!provisional_ || baked_ || is_video_file(in_.reads, path_)) {
    source_w_ = static_cast<std::uint64_t>(w_);
    source_h_ = static_cast<std::uint64_t>(h_);
  } else {
    std::optional<std::string> element = json_field_str(object_, "svg_element");
    std::expected<std::pair<std::uint32_t, std::uint32_t>, ImageError> size;
    // With a morph target the two SVGs are checked as a pair, and the size comes from that check;
    // otherwise it is the size of the source or of its named element.
    if (vector_) {
      size = morph_to_ ? check_svg_morph_pair(in_.reads, path_, *morph_to_, element)
                       : svg_source_size(in_.reads, path_, element);
    } else if (ImageResult<ImageDimensions> dims =
                   read_image_dimensions(in_.reads, path_, in_.images->rules.images.containers)) {
      size = std::pair{dims->width, dims->height};
    } else {
      size = std::unexpected(std::move(dims.error()));
    }
    // All three ways of measuring put their failure into `size`, so one report covers a bad SVG, a
    // bad morph pair and an unreadable raster.
    if (!size) {
      report(kImageSourceCode, image_error_text(in_.reads, size.error(), in_.file), "image");
      return false;
    }
    source_w_ = size->first;
    source_h_ = size->second;
  }
  // Also catches an explicit crop with an empty side, before the size goes into the request.
  if (source_w_ == 0 || source_h_ == 0) {
    report(kImageSourceCode, object_json_path(in_.index) + " image source has zero size", "image");
    return false;
  }
  return true;
}

// The order matters: read_source() sets the path and kind that the checks use, the opacities must
// exist before read_rotation(), and provisional_ must be known before the crop, the size and the
// compact test. The picture is registered only after these have passed, and emit() then adds the
// draw item.
void ImageLowering::run() {
  type_ = std::string(in_.type);
  canvas_ = json_field_str_ptr(object_, "canvas");
  // An object without keys is an error for an image widget; for another widget that lowers a
  // picture here it simply means that there is nothing to draw.
  if (!object_.is_object() || object_.empty()) {
    if (image_object_) report_missing();
    return;
  }
  has_events_ = json_member(object_, "events") != nullptr || json_member(object_, "callback") != nullptr;
  // A `bind` on an image widget is accepted when it drives visibility or the resource, or when the
  // object has events or a callback. Any other bind is refused here instead of being dropped
  // silently.
  if (image_object_ && json_member(object_, "bind") != nullptr && !dyn_bind_visible_target(object_) &&
      !image_resource_bind(object_) && !has_events_) {
    in_.diagnostics.push_back(object_diagnostic(
        image_codes::kUnsupportedImageDynamic,
        object_json_path(in_.index) +
            " image bindings support resource or visibility; use named image properties for transforms",
        in_.index, object_json_path(in_.index), "type", in_.file));
    return;
  }
  if (!read_source()) return;
  if (!read_warp()) return;
  if (!check_vector()) return;
  if (!check_dynamic_declarations()) return;

  scalable_ = json_field_bool_or(object_, "scalable", false);
  scale_ = json_field_number_or(object_, "scale", 1.0);
  opacity_ = object_opacity(object_);
  // The mask keeps the low eight bits, so an authored 256 becomes 0 and not 255.
  image_opacity_ = static_cast<std::uint8_t>(json_field_u64_or(object_, "image_opacity", 255) & 0xFF);
  // Adding 127 rounds to the nearest value: 200 and 100 give 20127 / 255 = 78. When one factor is
  // 255 the other comes out unchanged, so a single translucency loses nothing.
  combined_ = static_cast<std::uint8_t>((std::uint32_t{opacity_} * image_opacity_ + 127) / 255);
  if (!read_rotation()) return;
  if (!check_canvas_draw()) return;

  // Whether the picture needs placing at run time at all.
  const bool scaled = std::abs(scale_ - 1.0) > kScaleEpsilon;
  // The order of the cases is deliberate. Warp, mask and rotation need the runtime even for a
  // baked picture; otherwise a baked SVG is stored ready for its box, whatever `fit` says.
  // Vectors, scalable and scaled pictures follow, and a plain raster is left to its fit.
  if (warp_ || mask_ != nullptr || runtime_rotation_ || dynamic_rotation_) provisional_ = true;
  else if (baked_) provisional_ = false;
  else if (vector_ || scalable_ || scaled) provisional_ = true;
  else provisional_ = !image_fit_is_plain(fit_);

  // A fixed translucency of a picture placed at run time is baked into its pixels.
  const bool codec_allows_baking = !storage_.codec || storage_.codec->kind == ImageCodecChoice::Kind::Store;
  // emit() refuses a translucent raster that the runtime places, so a fixed image_opacity is moved
  // into the pixels here. With image_opacity 128 and opacity 255, baked_opacity_ becomes 128 and
  // combined_ returns to 255. An opacity other than 255, or one with a range, is not baked and
  // still meets that refusal.
  if (provisional_ && combined_ < 255 && !vector_ && !resource_target_ && opacity_ == 255 &&
      !dynamic_default_value(object_, "opacity") && storage_.store_scale == 1.0 && codec_allows_baking &&
      !source_animated()) {
    baked_opacity_ = image_opacity_;
    if (baked_opacity_ != 255) combined_ = 255;
  }

  decide_crop();
  if (!source_size()) return;
  std::expected<std::optional<VideoOptions>, VideoError> video = parse_video_options(in_.reads, path_, object_);
  if (!video) {
    report(lower_codes::kVideo, video_error_text(in_.reads, video.error(), in_.file), "image");
    return;
  }
  compact_ = compact_animation(*video);

  ImageRequest request;
  request.source = path_;
  request.width = source_w_;
  request.height = source_h_;
  // The fit and position of a baked SVG are applied while it is turned into pixels, which is why
  // emit() uses plain stretch for it.
  if (baked_) request.svg_raster = SvgRasterOptions{baked_->fit, baked_->position_x, baked_->position_y};
  request.svg_element = json_field_str(object_, "svg_element");
  request.morph_to = morph_to_;
  if (json_field_str_is(object_, "svg_layout", "canvas"))
    request.svg_canvas = std::pair<std::uint64_t, std::uint64_t>(static_cast<std::uint64_t>(w_),
                                                                  static_cast<std::uint64_t>(h_));
  request.crop = crop_;
  request.pressed_dim = static_cast<std::uint8_t>(json_field_u64_or(object_, "__pressed_dim", 0) & 0xFF);
  // Keeps the low 16 bits, so 65536 becomes 0.
  const std::uint16_t max_fps = static_cast<std::uint16_t>(json_field_u64_or(object_, "max_fps", 0) & 0xFFFF);
  request.video = *video;
  request.compact_animation = compact_;

  ImageRuleOptions options;
  options.pixel_format = in_.pixel_format;
  options.codec = storage_.codec;
  options.cache_policy = storage_.cache_policy;
  options.store_scale = storage_.store_scale;
  options.max_fps = max_fps;
  options.animation_codec = json_field_str(object_, "animation_codec");
  options.quality = storage_.quality;
  options.baked_opacity = baked_opacity_;
  options.fresh_reference = canvas_ != nullptr;
  if (const json* dither = json_member(object_, "dither"); dither != nullptr && dither->is_boolean())
    options.dither = dither->get<bool>();
  // A picture the runtime transforms is read pixel by pixel: without the decoded-image cache
  // the automatic choice must store it raw.
  if (!vector_) {
    // The last part covers a picture that is placed but not otherwise transformed: it counts when
    // it can be swapped at run time or when its stored size differs from the box. A "contain"
    // picture of exactly the box's size does not count, as it can end up as a copy.
    const bool transformed = warp_ || mask_ != nullptr || scalable_ || runtime_rotation_ || dynamic_rotation_ ||
                             scaled || storage_.store_scale != 1.0 ||
                             (provisional_ && (resource_target_ || source_w_ != static_cast<std::uint64_t>(w_) ||
                                               source_h_ != static_cast<std::uint64_t>(h_)));
    // A codec chosen by the author is kept; the raw form replaces only the automatic choice.
    if (transformed && !options.codec && !in_.resources->codec_config.cache_enabled)
      options.codec = ImageCodecChoice{ImageCodecChoice::Kind::Store, 0};
  }

  // The mask is stored at source_w_ x source_h_, the same size as the picture, so the two match
  // pixel for pixel. This therefore has to follow source_size().
  if (mask_ != nullptr) {
    const std::filesystem::path mask = resolve_path_from_base(in_.reads, *mask_, in_.file);
    // Starts out as a failure, so a mask that is a video or an animated image falls through to the
    // same report as one that cannot be stored.
    ImageResult<std::uint16_t> reference = std::unexpected(ImageError{ImageError::InvalidAlphaMask{}});
    if (!is_video_file(in_.reads, mask) && !load_image_for_object(in_.reads, mask, in_.images->rules.images))
      reference = image_resource_source(*in_.resources, in_.reads, mask, source_w_, source_h_);
    if (!reference) {
      attach(image_mask_diagnostic(in_.reads, reference.error(), static_cast<std::uint32_t>(in_.index), std::nullopt));
      return;
    }
    mask_ref_ = *reference;
  }

  ImageResult<ImageSourceResult> registered =
      check_image_resource_rules(in_.reads, *in_.resources, in_.images->rules, request, options);
  if (!registered) {
    in_.diagnostics.push_back(
        image_rule_diagnostic(in_.reads, registered.error(), static_cast<std::uint32_t>(in_.index), in_.file));
    return;
  }
  image_ = std::move(*registered);
  // Whether the stored picture is opaque is known only from the registered result, so this canvas
  // rule cannot be tested with the others earlier.
  if (canvas_ != nullptr && image_.resource.alpha_mode != common::alpha_mode::opaque) {
    canvas_failure("image", "Canvas requires an opaque placeholder; source-image transparency is unsupported");
    return;
  }
  emit();
}

// Adds the one draw item, then its binds. It makes the final choice between copying and placing
// from the registered picture, and the checks that refuse the object come before the item is
// pushed.
void ImageLowering::emit() {
  // The fit of a baked SVG is already in its pixels; applying it again at run time would place the
  // picture twice.
  const std::string_view fit = baked_ ? std::string_view("stretch") : std::string_view(fit_);
  std::uint8_t fit_mode = 0;
  if (fit == "stretch" || fit == "fill") fit_mode = static_cast<std::uint8_t>(ksb::image_fit::stretch);
  else if (fit == "contain") fit_mode = static_cast<std::uint8_t>(ksb::image_fit::contain);
  else if (fit == "cover") fit_mode = static_cast<std::uint8_t>(ksb::image_fit::cover);
  else if (fit == "native") fit_mode = static_cast<std::uint8_t>(ksb::image_fit::native);
  else {
    report(image_codes::kImageFit, "unsupported image fit: " + fit_, "fit");
    return;
  }
  const double position_x = json_field_number_or(object_, "position_x", 0.5);
  const double position_y = json_field_number_or(object_, "position_y", 0.5);
  const double min_scale = json_field_number_or(object_, "min_scale", 0.5);
  const double max_scale = json_field_number_or(object_, "max_scale", 4.0);
  const auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  constexpr double kLeast = 1.0 / 16.0;
  // All values must lie in their ranges and the scale between its own limits. With the default
  // limits a scale of 5 is refused, because max_scale is 4, until max_scale is raised. NaN fails
  // these comparisons and is refused too.
  if (!(within(position_x, 0, 1) && within(position_y, 0, 1) && within(min_scale, kLeast, 16) &&
        within(scale_, kLeast, 16) && within(max_scale, kLeast, 16) && min_scale <= scale_ && scale_ <= max_scale)) {
    in_.diagnostics.push_back(object_diagnostic(image_codes::kImageScale,
                                                object_json_path(in_.index) +
                                                    " image scale/position is outside its valid range",
                                                in_.index, object_json_path(in_.index), "scale", in_.file));
    return;
  }
  const bool scaled = std::abs(scale_ - 1.0) > kScaleEpsilon;
  const bool shaped_fit = fit_mode == ksb::image_fit::contain || fit_mode == ksb::image_fit::cover ||
                          fit_mode == ksb::image_fit::native;
  // The final form of the estimate in provisional_. It also counts store_scale, whose stored
  // pixels do not match the box, and a compact strip, which is known only after registration.
  bool fitted = false;
  // A compact animation stored as a strip is stretched back to its box by the runtime.
  if (compact_ && image_.resource.reserved_size) fitted = true;
  else if (warp_ || mask_ != nullptr || runtime_rotation_ || dynamic_rotation_) fitted = true;
  else if (baked_) fitted = false;
  else if (vector_) fitted = true;
  else if (storage_.store_scale != 1.0 || scalable_) fitted = true;
  else fitted = scaled || shaped_fit;

  // The placed item has an opacity flag for vectors but no opacity for rasters, so a translucent
  // raster would be drawn opaque. It is refused instead.
  if (fitted && !vector_ && combined_ != 255) {
    in_.diagnostics.push_back(check_image_opacity(object_, in_.index, false, in_.file));
    return;
  }
  // The index the new item will get. The scale bind below already uses it, so no other item may be
  // pushed before this picture's own.
  const auto command = static_cast<std::uint32_t>(in_.items.size());
  std::optional<std::uint16_t> scale_slot;
  if (scalable_ || scaled) {
    // The scale is held as fixed point with 16 fraction bits: 1.5 becomes 98304, and 1.0 becomes
    // 65536.
    const std::int64_t initial = image_round_clamped(scale_, 65536.0, 0, 0xFFFFFFFFll);
    Result<std::uint16_t> slot = context_bind_image_scalar(
        in_.context, "__obj" + std::to_string(in_.index) + "_scale",
        static_cast<std::int32_t>(static_cast<std::uint32_t>(initial)), kSlotValue, command);
    if (!slot) {
      table_failure(slot.error());
      return;
    }
    scale_slot = *slot;
  }
  // A placed picture whose stored size equals the box, with nothing that can move or swap it,
  // looks the same when copied. A 64 x 64 picture with fit "contain" in a 64 x 64 box thus takes
  // the cheaper copy.
  const bool exact = fitted && !resource_target_ && !scalable_ && !scaled && !runtime_rotation_ &&
                     !dynamic_rotation_ && image_.resource.width == w_ && image_.resource.height == h_;
  if (!warp_ && mask_ == nullptr && !vector_ && (!fitted || exact)) {
    // An automatically cropped picture is copied to the smaller box where its opaque part belongs.
    const DrawBox box = crop_box_.value_or(box_);
    // The opaque copy needs both a full opacity and a stored picture without alpha; if either is
    // missing, the blending copy is used.
    if (combined_ == 255 && image_.resource.alpha_mode == common::alpha_mode::opaque)
      in_.items.push_back(DrawItem{box, BlitOpaque{image_.reference, std::nullopt}});
    else
      in_.items.push_back(DrawItem{box, BlitAlpha{image_.reference, combined_, image_.resource.alpha_mode, std::nullopt}});
  } else {
    BlitImageFit item;
    item.res_ref = image_.reference;
    item.scale_slot = scale_slot;
    // The limits have eight fraction bits: the defaults 0.5 and 4.0 become 128 and 1024.
    item.min_scale_q8 = static_cast<std::uint16_t>(image_round_clamped(min_scale, 256.0, 1, 65535));
    item.max_scale_q8 = static_cast<std::uint16_t>(image_round_clamped(max_scale, 256.0, 1, 65535));
    item.fit_mode = fit_mode;
    item.position_x = static_cast<std::uint8_t>(image_round_clamped(position_x, 255.0, 0, 255));
    item.position_y = static_cast<std::uint8_t>(image_round_clamped(position_y, 255.0, 0, 255));
    item.vector = vector_;
    item.tint = json_member(object_, "tint") != nullptr;
    // Set for a range on image_opacity even when it starts at 255, because binds() uses this flag
    // to decide whether the opacity gets a slot.
    item.vector_opacity = vector_ && (combined_ < 255 || dynamic_default_value(object_, "image_opacity"));
    item.rotation_subdegree = rotation_uses_deci_degrees(object_);
    item.rotation_smooth = !vector_ && rotation_filter_is_bilinear(object_);
    item.rotation_edge_aa = !vector_ && rotation_filter_is_edge_aa(object_);
    // A mask without a grid travels with a default grid, and a grid without a mask leaves the mask
    // reference empty.
    if (warp_ || mask_ != nullptr) item.warp = ImageWarp{warp_.value_or(WarpGrid{}), mask_ref_};
    in_.items.push_back(DrawItem{box_, std::move(item)});
  }
  binds(command);
}

// Connects the item at `command` to its state slots. The item must already be in the list, since
// this reads it back and may set its resource slot. The first failure is reported and ends the
// step, so later binds are not made.
void ImageLowering::binds(std::uint32_t command) {
  if (runtime_rotation_ || dynamic_rotation_) {
    // The bind starts at the literal in its own units (tenths of a degree with sub-degree units).
    json turned;
    const bool tenths = rotation_uses_deci_degrees(object_) && !dynamic_default_value(object_, "rotation");
    if (tenths) {
      // object_rotation() reads the angle from the object itself, so a copy with the converted
      // angle is handed over and the scene's JSON stays unchanged.
      turned = object_;
      turned["rotation"] = literal_rotation_;
    }
    if (Result<void> done = object_rotation(in_.context, tenths ? turned : object_, in_.index, command, kSlotValue);
        !done) {
      table_failure(done.error());
      return;
    }
  }
  // SVG morphs and warp grids share the `morph` value. For an SVG it must lie in 0..100; for a
  // warp grid alone it is not refused here, only limited to 32 bits.
  if (morph_to_ || warp_present_) {
    const std::int64_t morph = json_field_i64_or(object_, "morph", 0);
    if (morph_to_ && (morph < 0 || morph > 100)) {
      in_.diagnostics.push_back(object_diagnostic(kVectorMorph, "SVG morph progress must be within 0..=100",
                                                  in_.index, object_json_path(in_.index, "morph"), "morph", in_.file));
      return;
    }
    const json* warp = json_member(object_, "warp_grid");
    const bool preset = warp != nullptr && warp->is_object();
    // Presets, and grids that start at a negative value, run from -100 to 100, the others from 0.
    // The field is unsigned, so -100 is passed as its 16-bit pattern, 65436.
    const auto lower = static_cast<std::uint16_t>(static_cast<std::int16_t>(preset || morph < 0 ? -100 : 0));
    const auto initial = static_cast<std::int32_t>(std::clamp<std::int64_t>(morph, -2147483648ll, 2147483647ll));
    const std::uint32_t targets[] = {command};
    if (Result<std::uint16_t> slot = context_object_value_bind(
            in_.context, in_.index, "morph", initial, static_cast<std::uint8_t>(ksb::render_effect_kind::vector_morph),
            lower, 100, targets);
        !slot) {
      table_failure(slot.error());
      return;
    }
  }
  if (vector_) {
    if (Result<void> done = dynamic_geometry_fields(in_.context, object_, in_.index, command, true); !done) {
      table_failure(done.error());
      return;
    }
    // Vectors take the placed item in emit(), so the item has this type here; the null test keeps
    // the access valid if that choice ever changes.
    const auto* fit = std::get_if<BlitImageFit>(&in_.items[command].params);
    if (fit != nullptr && fit->vector_opacity) {
      // The bind holds the picture's own opacity, 0..255; the object's opacity rides on the
      // effect, and the runtime multiplies the two once.
      const auto& codes = in_.context.codes;
      const std::uint32_t targets[] = {command};
      Result<std::uint16_t> slot = context_add_state_bind(
          in_.context, "__obj" + std::to_string(in_.index) + "_image_opacity", image_opacity_, kSlotValue,
          codes.bind_type.i32, codes.state_kind.value, 255, targets);
      if (!slot) {
        table_failure(slot.error());
        return;
      }
      in_.context.command_properties[command].push_back(
          PropertyBinding{*slot, 0, opacity_, static_cast<std::uint8_t>(ksb::render_effect_kind::opacity_u8)});
    }
  }
  if (json_member(object_, "tint") != nullptr) {
    const std::optional<ParsedColor> tint = optional_color_property(
        object_, "tint", in_.pixel_format, static_cast<std::uint32_t>(in_.index), in_.diagnostics, in_.file);
    if (!tint) return;
    // Tint has no alpha of its own, so a translucent colour is refused rather than drawn as
    // opaque.
    if (tint->alpha != 255) {
      attach(make_diagnostic(kVectorTint, "tint must be an opaque color"));
      return;
    }
    if (Result<std::uint16_t> slot = context_bind_color_prop(in_.context, "__obj" + std::to_string(in_.index) + "_tint",
                                                             tint->value, command);
        !slot) {
      table_failure(slot.error());
      return;
    }
  }
  // The slot starts with the registered picture, so that picture is shown until the bind changes.
  // The slot is written back into the item, whose copy forms were created without one.
  if (resource_target_) {
    Result<std::uint16_t> slot = context_bind_resource(in_.context, *resource_target_, image_.reference, command);
    if (!slot) {
      table_failure(slot.error());
      return;
    }
    draw_item_set_state_slot(in_.items, command, *slot);
  }
}

}  // namespace

Diagnostic canvas_diagnostic(std::uint64_t index, std::string_view property, std::string message,
                             const std::optional<std::filesystem::path>& file) {
  return object_diagnostic(lower_codes::kCanvas, std::move(message), index, object_json_path(index, property), property,
                           file);
}

// Builds the diagnostic but decides nothing: callers have already found that the opacity cannot be
// used. It blames `image_opacity` when that key holds an unsigned number other than 255, and
// `opacity` otherwise; if both are reduced, `image_opacity` is named.
Diagnostic check_image_opacity(const json& object, std::uint64_t index, bool template_svg,
                               const std::optional<std::filesystem::path>& file) {
  const json* image_opacity = json_member(object, "image_opacity");
  const std::optional<std::uint64_t> value = image_opacity != nullptr ? json_uint64(*image_opacity) : std::nullopt;
  const std::string_view property = value && *value != 255 ? "image_opacity" : "opacity";
  std::string message =
      template_svg
          ? "template SVG opacity requires opacity * image_opacity / 255 to equal 255; use a scene Image for "
            "whole-vector opacity"
          : "this image cannot combine opacity with runtime fit, scaling or rotation; compile-time image_opacity "
            "baking requires a fixed non-animated raster, opacity 255, codec omitted/store and store_scale 1; "
            "otherwise use source-image alpha or remove the transform";
  return object_diagnostic(image_codes::kImageFitAlpha, std::move(message), index, object_json_path(index, property),
                           property, file);
}

void lower_image_object(const WidgetLoweringInput& input, bool image_object) {
  ImageLowering(input, image_object).run();
}

// Lowers the box first, then the picture and the text, and registers the events last. A problem
// with the picture does not stop the text or the events, as each step reports for itself.
void lower_image_widget(const WidgetLoweringInput& input) {
  const json& object = input.object;
  const json* radius = json_member(object, "radius");
  // Reported only when the radius would have no visible effect, that is, with neither a background
  // nor a border to round. A negative radius reads as 0 and stays silent, and lowering goes on in
  // either case.
  if (radius != nullptr && radius->is_number_integer() && json_uint64(*radius).value_or(0) > 0 &&
      json_member(object, "bg_color") == nullptr && json_member(object, "border_color") == nullptr)
    input.diagnostics.push_back(object_diagnostic(
        image_codes::kImageRadius,
        object_json_path(input.index, "radius") +
            ": styles only the image background/border; it does not clip image pixels; use an alpha-bearing source "
            "for rounded image content",
        input.index, object_json_path(input.index, "radius"), "radius", input.file));
  // Remembers where the box's own diagnostics begin. Without it, a bounds failure of an earlier
  // object would suppress this object's picture.
  const std::size_t before = input.diagnostics.size();
  lower_box_visual(input);
  // A box outside the 16-bit range is reported once, by the box; the picture would only
  // repeat it.
  const bool box_refused =
      std::any_of(input.diagnostics.begin() + static_cast<std::ptrdiff_t>(before), input.diagnostics.end(),
                  [](const Diagnostic& d) { return d.code == lower_codes::kObjectBounds.code; });
  if (!box_refused) lower_image_object(input, true);
  lower_object_text(input, false);
  if (json_member(object, "events") == nullptr && json_member(object, "callback") == nullptr) return;
  std::vector<Diagnostic> repeated;  // the image already reported a bad parent chain
  const std::optional<ObjectOrigin> origin = object_absolute_origin(input.objects, input.index, input.origins,
                                                                    repeated, input.file);
  if (!origin) return;
  // Uses the same property lookup as the picture, so a missing w or h is resolved the same way and
  // the touch area matches the object's box. An area outside the 16-bit range registers nothing.
  const std::optional<DrawBox> rect = box_in_i16(origin->x, origin->y, widget_prop_int(object, "image", "w"),
                                                 widget_prop_int(object, "image", "h"));
  if (rect) register_widget_events(input, *rect);
}

}  // namespace kav

namespace kav {

// Registers a picture named by any key of a widget. The request is taken by value because its
// source is replaced by the resolved path; the caller fills in the rest. An empty result means
// that a diagnostic has already been added, so callers need only stop.
std::optional<ImageSourceResult> register_widget_image(const WidgetLoweringInput& input, std::string_view authored,
                                                       std::string_view property, ImageRequest request,
                                                       const ImageRuleOptions& options) {
  if (input.resources == nullptr || input.images == nullptr) {
    feature_unavailable_diagnostic("images", object_json_path(input.index, property), input.index, input.diagnostics,
                                   input.file);
    return std::nullopt;
  }
  request.source = resolve_path_from_base(input.reads, authored, input.file);
  ImageResult<ImageSourceResult> registered =
      check_image_resource_rules(input.reads, *input.resources, input.images->rules, request, options);
  if (!registered) {
    Diagnostic d =
        image_rule_diagnostic(input.reads, registered.error(), static_cast<std::uint32_t>(input.index), input.file);
    // The picture's own failures belong to the key that named it.
    if (d.property == std::optional<std::string>("image") && property != "image") {
      d.property = std::string(property);
      d.path = object_json_path(input.index, property);
    }
    input.diagnostics.push_back(std::move(d));
    return std::nullopt;
  }
  return std::move(*registered);
}

// Registers a picture whose source the caller has already put into the request; only the storage
// options are read from the object here. The flags in `needs` say how the template will draw it.
// An empty result has already been reported.
std::optional<ImageSourceResult> register_template_picture(const WidgetLoweringInput& input,
                                                           const ImageRequest& request, TemplateImageNeeds needs) {
  if (input.resources == nullptr || input.images == nullptr) {
    feature_unavailable_diagnostic("images", object_json_path(input.index, "image"), input.index, input.diagnostics,
                                   input.file);
    return std::nullopt;
  }
  const json& object = input.object;
  std::optional<ImageStorageOptions> storage =
      parse_image_storage_options(object, input.index, input.file, input.resources->codec_config, input.diagnostics);
  if (!storage) return std::nullopt;
  ImageRuleOptions options;
  options.pixel_format = input.pixel_format;
  options.codec = storage->codec;
  options.cache_policy = storage->cache_policy;
  options.store_scale = storage->store_scale;
  options.max_fps = static_cast<std::uint16_t>(json_field_u64_or(object, "max_fps", 0) & 0xFFFF);
  options.animation_codec = json_field_str(object, "animation_codec");
  options.quality = storage->quality;
  if (const json* dither = json_member(object, "dither"); dither != nullptr && dither->is_boolean())
    options.dither = dither->get<bool>();
  // A raster the runtime places is read pixel by pixel: without the decoded-image cache the
  // automatic choice must store it raw.
  if (needs.runtime_placed && !needs.vector_svg && !options.codec && !input.resources->codec_config.cache_enabled)
    options.codec = ImageCodecChoice{ImageCodecChoice::Kind::Store, 0};
  ImageResult<ImageSourceResult> registered =
      check_image_resource_rules(input.reads, *input.resources, input.images->rules, request, options);
  if (!registered) {
    input.diagnostics.push_back(
        image_rule_diagnostic(input.reads, registered.error(), static_cast<std::uint32_t>(input.index), input.file));
    return std::nullopt;
  }
  // Tested after registration, so an unreadable or invalid picture is reported as such before its
  // opacity is blamed.
  if (needs.translucent_placed) {
    input.diagnostics.push_back(check_image_opacity(object, input.index, needs.vector_svg, input.file));
    return std::nullopt;
  }
  return std::move(*registered);
}

}  // namespace kav
