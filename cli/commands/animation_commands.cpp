// The animation commands. oxa-convert decodes a Classic OXA, OXB or OXA4 file,
// optionally exports its frames as PNGs with a manifest, compiles a one-screen
// scene that shows it through the ordinary scene compile, and writes a bundle
// or just the resource member. oxa4-export writes a standalone OXA4 file.
//
// Every file these commands write is replaced as a whole through the atomic
// writer, so a failed run leaves no half-written bundle, member or frame; frame
// and manifest names are made here, never taken from the input, so exported
// files stay inside the export directory.

#include "cli/commands/handlers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "compiler/animation/animation.h"
#include "compiler/binary/binary.h"
#include "compiler/codec/codec.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"

namespace kav::cli {
namespace {

namespace fs = std::filesystem;

/// The error of an operating-system step, with the system's text as the cause.
std::unexpected<CommandError> system_failure(std::string message, const std::error_code& ec) {
  return std::unexpected(CommandError{std::move(message), {os_error_text(ec.value())}});
}

CommandResult write_whole_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (auto written = write_file_atomic(path, bytes); !written) return command_error(written.error());
  return {};
}

/// Whether an extension is "krb" in any letter case.
bool has_krb_extension(std::string_view extension) {
  if (extension.size() != 3) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(extension[0]) == 'k' && lower(extension[1]) == 'r' && lower(extension[2]) == 'b';
}

/// The list of exported frames, beside them.
constexpr std::string_view kFrameManifestName = "manifest.json";

/// "frame_0000.png" .. "frame_9999.png", "frame_10000.png", ...
std::string frame_file_name(std::size_t index) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%04zu", index);
  return "frame_" + std::string(digits) + ".png";
}

