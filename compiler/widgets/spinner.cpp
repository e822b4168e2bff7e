// The spinner widget: an activity ring whose 100 degree arc makes one turn every `speed`
// milliseconds. No vector commands: the turn is rendered at build time into 24 frames,
// encoded as one native animation, registered once in the scene's registry (identical
// spinners share it) and played by one blit.

#include "compiler/widgets/spinner.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/frontend/frontend.h"
#include "compiler/image/image.h"
#include "compiler/scene/context/image_rules.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/scene_images.h"
#include "compiler/support/number.h"
#include "compiler/support/shared_results.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/clock_geometry.h"
#include "compiler/widgets/control_codes.h"
#include "compiler/widgets/control_support.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widgets.h"
#include "format/common.h"

namespace kav {

namespace {

using nlohmann::json;

constexpr std::string_view kSpinnerType = "spinner";

/// One oversampled pixel of the ring: where it sits, how much of it the ring covers and its
/// angle (0 points right, clockwise on screen, where y grows downwards). Neither depends on
/// where the arc stands, so a turn works them out once for all its frames.
struct RingSample {
  std::size_t offset = 0;  ///< byte offset of the pixel in the oversampled frame
  std::uint8_t alpha = 0;
  double degrees = 0.0;
};

std::vector<RingSample> spinner_ring_samples(const SpinnerLook& look) {
  const std::uint32_t side = look.side * kSpinnerSupersample;
  std::vector<RingSample> samples;
  const double d = look.side;
  const double t = look.thickness;
  const double centre = 2.0 * d;
  const double outer = centre - 2.0 * t - 2.0;
  const double inner = outer - 4.0 * t;
  const double outer_edge = std::trunc(outer - 0.5);
  for (std::uint32_t py = 0; py < side; ++py) {
    for (std::uint32_t px = 0; px < side; ++px) {
      const double dx = static_cast<double>(px) + 0.5 - centre;
      const double dy = static_cast<double>(py) + 0.5 - centre;
      const double r = std::sqrt(unfused(dx * dx) + unfused(dy * dy));
      if (r < inner || r > outer) continue;
      double coverage = 1.0;
      if (r >= inner + 0.5) {
        if (r > outer_edge) coverage = outer + 0.5 - r;
      } else {
        coverage = r - (inner - 0.5);
      }
      if (coverage <= 0.0) continue;
      samples.push_back(RingSample{(static_cast<std::size_t>(py) * side + px) * 4,
                                   saturating_cast<std::uint8_t>(coverage * 255.0),
                                   unfused(std::atan2(dy, dx) * (180.0 / std::numbers::pi))});
    }
  }
  return samples;
}

/// fmod(value, 360) for the angles a turn meets: below 720 in magnitude the remainder is one
/// subtraction, which is exact there (the operands are within a factor of two), so it equals
/// fmod's exact result; anything larger goes to fmod itself.
double remainder_360(double value) {
  if (value >= 360.0 && value < 720.0) return value - 360.0;
  if (value <= -360.0 && value > -720.0) return value + 360.0;
  if (value > -360.0 && value < 360.0) return value;
  return std::fmod(value, 360.0);
}

/// Paints the ring into `rgba` (oversampled, cleared) with the arc starting at `start` degrees.
void paint_spinner_frame(const SpinnerLook& look, std::span<const RingSample> ring, double start,
                         std::vector<std::uint8_t>& rgba) {
  for (const RingSample& sample : ring) {
    double rel = remainder_360(sample.degrees - start);
    rel = remainder_360(rel + 360.0);
    if (rel < 0.0) rel += 360.0;
    const SpinnerRgb* color = rel < 100.0 ? &look.arc : (look.ring ? &*look.ring : nullptr);
    if (color == nullptr) continue;
    std::uint8_t* pixel = &rgba[sample.offset];
    pixel[0] = color->r;
    pixel[1] = color->g;
    pixel[2] = color->b;
    pixel[3] = sample.alpha;
  }
}

SurfaceFormat spinner_surface(std::uint8_t pixel_format) {
  if (pixel_format == kPixelFormatRgb565) return SurfaceFormat::Rgb565;
  return pixel_format == 1 ? SurfaceFormat::Rgb888 : SurfaceFormat::Argb8888;
}

class NativeSpinnerEncoder final : public SpinnerAnimationEncoder {
 public:
  ImageResult<CompiledResource> encode_native_animation(std::span<const SpinnerFrame> frames, std::uint32_t width,
                                                        std::uint32_t height, std::uint8_t pixel_format,
                                                        std::string_view label) const override {
    std::vector<FrameView> views;
    views.reserve(frames.size());
    for (const SpinnerFrame& frame : frames) views.push_back(FrameView{frame.rgba, frame.duration_ms});
    NativeAnimationOptions options;
    options.surface = spinner_surface(pixel_format);
    // The side is at most kSpinnerMaxSide, so it fits the encoder's 16 bits.
    return ::kav::encode_native_animation(views, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                                          options, label);
  }
};

/// The spinner animations the scenes of one compile share, rendered once each.
struct SpinnerRenders {
  using Value = ImageResult<CompiledResource>;
};

/// The spinner's animation, rendered and encoded; a project compile renders each look once
/// for all its scenes (the registry's copy of a spinner stands in front of every scene).
std::shared_ptr<const ImageResult<CompiledResource>> spinner_animation(const SpinnerLook& look,
                                                                       std::uint8_t pixel_format,
                                                                       const std::string& label,
                                                                       const SpinnerAnimationEncoder& encoder,
                                                                       SharedResults* shared) {
  const auto make = [&] {
    const std::vector<SpinnerFrame> frames = render_spinner_frames(look);
    return encoder.encode_native_animation(frames, look.side, look.side, pixel_format, label);
  };
  if (shared == nullptr) return std::make_shared<const ImageResult<CompiledResource>>(make());
  const auto rgb = [](const SpinnerRgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
  };
  const std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(&encoder)) + ":" +
                          std::to_string(look.side) + ":" + std::to_string(look.thickness) + ":" +
                          std::to_string(look.period_ms) + ":" + rgb(look.arc) + ":" +
                          (look.ring ? rgb(*look.ring) : std::string("-")) + ":" + std::to_string(pixel_format) +
                          ":" + label;
  return shared->values<SpinnerRenders>().get_or_make(key, make);
}

void report_spinner(const WidgetLoweringInput& input, const DiagnosticCode& code, std::string message,
                    std::string path, std::string_view property) {
  input.diagnostics.push_back(
      object_diagnostic(code, std::move(message), input.index, std::move(path), property, input.file));
}

}  // namespace

