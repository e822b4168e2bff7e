#pragma once
// The companions of the procedural effect widgets (private to compiler/widgets): the runtime
// controls of their parameters and the image groups of carousels and flip cards.

#include <cstdint>
#include <expected>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/lower/widget_lowering.h"

namespace kav {

/// The binds `__obj<N>_<parameter>` an effect gets for its command `command`: every
/// parameter of its kind with "runtime_style", and the image group of a carousel or flip
/// card with alternative groups. False after appending one finding.
[[nodiscard]] bool expand_effect_controls(const WidgetLoweringInput& input, std::uint32_t command, std::uint8_t kind,
                                          std::uint32_t color, std::uint8_t opacity, std::uint8_t fg_alpha,
                                          bool has_backing, std::uint32_t backing_index, std::uint8_t backing_alpha);

struct EffectThumbnail {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const EffectThumbnail&, const EffectThumbnail&) = default;
};
/// The size the images of a w x h flip card (`flip`) or carousel are rendered at.
[[nodiscard]] EffectThumbnail effect_thumbnail_size(std::int64_t w, std::int64_t h, bool flip);

/// Renders, stores and references every image of the primary group and the alternative
/// groups, consecutively; the image-set reference (images per group << 16 | first reference)
/// or the finding that stopped it (images already stored stay).
[[nodiscard]] std::expected<std::uint32_t, Diagnostic> lower_effect_image_sets(const WidgetLoweringInput& input,
                                                                               std::int64_t w, std::int64_t h,
                                                                               bool flip);
/// The image groups of a carousel or flip card that is in the scene for its resources only;
/// findings are dropped (the object is lowered and reported where it is drawn).
void check_effect_image_sets(const WidgetLoweringInput& input);

}  // namespace kav