CommandResult export_frames(const fs::path& directory, const OxaAnimation& animation, const fs::path& input) {
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) return system_failure("cannot create export directory " + display_path(directory), ec);
  nlohmann::json entries = nlohmann::json::array();
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    const std::string name = frame_file_name(i);
    const ByteBuffer png =
        encode_png_smallest(animation.frames[i].rgba, animation.info.width, animation.info.height, 4, false);
    if (auto written = write_whole_file(directory / name, png); !written) return written;
    entries.push_back({{"index", i}, {"file", name}, {"duration_ms", animation.frames[i].duration_ms}});
  }
  const nlohmann::json manifest{{"format", animation.info.kind},
                                {"frame_count", animation.frames.size()},
                                {"frames", std::move(entries)},
                                {"height", animation.info.height},
                                {"pixel_format", animation.info.pixel_format},
                                {"source", display_path(input)},
                                {"total_duration_ms", animation.info.total_duration_ms},
                                {"width", animation.info.width}};
  const std::string text = write_json(manifest, JsonStyle::Pretty) + "\n";
  return write_whole_file(directory / kFrameManifestName, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

/// The image object's codec key and value, and the profile's image codec, for a policy.
struct PolicyCodec {
  std::string key;
  std::string value;
  std::string profile_codec;
};

PolicyCodec policy_codec(const std::string& policy) {
  if (policy == "size" || policy == "speed") return {"codec", policy, policy};
  if (policy == "lossless") return {"animation_codec", "lossless", "auto"};
  return {"codec", "auto", policy};
}

/// The one-screen scene that shows the animation, as compact JSON with its keys in byte order.
std::string transcode_scene(const std::string& image_path, std::uint16_t width, std::uint16_t height,
                            const OxaConvertArgs& args) {
  const PolicyCodec codec = policy_codec(args.policy);
  nlohmann::json image{{codec.key, codec.value}, {"h", height},     {"image", image_path}, {"name", "converted_anim"},
                       {"type", "image"},        {"w", width},      {"x", 0},              {"y", 0}};
  if (args.max_fps != 0) image["max_fps"] = args.max_fps;
  const nlohmann::json scene{{"h", height}, {"objects", nlohmann::json::array({image})}, {"screen", "oxa_static"},
                             {"w", width}};
  return write_json(scene, JsonStyle::Compact);
}

/// What the report says of the member that holds the animation.
struct ConvertedMember {
  const std::vector<std::uint8_t>* bytes = nullptr;
  std::string codec = "unknown";
  std::string selection = "unknown";
  std::uint64_t resource_bytes = 0;
  std::uint32_t frames = 0;
  std::uint16_t width = 0, height = 0;
  bool trimmed = false;
};

/// The companion members of a compiled scene in member order: the images, then the fonts.
std::vector<std::pair<std::string, const std::vector<std::uint8_t>*>> companions(const CompiledScene& scene) {
  std::vector<std::pair<std::string, const std::vector<std::uint8_t>*>> out;
  if (scene.lowered.image_member) out.emplace_back(scene.lowered.image_member->name, &scene.lowered.image_member->bytes);
  for (const SceneFontMember& font : scene.lowered.font_members) out.emplace_back(font.name, &font.bytes);
  return out;
}

std::expected<ConvertedMember, CommandError> converted_member(const CompiledScene& scene,
                                                              std::uint32_t decoded_frames, std::uint16_t width,
                                                              std::uint16_t height) {
  const auto members = companions(scene);
  if (members.empty()) return std::unexpected(CommandError{"conversion produced no image resource", {}});
  const bool images_animate = std::any_of(scene.lowered.image_plans.begin(), scene.lowered.image_plans.end(),
                                          [](const auto& plan) { return plan.second.resource_word != 0; });
  std::size_t pick = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const bool is_images = scene.lowered.image_member && i == 0;
    if ((members[i].first.size() >= 4 && members[i].first.ends_with(".krb")) || (is_images && images_animate)) {
      pick = i;
      break;
    }
  }
  ConvertedMember out;
  out.bytes = members[pick].second;
  const bool has_resources = scene.lowered.image_member && pick == 0 && !scene.lowered.image_plans.empty();
  if (!has_resources) {
    out.resource_bytes = out.bytes->size();
    out.frames = decoded_frames;
    out.width = width;
    out.height = height;
    return out;
  }
  const ResourcePlan& plan = scene.lowered.image_plans.front().second;
  out.codec = plan.codec;
  out.selection = plan.selection;
  out.resource_bytes = plan.payload_bytes;
  out.frames = plan.resource_word;
  out.width = plan.width;
  out.height = plan.height;
  out.trimmed = plan.resource_half == 1;
  return out;
}

CommandResult write_converted(const fs::path& output, const CompiledScene& scene, const ConvertedMember& member,
                              std::optional<std::uint64_t>& bundle_bytes) {
  if (const fs::path parent = output.parent_path(); !parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return system_failure("failed to create directory " + display_path(parent), ec);
  }
  const std::string extension = output.extension().string();
  if (!extension.empty() && has_krb_extension(std::string_view(extension).substr(1)))
    return write_whole_file(output, *member.bytes);
  std::vector<BundleMember> members;
  const auto add = [&](std::string name, const std::vector<std::uint8_t>& bytes, std::uint16_t id) -> CommandResult {
    auto kind = member_kind_of(name, bytes);
    if (!kind) return command_error(kind.error().message());
    members.push_back(BundleMember{std::move(name), bytes, *kind, id});
    return {};
  };
  if (auto added = add("oxa_static.ksb", scene.ksb, 0); !added) return added;
  std::uint16_t id = 0;
  for (const auto& [name, bytes] : companions(scene))
    if (auto added = add(name, *bytes, id++); !added) return added;
  auto bundle = write_bundle_with_requirements(members, kavb::version.major, kavb::version.minor, scene.requirements);
  if (!bundle) return command_error(bundle.error().message());
  bundle_bytes = bundle->size();
  return write_whole_file(output, *bundle);
}