SpinnerRgb spinner_rgb(std::uint32_t packed, std::uint8_t pixel_format) {
  if (pixel_format == kPixelFormatRgb565) {
    const auto r = static_cast<std::uint8_t>((packed >> 11) & 0x1F);
    const auto g = static_cast<std::uint8_t>((packed >> 5) & 0x3F);
    const auto b = static_cast<std::uint8_t>(packed & 0x1F);
    return {static_cast<std::uint8_t>((r << 3) | (r >> 2)), static_cast<std::uint8_t>((g << 2) | (g >> 4)),
            static_cast<std::uint8_t>((b << 3) | (b >> 2))};
  }
  return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
          static_cast<std::uint8_t>(packed)};
}

std::vector<SpinnerFrame> render_spinner_frames(const SpinnerLook& look) {
  std::vector<SpinnerFrame> frames;
  if (look.side == 0 || look.side > kSpinnerMaxSide) return frames;
  const std::uint32_t duration = std::max<std::uint32_t>(look.period_ms / kSpinnerFrameCount, 1);
  frames.reserve(kSpinnerFrameCount);
  // One oversampled frame at a time: only the reduced frames are kept.
  const std::vector<RingSample> ring = spinner_ring_samples(look);
  const std::uint32_t side = look.side * kSpinnerSupersample;
  std::vector<std::vector<std::uint8_t>> oversampled(1);
  for (std::uint32_t i = 0; i < kSpinnerFrameCount; ++i) {
    const double start = static_cast<double>(i) * 360.0 / static_cast<double>(kSpinnerFrameCount) - 90.0;
    oversampled.front().assign(static_cast<std::size_t>(side) * side * 4, 0);
    paint_spinner_frame(look, ring, start, oversampled.front());
    std::vector<SpinnerFrame> reduced = downscale_spinner_frames(oversampled, side, look.side, duration, 1);
    frames.push_back(std::move(reduced.front()));
  }
  return frames;
}

const SpinnerAnimationEncoder& native_spinner_encoder() {
  static const NativeSpinnerEncoder encoder;
  return encoder;
}

