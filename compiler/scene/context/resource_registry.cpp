// The registry's construction and its font, text and glyph-run tables. Image
// registration is in image_registration.cpp, the image rules in image_rules.cpp.

#include "compiler/scene/context/resource_registry.h"

#include <cassert>
#include <cstdlib>

#include "compiler/bidi/bidi.h"
#include "compiler/project/profile.h"
#include "format/ksb.h"

namespace kav {
namespace {

// Every text starts on a 16-byte boundary, so an index times 16 is its offset.
constexpr std::size_t kTextAlignment = 16;
// The pool stops taking new texts at 1 MiB: the runtime addresses it with
// 16-bit indexes of 16-byte steps.
constexpr std::size_t kTextPoolLimit = 1u << 20;

}  // namespace

ResourceRegistry resource_context_new(FontPackSet packs, FontCodec font_codec,
                                      std::uint8_t font_ref_kind, std::uint8_t image_ref_kind,
                                      std::uint32_t stride_alignment,
                                      const AutoCodecConfig& codec_config,
                                      std::uint32_t first_image_id) {
  ResourceRegistry registry;
  registry.font_packs = std::move(packs);
  registry.codec_config = codec_config;
  registry.stride_alignment = stride_alignment;
  registry.font_ref_kind = font_ref_kind;
  registry.image_ref_kind = image_ref_kind;
  registry.packed_a8_fonts = font_codec == FontCodec::A8Rle;
  registry.next_image_id = first_image_id;
  return registry;
}

ResourceRegistry resource_context_for_profile(FontPackSet packs, const TargetProfile& profile,
                                              std::uint32_t first_image_id) {
  return resource_context_new(std::move(packs), profile.font_codec,
                              static_cast<std::uint8_t>(ksb::resource_kind::font),
                              static_cast<std::uint8_t>(ksb::resource_kind::image),
                              profile.stride_alignment, auto_codec_config(profile), first_image_id);
}

FontResult<void> resource_register_fonts(ResourceRegistry& registry,
                                         std::uint32_t resource_alignment) {
  if (!registry.packed_a8_fonts) return {};
  for (const FontKey& key : registry.font_packs.pack_order) {
    const RasterizedFontPack& pack = font_for_pack(registry.font_packs, key);
    auto pages = pack_font_atlas_pages(pack, resource_alignment, true);
    if (!pages) return std::unexpected(std::move(pages.error()));
    registry.packed_fonts.insert_or_assign(key, std::move(*pages));
  }
  return {};
}

std::uint32_t resource_font_id(const ResourceRegistry& registry, const FontKey& key) {
  const auto found = registry.font_packs.pack_identities.find(key);
  // Callers pass only keys of the scene's own packs.
  assert(found != registry.font_packs.pack_identities.end() && "no entry found for key");
  if (found == registry.font_packs.pack_identities.end()) std::abort();
  const auto packed = registry.packed_fonts.find(key);
  const bool has_atlas = packed != registry.packed_fonts.end() && packed->second.has_value();
  return packed_a8_font_id(found->second, has_atlas);
}

std::uint16_t resource_register_font(ResourceRegistry& registry, const FontKey& key) {
  if (const auto known = registry.font_ref_index.find(key); known != registry.font_ref_index.end())
    return known->second;
  const std::uint32_t identity = resource_font_id(registry, key);
  std::uint8_t link = 0;
  if (const auto policy = registry.font_packs.link_policies.find(key);
      policy != registry.font_packs.link_policies.end()) {
    if (policy->second == FontLinkPolicy::External) link = 1;
    if (policy->second == FontLinkPolicy::Auto) link = 2;
  }
  // Fonts take the first references, so only a scene whose images filled the
  // table first gets here; the reference must never wrap into another entry.
  if (registry.resource_refs.size() >= kNoResourceRef) return kNoResourceRef;
  const auto reference = static_cast<std::uint16_t>(registry.resource_refs.size());
  registry.resource_refs.push_back(ResourceRef{identity, registry.font_ref_kind, link});
  registry.font_ref_index.emplace(key, reference);
  return reference;
}

std::optional<std::uint16_t> resource_intern_text(ResourceRegistry& registry,
                                                  std::string_view written) {
  // A slot holds its text as it is drawn, glyph after glyph from the left, so that the
  // runtime laying it out again shows what the compiled run shows.
  const std::string text = visual_text(written);
  if (const auto known = registry.text_index.find(text); known != registry.text_index.end())
    return known->second;
  const std::size_t length = registry.text_defaults.size();
  if (length >= kTextPoolLimit || length / kTextAlignment == kNoResourceRef) return std::nullopt;
  registry.text_defaults.insert(registry.text_defaults.end(), text.begin(), text.end());
  // One NUL, then zeros up to the next boundary: n bytes take (n & ~15) + 16.
  registry.text_defaults.push_back(0);
  registry.text_defaults.resize(
      (registry.text_defaults.size() + kTextAlignment - 1) / kTextAlignment * kTextAlignment, 0);
  const auto index = static_cast<std::uint16_t>(length / kTextAlignment);
  registry.text_index.emplace(text, index);
  return index;
}

std::optional<std::uint32_t> resource_register_glyph_run(ResourceRegistry& registry, std::uint16_t font_ref,
                                                         std::span<const PositionedGlyph> glyphs) {
  auto payload = encode_glyph_run(font_ref, glyphs);
  if (!payload) return std::nullopt;
  if (const auto known = registry.glyph_run_offsets.find(*payload);
      known != registry.glyph_run_offsets.end())
    return known->second;
  if (registry.glyph_runs.size() + payload->size() > 0xFFFFFFFFu) return std::nullopt;
  const auto offset = static_cast<std::uint32_t>(registry.glyph_runs.size());
  registry.glyph_runs.insert(registry.glyph_runs.end(), payload->begin(), payload->end());
  registry.glyph_run_offsets.emplace(std::move(*payload), offset);
  return offset;
}

}  // namespace kav
