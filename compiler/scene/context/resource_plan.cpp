// The resource encoding plan: the last reader of the registry during a
// scene's lowering. It runs the animation budget passes (the only step that
// changes images), checks the target's capabilities and image cache, and
// writes the images member and one member per font. The first failure is the
// one returned; notes and warnings found before it stay in the list.

#include "compiler/scene/context/resource_plan.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/animation/animation.h"
#include "compiler/codec/codec.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/image/image.h"
#include "compiler/scene/context/image_rules.h"
#include "compiler/scene/context/registry_codes.h"
#include "compiler/scene/context/text_resources.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace {

// The plan names follow the catalog's numbering of these enums.
static_assert(common::codec::anim_qoi == 6 && common::codec::vector == 10 && common::codec::rle32 == 9);
// The switch below tests bare numbers, so a renumbering of these formats must stop the build
// instead of mislabelling plans.
static_assert(common::pixel_format::rgb888 == 1 && common::pixel_format::rgb565_a8 == 7);
// plan_alpha_mode_text compares with a literal 3 for the same reason.
static_assert(common::alpha_mode::a8_plane == 3);

// Order matters in these lists: attach_image_context points at the first key the object has. An
// object with both codec and image is reported at codec.
constexpr std::string_view kCodecCandidates[] = {"codec", "image"};
// The more specific key comes first, since an explicit animation_codec is not overridden by codec.
constexpr std::string_view kAnimationCodecCandidates[] = {"animation_codec", "codec", "image"};
// For notes that concern the picture as a whole and not a codec choice.
constexpr std::string_view kImageCandidates[] = {"image"};

// Any code without a case of its own, 0 included, is reported as rgb565.
std::string_view plan_pixel_format_text(std::uint8_t code) {
  switch (code) {
    case 1: return "rgb888";
    case 2: return "argb8888";
    case 4: return "a8";
    case 7: return "rgb565_a8";
    default: return "rgb565";
  }
}

// Every code other than 0 and 3 reads as straight alpha.
std::string_view plan_alpha_mode_text(std::uint8_t code) {
  if (code == 0) return "opaque";
  if (code == 3) return "a8_plane";
  return "straight";
}

// Unlisted codes, 0 among them, read as mmap_direct.
std::string_view plan_cache_policy_text(std::uint8_t code) {
  if (code == 1) return "decode_lru";
  if (code == 2) return "preload";
  return "mmap_direct";
}

// The flags of a native animation's header tell its frame coding.
constexpr std::uint32_t kAnimJpegFrames = krb::anim_flag::jpeg_frames;
// Shows up only in the selection text; the codec name does not mention patches.
constexpr std::uint32_t kAnimPatchGate = krb::anim_flag::native_patches;
constexpr std::uint32_t kAnimDeflateGate = krb::anim_flag::deflate_groups;
constexpr std::uint32_t kAnimSpans = krb::anim_flag::spans;

// Names the codec by its number, and looks into the header only for animations. The table is
// indexed by codec, so its order must match the numbering: 9 gives rle32, 10 gives vector, and 11
// is past the end and falls back to store. Entry 6 is not returned, because that codec takes the
// header path, but it keeps the later names in place.
std::string_view plan_codec_text(const CompiledResource& resource) {
  static constexpr std::string_view kNames[] = {"store",   "rle16",   "jpeg",     "png",   "oxa_oxb", "qoi",
                                                "anim",    "jpeg_a8", "rle16_a8", "rle32", "vector"};
  if (resource.codec != common::codec::anim_qoi)
    return resource.codec < std::size(kNames) ? kNames[resource.codec] : "store";
  // A payload whose header gives no flags is still an animation, so it gets the plain animation
  // name.
  const std::optional<std::uint16_t> flags = anim_header_flags(resource.payload);
  if (!flags) return "anim_qoi";
  // JPEG frames are tested before spans, and only they have a separate name for alpha.
  if (*flags & kAnimJpegFrames) return resource.alpha_mode != 0 ? "anim_jpeg_a8" : "anim_jpeg";
  if (*flags & kAnimSpans) return "anim_spans";
  return "anim_qoi";
}