void lower_spinner_widget(const WidgetLoweringInput& input, const SpinnerAnimationEncoder& encoder) {
  const json& object = input.object;
  const std::optional<ObjectOrigin> origin =
      object_absolute_origin(input.objects, input.index, input.origins, input.diagnostics, input.file);
  if (!origin) return;
  const std::int64_t w = widget_prop_int(object, kSpinnerType, "w");
  const std::int64_t h = widget_prop_int(object, kSpinnerType, "h");
  if (!check_positive_size(kSpinnerType, w, h, input.index, input.diagnostics, input.file)) return;
  const std::optional<DrawBox> box = box_in_i16(origin->x, origin->y, w, h);
  if (!box) {
    check_rect_coordinate_range(input.index, input.diagnostics, input.file);
    return;
  }
  const auto radius = static_cast<std::uint16_t>(std::min<std::uint64_t>(json_field_u64_or(object, "radius", 0), 0xFFFF));
  const std::uint8_t opacity = object_opacity(object);
  BoxTarget target{input.context, input.items, input.diagnostics, input.file, input.pixel_format};
  lower_shadow(BoxObject{object, kSpinnerType, input.index, *box, radius, opacity}, target);
  // Its own events answer to its box, whatever its look turns out to be.
  register_widget_events(input, *box);

  const auto object_index = static_cast<std::uint32_t>(input.index);
  const std::optional<ParsedColor> arc =
      optional_color_property(object, "fg_color", input.pixel_format, object_index, input.diagnostics, input.file);
  if (!arc) {
    report_spinner(input, control_codes::kSpinnerColor, "spinner requires fg_color",
                   object_json_path(input.index, "fg_color"), "fg_color");
    return;
  }
  const std::optional<ParsedColor> ring =
      optional_color_property(object, "bg_color", input.pixel_format, object_index, input.diagnostics, input.file);

  const std::int64_t side = std::min(w, h);
  if (side > kSpinnerMaxSide) {
    report_spinner(input, control_codes::kSpinnerSize,
                   object_json_path(input.index) + ": a spinner of " + std::to_string(side) +
                       " px is larger than the " + std::to_string(kSpinnerMaxSide) +
                       " px its animation is rendered at; make it smaller",
                   object_json_path(input.index), "w");
    return;
  }
  // The field checks refuse a speed outside 100..60000 and a thickness outside 0..65535, as
  // the registry declares them; the clamps below only keep lowering total on its own.
  const std::int64_t thickness_member = widget_prop_int(object, kSpinnerType, "thickness");
  // A negative thickness counts as very large: half the side.
  const std::int64_t thickness = thickness_member == 0 ? std::max<std::int64_t>(side / 8, 4)
                                 : thickness_member < 0 ? side / 2
                                                        : std::min(thickness_member, side / 2);
  const std::uint64_t period = std::clamp<std::uint64_t>(json_field_u64_or(object, "speed", 1000), 100, 60000);
  SpinnerLook look{static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(thickness),
                   static_cast<std::uint32_t>(period), spinner_rgb(arc->value, input.pixel_format), std::nullopt};
  if (ring) look.ring = spinner_rgb(ring->value, input.pixel_format);

  if (input.resources == nullptr) {
    feature_unavailable_diagnostic("image resources", object_json_path(input.index), input.index, input.diagnostics,
                                   input.file);
    return;
  }
  // The animation is named where the author wrote the spinner: a definition's spinner is one
  // picture however many uses draw it, and the reports name it in the definition.
  const std::string label = input.context.written_names != nullptr
                                ? input.context.written_names->written_object(input.index)
                                : object_json_path(input.index);
  const std::shared_ptr<const ImageResult<CompiledResource>> resource =
      spinner_animation(look, input.pixel_format, label, encoder,
                        input.images != nullptr ? input.images->rules.images.shared : nullptr);
  if (!*resource) {
    report_spinner(input, control_codes::kSpinner, fmt_image_error(resource->error()), object_json_path(input.index),
                   "type");
    return;
  }
  const std::uint32_t image = image_resource_key(*input.resources, **resource);
  const ImageResult<std::uint16_t> reference = register_image_reference(*input.resources, image, false);
  if (!reference) {
    input.diagnostics.push_back(image_rule_diagnostic(input.reads, reference.error(), object_index, input.file));
    return;
  }
  const std::optional<DrawBox> square = box_in_i16(origin->x, origin->y, side, side);
  const std::uint8_t alpha_mode = (*resource)->alpha_mode;
  if (opacity == 255 && alpha_mode == common::alpha_mode::opaque)
    input.items.push_back(DrawItem{*square, BlitOpaque{*reference, std::nullopt}});
  else
    input.items.push_back(DrawItem{*square, BlitAlpha{*reference, opacity, alpha_mode, std::nullopt}});
}

void lower_spinner_object(const WidgetLoweringInput& input) {
  lower_spinner_widget(input, native_spinner_encoder());
  widget_common_geometry(input);
  lower_image_object(input);
  lower_object_text(input, false);
}

}  // namespace kav
