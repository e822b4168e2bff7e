// Readers of an image's storage, rotation, warp and trim keys. They take the object's JSON
// map as it stands and never change it.

#include "compiler/widgets/image_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/rig/rig_targets.h"
#include "compiler/support/json_access.h"
#include "compiler/widgets/image_codes.h"

namespace kav {

namespace {

using nlohmann::json;
using CodecKind = ImageCodecChoice::Kind;

/// Any JSON number as a double; none for every other value.
std::optional<double> image_part_number(const json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

/// What the "codec" text asks for, beside the codec itself.
struct ImagePartCodecRequest {
  // Stays empty for "auto", "default" or no request, which leaves the choice open in the returned
  // options.
  std::optional<ImageCodecChoice> codec;
  // False for "auto" and "default", so a scaled-down copy may pick its own codec instead of being
  // refused.
  bool explicit_request = false;
  // Set only by "speed", which gives way to Qoi when the copy is scaled down.
  bool speed = false;
  // False for raw and store, and also for auto; the auto case never leads to a refusal, because
  // explicit_request is tested first.
  bool container = true;
};

}  // namespace

// Reads the keys in a fixed order: scale, quality, codec, cache policy, then the rules that tie a
// reduced scale to the other two. An empty result means refusal, with exactly one diagnostic
// appended, since the first refusal returns at once. Absent keys keep their defaults.
std::optional<ImageStorageOptions> parse_image_storage_options(const json& object, std::uint64_t index,
                                                               const std::optional<std::filesystem::path>& file,
                                                               const AutoCodecConfig& config,
                                                               std::vector<Diagnostic>& diagnostics) {
  ImageStorageOptions options;
  if (!object.is_object() || object.empty()) return options;
  const auto refuse = [&](const DiagnosticCode& code, std::string message, std::string_view property) {
    // The lambda returns nullopt so that a caller can report and leave in one return statement.
    diagnostics.push_back(
        object_diagnostic(code, std::move(message), index, object_json_path(index, property), property, file));
    return std::nullopt;
  };

  // A store_scale that is not a number is skipped as if absent; only numbers are held to the
  // range, whose two ends are both accepted.
  if (const std::optional<double> scale = image_part_number(json_member(object, "store_scale"))) {
    // A NaN fails both comparisons and is refused with the out-of-range values.
    if (!(*scale >= 0.05 && *scale <= 1.0))
      return refuse(image_codes::kStoreScale, object_json_path(index) + " store_scale must be 0.05..1.0",
                    "store_scale");
    options.store_scale = *scale;
  }
  const bool compress = json_field_bool_or(object, "compress", false);

  // "jpeg_quality" is an alias read only when "quality" is absent; a "quality" of the wrong
  // kind counts as no quality at all.
  const json* quality = json_member(object, "quality");
  if (quality == nullptr) quality = json_member(object, "jpeg_quality");
  // The clamp runs on the 64-bit value before narrowing, so 300 becomes 100 rather than wrapping
  // to 44, and 0 becomes 1.
  if (quality != nullptr && quality->is_number_integer())
    if (const std::optional<std::uint64_t> q = json_uint64(*quality))
      options.quality = static_cast<std::uint8_t>(std::clamp<std::uint64_t>(*q, 1, 100));
  // The configured fallback feeds only the codec choice below; options.quality stays empty when
  // the object gives none.
  const std::uint8_t jpeg_quality = options.quality.value_or(config.jpeg_quality);

  ImagePartCodecRequest request;
  // The compress flag counts as an explicit request for Qoi, but a "codec" text read next
  // overrides it.
  if (compress) {
    request.codec = ImageCodecChoice{CodecKind::Qoi, 0};
    request.explicit_request = true;
  }
  if (const std::string* codec = json_field_str_ptr(object, "codec")) {
    const std::string& name = *codec;
    // Starts afresh so nothing from compress survives: compress with codec "auto" ends with no
    // codec and no explicit request.
    request = ImagePartCodecRequest{};
    request.explicit_request = true;
    if (name == "auto" || name == "default") {
      request.explicit_request = false;
      request.container = false;
    } else if (name == "qoi" || name == "lossless") {
      request.codec = ImageCodecChoice{CodecKind::Qoi, 0};
    } else if (name == "png") {
      request.codec = ImageCodecChoice{CodecKind::Png, 0};
    } else if (name == "rle16") {
      request.codec = ImageCodecChoice{CodecKind::Rle16, 0};
    } else if (name == "rle16_a8") {
      request.codec = ImageCodecChoice{CodecKind::Rle16A8, 0};
    } else if (name == "rle32") {
      request.codec = ImageCodecChoice{CodecKind::Rle32, 0};
    } else if (name == "jpeg") {
      request.codec = ImageCodecChoice::jpeg(jpeg_quality);
    } else if (name == "hardware_jpeg") {
      // Without hardware JPEG in the configuration this falls back to lossless Qoi, not to the
      // plain jpeg choice.
      request.codec = config.hardware_jpeg ? ImageCodecChoice::jpeg(jpeg_quality) : ImageCodecChoice{CodecKind::Qoi, 0};
    } else if (name == "speed") {
      request.codec = ImageCodecChoice{CodecKind::Speed, 0};
      request.speed = true;
    } else if (name == "size") {
      request.codec = ImageCodecChoice{CodecKind::Size, 0};
    } else if (name == "raw" || name == "store") {
      request.codec = ImageCodecChoice{CodecKind::Store, 0};
      request.container = false;
    } else {
      return refuse(image_codes::kUnsupportedImageCodec, object_json_path(index) + " unsupported codec: " + name,
                    "codec");
    }
  }
  options.codec = request.codec;

  // Remembered apart from the options because the conflict with a reduced scale is judged only
  // after the codec is settled.
  bool mmap = false;
  if (const std::string* policy = json_field_str_ptr(object, "cache_policy")) {
    if (*policy == "mmap_direct" || *policy == "mmap") {
      options.cache_policy = CachePolicyChoice::MmapDirect;
      mmap = true;
    } else if (*policy == "decode_lru" || *policy == "lru") {
      options.cache_policy = CachePolicyChoice::DecodeLru;
    } else if (*policy == "preload") {
      options.cache_policy = CachePolicyChoice::Preload;
    }
  }

  // A scaled-down copy is decoded into the image cache, so it needs a container codec and
  // cannot be mapped directly.
  if (options.store_scale < 1.0) {
    // With no explicit codec, the configured policy decides between Size and Qoi. An explicit
    // container codec other than speed passes through untouched: jpeg with store_scale 0.5 stays
    // jpeg.
    if (!request.explicit_request)
      options.codec = ImageCodecChoice{config.policy == ImageCodecPolicy::Size ? CodecKind::Size : CodecKind::Qoi, 0};
    else if (request.speed)
      options.codec = ImageCodecChoice{CodecKind::Qoi, 0};
    else if (!request.container)
      return refuse(image_codes::kStoreScale,
                    "store_scale needs a container codec; use codec: auto or lossless (decoded image cache required)",
                    "store_scale");
    if (mmap)
      return refuse(image_codes::kStoreScale, "store_scale uses a decoded image; omit cache_policy or use decode_lru",
                    "cache_policy");
  }
  return options;
}

namespace {

// Only an integer zero counts; 0.0 is a floating-point number in JSON and answers false.
bool image_part_rotation_is_int_zero(const json& object) {
  const json* rotation = json_member(object, "rotation");
  return rotation != nullptr && rotation->is_number_integer() && json_int64(*rotation) == 0;
}

bool image_part_dynamic_rotation(const json& object) {
  return dynamic_default_value(object, "rotation").has_value();
}

}  // namespace

// True when a canvas "draw" image has a literal integer rotation of 0 and no dynamic value for it.
// parse_image_rotation uses this to answer false even where a quality option is set.
bool canvas_draw_rotation(const json& object) {
  return json_field_str_is(object, "canvas", "draw") && image_part_rotation_is_int_zero(object) &&
         !image_part_dynamic_rotation(object);
}

// Tells whether the image needs a runtime rotation property. The tests run from the strongest
// claim to the weakest, so their order matters: quality options come before the check for a
// rotation key, and the translucent-image rules apply only after the opaque and vector cases have
// left.
bool parse_image_rotation(const json& object, std::uint8_t combined_opacity, bool vector_svg, std::uint64_t index,
                          const std::optional<std::filesystem::path>& file, std::vector<Diagnostic>& diagnostics) {
  const bool quality_option = json_field_is_true(object, "smooth_rotation") ||
                              json_field_str_is(object, "rotation_precision", "deci_deg") ||
                              json_field_str_is(object, "rotation_filter", "bilinear") ||
                              json_field_str_is(object, "rotation_filter", "edge_aa");
  // A quality option asks for rotation by itself, so this can be true even when the object has no
  // rotation key.
  if (quality_option) return !canvas_draw_rotation(object);
  const json* rotation = json_member(object, "rotation");
  if (rotation == nullptr) return false;
  if (canvas_draw_rotation(object)) return false;
  // A rasterised SVG with a fixed 0 has nothing to turn, so it drops out without a warning.
  if (json_field_str_is(object, "svg_mode", "raster") && image_part_rotation_is_int_zero(object) &&
      !image_part_dynamic_rotation(object))
    return false;
  // Opaque images and vector SVGs keep the property even for a literal 0.
  if (combined_opacity == 255 || vector_svg) return true;
  if (!rotation->is_number_integer()) return true;
  if (!image_part_rotation_is_int_zero(object)) return true;
  if (image_part_dynamic_rotation(object)) return true;
  // Reached only by a translucent, non-vector image with a fixed integer 0. At opacity 128,
  // rotation 0 warns and gives false, while rotation 15 has already returned true.
  diagnostics.push_back(object_diagnostic(
      image_codes::kIdentityRotation,
      "literal rotation: 0 is omitted for this translucent image; no runtime rotation property is generated; use "
      "source-image alpha and opacity 255 for runtime rotation",
      index, object_json_path(index, "rotation"), "rotation", file));
  return false;
}

// Gives the rotation in the unit the object uses, whole degrees or tenths; a missing key gives 0.
std::int32_t image_literal_rotation(const json& object) {
  const json* rotation = json_member(object, "rotation");
  const std::int64_t degrees = rotation != nullptr ? json_int64_saturating(*rotation).value_or(0) : 0;
  // The low 32 bits, as the bind stores them.
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(degrees)));
  if (!rotation_uses_deci_degrees(object)) return low;
  // Multiplied in 64 bits so the product cannot overflow before the clamp: 45 becomes 450, and
  // 300000000 would give 3000000000 and is held at 2147483647.
  const std::int64_t tenths = static_cast<std::int64_t>(low) * 10;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(tenths, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Accepts an array of exactly four or nine integer pairs. One bad pair rejects the whole grid, and
// no diagnostic is written here, so the caller must report an empty result.
std::optional<WarpGrid> parse_warp_points(const json& value) {
  if (!value.is_array()) return std::nullopt;
  WarpGrid grid;
  for (const json& pair : value) {
    if (!pair.is_array() || pair.size() != 2) return std::nullopt;
    std::int8_t both[2] = {0, 0};
    for (std::size_t i = 0; i < 2; ++i) {
      if (!pair[i].is_number_integer()) return std::nullopt;
      const std::optional<std::int64_t> v = json_int64(pair[i]);
      // Checked before the cast to eight bits, so 200 is refused instead of turning into -56.
      if (!v || *v < -128 || *v > 127) return std::nullopt;
      both[i] = static_cast<std::int8_t>(*v);
    }
    grid.emplace_back(both[0], both[1]);
  }
  if (grid.size() != 4 && grid.size() != 9) return std::nullopt;
  return grid;
}

// Takes three forms: a bare array of points, an object holding only "points", or a named preset
// that is computed into nine offsets. Like parse_warp_points, it returns nothing on bad input and
// reports nothing.
std::optional<WarpGrid> parse_warp_preset(const json& value) {
  if (!value.is_object()) return parse_warp_points(value);
  if (const json* points = json_member(value, "points")) {
    // Points exclude every other key, so a strength beside them is refused, not ignored.
    if (value.size() != 1) return std::nullopt;
    return parse_warp_points(*points);
  }
  // An unknown key, such as a misspelt one, rejects the preset instead of silently leaving a
  // default in force.
  for (const auto& [key, member] : value.items())
    if (key != "preset" && key != "strength" && key != "tilt") return std::nullopt;
  const auto integer_member = [&](std::string_view key, std::int64_t fallback) -> std::optional<std::int64_t> {
    const json* member = json_member(value, key);
    // Only an absent key takes the fallback; a present member of the wrong kind fails the preset.
    if (member == nullptr) return fallback;
    if (!member->is_number_integer()) return std::nullopt;
    return json_int64(*member);
  };
  const std::optional<std::int64_t> strength = integer_member("strength", 10);
  const std::optional<std::int64_t> tilt = integer_member("tilt", 0);
  const std::string* preset = json_field_str_ptr(value, "preset");
  if (!strength || !tilt || preset == nullptr) return std::nullopt;
  // These bounds also protect the narrowing at the end: the offsets built below never exceed 100
  // in size, so they fit in eight bits.
  if (*strength < -100 || *strength > 100 || *tilt < -32 || *tilt > 32) return std::nullopt;
  // Only turn_x uses tilt; an explicit tilt of 0 is still accepted with the other presets.
  if (*tilt != 0 && *preset != "turn_x") return std::nullopt;
  const std::int64_t s = *strength;
  const std::int64_t t = *tilt;
  const std::int64_t sign = s > 0 ? 1 : (s < 0 ? -1 : 0);
  // With s = 10 this is 300 / 100 = 3, and with s = -10 it is -3. Adding the signed 50 makes up
  // for integer division dropping the fraction.
  const std::int64_t q = (25 * s + 50 * sign) / 100;  // s / 4, halves away from zero
  // A percentage of the strength, cut toward zero unlike q: 85 percent of 10 gives 8.
  const auto part = [&](std::int64_t k) { return k * s / 100; };
  using P = std::pair<std::int64_t, std::int64_t>;
  std::array<P, 9> p{};
  if (*preset == "turn_x") {
    // Strength 10 and tilt 5 give (3,5) (8,0) (3,-5), then (3,2) (10,0) (3,-2), then (3,0) (7,0)
    // (3,0). Tilt halves in the second group and is gone in the third.
    p = {P{q, t}, P{part(85), 0}, P{q, -t}, P{q, t / 2}, P{s, 0}, P{q, -(t / 2)}, P{q, 0}, P{part(75), 0}, P{q, 0}};
  } else if (*preset == "turn_y") {
    // Moves only the second coordinate; strength 10 gives 3, 3, 3, then 8, 10, 8, then 3, 3, 3.
    p = {P{0, q}, P{0, q}, P{0, q}, P{0, part(80)}, P{0, s}, P{0, part(80)}, P{0, q}, P{0, q}, P{0, q}};
  } else if (*preset == "bend_x") {
    // The first coordinate grows by group of three: 0, 4 and 10 at strength 10.
    p = {P{0, 0}, P{0, 0}, P{0, 0}, P{part(40), 0}, P{part(40), 0}, P{part(40), 0}, P{s, 0}, P{s, 0}, P{s, 0}};
  } else if (*preset == "breathe") {
    // Strength 10 gives (-6,-10) (0,-10) (6,-10), then the same first coordinates with -5, and the
    // last three points stay put.
    p = {P{-part(60), -s},      P{0, -s},      P{part(60), -s}, P{-part(60), -(s / 2)}, P{0, -(s / 2)},
         P{part(60), -(s / 2)}, P{0, 0},       P{0, 0},         P{0, 0}};
  } else {
    return std::nullopt;
  }
  WarpGrid grid;
  for (const P& point : p)
    grid.emplace_back(static_cast<std::int8_t>(point.first), static_cast<std::int8_t>(point.second));
  return grid;
}

// Wants exactly four integers that fit in 32 unsigned bits and hands them to CropRect in the order
// written. A missing key and a malformed one both give an empty result, so a caller that must tell
// them apart has to look at the key itself.
std::optional<CropRect> parse_trim_rect(const json* value) {
  if (value == nullptr || !value->is_array() || value->size() != 4) return std::nullopt;
  std::uint32_t parts[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!(*value)[i].is_number_integer()) return std::nullopt;
    const std::optional<std::uint64_t> v = json_uint64((*value)[i]);
    // Compared at 64 bits, so 4294967296 is refused rather than narrowed to 0.
    if (!v || *v > 0xFFFFFFFFull) return std::nullopt;
    parts[i] = static_cast<std::uint32_t>(*v);
  }
  return CropRect{parts[0], parts[1], parts[2], parts[3]};
}

// True when none of the listed properties has a dynamic default on the object; an empty list is
// therefore true. The search stops at the first one found.
bool no_dynamic_ranges(std::span<const std::string_view> properties, const json& object) {
  for (std::string_view property : properties)
    if (dynamic_default_value(object, property)) return false;
  return true;
}

}  // namespace kav
