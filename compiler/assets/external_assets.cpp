// The external asset package: every asset of a manifest compiled into its frames, each frame
// one resource member of the KAVB bundle (named after its asset, identified by the CRC-32 of
// the asset's name), and the C header that opens the package and names each asset's members.
// Paths resolve from the file that names them: sources and target scenes from the manifest's
// folder, a placeholder's picture from its scene's folder; an absolute path stands alone.

#include "compiler/assets/assets.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "compiler/animation/animation.h"
#include "compiler/binary/binary.h"
#include "compiler/codec/codec.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/image/decoders.h"
#include "compiler/image/image.h"
#include "compiler/project/profile.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/krb.h"

namespace kav {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

/// The resource data alignment of every frame member.
constexpr std::uint32_t kFrameAlignment = 64;
/// A package holds at most this many members (ids 0 to 65534).
constexpr std::uint64_t kMaxPackageMembers = 65535;

std::unexpected<AssetFailure> failure(std::string message) {
  return std::unexpected(AssetFailure{std::move(message), {}});
}

std::unexpected<AssetFailure> failure(const ImageError& error) { return failure(error.message()); }

std::string asset_hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

/// A placeholder's "w" or "h" when it is a plain integer in 0..65535.
std::optional<std::uint32_t> placeholder_side(const json& object, const char* key) {
  const json* value = json_member(object, key);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const std::uint64_t side = value->get<std::uint64_t>();
    return side < 65536 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(side)) : std::nullopt;
  }
  const std::int64_t side = value->get<std::int64_t>();
  return side >= 0 && side < 65536 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(side)) : std::nullopt;
}

/// A scale that is missing or within one machine epsilon of 1 keeps the placeholder as drawn.
bool scale_transforms(const json& object, const char* key) {
  const json* value = json_member(object, key);
  if (value == nullptr) return false;
  if (!value->is_number()) return true;
  return std::abs(value->get<double>() - 1.0) > std::numeric_limits<double>::epsilon();
}

bool placeholder_transformed(const json& object) {
  if (const std::string* fit = json_field_str_ptr(object, "fit"); fit != nullptr && *fit != "fill" && *fit != "stretch")
    return true;
  if (json_member(object, "rotation") != nullptr) return true;
  return scale_transforms(object, "scale") || scale_transforms(object, "store_scale");
}

bool asset_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void collect_image_targets(const json& value, std::string_view target, std::vector<const json*>& out) {
  if (value.is_object()) {
    const std::string* type = json_field_str_ptr(value, "type");
    if (type != nullptr && asset_iequals(*type, "image")) {
      const std::string* name = json_field_str_ptr(value, "name");
      const std::string* bind = json_field_str_ptr(value, "bind");
      if ((name != nullptr && *name == target) || (bind != nullptr && *bind == target)) out.push_back(&value);
    }
    for (const auto& [key, member] : value.items()) collect_image_targets(member, target, out);
  } else if (value.is_array()) {
    for (const json& element : value) collect_image_targets(element, target, out);
  }
}

/// The frame format a placeholder fixes: the pixel format and alpha mode of its first frame.
struct FrameFormat {
  std::uint8_t pixel_format = 0;
  std::uint8_t alpha_mode = 0;
};

/// What the compile of one package gathers on the way.
struct PackageBuild {
  const TargetProfile& profile;
  const fs::path& manifest;
  const FileReads& reads;
  const ImageServices& images;
  std::vector<std::string> dependencies;
  std::vector<BundleMember> members;
  std::vector<std::uint32_t> hashes;
  std::vector<std::uint32_t> used_hashes;
  std::string rows;  ///< the header's asset reference lines
  std::string_view symbol;
  bool external_delta = false;

  std::expected<void, AssetFailure> add_asset(const ManifestAsset& asset);
};

