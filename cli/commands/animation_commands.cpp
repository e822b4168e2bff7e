// The animation commands. oxa-convert reads and decodes an animation file, optionally
// exports its frames as PNGs with a manifest, and writes what the static transcode made: the
// resource member alone (a ".krb" output) or the whole bundle, then its report. oxa4-export
// writes a standalone OXA4 file. The animation and pipeline areas decide everything; these
// handlers turn arguments into their inputs, write the files and print.
//
// Every file these commands write is replaced as a whole through the one writer, which makes
// the folders oxa-convert writes into and tells a folder it cannot make as every build does, so
// a failed run leaves no half-written bundle, member or frame.

#include "cli/commands/handlers.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/compile_driver.h"
#include "cli/output.h"
#include "compiler/animation/animation.h"
#include "compiler/image/image.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/pipeline/oxa_convert.h"
#include "compiler/project/profile.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "format/common.h"

namespace kav::cli {
namespace {

namespace fs = std::filesystem;

std::unexpected<CommandError> convert_failure(OxaConvertFailure failure) {
  return std::unexpected(CommandError{std::move(failure.message), std::move(failure.causes)});
}

/// `path`, judged as `target`, written whole through the one writer, which makes its folder; a
/// failure names the file, or the folder it could not make.
CommandResult write_whole_file(const fs::path& path, JudgedOutput target, std::span<const std::uint8_t> bytes) {
  const PlannedFile file{path, ByteBuffer(bytes.begin(), bytes.end()), false, &target};
  if (auto written = commit_files(std::span(&file, 1)); !written) return std::unexpected(output_failure(written.error()));
  return {};
}

/// What stands at `path` judged before anything is written; a refusal names the file.
std::expected<JudgedOutput, CommandError> judge_target(const fs::path& path) {
  auto judged = judge_commit_target(path);
  if (!judged) return std::unexpected(output_failure(path, std::move(judged.error())));
  return std::move(*judged);
}

/// Whether an extension is "krb" in any letter case.
bool has_krb_extension(std::string_view extension) {
  if (extension.size() != 3) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(extension[0]) == 'k' && lower(extension[1]) == 'r' && lower(extension[2]) == 'b';
}

/// Every file a conversion writes, judged before the first is written: the exported frames
/// and their manifest by name, and the output.
struct ConvertTargets {
  std::map<std::string, JudgedOutput> frames;
  std::optional<JudgedOutput> output;
};

/// Writes each frame and the manifest into `directory`, which the first of them makes.
CommandResult export_frames(const fs::path& directory, const OxaSourceFile& source, const fs::path& input,
                            std::map<std::string, JudgedOutput>& judged) {
  CommandResult written;
  auto exported = export_oxa_frames(source, display_path(input), [&](const std::string& name, std::span<const std::uint8_t> bytes) {
    auto target = judged.find(name);
    if (target == judged.end()) {
      // A name not judged before is judged as it is written.
      auto now = judge_target(directory / name);
      if (!now) {
        written = std::unexpected(std::move(now.error()));
        return false;
      }
      target = judged.emplace(name, std::move(*now)).first;
    }
    written = write_whole_file(directory / name, std::move(target->second), bytes);
    return written.has_value();
  });
  if (!written) return written;
  if (!exported) return command_error(exported.error());
  return {};
}

/// Writes the resource member to a ".krb" output, else the bundle; the bundle's size when one
/// was written.
std::expected<std::optional<std::uint64_t>, CommandError> write_converted(const fs::path& output, JudgedOutput judged,
                                                                         const OxaConversion& conversion) {
  const std::string extension = output.extension().string();
  const bool member_only = !extension.empty() && has_krb_extension(std::string_view(extension).substr(1));
  if (auto written = write_whole_file(output, std::move(judged), member_only ? conversion.member : conversion.bundle); !written)
    return std::unexpected(std::move(written.error()));
  if (member_only) return std::nullopt;
  return conversion.bundle.size();
}

std::string signed_one_decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%+.1f", value);
  return text;
}

std::string json_report(const OxaConvertArgs& args, const OxaSourceFile& source, const OxaConversion& conversion,
                        std::optional<std::uint64_t> bundle_bytes) {
  const OxaContainerInfo& info = source.info;
  const double delta = conversion.delta_percent;
  nlohmann::json report;
  report["bundle_bytes"] = bundle_bytes ? nlohmann::json(*bundle_bytes) : nlohmann::json(nullptr);
  report["delta_percent"] = std::isfinite(delta) ? nlohmann::json(std::round(delta * 100.0) / 100.0) : nlohmann::json(nullptr);
  report["encoded_dimensions"] = {conversion.width, conversion.height};
  report["exported_frames_dir"] =
      args.export_frames ? nlohmann::json(display_path(*args.export_frames)) : nlohmann::json(nullptr);
  report["input"] = display_path(args.input);
  report["krb_bytes"] = conversion.member.size();
  report["native_codec"] = conversion.codec;
  report["native_resource_bytes"] = conversion.resource_bytes;
  report["output"] = args.output ? nlohmann::json(display_path(*args.output)) : nlohmann::json(nullptr);
  report["output_frames"] = conversion.frames;
  report["policy"] = args.policy;
  report["requires_runtime_oxa_decoder"] = false;
  report["selection"] = conversion.selection;
  report["source_bytes"] = source.bytes;
  report["source_dimensions"] = {info.width, info.height};
  report["source_format"] = info.kind;
  report["source_frames"] = info.frame_count;
  report["source_pixel_format"] = info.pixel_format;
  report["spatially_compacted"] = conversion.spatially_compacted;
  report["target_pixel_format"] = args.pixel_format;
  return write_json(report, JsonStyle::Pretty) + "\n";
}

std::string text_report(const OxaConvertArgs& args, const OxaSourceFile& source, const OxaConversion& conversion) {
  const OxaContainerInfo& info = source.info;
  std::string text = "OXA Static Transcode Report\n";
  text += "  Source : " + display_path(args.input) + " (" + info.kind + ", " + std::to_string(info.width) + "x" +
          std::to_string(info.height) + ", " + std::to_string(info.frame_count) + " frames, " +
          std::to_string(source.bytes) + " B)\n";
  text += "  Native : codec=" + conversion.codec + ", " + std::to_string(conversion.width) + "x" +
          std::to_string(conversion.height) + (conversion.spatially_compacted ? " [spatially trimmed]" : "") + ", " +
          std::to_string(conversion.frames) + " frames, " + std::to_string(conversion.resource_bytes) + " B (" +
          signed_one_decimal(conversion.delta_percent) + "% vs source OXA)\n";
  text += "  Runtime: requires_runtime_oxa_decoder = false (CONFIG_MUB_KAV_ENABLE_OXA=n safe)\n";
  if (args.output) text += "  Output : " + display_path(*args.output) + "\n";
  if (args.export_frames)
    text += "  Frames : " + display_path(*args.export_frames) + " (" + std::to_string(source.info.frame_count) +
            " PNGs + manifest.json)\n";
  return text;
}

}  // namespace

