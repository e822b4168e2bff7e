/*
 * Answers the static bake's lookups from a resource registry, then adds the pictures the bake made
 * back into it. A picture is reached in two steps, from reference index to table row and from the
 * row's id to the stored image; a glyph goes from font reference to key, from key to pack and from
 * pack to bitmap. A step that finds nothing ends the lookup with an empty result or null. Adding
 * the baked pictures grows the tables these lookups read, so the two phases must not overlap.
 */
#include "compiler/scene/lower/registry_bake_sources.h"

#include <algorithm>

#include "format/common.h"

namespace kav {

RegistryBakeSources::RegistryBakeSources(const ResourceRegistry& registry) : registry_(registry) {
  // Turns the registry's key-to-reference index round. The map stores pointers to keys inside that
  // index, so they hold only while its entries exist; if two keys had the same reference, emplace
  // would keep the first.
  for (const auto& [key, ref] : registry.font_ref_index) fonts_.emplace(ref, &key);
}

std::optional<BakeImage> RegistryBakeSources::image(std::uint16_t res_ref) const {
  if (res_ref >= registry_.resource_refs.size()) return std::nullopt;
  const ResourceRef& ref = registry_.resource_refs[res_ref];
  // A row of another kind stops here, so its id is never searched for among the images.
  if (ref.kind != registry_.image_ref_kind) return std::nullopt;
  // Images are matched by id because an image's position in the list need not equal its id.
  const auto entry = std::find_if(registry_.images.begin(), registry_.images.end(),
                                  [&](const ImageEntry& image) { return image.image_id == ref.resource_id; });
  if (entry == registry_.images.end()) return std::nullopt;
  const CompiledResource& resource = entry->resource;
  BakeImage image;
  image.pixel_format = resource.pixel_format;
  image.codec = resource.codec;
  image.width = resource.width;
  image.height = resource.height;
  image.stride = resource.stride;
  image.data = resource.payload;
  // A stored picture with an alpha plane keeps it after its pixels, one byte per pixel.
  if (resource.pixel_format == common::pixel_format::rgb565_a8) {
    // For this format `aux` is the byte offset of the alpha plane: a 2 x 1 picture with 4 bytes of
    // pixels has it at 4.
    image.alpha_offset = resource.aux;
    image.alpha_stride = resource.width;
  }
  return image;
}

const RasterizedFontPack* RegistryBakeSources::pack_of(std::uint16_t font_ref) const {
  const auto key = fonts_.find(font_ref);
  if (key == fonts_.end()) return nullptr;
  // A font reference can have a key and still have no pack, so this second lookup may also end in
  // null.
  const auto pack = registry_.font_packs.packs.find(*key->second);
  return pack == registry_.font_packs.packs.end() ? nullptr : &pack->second;
}

bool RegistryBakeSources::has_glyph_pack(std::uint16_t font_ref) const { return pack_of(font_ref) != nullptr; }

std::optional<BakeGlyph> RegistryBakeSources::glyph(std::uint16_t font_ref, std::uint16_t glyph) const {
  const RasterizedFontPack* pack = pack_of(font_ref);
  if (pack == nullptr || pack->glyphs == nullptr || glyph >= pack->glyphs->size()) return std::nullopt;
  const RasterGlyph& raster = (*pack->glyphs)[glyph];
  return BakeGlyph{raster.width, raster.height, raster.bitmap};
}

std::span<const std::uint8_t> RegistryBakeSources::glyph_runs() const { return registry_.glyph_runs; }

void register_baked_images(ResourceRegistry& registry, std::span<const BakedImage> images,
                           std::span<const SceneResourceRef> scene_refs) {
  // Only rows past the end of the registry's table are copied, without comparing the earlier ones,
  // so both tables must already agree there. With one row here and two in the scene, just row 1 is
  // added.
  for (std::size_t k = registry.resource_refs.size(); k < scene_refs.size(); ++k)
    registry.resource_refs.push_back(ResourceRef{scene_refs[k].resource_id, scene_refs[k].kind, 0});
  for (const BakedImage& baked : images) {
    CompiledResource resource;
    resource.source_path = baked.name;
    resource.payload = baked.data;
    resource.stride = baked.stride;
    resource.content_hash = baked.content_hash;
    resource.raw_size = baked.data_size;
    resource.width = baked.width;
    resource.height = baked.height;
    resource.pixel_format = baked.pixel_format;
    resource.alpha_mode = baked.alpha_mode;
    resource.codec = baked.codec;
    resource.cache_policy = baked.cache_policy;
    registry.images.push_back(ImageEntry{baked.resource_id, std::move(resource)});
    // Taking the maximum keeps the counter from moving back when a tile has a lower id than one
    // already handed out.
    registry.next_image_id = std::max(registry.next_image_id, baked.resource_id + 1);
  }
}

}  // namespace kav