std::expected<void, AssetFailure> check_asset_fields(const ManifestAsset& asset, std::uint32_t hash,
                                                     std::span<const std::uint32_t> used) {
  if (!is_c_identifier(asset.name) || asset.name == "open" || std::find(used.begin(), used.end(), hash) != used.end())
    return failure("invalid, duplicate or colliding asset name (open is reserved): " + asset.name);
  if (asset.animation_codec) {
    const std::string& codec = *asset.animation_codec;
    if (codec == "oxa4" || codec == "oxa4_bounded")
      return failure("asset " + asset.name + ": animation_codec " + codec +
                     " is unavailable for external asset packages; use lossless or export a standalone file with kavc "
                     "oxa4-export");
    if (codec != "lossless" && codec != "jpeg" && codec != "hardware_jpeg")
      return failure("asset " + asset.name + ": invalid animation_codec " + codec +
                     "; expected lossless, jpeg or hardware_jpeg");
  }
  if (asset.max_fps.value_or(0) > 120) return failure("max_fps must be 0 (uncapped) or 1..120");
  return {};
}

/// The source's own size: a video's display size, an animation file's frame size, or a
/// picture's header size.
std::expected<std::pair<std::uint32_t, std::uint32_t>, AssetFailure> probe_source_size(const FileReads& reads,
                                                                                       const fs::path& path,
                                                                                       bool video) {
  if (video) {
    auto probe = probe_video_asset(reads, path);
    if (!probe) return failure(probe.error().message());
    return std::pair{probe->width, probe->height};
  }
  auto container = probe_oxa_file(reads, path);
  if (!container) return failure(container.error());
  if (*container) return std::pair<std::uint32_t, std::uint32_t>{(*container)->width, (*container)->height};
  auto header = read_image_dimensions(reads, path, &animation_container_reader());
  if (!header) return failure(header.error());
  return std::pair{header->width, header->height};
}

/// Whether the source holds more than one frame (a video always does).
std::expected<bool, AssetFailure> holds_several_frames(const FileReads& reads, const fs::path& path, bool video) {
  if (video) return true;
  auto bytes = fs_read(reads, path, FileKind::Picture);
  if (!bytes) return failure(display_path(path) + ": " + bytes.error().message);
  return is_animated_image_data(*bytes, &animation_container_reader());
}

