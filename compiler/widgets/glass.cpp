// Glass panels: a frosted pane over a static image. The part of the backdrop under the panel
// is rendered at build time (fitted, blurred, tinted, with rounded corners) and stored as one
// to three horizontal bands, so the device only blits: the corner bands carry transparency,
// the large middle band is opaque and stays cheap to draw.

#include "compiler/widgets/glass.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/diagnostics/image_error.h"
#include "compiler/diagnostics/suggest.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/frontend/frontend.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/data_widget_codes.h"
#include "compiler/widgets/effect_assets.h"
#include "compiler/widgets/widget_families.h"
#include "format/common.h"

namespace kav {

namespace {

using nlohmann::json;

std::int64_t glass_parent_of(const json& object) {
  const json* parent = json_member(object, "parent");
  const std::optional<std::int64_t> value = parent ? json_int64(*parent) : std::nullopt;
  return value.value_or(-1);
}

// The pane is rendered from the backdrop once, so the two must never move apart: they share a
// parent, or the pane is the backdrop's own child (as the members of a component whose first
// object is the backdrop are).
bool glass_backdrop_is_static(const json& panel, const json& backdrop, std::uint64_t backdrop_index) {
  if (!json_field_str_is(backdrop, "type", "image")) return false;
  const std::int64_t parent = glass_parent_of(panel);
  if (parent != glass_parent_of(backdrop) && !(parent >= 0 && static_cast<std::uint64_t>(parent) == backdrop_index))
    return false;
  for (const json* object : {&panel, &backdrop})
    if (json_member(*object, "template") || json_member(*object, "__kav_dynamic")) return false;
  for (std::string_view key : {"rotation", "morph_to", "svg_element", "bind", "tint_color"})
    if (json_member(backdrop, key)) return false;
  return object_opacity(backdrop) == 255;
}

/// The first object named `name` that stands before the panel in the scene as expanded: a
/// use's members stand where the use is written, though expansion appends them.
std::optional<std::uint64_t> backdrop_before(const WidgetLoweringInput& input, const std::string& name) {
  const auto named = [&](std::uint64_t i) {
    const std::string* other = i < input.objects.size() ? json_field_str_ptr(input.objects[i], "name") : nullptr;
    return other != nullptr && *other == name;
  };
  for (const std::uint64_t i : input.object_order) {
    if (i == input.index) break;
    if (named(i)) return i;
  }
  return std::nullopt;
}

/// The objects the panel may take for its backdrop: the static images that stand before it
/// under the same parent, as the checks below accept them.
std::vector<std::uint64_t> backdrops_accepted(const WidgetLoweringInput& input) {
  std::vector<std::uint64_t> accepted;
  for (const std::uint64_t i : input.object_order) {
    if (i == input.index) break;
    if (i < input.objects.size() && json_field_str_ptr(input.objects[i], "name") != nullptr &&
        glass_backdrop_is_static(input.object, input.objects[i], i))
      accepted.push_back(i);
  }
  return accepted;
}

/// How the refusal of a backdrop name that names nothing lists the names that could be one.
constexpr NamesMeant kBackdropsMeant{"static images before it under the same parent",
                                     "no static image stands before it under the same parent", "object"};

std::uint8_t glass_channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::vector<double> glass_blur_kernel(double sigma) {
  auto taps = static_cast<std::int64_t>(std::max(2.0 * ((sigma - 0.8) / 0.3 + 1.0) + 1.0, 3.0));
  taps |= 1;
  std::vector<double> kernel(static_cast<std::size_t>(taps));
  const std::int64_t centre = taps / 2;
  double sum = 0;
  for (std::int64_t i = 0; i < taps; ++i) {
    const double d = static_cast<double>(i - centre) / sigma;
    kernel[static_cast<std::size_t>(i)] = std::exp(-(d * d) / 2.0);
    sum += kernel[static_cast<std::size_t>(i)];
  }
  for (double& k : kernel) k /= sum;
  return kernel;
}

DecodedImage glass_blurred_region(const DecodedImage& image, double sigma, std::uint32_t x, std::uint32_t y,
                                  std::uint32_t w, std::uint32_t h) {
  const std::vector<double> kernel = glass_blur_kernel(sigma);
  const auto centre = static_cast<std::int64_t>(kernel.size() / 2);
  const auto iw = static_cast<std::int64_t>(image.width);
  const auto ih = static_cast<std::int64_t>(image.height);
  // Only the rows the vertical pass reaches are blurred horizontally; samples beyond the
  // picture take its nearest edge pixel.
  const std::int64_t row0 = std::max<std::int64_t>(static_cast<std::int64_t>(y) - centre, 0);
  const std::int64_t row1 = std::min<std::int64_t>(static_cast<std::int64_t>(y) + h + centre, ih);
  std::vector<double> rows(static_cast<std::size_t>(row1 - row0) * w * 4, 0.0);
  for (std::int64_t ry = row0; ry < row1; ++ry)
    for (std::uint32_t px = 0; px < w; ++px) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < kernel.size(); ++k) {
        const std::int64_t sx = std::clamp<std::int64_t>(x + px + static_cast<std::int64_t>(k) - centre, 0, iw - 1);
        const std::uint8_t* p = &image.samples[(static_cast<std::size_t>(ry) * image.width + static_cast<std::size_t>(sx)) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += kernel[k] * p[c];
      }
      double* out = &rows[(static_cast<std::size_t>(ry - row0) * w + px) * 4];
      for (int c = 0; c < 4; ++c) out[c] = acc[c];
    }
  DecodedImage out{w, h, ChannelLayout::Rgba, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t py = 0; py < h; ++py)
    for (std::uint32_t px = 0; px < w; ++px) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < kernel.size(); ++k) {
        const std::int64_t sy =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(y) + py + static_cast<std::int64_t>(k) - centre, 0, ih - 1);
        const double* p = &rows[(static_cast<std::size_t>(sy - row0) * w + px) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += kernel[k] * p[c];
      }
      for (int c = 0; c < 4; ++c) out.samples[(std::size_t{py} * w + px) * 4 + c] = glass_channel(acc[c]);
    }
  return out;
}

