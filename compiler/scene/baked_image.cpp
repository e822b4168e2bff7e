/*
 * Supplies one shared set of bake sources that answers every read with nothing.
 */
#include "compiler/scene/baked_image.h"

namespace kav {

namespace {

class EmptyBakeSources final : public BakeSources {
 public:
  std::optional<BakeImage> image(std::uint16_t) const override { return std::nullopt; }
  bool has_glyph_pack(std::uint16_t) const override { return false; }
  std::optional<BakeGlyph> glyph(std::uint16_t, std::uint16_t) const override { return std::nullopt; }
  std::span<const std::uint8_t> glyph_runs() const override { return {}; }
};

}  // namespace

const BakeSources& empty_bake_sources() {
  // Built on the first call and kept until program exit, so callers may hold the reference.
  static const EmptyBakeSources sources;
  return sources;
}

}  // namespace kav
