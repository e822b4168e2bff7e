// How a compiled image enters the registry: content de-duplication (two
// images that compile to the same bytes and description share one id, whatever
// file or crop they came from), the image references, the usage records of
// animated images and the alpha masks.

#include "compiler/scene/context/resource_registry.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "compiler/image/image.h"
#include "format/common.h"

namespace kav {
namespace {

// The fields that make two compiled images the same image; the payload last,
// because it is the dearest to compare.
bool same_registered_image(const CompiledResource& a, const CompiledResource& b) {
  // The alternatives are left out of the comparison, so two images that differ only there share
  // one id.
  return a.width == b.width && a.height == b.height && a.pixel_format == b.pixel_format &&
         a.alpha_mode == b.alpha_mode && a.codec == b.codec && a.cache_policy == b.cache_policy &&
         a.stride == b.stride && a.aux == b.aux && a.raw_size == b.raw_size &&
         a.decode_dither == b.decode_dither && a.payload == b.payload;
}

// While suppress_use_recording is set, an image can still be registered and get an id, but it does
// not enter used_image_ids.
void record_image_use(ResourceRegistry& registry, std::uint32_t image_id) {
  if (!registry.suppress_use_recording) registry.used_image_ids.insert(image_id);
}

}  // namespace

bool is_animation_resource(const CompiledResource& resource) {
  return resource.codec == common::codec::anim_qoi;
}

// Finds or creates the id of a compiled image. The content hash only narrows the search: each
// candidate in the bucket is still compared field by field, so two different images with equal
// hashes keep separate ids. Ids come from a counter and are separate from list positions, which is
// why the bucket stores indexes into images.
std::uint32_t image_resource_key(ResourceRegistry& registry, const CompiledResource& resource) {
  // Alternatives are kept by id outside the image entry. A later non-empty list replaces the
  // earlier one, while an empty list leaves it standing.
  const auto keep_alternatives = [&](std::uint32_t image_id) {
    if (!resource.alternatives.empty()) registry.image_extras.insert_or_assign(image_id, resource.alternatives);
  };
  if (const auto candidates = registry.images_by_content.find(resource.content_hash);
      candidates != registry.images_by_content.end()) {
    for (const std::size_t index : candidates->second) {
      assert(index < registry.images.size() && "content index outside the image list");
      // The assert vanishes in a release build, so this abort keeps a stale index from reading
      // past the list there.
      if (index >= registry.images.size()) std::abort();
      const ImageEntry& entry = registry.images[index];
      if (!same_registered_image(entry.resource, resource)) continue;
      record_image_use(registry, entry.image_id);
      keep_alternatives(entry.image_id);
      return entry.image_id;
    }
  }
  const std::uint32_t image_id = registry.next_image_id++;
  ImageEntry entry{image_id, resource};
  entry.resource.alternatives.clear();
  registry.images.push_back(std::move(entry));
  // Must follow the push_back, because the new entry's index is the list size minus one.
  registry.images_by_content[resource.content_hash].push_back(registry.images.size() - 1);
  record_image_use(registry, image_id);
  keep_alternatives(image_id);
  return image_id;
}

// Turns an image id into a 16-bit index into resource_refs. Valid indexes stay below
// kNoResourceRef, so that value cannot be mistaken for a real reference. When the table is full
// the error comes back before anything is appended.
ImageResult<std::uint16_t> register_image_reference(ResourceRegistry& registry,
                                                    std::uint32_t image_id, bool fresh) {
  const ImageError full{ImageError::ResourceReferenceLimit{}};
  const ResourceRef entry{image_id, registry.image_ref_kind, 0};
  if (fresh) {
    // A drawing canvas never shares its reference, so it is not remembered.
    if (registry.resource_refs.size() >= kNoResourceRef) return std::unexpected(full);
    registry.resource_refs.push_back(entry);
    return static_cast<std::uint16_t>(registry.resource_refs.size() - 1);
  }
  if (const auto known = registry.image_ref_index.find(image_id);
      known != registry.image_ref_index.end())
    return known->second;
  // Tested only after the lookup, so an image that already has a shared reference still succeeds
  // when the table is full.
  if (registry.resource_refs.size() >= kNoResourceRef) return std::unexpected(full);
  const auto reference = static_cast<std::uint16_t>(registry.resource_refs.size());
  registry.resource_refs.push_back(entry);
  registry.image_ref_index.emplace(image_id, reference);
  return reference;
}

// Merges one use of an animated image into its record. The image counts as policy driven only
// while each use has a class above 2, and the highest savings floor wins. With a configured
// minimum of 5, a class 3 use sets the floor to 10; a later class 1 use leaves it at 10 but clears
// all_policy_driven.
void record_image_usage(ResourceRegistry& registry, std::uint32_t image_id,
                        AnimationEncodingClass encoding_class) {
  const bool policy_driven = encoding_class > 2;
  // Automatic and Speed uses must save at least 10 % before a re-encoding pays.
  const std::uint8_t floor =
      encoding_class == 3 || encoding_class == 4
          ? std::max<std::uint8_t>(registry.codec_config.min_savings_percent, 10)
          : 0;
  const auto [usage, created] =
      registry.image_usage.try_emplace(image_id, ImageUsage{policy_driven, floor});
  if (!created) {
    usage->second.all_policy_driven = usage->second.all_policy_driven && policy_driven;
    usage->second.min_savings_percent = std::max(usage->second.min_savings_percent, floor);
  }
  if (!registry.codec_config.animation_deflate) return;
  const bool size_class = encoding_class == 5;
  // The flag holds only while each recorded use is class 5; one use of another class clears it for
  // good.
  const auto [deflate, fresh] = registry.image_deflate_uses.try_emplace(image_id, size_class);
  if (!fresh) deflate->second = deflate->second && size_class;
}

ImageResult<std::uint16_t> image_resource_source(ResourceRegistry& registry, const FileReads& reads,
                                                 const std::filesystem::path& mask,
                                                 std::uint64_t width, std::uint64_t height) {
  // The limit is checked on the 64-bit values, before the casts below could cut them down to a
  // size that looks valid.
  if (width > 0xFFFF || height > 0xFFFF) return std::unexpected(ImageError{ImageError::SizeRange{mask}});
  auto compiled = compile_alpha_mask(reads, mask, static_cast<std::uint32_t>(width),
                                     static_cast<std::uint32_t>(height), registry.stride_alignment);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  // Masks go through the same de-duplication as pictures, so equal masks share an id and, as the
  // reference is not fresh, also a reference.
  const std::uint32_t image_id = image_resource_key(registry, *compiled);
  return register_image_reference(registry, image_id, false);
}

}  // namespace kav
