// The vector and SVG options of image objects. Baked SVGs ("svg_mode":
// "raster") are static pictures at a fixed size, so every option that needs
// vector curves at run time is refused for them; vector SVGs get the morph,
// element, tint, size and canvas-layout checks in the order image lowering
// runs them.

#include "compiler/vector/image_options.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"
#include "compiler/support/number.h"
#include "compiler/vector/vector_codes.h"

namespace kav {
namespace {

// This message and the next two go out through vector_error and reach the caller with "vector
// image: " in front. The later ones are put into a Diagnostic as they stand, so the tests expect
// no prefix on them.
constexpr std::string_view kRasterNeedsSvg = "svg_mode requires an SVG source";
constexpr std::string_view kRasterIsStatic =
    "svg_mode=raster bakes static bitmap content; remove svg_layout/morph/tint or keep vector mode";
constexpr std::string_view kRasterNeedsFixedSize =
    "svg_mode=raster needs fixed w/h and scale 1; choose the baked size explicitly or keep vector mode";
constexpr std::string_view kMorphMessage = "morph requires an SVG morph_to end shape or a raster warp_grid";
constexpr std::string_view kElementMessage = "svg_element requires an SVG image and a non-empty element id";
constexpr std::string_view kTintMessage = "tint requires an SVG image";
constexpr std::string_view kSizeMessage =
    "SVG target dimensions must remain within 1..16384; use visibility to hide an image";
constexpr std::string_view kLayoutMessage =
    "canvas layout requires svg_element, static w/h and fit=stretch; use position/rotation/scale/morph for "
    "runtime control";

/// A declared dynamic range of `key`: integer "min", "max" and "default" under "__kav_dynamic".
std::optional<std::pair<std::int64_t, std::int64_t>> dynamic_range(const nlohmann::json& object, std::string_view key) {
  // A missing step on the way down, or a range that is not an object, means there is no dynamic
  // range, and callers then treat the value as static.
  const nlohmann::json* dynamic = json_member(object, "__kav_dynamic");
  const nlohmann::json* range = dynamic ? json_member(*dynamic, key) : nullptr;
  if (!range || !range->is_object()) return std::nullopt;
  const nlohmann::json* min = json_member(*range, "min");
  const nlohmann::json* max = json_member(*range, "max");
  const nlohmann::json* fallback = json_member(*range, "default");
  // All three values must be integers for the range to count. "default" is required here even
  // though its value is not returned; with a fractional "max" the key is read as not dynamic at
  // all.
  if (!min || !max || !fallback || !min->is_number_integer() || !max->is_number_integer() ||
      !fallback->is_number_integer()) {
    return std::nullopt;
  }
  return std::pair{min->get<std::int64_t>(), max->get<std::int64_t>()};
}

// Reads a number as a signed 64-bit integer. A missing or non-numeric member gives 0, which
// check_vector_size then refuses as below 1, while vector_canvas_layout takes it as a plain offset
// of 0 for "x" and "y".
std::int64_t integer_member(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = json_member(object, key);
  if (!v || !v->is_number()) return 0;
  // The unsigned test has to come first, because the JSON library also reports unsigned values as
  // integers, and reading one above the signed maximum straight into int64 would wrap to a
  // negative number.
  if (v->is_number_unsigned()) return saturating_cast<std::int64_t>(static_cast<double>(v->get<std::uint64_t>()));
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return saturating_cast<std::int64_t>(v->get<double>());
}

// A missing or non-numeric member counts as "not different", so only a real number can trigger the
// refusal. Integer 1 and 1.0 are equal here; 2 is not.
bool number_other_than_one(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = json_member(object, key);
  return v && v->is_number() && v->get<double>() != 1.0;
}

Diagnostic vector_diagnostic(const DiagnosticCode& code, std::string message) {
  return make_diagnostic(code, std::move(message));
}

}  // namespace

ImageError svg_raster_fit_error() { return vector_error("invalid SVG raster fit/alignment"); }

// Decides in a fixed order, and the first failure wins: source type, mode, options that need live
// curves, fixed size, then fit and position. An empty optional means vector mode, an engaged one
// means the SVG is baked.
VectorResult<std::optional<SvgRasterSpec>> parse_svg_options(const nlohmann::json& object,
                                                             const std::filesystem::path& source) {
  if (!object.is_object() || object.empty()) return std::nullopt;
  const nlohmann::json* mode_value = json_member(object, "svg_mode");
  // The key alone demands an SVG source, before its value is looked at, so even "svg_mode":
  // "vector" on a PNG is an error.
  if (mode_value && !has_svg_extension(source)) return std::unexpected(vector_error(std::string(kRasterNeedsSvg)));
  // A value that is not a string falls back to "vector". The comparison below is exact, so
  // "RASTER" or 1 also leaves the object in vector mode without an error.
  const std::string mode = mode_value && mode_value->is_string() ? mode_value->get<std::string>() : "vector";
  if (mode != "raster") return std::nullopt;
  // Finding the key is enough to refuse it; the value is not examined.
  for (std::string_view key : {"svg_layout", "morph", "morph_to", "tint"}) {
    if (json_member(object, key)) return std::unexpected(vector_error(std::string(kRasterIsStatic)));
  }
  const nlohmann::json* scalable = json_member(object, "scalable");
  // A baked picture has one pixel size, so anything that could resize it later is refused: a true
  // "scalable", a scale or store scale other than 1, or a dynamic range on either side.
  if ((scalable && scalable->is_boolean() && scalable->get<bool>()) || number_other_than_one(object, "scale") ||
      number_other_than_one(object, "store_scale") || dynamic_range(object, "w") || dynamic_range(object, "h")) {
    return std::unexpected(vector_error(std::string(kRasterNeedsFixedSize)));
  }
  const nlohmann::json* fit = json_member(object, "fit");
  const nlohmann::json* px = json_member(object, "position_x");
  const nlohmann::json* py = json_member(object, "position_y");
  // Types are checked before the values are read, since the JSON library throws when a string is
  // requested from a number or the reverse.
  if ((fit && !fit->is_string()) || (px && !px->is_number()) || (py && !py->is_number())) {
    return std::unexpected(svg_raster_fit_error());
  }
  SvgRasterSpec spec;
  // Without further options the drawing is stretched, with both positions at the middle, 0.5.
  spec.fit = fit ? fit->get<std::string>() : "stretch";
  spec.position_x = px ? px->get<double>() : 0.5;
  spec.position_y = py ? py->get<double>() : 0.5;
  static constexpr std::string_view kFits[] = {"fill", "cover", "native", "stretch", "contain"};
  const bool known = std::find(std::begin(kFits), std::end(kFits), spec.fit) != std::end(kFits);
  // Both ends belong to the range: 0 and 1 pass, 1.5 does not.
  auto in_range = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
  if (!known || !in_range(spec.position_x) || !in_range(spec.position_y)) return std::unexpected(svg_raster_fit_error());
  return spec;
}

// The path and the property name "svg_mode" whatever option failed, so a bad "fit" on object 3 is
// also reported at $.objects[3].svg_mode.
Diagnostic svg_raster_option_diagnostic(const ImageError& error, std::uint32_t object_index) {
  Diagnostic d = make_diagnostic(kSvgRasterOption, error.message());
  d = diagnostic_with_path_owned(std::move(d), "$.objects[" + std::to_string(object_index) + "].svg_mode");
  return diagnostic_at_property(std::move(d), object_index, "svg_mode");
}

std::optional<Diagnostic> check_vector_morph(const nlohmann::json& object, const VectorImageFacts& facts) {
  // When "morph_to" is present it decides alone: the function returns from this block in either
  // case and does not look at "morph" or "warp_grid".
  if (json_member(object, "morph_to")) {
    // The resolved path takes precedence; the raw string from the object is used when the lowering
    // has not supplied one.
    const bool svg_end = facts.morph_to ? has_svg_extension(*facts.morph_to)
                                        : has_svg_extension(json_field_str_or(object, "morph_to", ""));
    if (facts.type == "image" && facts.vector_svg && svg_end) return std::nullopt;
    return vector_diagnostic(kVectorMorph, std::string(kMorphMessage));
  }
  // A bare "morph" has nothing to morph towards, even on a vector SVG. With a "warp_grid" beside
  // it, this check lets it through.
  if (json_member(object, "morph") && !json_member(object, "warp_grid")) {
    return vector_diagnostic(kVectorMorph, std::string(kMorphMessage));
  }
  return std::nullopt;
}

std::optional<Diagnostic> check_vector_element(const nlohmann::json& object, const VectorImageFacts& facts) {
  const nlohmann::json* element = json_member(object, "svg_element");
  if (!element || !element->is_string()) return std::nullopt;
  // This goes by the file extension and not by vector_svg, so a baked SVG may name an element too.
  if (has_svg_extension(facts.source) && !element->get<std::string>().empty()) return std::nullopt;
  return vector_diagnostic(kVectorElement, std::string(kElementMessage));
}

std::optional<Diagnostic> check_vector_tint(const nlohmann::json& object, const VectorImageFacts& facts) {
  if (!json_member(object, "tint") || facts.vector_svg) return std::nullopt;
  return vector_diagnostic(kVectorTint, std::string(kTintMessage));
}

std::expected<VectorExtent, Diagnostic> check_vector_size(const nlohmann::json& object) {
  const std::int64_t w = integer_member(object, "w");
  const std::int64_t h = integer_member(object, "h");
  // A dynamic range replaces the static value; without one, the value serves as both minimum and
  // maximum. With w = 100 and a range of 1 to 20000, the pair is (1, 20000) and the size is
  // refused although 100 would fit.
  const auto [min_w, max_w] = dynamic_range(object, "w").value_or(std::pair{w, w});
  const auto [min_h, max_h] = dynamic_range(object, "h").value_or(std::pair{h, h});
  if (max_w > 16384 || max_h > 16384 || min_w < 1 || min_h < 1) {
    return std::unexpected(vector_diagnostic(kVectorSize, std::string(kSizeMessage)));
  }
  return VectorExtent{max_w, max_h};
}

std::expected<std::optional<VectorCanvasLayout>, Diagnostic> vector_canvas_layout(const FileReads& reads,
                                                                                  const nlohmann::json& object,
                                                                                  const VectorImageFacts& facts) {
  const nlohmann::json* layout = json_member(object, "svg_layout");
  // Any other layout, including a value that is not a string, is not an error here; the caller
  // simply gets no placement.
  if (!layout || !layout->is_string() || layout->get<std::string>() != "canvas") return std::nullopt;
  const nlohmann::json* element = json_member(object, "svg_element");
  const std::string fit = json_field_str_or(object, "fit", "stretch");
  // The box is worked out once from static numbers, hence the refusal of dynamic sizes. "fill" is
  // accepted on the same terms as "stretch".
  if (!element || !element->is_string() || !facts.vector_svg || (fit != "stretch" && fit != "fill") ||
      dynamic_range(object, "w") || dynamic_range(object, "h")) {
    return std::unexpected(vector_diagnostic(kVectorLayout, std::string(kLayoutMessage)));
  }
  const std::int64_t w = integer_member(object, "w");
  const std::int64_t h = integer_member(object, "h");
  // The geometry call takes unsigned 32-bit sizes, so the value is clamped before the cast; a
  // negative width becomes 0 instead of wrapping to a huge one.
  auto canvas = [](std::int64_t v) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFF)); };
  auto placement =
      svg_image_geometry(reads, facts.source, facts.morph_to, element->get<std::string>(), canvas(w), canvas(h));
  if (!placement) return std::unexpected(vector_diagnostic(kVectorLayout, placement.error().message()));
  VectorCanvasLayout out;
  // The placement is relative to the object, so x and y shift it onto the scene. The far edges
  // build on x0 and y0 and must be computed after them.
  out.x0 = sat_add(integer_member(object, "x"), placement->left);
  out.y0 = sat_add(integer_member(object, "y"), placement->top);
  out.x1 = sat_add(out.x0, placement->width);
  out.y1 = sat_add(out.y0, placement->height);
  // Keeping twice the centre avoids halves: left 20 and width 22 give 2 * 20 + 22 = 62, a centre
  // of 31. The object's x and y are left out, as the pivot is relative to its origin.
  out.pivot_x2 = 2 * placement->left + placement->width;
  out.pivot_y2 = 2 * placement->top + placement->height;
  return out;
}

}  // namespace kav