std::expected<void, AssetFailure> PackageBuild::add_asset(const ManifestAsset& asset) {
  const std::uint32_t hash = crc32(asset.name);
  if (auto fields = check_asset_fields(asset, hash, used_hashes); !fields) return fields;
  used_hashes.push_back(hash);
  // A manifest names its files from its own folder; an absolute source stands alone.
  const fs::path source = join_onto_base_folder(asset.src, manifest);
  dependencies.push_back(display_path(source));
  const std::uint32_t quality = asset.quality ? *asset.quality : profile.jpeg_quality;
  if (quality < 1 || quality > 100) return failure("quality must be 1..100");

  json options = json::object();
  for (const auto& [key, value] : asset.extra) options[key] = value;
  if (std::optional<std::string> type_error = video_option_type_error(options)) return failure(*type_error);
  // An asset without max_fps is uncapped, whatever its source: animations and videos alike
  // (a scene's video, by contrast, is capped at 30 frames a second unless it says otherwise).
  options["max_fps"] = std::uint64_t{asset.max_fps.value_or(0)};
  auto parsed_video = parse_video_options(reads, source, options);
  if (!parsed_video) return failure(parsed_video.error().message());
  std::optional<VideoOptions> video = *parsed_video;
  if (video)
    for (const fs::path& tool : find_ffmpeg_tools(reads)) dependencies.push_back(display_path(tool));

  std::optional<std::uint32_t> width = asset.width, height = asset.height;
  if (!width || !height) {
    auto probed = probe_source_size(reads, source, video.has_value());
    if (!probed) return std::unexpected(std::move(probed.error()));
    if (!width) width = probed->first;
    if (!height) height = probed->second;
  }

  std::optional<FrameFormat> placeholder_format;
  if (asset.target) {
    const fs::path scene_path = join_onto_base_folder(asset.target->scene, manifest);
    dependencies.push_back(display_path(scene_path));
    auto text = fs_read(reads, scene_path);
    if (!text) return failure(display_path(scene_path) + ": " + text.error().message);
    auto scene = parse_json(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!scene) return failure(scene.error().message());
    const std::vector<const json*> found = find_image_targets(*scene, asset.target->image);
    if (found.size() != 1)
      return failure("asset " + asset.name + ": target " + asset.target->image + " must identify exactly one Image in " +
                     display_path(scene_path));
    const json& object = *found.front();
    const bool transformed = placeholder_transformed(object);
    if (video && !asset.extra.contains("video_fit")) {
      const std::string* fit = json_field_str_ptr(object, "fit");
      video->video_fit = fit != nullptr && (*fit == "fill" || *fit == "stretch") ? VideoFit::Stretch
                         : fit != nullptr && *fit == "cover"                      ? VideoFit::Cover
                                                                                  : VideoFit::Contain;
    }
    const std::optional<std::uint32_t> w = placeholder_side(object, "w"), h = placeholder_side(object, "h");
    if (!transformed) {
      if (w && asset.width && *asset.width != *w)
        return failure("asset " + asset.name + ": width " + std::to_string(*asset.width) +
                       " does not match target width " + std::to_string(*w));
      if (h && asset.height && *asset.height != *h)
        return failure("asset " + asset.name + ": height " + std::to_string(*asset.height) +
                       " does not match target height " + std::to_string(*h));
      if (w) width = *w;
      if (h) height = *h;
    } else if (video) {
      if (w && !asset.width) width = *w;
      if (h && !asset.height) height = *h;
    }
    if (const std::string* image = json_field_str_ptr(object, "image")) {
      const fs::path image_path = join_onto_base_folder(*image, scene_path);
      dependencies.push_back(display_path(image_path));
      auto frames = compile_manifest_asset(reads, images, image_path, *width, *height, profile, "lossless",
                                           static_cast<std::uint8_t>(quality), 0, std::nullopt, std::nullopt);
      if (!frames) return failure(frames.error());
      if (!frames->empty()) placeholder_format = FrameFormat{frames->front().pixel_format, frames->front().alpha_mode};
    }
  }

  // Frames of an animation or a video are dithered before they are encoded, which JPEG
  // would undo. A still picture keeps the dither request even as JPEG: the device dithers
  // it while decoding (decode_dither), and a transparent one is refused by the encoder.
  if (asset.dither == true && profile.pixel_format == PixelFormat::Rgb565) {
    auto several = holds_several_frames(reads, source, video.has_value());
    if (!several) return std::unexpected(std::move(several.error()));
    const bool jpeg_codec = asset.codec == "jpeg" || (asset.codec == "hardware_jpeg" && profile.hardware_jpeg);
    const std::optional<std::string>& codec = asset.animation_codec;
    const bool jpeg_frames =
        codec ? *codec == "jpeg" || (*codec == "hardware_jpeg" && profile.hardware_jpeg) : jpeg_codec;
    if (*several && jpeg_frames)
      return failure("asset " + asset.name + ": dither requires lossless/auto encoding; JPEG cannot retain the pattern");
  }
  TargetProfile asset_profile = profile;
  if (asset.dither) asset_profile.image_dither = *asset.dither;
  auto compile = [&](const TargetProfile& used) {
    return compile_manifest_asset(reads, images, source, *width, *height, used, asset.codec,
                                  static_cast<std::uint8_t>(quality), asset.max_fps.value_or(0), asset.animation_codec,
                                  video);
  };
  auto frames = compile(asset_profile);
  if (!frames && std::holds_alternative<ImageError::DitherUnsupported>(frames.error().detail) && !asset.dither &&
      (asset.codec == "jpeg" || asset.codec == "hardware_jpeg")) {
    asset_profile.image_dither = false;
    frames = compile(asset_profile);
  }
  if (!frames) return failure(frames.error());
  if (frames->empty()) return failure("asset " + asset.name + " has no frames");
  if (members.size() + frames->size() > kMaxPackageMembers)
    return failure("asset package exceeds 65535 frame members; split it into multiple packages");

  const std::size_t first = members.size();
  const nlohmann::json* capability = profile.capability.get();
  for (const CompiledResource& frame : *frames) {
    if (frame.codec == common::codec::anim_qoi &&
        (anim_header_flags(frame.payload).value_or(0) & krb::anim_flag::external_delta) != 0)
      external_delta = true;
    if (placeholder_format &&
        (frame.pixel_format != placeholder_format->pixel_format || frame.alpha_mode != placeholder_format->alpha_mode))
      return failure("asset " + asset.name +
                     ": transparency/pixel format does not match its target placeholder; use a matching placeholder");
    const ResourceMemberItem item{hash, &frame};
    if (auto allowed = check_resource_capability(std::span(&item, 1), capability); !allowed)
      return failure(allowed.error());
    auto member = write_resource_member(std::span(&item, 1), hash, profile.profile_id, kFrameAlignment);
    if (!member) return failure(member.error());
    members.push_back(BundleMember{asset.name, std::move(*member), static_cast<std::uint16_t>(kavb::member_kind::krb),
                                   static_cast<std::uint16_t>(members.size())});
    hashes.push_back(hash);
  }
  rows += "\nstatic const mub_kav_asset_ref_t kav_" + std::string(symbol) + "_" + asset.name + " = { UINT32_C(0x" +
          asset_hex8(hash) + "), " + std::to_string(first) + ", " + std::to_string(frames->size()) + " };\n";
  return {};
}

}  // namespace