// Tells which budget pass produced an animation's present encoding. Stills, and animations without
// any of the three flags, count as generated_resource.
std::string_view plan_selection_text(const CompiledResource& resource) {
  if (resource.codec != common::codec::anim_qoi) return "generated_resource";
  // An unreadable header counts as no flags and ends in the same answer as an untouched animation.
  const std::uint16_t flags = anim_header_flags(resource.payload).value_or(0);
  // Several flags can be set together, so the order decides: with both the deflate and the patch
  // flag the plan reports deflate.
  if (flags & kAnimSpans) return "lossless_span";
  if (flags & kAnimDeflateGate) return "lossless_deflate_code_cost_budget_gate";
  if (flags & kAnimPatchGate) return "lossless_native_patch_code_cost_gate";
  return "generated_resource";
}

Diagnostic plan_error(const DiagnosticCode& code, std::string message) {
  return make_diagnostic(code, std::move(message));
}

/// The text of an image error of the scene, each file it names as the scene named it.
std::string image_text(const ResourcePlanInput& input, const ImageError& error) {
  return image_error_text(input.reads, error, input.scene_path);
}

// Only these three kinds of error are asked for a resource id. For others the result is empty, and
// attach_image_context then returns the finding unchanged.
std::optional<std::uint32_t> named_resource(const ImageError& error) {
  if (const auto* codec = std::get_if<ImageError::UnsupportedCodec>(&error.detail)) return codec->resource_id;
  if (const auto* alpha = std::get_if<ImageError::UnsupportedAlphaMode>(&error.detail)) return alpha->resource_id;
  if (const auto* frames = std::get_if<ImageError::UnsupportedAnimationCodec>(&error.detail))
    return frames->resource_id;
  return std::nullopt;
}

// What the author can change about a resource the target cannot decode: only the keys the
// object wrote, else the profile, whose automatic policy made the choice.
std::string_view capability_hint(const ImageError& error, std::span<const ImageEntry> images,
                                 const ResourcePlanInput& input, std::optional<std::uint32_t> resource) {
  // Without a known object, wrote below answers false for every key, so the hint falls back to
  // advice about the profile.
  const std::optional<std::uint64_t> index = resource ? image_object(images, input, *resource) : std::nullopt;
  const auto wrote = [&](std::string_view key) {
    return index && json_member(input.objects[*index], key) != nullptr;
  };
  // The animation case is settled before codec is looked at, because changing codec would not help
  // while animation_codec is explicit.
  if (std::holds_alternative<ImageError::UnsupportedAnimationCodec>(error.detail))
    return wrote("animation_codec")
               ? "use animation_codec: lossless for QOI delta frames, or select a profile whose target supports "
                 "JPEG animation frames; codec: auto does not override an explicit animation_codec"
               : "select a profile whose target supports JPEG animation frames, or set animation_codec: lossless "
                 "for QOI delta frames";
  if (wrote("codec"))
    return "use codec: auto for target-compatible encoding, or select a profile that supports the explicit codec";
  return "the profile's automatic codec policy chose it; select a profile whose policy and target agree, or set "
         "a codec the target supports";
}

// The items point into images and own nothing. The vector must not grow, shrink or be re-encoded
// while they are in use, so they are built after the animation passes.
std::vector<ResourceMemberItem> member_items(const std::vector<ImageEntry>& images) {
  std::vector<ResourceMemberItem> items;
  items.reserve(images.size());
  for (const ImageEntry& entry : images) items.push_back({entry.image_id, &entry.resource});
  return items;
}