void glass_round_corners(DecodedImage& image, std::int64_t radius) {
  const auto gw = static_cast<double>(image.width);
  const auto gh = static_cast<double>(image.height);
  const double r = std::min(std::min(gw, gh) / 2.0, static_cast<double>(radius));
  if (r == 0) return;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const double dx = std::min(x + 0.5, gw - x - 0.5);
      const double dy = std::min(y + 0.5, gh - y - 0.5);
      const double ox = std::max(r - dx, 0.0);
      const double oy = std::max(r - dy, 0.0);
      const double coverage = std::clamp(r + 0.5 - std::sqrt(ox * ox + oy * oy), 0.0, 1.0);
      std::uint8_t& alpha = image.samples[(std::size_t{y} * image.width + x) * 4 + 3];
      alpha = glass_channel(std::round(alpha * coverage));
    }
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> glass_bands(std::uint32_t height, std::int64_t radius,
                                                                 std::uint32_t width) {
  const double r = std::min(std::min<double>(width, height) / 2.0, static_cast<double>(radius));
  const auto b = static_cast<std::uint32_t>(std::ceil(r));
  if (b > 0 && 2 * b < height) return {{0, b}, {b, height - b}, {height - b, height}};
  return {{0, height}};
}

void lower_glass_widget(const WidgetLoweringInput& input) {
  const json& panel = input.object;
  const std::uint64_t index = input.index;
  const auto fail = [&](std::string text) {
    input.diagnostics.push_back(diagnostic_with_file(
        diagnostic_at_path(make_diagnostic(data_widget_codes::kGlass, object_json_path(index) + ": " + text),
                           object_json_path(index)),
        input.file));
  };
  const std::string* name = json_field_str_ptr(panel, "backdrop");
  if (name == nullptr) return fail("glass requires a backdrop name");
  const std::optional<std::uint64_t> found = backdrop_before(input, *name);
  if (!found) {
    // A name that names nothing the author wrote is refused on the name, with the names that
    // could be a backdrop, so that the one offered in its place is one the panel accepts; one
    // written after the panel is told where the backdrop must stand.
    const NameReach* reach = input.context.written_names;
    const NamesInReach written = reach != nullptr ? reach->of_member(index, "backdrop") : NamesInReach{};
    if (reach == nullptr || std::binary_search(written.names.begin(), written.names.end(), *name))
      return fail("backdrop must precede glass");
    const NamesInReach accepted = reach->of_member_among(index, "backdrop", backdrops_accepted(input), input.objects);
    const std::string at = object_json_path(index, "backdrop");
    input.diagnostics.push_back(diagnostic_with_file(
        diagnostic_at_path(with_names_meant(make_diagnostic(data_widget_codes::kGlass,
                                                            object_json_path(index) + ": backdrop must precede glass"),
                                            *name, accepted, kBackdropsMeant),
                           at),
        input.file));
    return;
  }
  const json& backdrop = input.objects[*found];
  if (!backdrop.is_object()) return fail("invalid backdrop");
  if (!glass_backdrop_is_static(panel, backdrop, *found))
    return fail("glass requires an unmodified static image backdrop with the same parent");
  const std::optional<ObjectOrigin> at =
      object_absolute_origin(input.objects, index, input.origins, input.diagnostics, input.file);
  if (!at) return fail("invalid glass position");
  const std::optional<ObjectOrigin> under =
      object_absolute_origin(input.objects, *found, input.origins, input.diagnostics, input.file);
  if (!under) return fail("invalid backdrop position");
  const std::int64_t gw = widget_prop_int(panel, "glass", "w");
  const std::int64_t gh = widget_prop_int(panel, "glass", "h");
  const std::int64_t bw = widget_prop_int(backdrop, "image", "w");
  const std::int64_t bh = widget_prop_int(backdrop, "image", "h");
  if (gw < 1 || gw > 512 || gh < 1 || gh > 512 || bw < 1 || bw > 2048 || bh < 1 || bh > 2048 || at->x < under->x ||
      at->y < under->y || at->x + gw > under->x + bw || at->y + gh > under->y + bh) {
    fail("glass must fit inside its backdrop; glass bounds 1..512, backdrop bounds 1..2048");
    // Made by the glass's own box: where a component use gave it, the fault is that use's.
    input.diagnostics.back().depends_on = {"w", "h"};
    return;
  }
  for (const auto& [key, max] : {std::pair<std::string_view, std::int64_t>{"blur", 32}, {"radius", 128},
                                 {"tint_opacity", 255}, {"opacity", 255}})
    if (const json* value = json_member(panel, key)) {
      const std::optional<std::int64_t> number = json_int64(*value);
      if (!number || *number < 0 || *number > max)
        return fail(std::string(key) + ": expected 0.." + std::to_string(max));
    }
  const std::string* image_path = json_field_str_ptr(backdrop, "image");
  if (image_path == nullptr) return fail("backdrop needs an image path");
  const std::filesystem::path path = resolve_path_from_base(input.reads, *image_path, input.file);
  std::string fit = "stretch";
  if (const std::string* mode = json_field_str_ptr(backdrop, "fit"); mode && *mode != "stretch" && *mode != "fill") {
    if (*mode != "contain" && *mode != "cover") return fail("unsupported backdrop fit or position");
    fit = *mode;
  }
  if (json_member(backdrop, "position") || json_member(backdrop, "image_x") || json_member(backdrop, "image_y"))
    return fail("unsupported backdrop fit or position");
  if (fit != "stretch")
    for (std::string_view key : {"position_x", "position_y"})
      if (const json* value = json_member(backdrop, key); value && !(value->is_number() && value->get<double>() == 0.5))
        return fail("glass backdrop requires centered image alignment");

  std::expected<DecodedImage, std::string> rendered =
      load_effect_image(input.reads, path, static_cast<std::uint32_t>(bw), static_cast<std::uint32_t>(bh), fit);
  if (!rendered) {
    std::string why = rendered.error();
    if (why.find(path.string()) == std::string::npos) why = path.string() + ": " + why;
    // The picture named as the scene names it.
    rename_path_in_text(why, path, named_path(input.reads, path, input.file));
    fail(why);
    // A picture the backdrop itself could not draw is that image's finding: the glass only
    // stops with it. A use's members are lowered after what follows the use, so the image
    // may not have been lowered yet: the walk settles it once every object is lowered.
    input.diagnostics.back().told_by_object = static_cast<std::uint32_t>(*found);
    return;
  }
  for (std::size_t i = 3; i < rendered->samples.size(); i += 4)
    if (rendered->samples[i] != 255) return fail("glass backdrop must be opaque after fitting");
  const auto px = static_cast<std::uint32_t>(at->x - under->x);
  const auto py = static_cast<std::uint32_t>(at->y - under->y);
  const auto w = static_cast<std::uint32_t>(gw);
  const auto h = static_cast<std::uint32_t>(gh);
  const std::uint64_t blur = json_field_u64_or(panel, "blur", 12);
  DecodedImage pane;
  if (blur != 0) {
    pane = glass_blurred_region(*rendered, static_cast<double>(blur), px, py, w, h);
  } else {
    pane = DecodedImage{w, h, ChannelLayout::Rgba, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y)
      std::copy_n(&rendered->samples[(std::size_t{py + y} * rendered->width + px) * 4], std::size_t{w} * 4,
                  &pane.samples[std::size_t{y} * w * 4]);
  }
  const json* tint_value = json_member(panel, "tint_color");
  const json fallback_tint = "#D8EAFF";
  auto tint = parse_color(tint_value ? *tint_value : fallback_tint, kPixelFormatRgb888);
  if (!tint) return fail(tint.error().message);
  const auto a = static_cast<std::uint32_t>(json_field_u64_or(panel, "tint_opacity", 70) * tint->alpha / 255);
  const std::uint32_t t[3] = {(tint->value >> 16) & 0xFF, (tint->value >> 8) & 0xFF, tint->value & 0xFF};
  for (std::size_t i = 0; i < pane.samples.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      pane.samples[i + c] = static_cast<std::uint8_t>((pane.samples[i + c] * (255 - a) + t[c] * a + 127) / 255);
  const auto radius = static_cast<std::int64_t>(json_field_u64_or(panel, "radius", 16));
  glass_round_corners(pane, radius);
  if (input.pixel_format == 0) dither_rgb565_gradients(pane);

  if (index < input.origins.size()) input.origins[index] = *at;
  if (input.resources == nullptr) {
    feature_unavailable_diagnostic("image resources", object_json_path(index, "backdrop"), index, input.diagnostics,
                                   input.file);
    return;
  }
  ResourceRegistry& registry = *input.resources;
  const auto opaque_code = static_cast<std::uint8_t>(common::alpha_mode::opaque);
  const std::uint8_t opacity = object_opacity(panel);
  for (const auto& [top, bottom] : glass_bands(h, radius, w)) {
    GeneratedRaster band{std::vector<std::uint8_t>(pane.samples.begin() + std::size_t{top} * w * 4,
                                                   pane.samples.begin() + std::size_t{bottom} * w * 4),
                         static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(bottom - top)};
    ImageResult<CompiledResource> stored = store_rgba_image_resource(
        path, band, static_cast<SurfaceFormat>(std::min<std::uint8_t>(input.pixel_format, 2)), registry.stride_alignment);
    if (!stored) return fail(fmt_image_error(stored.error()));
    if (registry.resource_refs.size() > 65534) return fail("too many image references");
    // An identical band (the same backdrop under the same panel settings) is stored once.
    const std::uint32_t key = image_resource_key(registry, *stored);
    ImageResult<std::uint16_t> ref = register_image_reference(registry, key, false);
    if (!ref) return fail("too many image references");
    const std::optional<DrawBox> box = box_in_i16(at->x, at->y + top, gw, bottom - top);
    if (!box) return fail("invalid glass bounds");
    if (stored->alpha_mode == opaque_code && opacity == 255)
      input.items.push_back(DrawItem{*box, BlitOpaque{*ref, std::nullopt}});
    else
      input.items.push_back(DrawItem{*box, BlitAlpha{*ref, opacity, stored->alpha_mode, std::nullopt}});
  }
}

}  // namespace kav
