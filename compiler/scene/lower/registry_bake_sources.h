#pragma once
// The static bake's view of a scene's resource registry: the stored pictures behind the
// scene's resource references, the glyph packs behind its font references and the glyph-run
// pool. The bake paints what the commands it replaces would have drawn from exactly these.

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "compiler/scene/baked_image.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/lower/scene_ir.h"

namespace kav {

/// Borrows the registry for as long as it lives; the registry must not change meanwhile.
class RegistryBakeSources final : public BakeSources {
 public:
  explicit RegistryBakeSources(const ResourceRegistry& registry);
  [[nodiscard]] std::optional<BakeImage> image(std::uint16_t res_ref) const override;
  [[nodiscard]] bool has_glyph_pack(std::uint16_t font_ref) const override;
  [[nodiscard]] std::optional<BakeGlyph> glyph(std::uint16_t font_ref, std::uint16_t glyph) const override;
  [[nodiscard]] std::span<const std::uint8_t> glyph_runs() const override;

 private:
  [[nodiscard]] const RasterizedFontPack* pack_of(std::uint16_t font_ref) const;
  const ResourceRegistry& registry_;
  std::map<std::uint16_t, const FontKey*> fonts_;  ///< font reference -> its pack's key
};

/// The images the bake made join the registry as stored pictures under the ids the bake gave
/// them, so the scene's image member carries their pixels beside its other pictures. Their
/// references are already in the scene's table; the registry learns them too, so it never
/// hands out a tile's id or reference index again.
void register_baked_images(ResourceRegistry& registry, std::span<const BakedImage> images,
                           std::span<const SceneResourceRef> scene_refs);

}  // namespace kav