// The decoded-image cache: compressed stills are decoded into it at run time.
std::optional<Diagnostic> check_image_cache(const ResourceRegistry& registry, const ResourcePlanInput& input) {
  // Returns at the first image that breaks a rule, in registry order. For each image the order is:
  // codec that cannot do without the cache, then budget, then fit and rotation.
  const AutoCodecConfig& config = registry.codec_config;
  for (const ImageEntry& entry : registry.images) {
    const CompiledResource& image = entry.resource;
    const auto context = [&](const DiagnosticCode& code, std::string message) {
      return attach_image_context(plan_error(code, std::move(message)), registry.images, input, entry.image_id,
                                  kCodecCandidates);
    };
    // Both JPEG forms count, with and without an alpha plane; the message calls them both JPEG.
    const bool jpeg = image.codec == common::codec::jpeg || image.codec == common::codec::jpeg_a8;
    if (!config.cache_enabled && (jpeg || image.codec == common::codec::png))
      return context(kImageCacheRequiredCode,
                     std::string(jpeg ? "JPEG" : "PNG") +
                         " requires the decoded image cache; enable image_cache_enabled or use codec: raw or lossless");
    // Stored pixels, vectors and animations do not go through the cache, so neither the budget nor
    // the fit check applies to them.
    const bool needs_cache = image.codec != common::codec::store && image.codec != common::codec::vector &&
                             !is_animation_resource(image);
    // Compares the decoded size, not the payload. With a budget of 262144 bytes an image of 307200
    // fails however well it compresses, and one of exactly 262144 passes.
    if (config.cache_enabled && config.cache_budget_bytes != 0 && needs_cache &&
        image.raw_size > config.cache_budget_bytes)
      return context(kImageCacheBudgetCode,
                     "Decoded image needs " + std::to_string(image.raw_size) +
                         " bytes, exceeding the declared image cache budget of " +
                         std::to_string(config.cache_budget_bytes) +
                         "; reduce image dimensions/store_scale, increase the cache budget, or use raw "
                         "pixels/region decoding where supported");
    // JPEG and PNG have already returned above when the cache is off. What is left here are codecs
    // such as qoi or rle16, which are refused only when the image is fitted or rotated.
    if (!config.cache_enabled && needs_cache && input.fit_rotation_images != nullptr &&
        input.fit_rotation_images->contains(entry.image_id))
      return context(kImageCacheRequiredCode,
                     "Image fit/rotation needs native pixels or the decoded image cache; use codec: raw or "
                     "enable image_cache_enabled");
  }
  return std::nullopt;
}

// Fonts with a reference first, in reference order, then the rest of the packs.
std::vector<FontKey> font_list(const ResourceRegistry& registry) {
  // Turns the key-to-reference index around so the loop below can go by reference number. Should
  // two keys share a reference, emplace keeps the first.
  std::map<std::uint16_t, FontKey> by_reference;
  for (const auto& [key, reference] : registry.font_ref_index) by_reference.emplace(reference, key);
  std::vector<FontKey> fonts;
  // A font can come from both a reference and the pack order. The linear search drops the second
  // occurrence and keeps the order, which a set would lose.
  const auto add = [&fonts](const FontKey& key) {
    if (std::find(fonts.begin(), fonts.end(), key) == fonts.end()) fonts.push_back(key);
  };
  // The position in resource_refs is the reference number itself, so entries of other kinds are
  // skipped but still counted.
  for (std::size_t reference = 0; reference < registry.resource_refs.size(); ++reference) {
    if (registry.resource_refs[reference].kind != registry.font_ref_kind) continue;
    if (const auto key = by_reference.find(static_cast<std::uint16_t>(reference)); key != by_reference.end())
      add(key->second);
  }
  // Picks up packs that no reference names. They come last, so the members of referenced fonts
  // keep the lower numbers.
  for (const FontKey& key : registry.font_packs.pack_order) add(key);
  return fonts;
}

// A font without a recorded policy, or with any policy other than External and Auto, is reported
// as embedded.
std::string_view plan_link_policy_text(const ResourceRegistry& registry, const FontKey& key) {
  const auto policy = registry.font_packs.link_policies.find(key);
  if (policy == registry.font_packs.link_policies.end()) return "embedded";
  if (policy->second == FontLinkPolicy::External) return "external";
  if (policy->second == FontLinkPolicy::Auto) return "auto";
  return "embedded";
}

