#pragma once
// The resource registry of one scene: the glyph packs of its fonts, the
// resource reference table that draw commands index with 16-bit references,
// the compiled images, the glyph-run buffer and the text-defaults pool. It is
// the one place where a scene's resource references and image ids are handed
// out; everything is de-duplicated, so asking twice gives the same answer.
//
// How lowering code uses it (scene lowering owns one registry per scene):
//
//   ResourceRegistry registry = resource_context_for_profile(std::move(packs), profile, first_id);
//   if (auto fonts = resource_register_fonts(registry, profile.resource_alignment); !fonts) ...
//   for (const FontKey& key : registry.font_packs.pack_order) resource_register_font(registry, key);
//   // per object:
//   std::uint16_t font = resource_register_font(registry, key);       // same key -> same ref
//   std::optional<std::uint32_t> run = resource_register_glyph_run(registry, font, glyphs);
//   std::optional<std::uint16_t> text = resource_intern_text(registry, "OK");
//   // images: check_image_resource_rules (image_rules.h) compiles and registers a request;
//   // a texture lowering generated itself goes through image_resource_key then
//   // register_image_reference. The same compiled image twice is one id and, unless a
//   // fresh reference is asked for (an object with `canvas`), one reference.
//
// Numbers: references and text indexes are 16-bit and 0xFFFF is never given
// out (it means "none"); the reference table is checked before it grows and
// a full table is an ImageError, never a wrapped number.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codec/compiled_resource.h"
#include "compiler/diagnostics/image_error.h"
#include "compiler/font/font.h"
#include "compiler/project/codec_policy.h"

namespace kav {

struct TargetProfile;

/// A font file and a pixel size: the key of glyph packs, font references and
/// packed atlases. Paths compare by components.
using FontKey = FontPackKey;

/// The 16-bit reference that means "no resource".
inline constexpr std::uint16_t kNoResourceRef = 0xFFFF;

/// One entry of the scene's resource reference table; its position is the reference.
struct ResourceRef {
  std::uint32_t resource_id = 0;  ///< the font identity or the image id
  std::uint8_t kind = 0;          ///< the registry's font or image kind code
  std::uint8_t link_policy = 0;   ///< fonts: 0 embedded, 1 external, 2 auto; images: 0
  friend bool operator==(const ResourceRef&, const ResourceRef&) = default;
};

/// One distinct image of the scene, without its alternatives (they wait in `image_extras`).
struct ImageEntry {
  std::uint32_t image_id = 0;
  CompiledResource resource;
};

/// The encoding family under which an animated image is used: 0 none of the
/// others, 1 "oxa4", 2 "oxa4_bounded", 3 automatic under policy Auto, 4 Speed, 5 Size.
using AnimationEncodingClass = std::uint8_t;

/// What the uses of one animated image asked for.
struct ImageUsage {
  bool all_policy_driven = false;       ///< every use had a class above 2
  std::uint8_t min_savings_percent = 0;  ///< the largest savings floor any use asked for
  friend bool operator==(const ImageUsage&, const ImageUsage&) = default;
};

/// The image rules' memo of resolved requests (image_rules.cpp owns its layout).
struct ImageRuleMemo;
struct ImageRuleMemoDeleter {
  void operator()(ImageRuleMemo* memo) const noexcept;
};

/// How the device lays out what a bound text's slot holds: its object's font, box, alignment
/// and overflow, as the object's first text is laid out.
struct SlotTextLayout {
  FontKey font;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::uint8_t align = 0;
  bool ellipsis = false;
  bool wrap = false;
};

struct ResourceRegistry {
  FontPackSet font_packs;
  std::vector<ResourceRef> resource_refs;
  std::vector<ImageEntry> images;  ///< in registration order
  std::vector<std::uint8_t> glyph_runs;
  std::vector<std::uint8_t> text_defaults;
  AutoCodecConfig codec_config;