std::vector<const nlohmann::json*> find_image_targets(const nlohmann::json& scene, std::string_view target) {
  std::vector<const json*> out;
  collect_image_targets(scene, target, out);
  return out;
}

std::expected<AssetPackage, AssetFailure> compile_external_assets(const FileReads& reads, const fs::path& manifest,
                                                                  const TargetProfile& profile,
                                                                  std::string_view symbol,
                                                                  const ImageServices& images) {
  if (profile.pixel_format == PixelFormat::Argb8888)
    return failure("external assets require an RGB565 or RGB888 scene profile");
  if (!is_c_identifier(symbol)) return failure("asset symbol must be a C identifier");
  auto text = fs_read(reads, manifest);
  if (!text) return failure(display_path(manifest) + ": " + text.error().message);
  auto read = read_asset_manifest(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  if (!read) return failure(read.error().message());
  if (read->assets.empty()) return failure("assets must not be empty");

  PackageBuild build{profile, manifest, reads, images, {}, {}, {}, {}, {}, symbol, false};
  for (const ManifestAsset& asset : read->assets)
    if (auto added = build.add_asset(asset); !added) return std::unexpected(std::move(added.error()));

  std::uint16_t minor = kavb::version.minor;
  if (build.external_delta) minor = kavb::feature::external_animation.minor;
  auto bundle = write_bundle(build.members, nullptr, kavb::version.major, minor,
                             std::span<const std::uint32_t>(build.hashes));
  if (!bundle) return std::unexpected(AssetFailure{to_error(bundle.error()).message, binary_error_causes(bundle.error())});
  const std::size_t directory = 32 + 24 * build.members.size();
  const std::uint32_t package_id = crc32(std::span<const std::uint8_t>(bundle->data(), std::min(directory, bundle->size())));

  AssetPackage package;
  package.bundle = std::move(*bundle);
  package.header = "/* Generated by kavc assets. Do not edit. */\n#pragma once\n#include \"mub_kav_assets.h\"\n\n"
                   "static inline mub_kav_err_t kav_" + std::string(symbol) +
                   "_open(const char *path, const mub_kav_assets_config_t *config, mub_kav_assets_t **out)\n{\n"
                   "    return mub_kav_assets_open(path, UINT32_C(0x" + asset_hex8(package_id) + "), config, out);\n}\n" +
                   build.rows;
  package.dependencies = std::move(build.dependencies);
  return package;
}

}  // namespace kav