/// The change against the source in percent; 0 for an empty source.
double size_change(std::uint64_t converted, std::uint64_t source) {
  if (source == 0) return 0.0;
  return (static_cast<double>(converted) - static_cast<double>(source)) * 100.0 / static_cast<double>(source);
}

std::string signed_one_decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%+.1f", value);
  return text;
}

}  // namespace

CommandResult run_oxa_convert_command(OxaConvertArgs args, const ProductionImages& images) {
  auto bytes = fs_read(args.input, FileKind::Picture);
  if (!bytes)
    return std::unexpected(
        CommandError{"cannot read input OXA file " + display_path(args.input), {bytes.error().message}});
  if (!is_oxa_container(*bytes))
    return command_error(display_path(args.input) + " is not a recognized Classic OXA/OXB or OXA4 file");
  auto animation = decode_oxa_container(*bytes);
  if (!animation) return command_error(animation.error());
  // No frame, manifest or output may replace the animation, nor one of them another.
  std::vector<fs::path> targets;
  if (args.export_frames) {
    for (std::size_t i = 0; i < animation->frames.size(); ++i)
      targets.push_back(*args.export_frames / frame_file_name(i));
    targets.push_back(*args.export_frames / kFrameManifestName);
  }
  if (args.output) targets.push_back(*args.output);
  if (auto apart = check_targets_apart(targets, std::span(&args.input, 1)); !apart) return apart;
  // Frames are exported before anything else is checked.
  if (args.export_frames)
    if (auto exported = export_frames(*args.export_frames, *animation, args.input); !exported) return exported;
  const std::uint16_t width = args.width.value_or(animation->info.width);
  const std::uint16_t height = args.height.value_or(animation->info.height);
  if (width == 0 || height == 0) return command_error("target dimensions must be positive");
  auto format = parse_pixel_format(args.pixel_format);
  if (!format) return command_error(format.error().message);

  std::error_code ec;
  const fs::path canonical = fs::canonical(args.input, ec);
  const std::string image_path = utf8_lossy((ec ? args.input : canonical).string());
  const std::string scene_text = transcode_scene(image_path, width, height, args);

  ProfileBuilder builder;
  builder.pixel_format = std::string(pixel_format_file_name(*format));
  builder.image_codec = policy_codec(args.policy).profile_codec;
  builder.image_dither = args.dither;
  builder.animation_deflate = !args.no_animation_deflate;
  builder.animation_oxa4 = false;
  builder.deflate_zopfli = args.deflate_zopfli;
  auto profile = validate_profile(std::move(builder));
  if (!profile) return command_error("profile build failed: " + profile.error().message());

  // Every draw-list pass on, and the default slot capacities (32, 4, 8, 32, 32).
  const PassOptions passes;
  const SlotLimits limits;
  const FormatCatalog& catalog = format_catalog();
  const SceneServices services = production_scene_services(catalog, *profile, passes, limits, images);
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene = compile_scene(SceneSource{scene_text, fs::path(image_path), std::nullopt},
                                                           SceneCompileSettings{0, crc32(scene_text), false},
                                                           services, diagnostics);
  if (!scene) {
    std::string message = "static OXA conversion failed:";
    for (const Diagnostic& d : diagnostics) message += "\n[" + d.code + "] " + d.message;
    return command_error(std::move(message));
  }
  auto member = converted_member(*scene, animation->info.frame_count, width, height);
  if (!member) return std::unexpected(std::move(member.error()));
  std::optional<std::uint64_t> bundle_bytes;
  if (args.output)
    if (auto written = write_converted(*args.output, *scene, *member, bundle_bytes); !written) return written;

  const std::uint64_t source_bytes = bytes->size();
  const double delta = size_change(member->resource_bytes, source_bytes);
  const std::string codec =
      member->codec == "anim_qoi" && member->selection.find("deflate") != std::string::npos ? "anim_qoi+deflate"
                                                                                          : member->codec;
  const OxaContainerInfo& info = animation->info;
  if (args.format == "json") {
    nlohmann::json report;
    report["bundle_bytes"] = bundle_bytes ? nlohmann::json(*bundle_bytes) : nlohmann::json(nullptr);
    report["delta_percent"] = std::isfinite(delta) ? nlohmann::json(std::round(delta * 100.0) / 100.0) : nlohmann::json(nullptr);
    report["encoded_dimensions"] = {member->width, member->height};
    report["exported_frames_dir"] =
        args.export_frames ? nlohmann::json(display_path(*args.export_frames)) : nlohmann::json(nullptr);
    report["input"] = display_path(args.input);
    report["krb_bytes"] = member->bytes->size();
    report["native_codec"] = codec;
    report["native_resource_bytes"] = member->resource_bytes;
    report["output"] = args.output ? nlohmann::json(display_path(*args.output)) : nlohmann::json(nullptr);
    report["output_frames"] = member->frames;
    report["policy"] = args.policy;
    report["requires_runtime_oxa_decoder"] = false;
    report["selection"] = member->selection;
    report["source_bytes"] = source_bytes;
    report["source_dimensions"] = {info.width, info.height};
    report["source_format"] = info.kind;
    report["source_frames"] = info.frame_count;
    report["source_pixel_format"] = info.pixel_format;
    report["spatially_compacted"] = member->trimmed;
    report["target_pixel_format"] = args.pixel_format;
    return write_output(std::nullopt, write_json(report, JsonStyle::Pretty) + "\n");
  }
  std::string text = "OXA Static Transcode Report\n";
  text += "  Source : " + display_path(args.input) + " (" + info.kind + ", " + std::to_string(info.width) + "x" +
          std::to_string(info.height) + ", " + std::to_string(info.frame_count) + " frames, " +
          std::to_string(source_bytes) + " B)\n";
  text += "  Native : codec=" + codec + ", " + std::to_string(member->width) + "x" + std::to_string(member->height) +
          (member->trimmed ? " [spatially trimmed]" : "") + ", " + std::to_string(member->frames) + " frames, " +
          std::to_string(member->resource_bytes) + " B (" + signed_one_decimal(delta) + "% vs source OXA)\n";
  text += "  Runtime: requires_runtime_oxa_decoder = false (CONFIG_MUB_KAV_ENABLE_OXA=n safe)\n";
  if (args.output) text += "  Output : " + display_path(*args.output) + "\n";
  if (args.export_frames)
    text += "  Frames : " + display_path(*args.export_frames) + " (" + std::to_string(animation->frames.size()) +
            " PNGs + manifest.json)\n";
  return write_output(std::nullopt, text);
}

CommandResult run_oxa4_export_command(Oxa4ExportArgs args) {
  if (auto apart = check_output_apart(args.output, std::span(&args.input, 1)); !apart) return apart;
  auto format = parse_pixel_format(args.pixel_format);
  if (!format) return command_error(format.error().message);
  auto exported = export_oxa4(args.input, args.width, args.height, static_cast<std::uint8_t>(*format), args.max_fps);
  if (!exported) return std::unexpected(CommandError{exported.error().message(), exported.error().causes()});
  if (auto written = write_file_atomic(args.output, exported->bytes); !written)
    return std::unexpected(
        CommandError{"cannot write OXA4 file " + display_path(args.output), {written.error().message}});
  const bool opaque = exported->alpha_mode == common::alpha_mode::opaque;
  return write_output(std::nullopt, display_path(args.output) + ": " + std::to_string(exported->frame_count) +
                                        " frames, " + std::to_string(exported->bytes.size()) + " bytes\nPlaceholder: " +
                                        std::to_string(exported->width) + "x" + std::to_string(exported->height) +
                                        " pixels, " + args.pixel_format + " scene, " +
                                        (opaque ? "opaque" : "with alpha") + "\n");
}

}  // namespace kav::cli
