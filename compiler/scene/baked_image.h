#pragma once
// What the static bake reads from the scene's resources (stored images, glyph packs and the
// glyph-run pool) and the image resource it makes. The resource registry answers the reads;
// lowering keeps the made images with the lowered scene so that they are linked with the
// scene's other images.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kav {

/// A stored image as the bake paints it: pixel data of one catalog `pixel_format` ("rgb565",
/// "rgb565_a8" with its alpha plane, "rgb888" as blue, green, red, "argb8888" as blue, green,
/// red, alpha), the row stride and the catalog `codec`. The bytes are the registry's.
struct BakeImage {
  std::uint8_t pixel_format = 0;
  std::uint8_t codec = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t stride = 0;
  std::span<const std::uint8_t> data;
  std::uint32_t alpha_offset = 0;  ///< "rgb565_a8": where the 8-bit alpha plane starts in `data`
  std::uint32_t alpha_stride = 0;
};

/// One glyph's 8-bit coverage, row-major; the bytes are the glyph pack's.
struct BakeGlyph {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::span<const std::uint8_t> coverage;
};

/// The scene resources the bake paints from.
class BakeSources {
 public:
  virtual ~BakeSources() = default;
  /// The stored image of resource reference `res_ref`; none when the table has no such image.
  [[nodiscard]] virtual std::optional<BakeImage> image(std::uint16_t res_ref) const = 0;
  /// Whether a glyph pack is registered for `font_ref`.
  [[nodiscard]] virtual bool has_glyph_pack(std::uint16_t font_ref) const = 0;
  /// A glyph of that pack; none when the pack lacks it (it then paints nothing).
  [[nodiscard]] virtual std::optional<BakeGlyph> glyph(std::uint16_t font_ref, std::uint16_t glyph) const = 0;
  /// The scene's glyph-run pool.
  [[nodiscard]] virtual std::span<const std::uint8_t> glyph_runs() const = 0;
};

/// Sources with nothing in them: every blit ends the bakeable run and a glyph run abandons
/// the bake, so only fills are ever baked.
[[nodiscard]] const BakeSources& empty_bake_sources();

/// The image resource the static bake registers: one opaque "store" image.
struct BakedImage {
  std::uint32_t resource_id = 0;
  std::string name;  ///< "<static bake>"
  std::vector<std::uint8_t> data;
  std::uint32_t stride = 0;
  std::uint32_t content_hash = 0;  ///< CRC-32 of `data`
  std::uint32_t data_size = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t pixel_format = 0;  ///< catalog codes
  std::uint8_t alpha_mode = 0;
  std::uint8_t codec = 0;
  std::uint8_t cache_policy = 0;
  friend bool operator==(const BakedImage&, const BakedImage&) = default;
};

}  // namespace kav