// Fills the image-shaped plan for a font: the codec, alpha and cache fields take fixed texts, and
// the numbers come from the pack and the written member. A pack without a glyph list gives a count
// of 0 and an empty charset.
ResourcePlan font_plan(const RasterizedFontPack& pack, const FontKey& key, std::string_view link_policy,
                       std::size_t member_bytes, const std::filesystem::path& source) {
  ResourcePlan plan;
  plan.kind = ResourcePlan::Kind::Font;
  // Counts every glyph, shaping-only ones too, so it can exceed the number of characters in
  // charset.
  plan.glyph_count = pack.glyphs ? pack.glyphs->size() : 0;
  plan.source = display_path(source);
  plan.pixel_format = "font";
  plan.alpha_mode = "opaque";
  plan.codec = "font";
  plan.cache_policy = "mmap_direct";
  plan.selection = "generated_resource";
  std::string charset;
  if (pack.glyphs)
    for (const RasterGlyph& glyph : *pack.glyphs) {
      // Shaping-only glyphs sit above the Unicode range and are no characters.
      const char32_t c = glyph.code_point;
      // Surrogates are left out as well, since they have no valid UTF-8 form.
      if (c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) append_utf8(charset, c);
    }
  plan.charset = std::move(charset);
  plan.link_policy = std::string(link_policy);
  plan.payload_bytes = member_bytes;
  // A font has no picture height; the field carries its pixel size.
  plan.height = key.pixel_size;
  return plan;
}

/// The animation budget passes over the scene's images: grouped DEFLATE (when the target
/// switches it on), then the alternative selection, then the notes of animations that may be
/// grouped but have a frame no group can hold. The images are lent to the passes and come back
/// re-encoded; the alternatives registration kept are used up.
std::optional<Diagnostic> run_animation_passes(ResourceRegistry& registry, const ResourcePlanInput& input,
                                               std::vector<Diagnostic>& diagnostics) {
  const AutoCodecConfig& config = registry.codec_config;
  std::vector<AnimationEntry> entries;
  entries.reserve(registry.images.size());
  // Moves each resource out, so the registry's images are hollow until they are moved back below.
  // Nothing in between may return early, which is why errors are kept in failure.
  for (ImageEntry& image : registry.images) entries.push_back(AnimationEntry{image.image_id, std::move(image.resource)});
  std::map<std::uint32_t, AnimationEligibility> eligibility;
  // The entry carries whether every use left the choice to the policy, along with the least saving
  // asked for in percent.
  for (const auto& [id, usage] : registry.image_usage)
    eligibility.emplace(id, AnimationEligibility{usage.all_policy_driven, usage.min_savings_percent});
  std::optional<Diagnostic> failure;
  if (config.animation_deflate) {
    if (auto grouped = select_deflate_animations(entries, registry.image_deflate_uses,
                                                 config.animation_frame_budget_bytes, config.deflate_zopfli);
        !grouped)
      failure = plan_error(kAnimationDeflateCode, image_text(input, grouped.error()));
  }
  // After a failed grouping the span pass is skipped, and the first error is the one reported.
  if (!failure) {
    // The exchange leaves image_extras empty even if the pass fails, so this step cannot be
    // repeated with the same alternatives.
    if (auto spans = select_span_animations(entries, std::exchange(registry.image_extras, {}), eligibility,
                                            registry.image_deflate_uses, config.animation_frame_budget_bytes,
                                            input.resource_alignment, config.deflate_zopfli);
        !spans)
      failure = plan_error(kAnimationSpansCode, image_text(input, spans.error()));
  }
  // Runs on failure too, so the registry gets its resources back. It pairs by position and relies
  // on the passes keeping the number and order of entries.
  for (std::size_t i = 0; i < entries.size(); ++i) registry.images[i].resource = std::move(entries[i].resource);
  if (failure) return failure;
  // The notes below only make sense when grouping was switched on and some image was a candidate
  // for it.
  if (!config.animation_deflate || registry.images.empty() || registry.image_deflate_uses.empty()) return std::nullopt;
  for (const ImageEntry& entry : registry.images) {
    const auto eligible = registry.image_deflate_uses.find(entry.image_id);
    // An image that is absent from the map, or marked false in it, was not to be grouped, so it
    // gets no note.
    if (eligible == registry.image_deflate_uses.end() || !eligible->second) continue;
    if (std::optional<std::string> reason = deflate_skip_reason(entry.resource))
      diagnostics.push_back(diagnostic_with_file(
          attach_image_context(make_diagnostic(kAnimationDeflateSkippedCode, std::move(*reason)), registry.images,
                               input, entry.image_id, kImageCandidates),
          input.scene_path));
  }
  return std::nullopt;
}

}  // namespace

