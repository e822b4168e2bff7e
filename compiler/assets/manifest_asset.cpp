// One asset of an external package compiled into its frames. A still image goes through the
// image compiles (and their payload cache) like a scene's picture; an animation or a video is
// decoded into frames, encoded as one native animation under the package's codec settings,
// and split into one-frame payloads, so that each frame entry becomes a member of its own.

#include "compiler/assets/assets.h"

#include <algorithm>
#include <array>

#include "compiler/image/image.h"
#include "compiler/project/codec_policy.h"
#include "compiler/project/profile.h"
#include "compiler/support/hash.h"
#include "compiler/support/path.h"
#include "format/common.h"
#include "format/krb.h"
#include "format/record.h"

namespace kav {
namespace {

namespace ah = krb::anim_header;
namespace af = krb::anim_frame;
namespace ap = krb::anim_patch;

// compile_manifest_asset refuses a name missing from this list before it opens the source. A name
// added here also needs a case in explicit_choice or still_image, or it silently compiles as QOI.
// Keep the array size equal to the number of names: a surplus slot would be an empty string and
// let an empty codec name through.
constexpr std::array<std::string_view, 13> kPackageCodecs{"qoi",  "png",   "raw",   "auto",     "size",
                                                          "jpeg", "speed", "store", "rle16",    "rle32",
                                                          "lossless", "rle16_a8", "hardware_jpeg"};

SurfaceFormat asset_surface(const TargetProfile& profile) {
  switch (profile.pixel_format) {
    case PixelFormat::Rgb565: return SurfaceFormat::Rgb565;
    case PixelFormat::Rgb888: return SurfaceFormat::Rgb888;
    default: return SurfaceFormat::Argb8888;
  }
}

// Expects the names "auto", "size" and "speed" to be handled by the caller, because here they
// would fall through to QOI. The quality matters only for the JPEG choice.
ImageCodecChoice explicit_choice(std::string_view codec, std::uint8_t quality, bool hardware_jpeg) {
  using Kind = ImageCodecChoice::Kind;
  if (codec == "raw" || codec == "store") return {Kind::Store, 0};
  if (codec == "png") return {Kind::Png, 0};
  if (codec == "rle16") return {Kind::Rle16, 0};
  if (codec == "rle16_a8") return {Kind::Rle16A8, 0};
  if (codec == "rle32") return {Kind::Rle32, 0};
  if (codec == "jpeg" || (codec == "hardware_jpeg" && hardware_jpeg)) return ImageCodecChoice::jpeg(quality);
  return {Kind::Qoi, 0};  // "qoi", "lossless", "hardware_jpeg" without the hardware
}

// Default leaves the switch by break, so it shares the final return with a value outside the
// enumerators.
AnimationPolicy policy_of(ImageCodecPolicy policy) {
  switch (policy) {
    case ImageCodecPolicy::Auto: return AnimationPolicy::Auto;
    case ImageCodecPolicy::Speed: return AnimationPolicy::Speed;
    case ImageCodecPolicy::Size: return AnimationPolicy::Size;
    case ImageCodecPolicy::Default: break;
  }
  return AnimationPolicy::Default;
}

// Compiles a single picture into a one-element list, so that callers treat stills and animations
// alike. The codec name decides the route: "auto", "size" and "speed" let the image compile choose
// under a policy, while the other names fix the encoding in a request.
ImageResult<std::vector<CompiledResource>> still_image(const FileReads& reads, const ImageServices& services,
                                                       const std::filesystem::path& path,
                                                       std::uint32_t width, std::uint32_t height,
                                                       const TargetProfile& profile, std::string_view codec,
                                                       std::uint8_t quality) {
  // Both branches overwrite this value. It starts as an error so that a future branch that forgets
  // to assign it fails instead of returning an empty resource.
  ImageResult<CompiledResource> compiled = std::unexpected(ImageError{ImageError::EmptyResourceList{}});
  if (codec == "auto" || codec == "size" || codec == "speed") {
    // For "auto" the policy derived from the profile stays in force; "size" and "speed" replace it
    // for this asset only.
    AutoCodecConfig config = auto_codec_config(profile);
    if (codec == "size") config.policy = ImageCodecPolicy::Size;
    if (codec == "speed") config.policy = ImageCodecPolicy::Speed;
    config.jpeg_quality = quality;
    config.allow_lossy = profile.image_auto_allow_lossy;
    compiled = compile_image_resource(reads, services, path, width, height, asset_surface(profile), config,
                                      profile.stride_alignment, std::nullopt);
  } else {
    FullImageRequest request;
    request.codec = explicit_choice(codec, quality, profile.hardware_jpeg);
    request.stride_alignment = profile.stride_alignment;
    request.hardware_jpeg = profile.hardware_jpeg;
    request.dither = profile.image_dither;
    compiled = compile_full_image_resource(reads, services, path, width, height, asset_surface(profile), request);
  }
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  std::vector<CompiledResource> out;
  out.push_back(std::move(*compiled));
  return out;
}

}  // namespace

// The comparison is exact and case-sensitive, so an unknown, empty or differently capitalised fit
// counts as keeping the aspect ratio.
bool video_fit_keeps_aspect(std::string_view fit) { return fit != "fill" && fit != "stretch"; }

// Checks the codec name, sends still pictures to still_image, and takes the rest through decoding,
// optional dithering, encoding as one animation and splitting. The order matters: the JPEG
// decision must be known before dithering, and the dithering result before the encoder is
// configured. PackageBuild::add_asset also calls this with "lossless" on a placeholder's picture
// to learn its pixel format and alpha mode.
ImageResult<std::vector<CompiledResource>> compile_manifest_asset(const FileReads& reads,
                                                                  const ImageServices& images,
                                                                  const std::filesystem::path& path,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  const TargetProfile& profile, std::string_view codec,
                                                                  std::uint8_t quality, std::uint16_t max_fps,
                                                                  const std::optional<std::string>& animation_codec,
                                                                  const std::optional<VideoOptions>& video) {
  if (std::find(kPackageCodecs.begin(), kPackageCodecs.end(), codec) == kPackageCodecs.end())
    return std::unexpected(ImageError{ImageError::UnsupportedCodec{"external assets", std::string(codec), 0}});
  const bool jpeg_codec = codec == "jpeg" || (codec == "hardware_jpeg" && profile.hardware_jpeg);
  // A video skips the read below; other files are read to tell an animation from a still. Stills
  // return from here, so the size checks that follow apply only to animations and videos.
  if (!is_video_file(reads, path)) {
    auto bytes = fs_read(reads, path, FileKind::Picture);
    if (!bytes) return std::unexpected(ImageError{ImageError::Io{path, std::move(bytes.error())}});
    if (!is_animated_image_data(*bytes, &animation_container_reader()))
      return still_image(reads, images, path, width, height, profile, codec, quality);
  }
  // Guards the 16-bit casts below: 65535 passes, while 65536 would wrap to 0.
  if (width > 65535 || height > 65535) return std::unexpected(ImageError{ImageError::SizeRange{path}});
  if (width == 0 || height == 0) return std::unexpected(ImageError{ImageError::ZeroSize{path}});
  // The asset's own animation_codec wins. Without one, "hardware_jpeg" is handed on by name, while
  // plain "jpeg" reaches the choice only through jpeg_codec.
  std::optional<std::string> frames_codec = animation_codec;
  if (!frames_codec && codec == "hardware_jpeg") frames_codec = "hardware_jpeg";
  const bool jpeg = jpeg_frames_choice(frames_codec ? std::optional<std::string_view>(*frames_codec) : std::nullopt,
                                       {jpeg_codec, quality}, {profile.hardware_jpeg, quality})
                        .first;
  const SurfaceFormat surface = asset_surface(profile);
  const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  auto decoded =
      decode_animated_source(reads, path, w, h, surface, max_fps, profile.animation_frame_budget_bytes, video);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  bool dithered = false;
  // Dithering changes the decoded frames in place, so it has to run before they are encoded. It is
  // skipped for JPEG, which would not retain the pattern.
  if (profile.image_dither && surface == SurfaceFormat::Rgb565 && !jpeg)
    dithered = dither_animation_frames_rgb565(decoded->frames, w, h);
  // The policy stays Default when the asset names an animation_codec, when the frames are JPEG,
  // and for fixed names such as "rle16". Only "auto" consults the profile's own policy.
  AnimationPolicy policy = AnimationPolicy::Default;
  if (!animation_codec && !jpeg) {
    if (codec == "size") policy = AnimationPolicy::Size;
    else if (codec == "speed") policy = AnimationPolicy::Speed;
    else if (codec == "auto") policy = policy_of(profile.image_codec);
  }
  AutoCodecConfig config = auto_codec_config(profile);
  config.jpeg_quality = quality;
  // Lossy encoding would damage a dither pattern, so frames that were really dithered rule it out
  // even where the profile allows it.
  config.allow_lossy = profile.image_auto_allow_lossy && !dithered;
  std::vector<FrameView> views;
  views.reserve(decoded->frames.size());
  for (const AnimatedFrame& frame : decoded->frames) views.push_back(FrameView{frame.rgba, frame.duration_ms});
  auto encoded = encode_animation(views, w, h, surface, decoded->loop_count, display_path(path), jpeg, quality, policy,
                                  config);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  // Set before the split, because each member copies its description from this resource.
  encoded->dithered = dithered;
  // The decoder received the same budget; here it is applied to the encoded animation's raw size.
  // A size equal to the budget still passes.
  if (encoded->raw_size > profile.animation_frame_budget_bytes)
    return std::unexpected(
        ImageError{ImageError::AnimationBudget{path, encoded->raw_size, profile.animation_frame_budget_bytes}});
  return split_animation_frames(*encoded);
}

// Turns one animation payload (header, one entry per frame, then data) into payloads that each
// hold a header, a single entry and that frame's data. Offsets are rewritten to fit the shorter
// layout, and the input is left unchanged. A header, entry or offset that fails its check gives
// MalformedKrb and no partial list; a frame count of zero gives an empty list, which
// PackageBuild::add_asset reports as an asset without frames.
ImageResult<std::vector<CompiledResource>> split_animation_frames(const CompiledResource& resource) {
  const std::span<const std::uint8_t> payload = resource.payload;
  const auto header = RecordView<ah::Tag>::at(ah::structure, payload);
  if (!header) return std::unexpected(ImageError{ImageError::MalformedKrb{}});
  const std::uint64_t count = header->get(ah::frame_count);
  const std::uint64_t flags = header->get(ah::flags);
  // Frames that are not JPEG are marked external_delta. PackageBuild::add_asset looks for this
  // flag on anim_qoi members to select the bundle's minor version.
  const std::uint64_t marker = (flags & krb::anim_flag::jpeg_frames) != 0 ? 0 : krb::anim_flag::external_delta;
  const std::uint64_t data_at = ah::structure.size + af::structure.size;
  // Every member keeps the resource's description; only its payload and counts change.
  CompiledResource shell = resource;
  // The shell is copied once per frame, so dropping these first avoids duplicating the whole
  // animation in each member.
  shell.payload.clear();
  shell.alternatives.clear();
  std::vector<CompiledResource> out;
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto entry = RecordView<af::Tag>::at(af::structure, payload, ah::structure.size + af::structure.size * i);
    if (!entry) return std::unexpected(ImageError{ImageError::MalformedKrb{}});
    const std::uint64_t offset = entry->get(af::qoi_off), size = entry->get(af::qoi_size);
    // The entry's reserved field carries the number of patches; zero means the frame is one plain
    // rectangle.
    const std::uint64_t patches = entry->get(af::reserved);
    // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
    // could overflow. With a payload of 100 bytes and offset 90, size 10 passes and 11 fails. The
    // last test keeps the patch table inside the frame's own data, which the unchecked patch reads
    // below rely on.
    if (offset > payload.size() || size > payload.size() - offset || patches * ap::structure.size > size)
      return std::unexpected(ImageError{ImageError::MalformedKrb{}});
    CompiledResource frame = shell;
    std::vector<std::uint8_t>& bytes = frame.payload;
    Record<ah::Tag> head(ah::structure);
    // multi_patch is decided again for each frame, since the animation's flag need not hold for
    // this one. The other flags carry over, and max_patch_raw remains the whole animation's value.
    head.set(ah::frame_count, 1)
        .set(ah::loop_count, header->get(ah::loop_count))
        .set(ah::flags, (flags & ~std::uint64_t{krb::anim_flag::multi_patch}) |
                            (patches != 0 ? krb::anim_flag::multi_patch : 0) | marker)
        .set(ah::reserved, header->get(ah::reserved))
        .set(ah::max_patch_raw, header->get(ah::max_patch_raw));
    Record<af::Tag> row(af::structure);
    row.set(af::duration_ms, entry->get(af::duration_ms)).set(af::x, entry->get(af::x)).set(af::y, entry->get(af::y));
    row.set(af::w, entry->get(af::w)).set(af::h, entry->get(af::h)).set(af::reserved, patches);
    row.set(af::qoi_off, data_at).set(af::qoi_size, size);
    if (!head.append_to(bytes) || !row.append_to(bytes)) return std::unexpected(ImageError{ImageError::MalformedKrb{}});
    // For a patched frame this copy starts with its patch table, which the loop below then
    // corrects in place.
    bytes.insert(bytes.end(), payload.begin() + static_cast<std::ptrdiff_t>(offset),
                 payload.begin() + static_cast<std::ptrdiff_t>(offset + size));
    // Counts the pixels this frame really decodes: its rectangle, or the sum of its patches.
    // Patches of 10x10 and 20x5 give 200, however large the frame's bounds are.
    std::uint64_t area = entry->get(af::w) * entry->get(af::h);
    if (patches != 0) {
      area = 0;
      for (std::uint64_t k = 0; k < patches; ++k) {
        const std::size_t at = data_at + ap::structure.size * k;
        const auto patch = RecordView<ap::Tag>::at(ap::structure, bytes, at);
        Record<ap::Tag> rebased(ap::structure);
        rebased.set(ap::x, patch->get(ap::x)).set(ap::y, patch->get(ap::y)).set(ap::w, patch->get(ap::w));
        rebased.set(ap::h, patch->get(ap::h)).set(ap::qoi_size, patch->get(ap::qoi_size));
        // Table rows point into the whole payload; the member's data starts right after its one entry.
        const std::uint64_t old_offset = patch->get(ap::qoi_off);
        // An offset before the frame's data would wrap in the unsigned subtraction below. For
        // example, with offset 900 and data_at 48, an old offset of 1000 becomes 148.
        if (old_offset < offset) return std::unexpected(ImageError{ImageError::MalformedKrb{}});
        rebased.set(ap::qoi_off, old_offset - offset + data_at);
        area += patch->get(ap::w) * patch->get(ap::h);
        if (!rebased.write_to(bytes, at)) return std::unexpected(ImageError{ImageError::MalformedKrb{}});
      }
    }
    // Must follow the patch rewrite, so that the checksum covers the member's final bytes.
    frame.content_hash = crc32(bytes);
    frame.frame_count = 1;
    frame.decoded_pixels = area;
    frame.total_pixels = std::uint64_t{resource.width} * resource.height;
    // These two were copied from the whole animation and are cleared for the single frame. Any
    // dithering was already applied to the pixels before encoding, so the device is not asked to
    // dither again.
    frame.reserved_size.reset();
    frame.decode_dither = false;
    out.push_back(std::move(frame));
  }
  return out;
}

}  // namespace kav
