// The animation commands. oxa-convert reads and decodes an animation file, optionally
// exports its frames as PNGs with a manifest, and writes what the static transcode made: the
// resource member alone (a ".krb" output) or the whole bundle, then its report. oxa4-export
// writes a standalone OXA4 file. The animation and pipeline areas decide everything and the
// compiler plans oxa-convert's files; these handlers turn arguments into their inputs, commit
// the files and print.
//
// Every file these commands write is replaced as a whole through the one writer, which makes
// the folders oxa-convert writes into and tells a folder it cannot make as every build does, so
// a failed run leaves no half-written bundle, member or frame.

#include "cli/commands/handlers.h"

#include <cmath>
#include <cstdio>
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
  // The animation and the pictures the conversion reads come from the disk, each recorded: no
  // output replaces one.
  const FileReads reads = FileReads().recorded();
  auto source = read_oxa_source(reads, args.input);
  if (!source) return convert_failure(std::move(source.error()));
  auto files = plan_oxa_convert_files(reads, args.input, *source, args.export_frames, args.output);
  if (!files) return std::unexpected(plan_stop_error(std::move(files.error())));
  // Frames are exported before anything else is checked, each committed as it is made.
  const auto commit_one = [](const PlannedFile& file) { return commit_files(std::span(&file, 1)); };
  if (auto exported = plan_oxa_frame_files(*files, *source, display_path(args.input), commit_one); !exported)
    return std::unexpected(plan_stop_error(std::move(exported.error())));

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
    auto output = plan_oxa_output_file(*files, reads, args.input, *conversion);
    if (!output) return std::unexpected(plan_stop_error(std::move(output.error())));
    if (auto written = commit_one(output->file); !written) return std::unexpected(output_failure(written.error()));
    bundle_bytes = output->bundle_bytes;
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