// Reads the resource as it stands, so it has to run after the animation passes to report the final
// encoding. The workspace size is not filled here; plan_resource_encoding adds it.
ResourcePlan describe_image_plan(const CompiledResource& resource, const std::filesystem::path& source) {
  ResourcePlan plan;
  plan.source = display_path(source);
  plan.pixel_format = plan_pixel_format_text(resource.pixel_format);
  plan.alpha_mode = plan_alpha_mode_text(resource.alpha_mode);
  plan.codec = plan_codec_text(resource);
  plan.cache_policy = plan_cache_policy_text(resource.cache_policy);
  plan.selection = plan_selection_text(resource);
  if (resource.codec == common::codec::vector) plan.vector_stats = vector_payload_stats(resource.payload);
  // Dithering at decode time takes precedence when both flags are set.
  plan.dither = resource.decode_dither ? "decode" : resource.dithered ? "compile" : "off";
  plan.payload_bytes = resource.payload.size();
  plan.payload_extra = {resource.decoded_pixels, resource.total_pixels};
  plan.runtime_bytes = resource.raw_size;
  plan.content_hash = resource.content_hash;
  // Nonzero marks an animation: one with a frame count of 0 still gets 1, and a still gets 0.
  plan.animation_marker = is_animation_resource(resource) ? std::max<std::uint32_t>(resource.frame_count, 1) : 0;
  // The raw frame count, without the lower limit of 1 applied to the marker above.
  plan.resource_word = resource.frame_count;
  plan.resource_half = resource.reserved_size ? 1 : 0;
  plan.width = resource.width;
  plan.height = resource.height;
  return plan;
}

// Finds the scene object to blame for an image. The record of which objects drew it is preferred;
// without a usable record the objects' image paths are compared with the resource's source path.
// The two ways differ on ties: the first gives the lowest index, the second the highest.
std::optional<std::uint64_t> image_object(std::span<const ImageEntry> images, const ResourcePlanInput& input,
                                          std::uint32_t resource_id) {
  if (input.image_objects != nullptr)
    if (const auto drawn = input.image_objects->find(resource_id);
        drawn != input.image_objects->end() && !drawn->second.empty()) {
      // An image drawn by objects 7 and 2 is reported at object 2, whatever order they were
      // recorded in.
      const std::uint64_t first = *std::min_element(drawn->second.begin(), drawn->second.end());
      // An index past the scene's own objects cannot be reported, so the search by path gets its
      // turn.
      if (first < input.objects.size()) return first;
    }
  const auto entry = std::find_if(images.begin(), images.end(),
                                  [&](const ImageEntry& image) { return image.image_id == resource_id; });
  if (entry == images.end()) return std::nullopt;
  // The decrement inside the condition lets an unsigned index count down to 0: three objects are
  // visited as 2, 1, 0, and an empty list is not entered.
  for (std::size_t index = input.objects.size(); index-- > 0;) {
    const std::string* image = json_field_str_ptr(input.objects[index], "image");
    // The name is resolved from the scene first, since the registry holds the picture's source
    // path and not the text the object wrote.
    if (image != nullptr &&
        paths_equal(resolve_path_from_base(input.reads, *image, input.scene_path), entry->resource.source_path))
      return index;
  }
  return std::nullopt;
}