  std::map<FontKey, std::uint16_t> font_ref_index;
  std::unique_ptr<ImageRuleMemo, ImageRuleMemoDeleter> request_memo;  ///< resolved image request -> its result
  std::map<std::string, bool> animated_sources;  ///< source path -> probed once per scene
  std::map<std::uint32_t, std::uint16_t> image_ref_index;
  std::map<std::uint32_t, std::vector<std::size_t>> images_by_content;
  std::map<std::uint32_t, bool> image_deflate_uses;
  std::map<std::uint32_t, ImageUsage> image_usage;
  /// By image id: the other encodings its compiled resource carried, for the animation budget passes.
  std::map<std::uint32_t, std::vector<CompiledResource>> image_extras;
  std::map<std::vector<std::uint8_t>, std::uint32_t> glyph_run_offsets;
  std::map<std::string, std::uint16_t, std::less<>> text_index;
  /// By text bind: the layout of the first object it was made for, for the texts actions write.
  std::map<std::string, SlotTextLayout, std::less<>> slot_text_layouts;
  std::map<FontKey, std::optional<PackedAtlasPages>> packed_fonts;
  std::set<std::uint32_t> used_image_ids;

  std::uint32_t next_image_id = 0;
  std::uint32_t stride_alignment = 1;
  bool suppress_use_recording = false;  ///< set while an object registers resources only
  bool packed_a8_fonts = false;         ///< the target's font codec is "a8_rle"
  std::uint8_t font_ref_kind = 0;
  std::uint8_t image_ref_kind = 0;
};

/// An empty registry around the scene's glyph packs (already rasterised).
[[nodiscard]] ResourceRegistry resource_context_new(FontPackSet packs, FontCodec font_codec,
                                                    std::uint8_t font_ref_kind,
                                                    std::uint8_t image_ref_kind,
                                                    std::uint32_t stride_alignment,
                                                    const AutoCodecConfig& codec_config,
                                                    std::uint32_t first_image_id);
/// resource_context_new with the profile's values and the scene member's kind codes.
[[nodiscard]] ResourceRegistry resource_context_for_profile(FontPackSet packs,
                                                            const TargetProfile& profile,
                                                            std::uint32_t first_image_id);

/// With the "a8_rle" font codec, the packed atlas of every font (or none where
/// packing does not pay off); the first failure is returned and stops the walk.
[[nodiscard]] FontResult<void> resource_register_fonts(ResourceRegistry& registry,
                                                       std::uint32_t resource_alignment);
/// The font's reference; a key seen before keeps its reference. A full table
/// (65535 references) gives kNoResourceRef and records nothing.
[[nodiscard]] std::uint16_t resource_register_font(ResourceRegistry& registry, const FontKey& key);
/// The identity the font member is written under. The key must be one of the
/// scene's packs (a program fault otherwise).
[[nodiscard]] std::uint32_t resource_font_id(const ResourceRegistry& registry, const FontKey& key);
/// The index in the 16-byte-aligned text-defaults pool of the text as it is drawn (its lines
/// in visual order, right-to-left letters joined); none when the pool is full.
[[nodiscard]] std::optional<std::uint16_t> resource_intern_text(ResourceRegistry& registry,
                                                                std::string_view text);
/// The offset of the run's payload in the glyph-run buffer; identical payloads
/// share one. None, with nothing stored, for a run of more than 65535 glyphs
/// (its count field is 16 bits) or one that would move the buffer past 4 GiB.
[[nodiscard]] std::optional<std::uint32_t> resource_register_glyph_run(
    ResourceRegistry& registry, std::uint16_t font_ref, std::span<const PositionedGlyph> glyphs);

// ---- Images ------------------------------------------------------------------------

/// The image id of a compiled resource: an equal image registered before keeps
/// its id, a new one is appended. Records the use unless recording is suppressed.
/// A resource that carries alternatives leaves them under its id in `image_extras`.
[[nodiscard]] std::uint32_t image_resource_key(ResourceRegistry& registry,
                                               const CompiledResource& resource);
/// The image's reference: shared per image id, or with `fresh` one for this use
/// alone. Fails with ResourceReferenceLimit when the table is full.
[[nodiscard]] ImageResult<std::uint16_t> register_image_reference(ResourceRegistry& registry,
                                                                  std::uint32_t image_id, bool fresh);
/// Records one use of an animated image under `encoding_class`.
void record_image_usage(ResourceRegistry& registry, std::uint32_t image_id,
                        AnimationEncodingClass encoding_class);
/// Compiles an alpha mask (a PNG's alpha at the image's pixel size), read through `reads`, and
/// registers it.
[[nodiscard]] ImageResult<std::uint16_t> image_resource_source(ResourceRegistry& registry, const FileReads& reads,
                                                               const std::filesystem::path& mask,
                                                               std::uint64_t width,
                                                               std::uint64_t height);

/// Whether a compiled resource is an animation (its codec is the native animation codec).
[[nodiscard]] bool is_animation_resource(const CompiledResource& resource);

}  // namespace kav
