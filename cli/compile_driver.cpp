#include "cli/compile_driver.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/bundle_command.h"
#include "cli/cli_main.h"
#include "cli/localized_run.h"
#include "cli/output.h"
#include "cli/pack_context.h"
#include "compiler/context/context.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/kmd_member.h"
#include "cli/resource_usage.h"
#include "cli/version_stamp.h"
#include "compiler/authoring/authoring.h"
#include "compiler/checks/checks.h"
#include "compiler/codegen/codegen.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/layout_compile.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_codes.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/pipeline/storage_report.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"
#include "compiler/reports/scene_reports.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/hash.h"
#include "compiler/support/parallel_work.h"
#include "compiler/support/text.h"
#include "format/catalog.h"
#include "format/kavb.h"

#include <nlohmann/json.hpp>

namespace kav::cli {
namespace {

bool has_error(const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics)
    if (d.severity == Severity::Error) return true;
  return false;
}

/// The warnings and information of a compile, as one JSON array on standard error.
void print_warning_diagnostics(const std::vector<Diagnostic>& diagnostics) {
  std::vector<Diagnostic> shown;
  for (const Diagnostic& d : diagnostics)
    if (d.severity == Severity::Warning || d.severity == Severity::Information) shown.push_back(d);
  if (shown.empty()) return;
  const std::string text = diagnostics_to_pretty_json(shown) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

/// One scene compiled for a driver: its text read through the workspace, merged with the
/// components directory when there is one.
std::optional<CompiledScene> compile_scene_file(const std::filesystem::path& path, const CompileRun& run,
                                                std::uint32_t scene_index, const SceneServices& services,
                                                std::vector<Diagnostic>& diagnostics) {
  std::expected<std::string, Diagnostic> text = read_scene_text(path);
  if (!text) {
    diagnostics.push_back(std::move(text.error()));
    return std::nullopt;
  }
  const std::uint32_t seed = crc32(*text);
  SceneSource source{std::move(*text), path, run.components_dir};
  return compile_scene(source, SceneCompileSettings{scene_index, seed, run.debug}, services, diagnostics);
}

/// One scene of diagnose: read, merged with the components directory when there is one, then
/// checked (with the layout advice when a switch is on) and its findings placed in the file.
std::vector<Diagnostic> check_scene_file(const std::filesystem::path& path,
                                         const std::optional<std::filesystem::path>& components_dir,
                                         const SceneServices& services, LayoutSwitches layout) {
  Result<std::string> text = fs_read_to_string(path);
  if (!text) return load_and_compile_scene_file(path, services);
  std::string compiled_text = *text;
  if (components_dir) {
    auto expanded = load_scene_document_default(*text, path, *components_dir);
    if (!expanded) return std::move(expanded.error());
    compiled_text = std::move(*expanded);
  }
  std::vector<Diagnostic> found =
      layout.layout_check || layout.round_safe_area
          ? check_scene_layout(compiled_text, path, PipelineLayoutCompiler(services), layout)
          : parse_and_compile_scene(compiled_text, path, services);
  check_component_schema_fields(*text, path, components_dir, found);
  return found;
}

/// Every scene of a list checked in order, the findings of each following the last's.
std::vector<Diagnostic> check_scene_files(std::span<const std::filesystem::path> scenes,
                                          const std::optional<std::filesystem::path>& components_dir,
                                          const SceneServices& services, LayoutSwitches layout) {
  std::vector<Diagnostic> all;
  for (const std::filesystem::path& path : scenes) {
    std::vector<Diagnostic> found = check_scene_file(path, components_dir, services, layout);
    all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return all;
}

/// One file to write once every check has passed.
struct PlannedFile {
  std::filesystem::path path;
  ByteBuffer bytes;
};

/// Files flushed to the device at once by a write of planned files: flushing is mostly
/// waiting, so this does not follow the number of cores. A writer is started for every
/// `kFilesPerWriter` files: a scene's few files are written on the calling thread alone,
/// where starting threads would cost more than the waits they overlap.
constexpr unsigned kPlannedFileWriters = 8;
constexpr std::size_t kFilesPerWriter = 16;

/// With KAVC_STOP_BEFORE_RENAME set, the process stops itself (SIGSTOP) once the temporaries of
/// its outputs are written and before the first is renamed, so that a test can interrupt a
/// run at the moment its temporaries are on disk.
void stop_before_renames() { ::raise(SIGSTOP); }

/// Writes the files as if in order, each replaced as a whole. The directories are created first, so
/// a directory that cannot be made stops the run before any file is written.
CommandResult write_planned(const std::vector<PlannedFile>& files) {
  for (const PlannedFile& file : files) {
    const std::filesystem::path parent = file.path.parent_path();
    if (parent.empty()) continue;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return command_error("failed to create directory " + parent.string() + ": " + ec.message());
  }
  for (const PlannedFile& file : files) {
    std::error_code ec;
    if (std::filesystem::is_directory(file.path, ec))
      return command_error("cannot write " + file.path.string() + ": a directory is in the way");
  }
  std::vector<AtomicFile> batch;
  batch.reserve(files.size());
  for (const PlannedFile& file : files) batch.push_back(AtomicFile{file.path, file.bytes});
  const auto writers =
      static_cast<unsigned>(std::clamp<std::size_t>(files.size() / kFilesPerWriter, 1, kPlannedFileWriters));
  const bool stop = std::getenv("KAVC_STOP_BEFORE_RENAME") != nullptr;
  if (auto written = write_files_atomic(batch, writers, stop ? &stop_before_renames : nullptr); !written)
    return command_error("failed to write " + files[written.error().index].path.string(), written.error().error);
  return {};
}

/// Refuses, before anything is written, a planned file or the dependency list when it is one
/// of the run's inputs, or two of them that are one file.
CommandResult check_planned_apart(const std::vector<PlannedFile>& files, const CompileRun& run) {
  std::vector<std::filesystem::path> targets;
  targets.reserve(files.size() + 1);
  for (const PlannedFile& file : files) targets.push_back(file.path);
  if (run.depfile) targets.push_back(*run.depfile);
  const std::vector<std::filesystem::path> inputs =
      compile_input_paths(run.scenes, run.components_dir, run.profile_file, run.localization);
  return check_targets_apart(targets, inputs);
}

/// A text file to write once every check has passed.
PlannedFile planned_text(std::filesystem::path path, std::string_view text) {
  return {std::move(path), ByteBuffer(text.begin(), text.end())};
}

/// Generated headers join the planned files, or the refusal stops the run before anything is written.
CommandResult add_generated(std::vector<PlannedFile>& files, Result<std::vector<GeneratedFile>> generated) {
  if (!generated) return command_error(generated.error());
  for (GeneratedFile& file : *generated)
    files.push_back(planned_text(std::move(file.path), file.text));
  return {};
}

/// A warning with no location: the project as a whole.
Diagnostic runtime_image_cache_warning(std::uint64_t targets) {
  return make_diagnostic(
      kRuntimeImageCacheCode,
      std::to_string(targets) +
          " runtime image target(s) but the decoded image cache is disabled (no PSRAM and no IMAGE_CACHE_BYTES, or "
          "image_cache_enabled: false); runtime PNG/JPEG replacements will be rejected. Encoded image submissions "
          "can use QOI matching the placeholder dimensions; prepared resources also support STORE/RLE. To use "
          "PNG/JPEG, enable CONFIG_MUB_KAV_ENABLE_IMAGE_CACHE and set image_cache_enabled: true in an explicit "
          "profile, then omit --default-disable-image-cache and set IMAGE_CACHE_BYTES in kav_add_bundle (or "
          "--image-cache-bytes in the CLI) to a suitable decoded-image budget");
}

/// The application header's two sidecars: the bundle's cost report ("<header>.api.json") and
/// the compile context ("<header>.context.json") that later commands recompile the project from.
CommandResult add_application_sidecars(std::vector<PlannedFile>& files, const CompileRun& run,
                                       const TargetProfile& profile, std::span<const CompiledScene> scenes,
                                       std::span<const std::uint8_t> bundle, const std::filesystem::path& bundle_path) {
  // With --inspect the sidecar is the same report with each scene's inspection attached.
  std::string api_json;
  if (run.inspect) {
    api_json = agent_json_text(scene_inspection_json(scenes, bundle));
  } else {
    std::vector<SceneApiRecord> records;
    for (std::size_t i = 0; i < scenes.size(); ++i)
      records.push_back(scene_api_record(scenes[i], static_cast<std::uint16_t>(i)));
    api_json = bundle_cost_report_file(records, bundle, *run.api_header).text;
  }
  files.push_back(planned_text(header_sidecar_path(*run.api_header, "api.json"), api_json));
  const std::optional<Localization> localization =
      run.localization ? std::optional<Localization>(*run.localization) : std::nullopt;
  const PackContextInputs inputs{run.scenes,         profile,        run.slot_limits, run.project_limits,
                                 run.passes,         run.components_dir, run.deployable, localization,
                                 bundle_path,        *run.api_header};
  auto context = pack_compile_context_text(inputs);
  if (!context) return std::unexpected(std::move(context.error()));
  files.push_back(planned_text(header_sidecar_path(*run.api_header, "context.json"), *context));
  return {};
}

/// The reports beside a scene member: its resource budget report, whose requirements
/// `kavc bundle` reads back, and its artifact manifest.
void add_scene_reports(std::vector<PlannedFile>& files, const CompiledScene& scene, const TargetProfile& profile,
                       std::filesystem::path member, const std::filesystem::path& scene_path,
                       std::uint16_t scene_id) {
  for (SceneReportFile& report : scene_report_files(scene, profile, member, scene_path, scene_id))
    files.push_back(planned_text(std::move(report.path), report.text));
}

/// The scene's own fonts and images as files beside its scene member, named after the scene's
/// file stem ("<stem>_font<n>.kfb", "<stem>.krb") so several scenes can share one directory.
void add_scene_member_files(std::vector<PlannedFile>& files, const CompiledScene& scene,
                            const std::filesystem::path& directory, const std::string& stem) {
  std::size_t font = 0;
  for (const SceneFontMember& member : scene.lowered.font_members)
    files.push_back({directory / (stem + "_font" + std::to_string(font++) + ".kfb"), member.bytes});
  if (scene.lowered.image_member && !scene.lowered.image_member->bytes.empty())
    files.push_back({directory / (stem + ".krb"), scene.lowered.image_member->bytes});
}

/// The scene's build manifest "<stem>.manifest.md" beside its member. The manifest is made
/// before anything is written, so the member's size comes from its planned bytes.
void add_scene_manifest(std::vector<PlannedFile>& files, const CompiledScene& scene, const TargetProfile& profile,
                        const std::filesystem::path& directory, const std::string& stem, std::filesystem::path member,
                        std::uint64_t member_bytes, const std::filesystem::path& scene_path) {
  SceneManifest manifest = scene_manifest_input(scene, profile, utf8_lossy(scene_path.string()), kKavcVersionText);
  manifest.outputs.push_back({"ksb", std::move(member), member_bytes});
  const std::vector<ResourceReportRecord> records = scene_resource_records(scene);
  for (ManifestResourceMember& resource : manifest.resources) {
    if (!resource.name.ends_with(".krb")) continue;
    for (const ResourceReportRecord& record : records) {
      for (const auto& [id, variant] : record.variants) {
        ManifestImage image;
        image.id = id;
        image.source = variant.source_path;
        image.width = variant.source_width;
        image.height = variant.source_height;
        image.codec = variant.codec;
        image.format = variant.pixel_format;
        image.cache = variant.cache_policy;
        image.requested = variant.requested_codec;
        image.selected_by = variant.selection_source;
        image.dither = variant.dither_stage;
        image.encoded_bytes = variant.encoded_bytes;
        image.decoded_bytes = variant.decoded_bytes;
        image.content_hash = variant.content_hash;
        image.scene_referenced = variant.scene_referenced;
        image.initially_visible = variant.initially_visible;
        resource.images.push_back(std::move(image));
      }
    }
    break;
  }
  const nlohmann::json usage = image_usage_json(records);
  const nlohmann::json notes =
      resource_budget_notes_json(records, profile.image_cache_budget_bytes, profile.image_cache_enabled);
  manifest.image_usage = &usage;
  manifest.budget_notes = &notes;
  const std::string text = scene_report_markdown(manifest);
  files.push_back({directory / (stem + ".manifest.md"), ByteBuffer(text.begin(), text.end())});
}

/// The bytes of the member named `name` among the linked members; null when there is none.
const ByteBuffer* linked_member_bytes(std::span<const BundleMember> members, std::string_view name) {
  for (const BundleMember& member : members)
    if (member.name == name) return &member.payload;
  return nullptr;
}

}  // namespace

unsigned project_compile_jobs() {
  const auto setting = compile_jobs_setting(std::getenv("KAVC_JOBS"));
  if (setting && *setting) return **setting;
  return std::max(1u, std::thread::hardware_concurrency());
}

SlotLimits slot_limits_from_args(const SlotLimitArgs& args) {
  SlotLimits limits;
  limits.list_max_slots = args.list_max_slots;
  limits.list_text_slots = args.list_text_slots;
  limits.instance_states_per_slot = args.instance_states_per_slot;
  limits.max_dynamic_image_targets = args.max_dynamic_image_targets;
  limits.max_font_packs = args.max_font_packs;
  return limits;
}

PassOptions pass_options_from_flags(bool no_occlusion_cull, bool no_background_fill_cull, bool no_rect_merge,
                                    bool no_static_bake) {
  PassOptions passes;
  passes.occlusion_cull = !no_occlusion_cull;
  passes.redundant_fill_cull = !no_background_fill_cull;
  passes.rect_merge = !no_rect_merge;
  passes.static_bake = !no_static_bake;
  return passes;
}

ProjectRequirementLimits project_limits_from_args(const ProjectRequirementArgs& args) {
  ProjectRequirementLimits limits;
  limits.scene_count = args.project_max_scenes;
  limits.list_count = args.project_max_lists;
  limits.list_max_slots = args.project_list_max_slots;
  limits.list_text_slots = args.project_list_text_slots;
  limits.text_slots = args.project_text_slots;
  limits.dynamic_image_slots = args.project_dynamic_image_slots;
  limits.component_instances = args.project_component_instances;
  limits.stack_view_max_depth = args.project_stack_view_max_depth;
  limits.glyph_run_slots = args.project_glyph_run_slots;
  limits.instance_states_per_slot = args.project_instance_states_per_slot;
  limits.asset_anims = args.project_max_asset_anims;
  return limits;
}

std::string screen_output_name(std::string_view screen, std::string_view screen_identifier,
                               std::string_view extension) {
  const bool plain = !screen.empty() && screen != "." && screen != ".." &&
                     screen.find_first_of(std::string_view("/\\\0:", 4)) == std::string_view::npos &&
                     screen.front() != '.';
  std::string name(plain ? screen : screen_identifier);
  name += extension;
  return name;
}

std::vector<Diagnostic> diagnose_scene_list(std::span<const std::filesystem::path> scenes,
                                            const std::optional<std::filesystem::path>& components_dir,
                                            const TargetProfile& profile, const SlotLimits& limits,
                                            LayoutSwitches layout) {
  const PassOptions every_pass;
  const SceneServices services = production_scene_services(format_catalog(), profile, every_pass, limits);
  std::vector<Diagnostic> all = check_scene_files(scenes, components_dir, services, layout);
  // A bundle budget can only be judged on the whole project, and only once every scene is clean.
  const bool clean = std::none_of(all.begin(), all.end(), [](const Diagnostic& d) { return d.severity == Severity::Error; });
  if (profile.bundle_max_bytes != 0 && !scenes.empty() && clean) {
    const ProjectCompileInputs inputs{scenes, components_dir, profile, every_pass, limits, false, false,
                                      project_compile_jobs()};
    if (ProjectCompileResult project = compile_project_scenes(inputs); !project)
      for (Diagnostic& d : project.error())
        if (!diagnostic_list_contains(all, d)) all.push_back(std::move(d));
  }
  return all;
}

std::vector<Diagnostic> run_scene_layout_checks(std::span<const std::filesystem::path> scenes,
                                                const std::optional<std::filesystem::path>& components_dir,
                                                LayoutSwitches layout) {
  // The services hold references: every argument outlives them.
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  const PassOptions passes;
  const SlotLimits limits;
  const SceneServices services = production_scene_services(format_catalog(), profile, passes, limits);
  return check_scene_files(scenes, components_dir, services, layout);
}

std::expected<std::vector<Diagnostic>, CommandError> diagnose_context_scenes(
    const CompileContext& context, std::span<const std::filesystem::path> scenes, LayoutSwitches layout) {
  auto found = check_context_scenes_report(context, scenes, [](const ContextCapacityInputs& in) {
    const ProjectCompileInputs inputs{in.scenes,  in.context.components_dir, in.profile,
                                      in.context.passes, in.context.slot_limits, false,
                                      in.context.deployable, project_compile_jobs()};
    return check_project_capacity(inputs, in.context.project_limits);
  });
  if (!found) return std::unexpected(CommandError{found.error().message(), found.error().causes()});
  if ((!layout.layout_check && !layout.round_safe_area) || has_error(*found)) return std::move(*found);
  // Layout advice only for a context that checks clean, and never a finding twice.
  auto profile = context_profile_builder(context);
  if (!profile) return std::unexpected(CommandError{profile.error().message(), profile.error().causes()});
  const PassOptions every_pass;
  const SceneServices services = production_scene_services(format_catalog(), *profile, every_pass, context.slot_limits);
  auto advice = run_localized(context.localization, scenes, LocalizationWarnings::Drop, [&](std::vector<Diagnostic>) {
    return check_scene_files(scenes, context.components_dir, services, layout);
  });
  for (Diagnostic& d : advice ? *advice : advice.error())
    if (!diagnostic_list_contains(*found, d)) found->push_back(std::move(d));
  return std::move(*found);
}

CommandResult run_compile_scene(const CompileRun& run, const TargetProfile& profile) {
  // The files the compile reads are kept until the outputs are checked against them.
  const DependencyRecordingScope recording;
  const std::filesystem::path& scene_path = run.scenes.front();
  const SceneServices services = production_scene_services(format_catalog(), profile, run.passes, run.slot_limits);
  std::vector<Diagnostic> diagnostics;
  std::optional<CompiledScene> compiled = compile_scene_file(scene_path, run, run.scene_id, services, diagnostics);
  if (!compiled || has_error(diagnostics)) return exit_with_diagnostics(std::move(diagnostics));
  if (auto over = requirement_config_rows(compiled->requirements, run.project_limits)) return command_error(*over);

  // The scene is linked into a bundle for --bundle and whenever the profile limits a bundle's
  // size: a bundle over that limit stops the run before anything is written.
  std::optional<LinkedBundle> linked;
  if (run.bundle || profile.bundle_max_bytes != 0) {
    std::vector<CompiledScene> one;
    one.push_back(std::move(*compiled));
    compiled.reset();
    auto result = link_bundle_members(std::move(one), {}, profile, run.debug, run.deployable);
    if (!result) return exit_with_diagnostics(std::move(result.error()));
    linked = std::move(*result);
  }
  const CompiledScene& scene = linked ? linked->scenes.front() : *compiled;

  const std::string& screen_name = scene.screen.screen;
  std::vector<PlannedFile> files;
  std::filesystem::path directory = run.output ? *run.output : scene_path.parent_path();
  // The outputs of a single scene are named after the screen itself, unless that name could
  // reach outside the output directory.
  const std::string file_stem = screen_output_name(screen_name, scene.screen.screen_identifier, "");
  files.push_back({directory / (file_stem + ".ksb"), scene.ksb});
  add_scene_member_files(files, scene, directory, file_stem);
  add_scene_reports(files, scene, profile, files.front().path, scene_path, run.scene_id);
  add_scene_manifest(files, scene, profile, directory, file_stem, files.front().path, scene.ksb.size(), scene_path);
  if (auto added = add_generated(files, plan_compiled_scene_headers(scene, directory)); !added) return added;
  // The component member: the bundle's own bytes when a bundle is linked, so the file and the
  // bundle never differ.
  std::optional<ByteBuffer> kmd;
  if (run.deployable && linked) {
    const ByteBuffer* member = linked_member_bytes(linked->members, scene_kmd_member_name(scene));
    if (member == nullptr) return command_error("the linked bundle has no component member for " + screen_name);
    kmd = *member;
  } else if (run.deployable) {
    auto built = build_scene_kmd(scene, profile, run.debug);
    if (!built) return command_error("failed to build the component member of " + screen_name,
                                     CommandError{built.error().message(), built.error().causes()});
    kmd = std::move(*built);
  }
  SceneUsage usage;
  usage.stem = scene.screen.screen_identifier;
  usage.ksb_bytes = scene.ksb.size();
  for (const SceneFontMember& font : scene.lowered.font_members) usage.font_bytes += font.bytes.size();
  if (scene.lowered.image_member) usage.image_bytes = scene.lowered.image_member->bytes.size();
  usage.kmd_bytes = kmd ? kmd->size() : 0;
  usage.animation_frame_peak = scene.lowered.animation_workspace_bytes;
  usage.output = directory;
  if (kmd) files.push_back({directory / (file_stem + ".kmd"), std::move(*kmd)});
  if (run.bundle) {
    // The bundle's artifact description, "<bundle stem>.api.json" beside it.
    const SceneApiRecord record = scene_api_record(scene, run.scene_id);
    SceneReportFile cost = bundle_cost_report_file(std::span(&record, 1), linked->bundle, *run.bundle);
    files.push_back(planned_text(std::move(cost.path), cost.text));
    usage.bundle_bytes = linked->bundle.size();
    files.push_back({*run.bundle, std::move(linked->bundle)});
  }
  if (auto apart = check_planned_apart(files, run); !apart) return apart;
  if (auto written = write_planned(files); !written) return written;
  print_warning_diagnostics(diagnostics);
  std::printf("%s\n", scene_resource_usage_line(usage, profile).c_str());
  return {};
}

/// The files of scene `index` of a project compile in its own directory under `gen_dir`: its
/// member, fonts and images, its component member when deployable, its reports and manifest.
CommandResult plan_project_scene_files(std::vector<PlannedFile>& files, const CompiledScene& scene,
                                       std::span<const BundleMember> members, const CompileRun& run,
                                       const TargetProfile& profile, const std::filesystem::path& gen_dir,
                                       std::uint16_t index) {
  const std::filesystem::path directory = gen_dir / ("scene" + std::to_string(index));
  // Every file of a scene in a project is named after the one stem its headers, reports and
  // bundle member take.
  const std::string& stem = scene.screen.screen_identifier;
  const std::size_t member = files.size();
  files.push_back({directory / (stem + ".ksb"), scene.ksb});
  add_scene_member_files(files, scene, directory, stem);
  if (run.deployable) {
    // The very bytes the bundle links, beside the scene member.
    const std::string name = scene_kmd_member_name(scene);
    const ByteBuffer* kmd = linked_member_bytes(members, name);
    if (kmd == nullptr) return command_error("the linked bundle has no component member " + name);
    files.push_back({directory / name, *kmd});
  }
  add_scene_reports(files, scene, profile, files[member].path, run.scenes[index], index);
  add_scene_manifest(files, scene, profile, directory, stem, files[member].path, scene.ksb.size(), run.scenes[index]);
  return {};
}

CommandResult run_compile_bundle(const CompileRun& run, const TargetProfile& requested_profile) {
  if (run.scenes.empty()) return command_error("bundle compilation requires at least one scene");
  if (run.image_cache_bytes.value_or(0) > 0 &&
      (!requested_profile.image_cache_enabled || run.default_disable_image_cache))
    return command_error(
        "disabled image cache conflicts with a positive --image-cache-bytes; select cached or region decoding");
  // Every later step sees the cache as this run leaves it.
  TargetProfile profile = requested_profile;
  profile.image_cache_enabled = requested_profile.image_cache_enabled && !run.default_disable_image_cache;
  if (!is_c_identifier(run.symbol)) return command_error("--symbol must be a C identifier");
  if (!run.output) return command_error("bundle compilation requires -o/--output");
  // The files the compile reads are kept until the outputs are checked against them.
  const DependencyRecordingScope recording;

  // The project compile: every scene, with the project's shared resources, linked into one
  // bundle; independent scenes compile on the machine's cores with the bytes of a serial run.
  const ProjectCompileInputs inputs{run.scenes,      run.components_dir, profile,
                                    run.passes,      run.slot_limits,    run.debug,
                                    run.deployable,  project_compile_jobs(),
                                    run.inspect ? &inspection_record_maker() : nullptr};
  ProjectCompileResult linked = compile_project_scenes(inputs);
  if (!linked) return exit_with_diagnostics(std::move(linked.error()));
  std::vector<Diagnostic>& diagnostics = linked->diagnostics;
  const std::vector<CompiledScene>& scenes = linked->scenes;
  if (std::vector<Diagnostic> conflicts = check_screen_name_conflicts(scenes, run.scenes); !conflicts.empty()) {
    diagnostics.insert(diagnostics.end(), conflicts.begin(), conflicts.end());
    return exit_with_diagnostics(std::move(diagnostics));
  }
  const ProjectRequirements& needs = linked->requirements;
  if (auto over = requirement_config_rows(needs, run.project_limits)) return command_error(*over);

  std::error_code ec;
  const std::filesystem::path bundle_path =
      std::filesystem::is_directory(*run.output, ec) ? *run.output / (run.symbol + ".kavb") : *run.output;
  const std::filesystem::path gen_dir = run.gen_dir ? *run.gen_dir : bundle_path.parent_path();
  // Runtime image targets: each scene's image objects plus the recycled cells of its grids
  // that show a picture per cell; the runtime sizes its pool for the largest scene.
  std::uint64_t runtime_image_targets = 0;
  for (const CompiledScene& scene : scenes)
    runtime_image_targets = std::max(runtime_image_targets,
                                     count_list_row_slots(scene.components, scene.lowered.image_object_count));
  // The catalogs are listed with or without a dependency file: a listing that fails fails the run.
  std::vector<std::filesystem::path> catalogs;
  CommandResult catalog_outcome;
  if (run.localization != nullptr) {
    auto listed = i18n_catalog_paths(*run.localization);
    if (listed) catalogs = std::move(*listed);
    else catalog_outcome = command_error(listed.error());
  }

  // Every scene's files, the headers, the application's sidecars and the dependency list are
  // made at once, each into its own slot, read as the scenes were (localised texts included);
  // they are then gathered, and their failures judged, in the order of a run one after another.
  struct Part {
    std::vector<PlannedFile> files;
    CommandResult outcome;
  };
  const std::size_t headers_part = scenes.size();
  const std::size_t sidecars_part = headers_part + 1;
  const std::size_t dependencies_part = sidecars_part + 1;
  std::vector<Part> parts(dependencies_part + 1);
  std::vector<std::string> dependencies;
  const ThreadReadState reads = caller_read_state();
  const unsigned jobs = project_compile_jobs();
  for_each_item(parts.size(), work_threads(jobs, parts.size()), [&](std::size_t i) {
    const ReadStateScope scope(reads);
    Part& part = parts[i];
    if (i < scenes.size()) {
      part.outcome = plan_project_scene_files(part.files, scenes[i], linked->members, run, profile, gen_dir,
                                              static_cast<std::uint16_t>(i));
    } else if (i == headers_part) {
      BundleApiHeaderInput api;
      api.symbol = run.symbol;
      api.font_symbol = run.dynamic_font_symbol;
      api.image_cache_disabled = !profile.image_cache_enabled;
      api.image_cache_bytes = run.image_cache_bytes;
      part.outcome =
          add_generated(part.files, plan_compiled_project_headers(scenes, gen_dir, run.api_header, std::move(api)));
    } else if (i == sidecars_part) {
      if (run.api_header)
        part.outcome = add_application_sidecars(part.files, run, profile, scenes, linked->bundle, bundle_path);
    } else if (run.depfile && catalog_outcome) {
      const SceneServices asset_services =
          production_scene_services(format_catalog(), profile, run.passes, run.slot_limits);
      auto found =
          project_dependency_paths(run.scenes, run.components_dir, run.profile_file, catalogs, &asset_services);
      if (found) dependencies = std::move(*found);
      else part.outcome = command_error(found.error());
    }
  });
  std::vector<PlannedFile> files;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    if (!parts[i].outcome) return parts[i].outcome;
    std::move(parts[i].files.begin(), parts[i].files.end(), std::back_inserter(files));
  }
  if (run.api_header && runtime_image_targets > run.slot_limits.max_dynamic_image_targets)
    return command_error("visible Grid image targets exceed runtime capacity: required=" +
                         std::to_string(runtime_image_targets) +
                         " max=" + std::to_string(run.slot_limits.max_dynamic_image_targets));
  for (const std::size_t i : {headers_part, sidecars_part}) {
    if (!parts[i].outcome) return parts[i].outcome;
    std::move(parts[i].files.begin(), parts[i].files.end(), std::back_inserter(files));
  }
  if (!catalog_outcome) return catalog_outcome;
  if (!parts[dependencies_part].outcome) return parts[dependencies_part].outcome;
  // The bundle goes last: a run that fails on the way leaves the older bundle as it was.
  const std::uint64_t bundle_bytes = linked->bundle.size();
  files.push_back({bundle_path, std::move(linked->bundle)});
  if (auto apart = check_planned_apart(files, run); !apart) return apart;
  if (auto written = write_planned(files); !written) return written;
  if (run.depfile) {
    if (auto written = write_depfile(*run.depfile, bundle_path, dependencies); !written)
      return command_error("failed to write " + run.depfile->string(), written.error());
  }
  print_warning_diagnostics(diagnostics);
  if (!profile.image_cache_enabled && runtime_image_targets > 0)
    print_warning_diagnostics({runtime_image_cache_warning(runtime_image_targets)});
  ProjectUsage usage;
  usage.bundle = bundle_path;
  usage.bundle_bytes = bundle_bytes;
  usage.scenes = scenes.size();
  for (const CompiledScene& scene : scenes)
    usage.animation_frame_peak = std::max(usage.animation_frame_peak, scene.lowered.animation_workspace_bytes);
  usage.reports = gen_dir;
  print_project_summary(usage, profile, needs);
  return {};
}

}  // namespace kav::cli