// Adds what is known and leaves out the rest: an absent or unknown id changes nothing, a known
// image adds its path to the message, and a known object also sets the JSON path and property.
Diagnostic attach_image_context(Diagnostic diagnostic, std::span<const ImageEntry> images,
                                const ResourcePlanInput& input, std::optional<std::uint32_t> resource_id,
                                std::span<const std::string_view> property_candidates) {
  if (!resource_id) return diagnostic;
  const auto entry = std::find_if(images.begin(), images.end(),
                                  [&](const ImageEntry& image) { return image.image_id == *resource_id; });
  if (entry == images.end()) return diagnostic;
  const std::optional<std::uint64_t> index = image_object(images, input, *resource_id);
  // The picture as the scene names it, from the scene's folder: the text is the same whatever
  // folder the scene was named from (a scene named by its absolute path would otherwise show an
  // absolute picture).
  diagnostic.message +=
      "; image " + display_path(named_path(input.reads, entry->resource.source_path, input.scene_path));
  if (!index) return diagnostic;
  const nlohmann::json& object = input.objects[*index];
  // Stands when the object has none of the candidate keys.
  std::string_view property = "image";
  for (const std::string_view candidate : property_candidates)
    if (json_member(object, candidate) != nullptr) {
      property = candidate;
      break;
    }
  // For object 3 and the key codec the path is $.objects[3].codec.
  diagnostic = diagnostic_with_path_owned(std::move(diagnostic),
                                          "$.objects[" + std::to_string(*index) + "]." + std::string(property));
  return diagnostic_at_property(std::move(diagnostic), static_cast<std::uint32_t>(*index), property);
}