CommandResult run_oxa_convert_command(OxaConvertArgs args, const ProductionImages& images) {
  // The animation and the pictures the conversion reads come from the disk.
  const FileReads reads;
  auto source = read_oxa_source(reads, args.input);
  if (!source) return convert_failure(std::move(source.error()));
  // No frame, manifest or output may replace the animation, nor one of them another.
  std::vector<fs::path> targets;
  if (args.export_frames) {
    for (std::size_t i = 0; i < source->info.frame_count; ++i)
      targets.push_back(*args.export_frames / oxa_frame_file_name(i));
    targets.push_back(*args.export_frames / kOxaFrameManifestName);
  }
  if (args.output) targets.push_back(*args.output);
  if (auto apart = check_targets_apart(reads, targets, std::span(&args.input, 1)); !apart) return apart;
  // Every file is judged before the first frame is written: one that cannot be written leaves
  // no frame behind.
  ConvertTargets judged;
  const std::size_t frame_files = targets.size() - (args.output ? 1 : 0);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto one = judge_target(targets[i]);
    if (!one) return std::unexpected(std::move(one.error()));
    if (i < frame_files)
      judged.frames.emplace(targets[i].filename().string(), std::move(*one));
    else
      judged.output = std::move(*one);
  }
  // Frames are exported before anything else is checked.
  if (args.export_frames)
    if (auto exported = export_frames(*args.export_frames, *source, args.input, judged.frames); !exported)
      return exported;

  const OxaConvertSettings settings{args.input, args.pixel_format, args.policy,     args.width,
                                    args.height, args.max_fps,      args.dither,     !args.no_animation_deflate,
                                    args.deflate_zopfli};
  auto conversion = convert_oxa_animation(
      reads, *source, settings,
      [&reads, &images](std::string_view text, const fs::path& path, const TargetProfile& profile) {
        return build_screen_bundle(reads, text, path, profile, images);
      });
  if (!conversion) return convert_failure(std::move(conversion.error()));
  std::optional<std::uint64_t> bundle_bytes;
  if (args.output) {
    auto written = write_converted(*args.output, std::move(*judged.output), *conversion);
    if (!written) return std::unexpected(std::move(written.error()));
    bundle_bytes = *written;
  }
  if (args.format == "json") return write_output(std::nullopt, json_report(args, *source, *conversion, bundle_bytes));
  return write_output(std::nullopt, text_report(args, *source, *conversion));
}

CommandResult run_oxa4_export_command(Oxa4ExportArgs args) {
  const FileReads reads;
  if (auto apart = check_output_apart(reads, args.output, std::span(&args.input, 1)); !apart) return apart;
  auto format = parse_pixel_format(args.pixel_format);
  if (!format) return command_error(format.error().message);
  auto exported =
      export_oxa4(reads, args.input, args.width, args.height, static_cast<std::uint8_t>(*format), args.max_fps);
  if (!exported) return std::unexpected(CommandError{exported.error().message(), exported.error().causes()});
  // Written where it is named: its folder must be there already.
  const auto cannot_write = [&](const Error& error) {
    return std::unexpected(CommandError{"cannot write OXA4 file " + display_path(args.output), {error.message}});
  };
  Result<JudgedOutput> target = judge_output(args.output);
  if (!target) return cannot_write(target.error());
  PlannedFile file{args.output, std::move(exported->bytes), false, &*target};
  file.makes_folder = false;
  if (auto written = commit_files(std::span(&file, 1)); !written) return cannot_write(written.error().error);
  const std::uint64_t written_bytes = file.bytes.size();
  const bool opaque = exported->alpha_mode == common::alpha_mode::opaque;
  return write_output(std::nullopt, display_path(args.output) + ": " + std::to_string(exported->frame_count) +
                                        " frames, " + std::to_string(written_bytes) + " bytes\nPlaceholder: " +
                                        std::to_string(exported->width) + "x" + std::to_string(exported->height) +
                                        " pixels, " + args.pixel_format + " scene, " +
                                        (opaque ? "opaque" : "with alpha") + "\n");
}

}  // namespace kav::cli
