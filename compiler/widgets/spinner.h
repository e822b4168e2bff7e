#pragma once
// The spinner's build-time animation (private to compiler/widgets): a ring with a 100 degree
// arc, rendered four times oversized and box-filtered down, in 24 frames of one turn.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/diagnostics/image_error.h"
#include "compiler/codec/compiled_resource.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/widget_lowering.h"

namespace kav {

/// Frames per turn and the oversampling factor of each side.
inline constexpr std::uint32_t kSpinnerFrameCount = 24;
inline constexpr std::uint32_t kSpinnerSupersample = 4;
/// The largest side the build renders. The oversampled frame grows with the square of the
/// side and the animation with 24 times that, so a larger spinner is refused rather than
/// allowed to take memory and time without limit.
inline constexpr std::int64_t kSpinnerMaxSide = 320;

struct SpinnerRgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

/// What one spinner animation is drawn from.
struct SpinnerLook {
  std::uint32_t side = 0;       ///< D: the square's side in pixels, 1..kSpinnerMaxSide
  std::uint32_t thickness = 0;  ///< T: the ring's thickness at the final size
  std::uint32_t period_ms = 0;  ///< one turn
  SpinnerRgb arc;
  std::optional<SpinnerRgb> ring;  ///< the rest of the ring; transparent when none
};

/// The 24 frames, side x side RGBA each, lasting max(period / 24, 1) ms.
[[nodiscard]] std::vector<SpinnerFrame> render_spinner_frames(const SpinnerLook& look);

/// The 8-bit channels of a colour packed in `pixel_format` (RGB565 widened by repeating
/// its top bits).
[[nodiscard]] SpinnerRgb spinner_rgb(std::uint32_t packed, std::uint8_t pixel_format);

/// Turns rendered frames into one native animation resource; tests hand in their own.
class SpinnerAnimationEncoder {
 public:
  virtual ~SpinnerAnimationEncoder() = default;
  [[nodiscard]] virtual ImageResult<CompiledResource> encode_native_animation(std::span<const SpinnerFrame> frames,
                                                                              std::uint32_t width,
                                                                              std::uint32_t height,
                                                                              std::uint8_t pixel_format,
                                                                              std::string_view label) const = 0;
};

/// The image area's native animation encoder behind the spinner's interface.
[[nodiscard]] const SpinnerAnimationEncoder& native_spinner_encoder();

/// The spinner of `input`: its own position and size checks, its shadow, the rendered
/// animation registered once in the scene's registry and one blit that plays it. Without a
/// registry the animation is reported as unavailable.
void lower_spinner_widget(const WidgetLoweringInput& input, const SpinnerAnimationEncoder& encoder);

}  // namespace kav