// Runs the passes, then checks, then writes, in that order, and returns the images member first
// and the fonts after it. On an error no members are returned, but the registry may already have
// been changed by the passes, so a second call does not start from the same state.
std::expected<std::vector<ResourceMember>, Diagnostic> plan_resource_encoding(
    ResourceRegistry& registry, const ResourcePlanInput& input, std::vector<Diagnostic>& diagnostics) {
  // Comes before anything else reads the images, because it can change their codec and payload,
  // and the checks must see what will be written.
  if (std::optional<Diagnostic> failed = run_animation_passes(registry, input, diagnostics))
    return std::unexpected(std::move(*failed));

  std::vector<ResourceMember> members;
  // A scene without images gets no images member at all, not an empty one.
  if (!registry.images.empty()) {
    const std::vector<ResourceMemberItem> items = member_items(registry.images);
    // Checked before the cache rules: a codec the target cannot decode is refused whatever the
    // cache settings are.
    if (auto capable = check_resource_capability(items, input.capability); !capable) {
      const std::optional<std::uint32_t> resource = named_resource(capable.error());
      const std::string_view hint = capability_hint(capable.error(), registry.images, input, resource);
      Diagnostic failure =
          plan_error(kResourceCapabilityCode, image_text(input, capable.error()) + "; " + std::string(hint));
      // Only an animation's frame codec can be blamed on the animation_codec key, so only that
      // error searches for it.
      const bool frames = std::holds_alternative<ImageError::UnsupportedAnimationCodec>(capable.error().detail);
      return std::unexpected(attach_image_context(
          std::move(failure), registry.images, input, resource,
          frames ? std::span<const std::string_view>(kAnimationCodecCandidates) : kCodecCandidates));
    }
    if (std::optional<Diagnostic> cache = check_image_cache(registry, input)) return std::unexpected(std::move(*cache));

    // Takes the same items that passed the capability check, with nothing changing the images in
    // between.
    auto bytes = write_resource_member(items, input.content_id, input.profile_id, input.resource_alignment);
    if (!bytes) return std::unexpected(plan_error(kResourceKrbCode, image_text(input, bytes.error())));
    ResourceMember images;
    images.name = "images.krb";
    images.bytes = std::move(*bytes);
    for (const ImageEntry& entry : registry.images) {
      ResourcePlan plan =
          describe_image_plan(entry.resource, named_path(input.reads, entry.resource.source_path, input.scene_path));
      // Set here, as describe_image_plan leaves this field alone.
      plan.deflate_workspace_bytes = deflate_workspace_bytes(entry.resource);
      images.resource_plans.emplace_back(entry.image_id, std::move(plan));
    }
    // The member's own plan repeats that of the first image. There is one, since this branch needs
    // a non-empty list.
    images.plan = images.resource_plans.front().second;
    members.push_back(std::move(images));
  }

  const std::vector<FontKey> fonts = font_list(registry);
  for (std::size_t index = 0; index < fonts.size(); ++index) {
    const FontKey& key = fonts[index];
    const RasterizedFontPack& pack = font_for_pack(registry.font_packs, key);
    const std::uint32_t identity = resource_font_id(registry, key);
    const auto packed = registry.packed_fonts.find(key);
    // A font that is already packed is written from that result; otherwise it is packed now, with
    // the registry's packed_a8_fonts passed along.
    auto bytes = packed != registry.packed_fonts.end()
                     ? write_font_member(pack, input.profile_id, input.resource_alignment, identity, packed->second)
                     : build_packed_a8_font(pack, input.profile_id, input.resource_alignment, identity,
                                            registry.packed_a8_fonts);
    if (!bytes)
      return std::unexpected(plan_error(kResourceKfbCode, fmt_font_error(bytes.error(), input.reads, input.scene_path)));
    // The font as the scene named it, in its findings and its reports alike.
    const std::filesystem::path font = named_path(input.reads, key.font_path, input.scene_path);
    // Three cases follow: no entry, an entry with an object of this scene, and an entry without
    // one. Only the last keeps the finding quiet.
    const auto asked = registry.font_packs.missing_askers.find(key);
    // Characters only another screen of the project asked for are that screen's to report.
    const bool asked_elsewhere = asked != registry.font_packs.missing_askers.end() && !asked->second.object;
    if (pack.missing_code_points && !pack.missing_code_points->empty() && !asked_elsewhere) {
      // A pack the project shares lacks what every screen asked for: each screen names what
      // its own objects asked for. A screen's own pack names all it lacks.
      const bool asked_here = asked != registry.font_packs.missing_askers.end();
      // Only a shared pack uses the asker's own code points; in the other cases the pack's full
      // list stands.
      const std::vector<std::uint32_t> missing =
          asked_here && asked->second.shared
              ? std::vector<std::uint32_t>(asked->second.code_points.begin(), asked->second.code_points.end())
              : *pack.missing_code_points;
      // The count and the list come from the same choice, so a shared pack's finding does not
      // count characters that other screens asked for.
      Diagnostic lacking = make_diagnostic(kFontMissingCode, "font " + display_path(font) + " @" +
                                                                 std::to_string(key.pixel_size) + "px is missing " +
                                                                 std::to_string(missing.size()) +
                                                                 " codepoint(s): " + code_point_list(missing));
      // Where the text that asked for them is, as its own finding is, when one text asked for
      // all of them; else the scene as a whole. The elements of that text that asked say,
      // as its own finding's do, which argument of a component's use gave them.
      if (asked_here && asked->second.most == missing.size()) {
        lacking = diagnostic_at_path(std::move(lacking), "$.objects[" + std::to_string(*asked->second.object) + "]." +
                                                             asked->second.member);
        lacking.depends_on = asked->second.elements;
      }
      // A warning only: the font is still written below, without those glyphs.
      diagnostics.push_back(diagnostic_with_file(std::move(lacking), input.scene_path));
    }
    ResourceMember member;
    // Reads the size of bytes, so it must come before they are moved into the member.
    member.plan = font_plan(pack, key, plan_link_policy_text(registry, key), bytes->size(), font);
    // The number is the position in font_list, so a change to that order renames the members.
    member.name = "font" + std::to_string(index) + ".kfb";
    member.bytes = std::move(*bytes);
    // The same identity that was written into the member's bytes above.
    member.font_identity = identity;
    members.push_back(std::move(member));
  }
  return members;
}

}  // namespace kav
