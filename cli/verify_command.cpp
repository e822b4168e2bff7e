// kavc verify: the two modes (a compile context, or scene files with target options), the
// preparation both share (localised sources, repairs, layout checks), and the verification
// engine that compiles the application once, inspects its bundle and writes the report.

#include "cli/verify_command.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/commands/handlers.h"
#include "cli/compile_driver.h"
#include "cli/localized_run.h"
#include "cli/output.h"
#include "cli/scene_repair.h"
#include "cli/target_profile.h"
#include "compiler/binary/compatibility.h"
#include "compiler/bundle/bundle.h"
#include "compiler/bundle/bundle_codes.h"
#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"
#include "compiler/reports/scene_reports.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"

namespace kav::cli {
namespace {

using nlohmann::json;

/// Sizes past which a scene or a bundle gets advice.
constexpr std::uint64_t kBakedAdviceBytes = 131072;
constexpr std::uint64_t kFontAdviceBytes = 65536;
constexpr std::uint64_t kKrbAdviceBytes = 262144;
constexpr std::uint64_t kKfbAdviceBytes = 131072;

void merge_diagnostics(std::vector<Diagnostic>& list, std::vector<Diagnostic> more) {
  for (Diagnostic& d : more)
    if (!diagnostic_list_contains(list, d)) list.push_back(std::move(d));
}

json requirements_value(const ProjectRequirements& needs) {
  json object = json::object();
  for (const RequirementCounter& counter : kRequirementCounters) object[std::string(counter.key)] = needs.*counter.member;
  return object;
}

json member_or_null(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value ? *value : json(nullptr);
}

/// Where the report goes, and the files the run read, which the report file must not replace.
struct VerifyReportTarget {
  const std::optional<std::filesystem::path>& output;
  std::vector<std::filesystem::path> inputs;
};

/// Completes and writes the report; fails unless its status is "ok".
CommandResult verify_report_json(const VerifyReportTarget& target, json report, std::string_view status,
                                 const std::vector<Diagnostic>& diagnostics) {
  if (auto apart = check_output_apart(target.output, target.inputs); !apart) return apart;
  report["status"] = status;
  report["diagnostics"] = diagnostics_to_json_value(diagnostics);
  if (auto written = write_output(target.output, write_json(report, JsonStyle::Pretty) + "\n"); !written) return written;
  if (status != "ok") return command_error("application verification failed");
  return {};
}

/// The report's header keys; the engine fills the rest.
json report_header(const VerifyArgs& args) {
  json report = json::object();
  report["schema_version"] = 1;
  report["entry"] = args.context ? "context" : "scenes";
  report["context"] = args.context ? json(display_path(*args.context)) : json(nullptr);
  report["budget_flash_bytes"] = args.budget_flash ? json(*args.budget_flash) : json(nullptr);
  report["project_bundle_max_bytes"] = nullptr;
  return report;
}

void put_profile(json& report, const TargetProfile& profile) {
  report["profile"] = verify_profile_summary(profile);
  report["project_bundle_max_bytes"] = profile.bundle_max_bytes != 0 ? json(profile.bundle_max_bytes) : json(nullptr);
}

CommandResult verify_application(const VerifyArgs& args, const VerifyReportTarget& target, json report,
                                 const ProjectPlanInputs& in, std::vector<Diagnostic> diagnostics,
                                 const VerifyServices& services) {
  put_profile(report, in.profile);
  ProjectCompileResult compiled = check_project_build(in);
  if (!compiled) {
    merge_diagnostics(diagnostics, std::move(compiled.error()));
    return verify_report_json(target, std::move(report), "compile_error", diagnostics);
  }
  // The report keeps a few figures of each scene: they are taken first, and the compiled scenes
  // (unless the API cards read them) and the linked members go before the bundle is inspected,
  // so a project of many screens does not hold them beside the inspection and the report.
  std::vector<VerifySceneFacts> facts;
  facts.reserve(compiled->scenes.size());
  for (const CompiledScene& scene : compiled->scenes) facts.push_back(verify_scene_facts(scene, in.profile));
  if (!args.include_api) std::vector<CompiledScene>().swap(compiled->scenes);
  std::vector<BundleMember>().swap(compiled->members);
  const std::uint64_t bundle_bytes = compiled->bundle.size();
  std::vector<std::string> advice;
  {
    auto inspection = bundle_info_inspect(format_catalog(), compiled->bundle);
    if (!inspection) return command_error(inspection.error().message());
    report["identity"] = member_or_null(*inspection, "identity");
    report["storage"] = member_or_null(*inspection, "storage");
    report["unresolved_external_fonts"] = member_or_null(*inspection, "unresolved_external_fonts");
    advice = verify_storage_advice(json_member(*inspection, "storage"));
  }
  ByteBuffer().swap(compiled->bundle);
  report["requirements"] = requirements_value(compiled->requirements);
  json per_scene = json::array();
  for (const VerifySceneFacts& scene : facts) per_scene.push_back(verify_scene_json(scene));
  report["per_scene"] = std::move(per_scene);

  if (!args.layout_check) advice.emplace_back("pass --layout-check to detect overlapping controls and out-of-bounds text");
  merge_diagnostics(diagnostics, std::move(compiled->diagnostics));
  if (args.include_api) {
    auto cards = services.api_cards(compiled->scenes, compiled->scenes.size() >= 2);
    if (!cards) return command_error(std::move(cards.error()));
    report["api"] = std::move(*cards);
  }

  std::string_view status = has_error(diagnostics) ? "diagnose_error" : "ok";
  if (args.budget_flash && bundle_bytes > *args.budget_flash) {
    const std::string over = std::to_string(bundle_bytes);
    const std::string budget = std::to_string(*args.budget_flash);
    diagnostics.push_back(
        make_diagnostic(kVerifyBudget, "KAVB requires " + over + " bytes, exceeding --budget-flash " + budget));
    advice.push_back("bundle (" + over + " B) exceeds --budget-flash (" + budget + " B) by " +
                     std::to_string(bundle_bytes - *args.budget_flash) +
                     " B; inspect storage.largest_items and run `kavc image-audit`");
    status = "budget_exceeded";
  }
  report["advice"] = json(advice);
  return verify_report_json(target, std::move(report), status, diagnostics);
}

/// The layout checks the switches ask for, each finding not in the list yet added to it. They
/// are advice about the scenes: an error among them is reported with the application's
/// figures, as the compile's own errors are, in either mode.
void add_layout_findings(const VerifyArgs& args, const VerifyServices& services,
                         std::span<const std::filesystem::path> scenes,
                         const std::optional<std::filesystem::path>& components_dir, std::vector<Diagnostic>& found) {
  if (!args.layout_check && !args.round_safe_area) return;
  merge_diagnostics(found, services.layout_checks(scenes, components_dir, args.layout_check, args.round_safe_area));
}

/// The step that runs once the sources are prepared, with the localisation warnings.
using VerifyStep = std::function<CommandResult(std::vector<Diagnostic> warnings)>;

/// Runs `step` with the scenes localised when there is a localisation; a catalog or scene
/// that cannot be localised ends the run with a "compile_error" report.
CommandResult with_localized_sources(const VerifyReportTarget& target, const json& report,
                                     const std::optional<Localization>& localization,
                                     std::span<const std::filesystem::path> scenes, const VerifyStep& step) {
  if (!localization) return step({});
  auto localized = localize_scene_sources(*localization, scenes);
  if (!localized) return verify_report_json(target, report, "compile_error", localized.error());
  return with_source_overrides(localized->sources, [&] { return step(std::move(localized->warnings)); });
}

CommandResult context_failure(const VerifyArgs& args, json report, const CompileContextError& error) {
  Diagnostic d = diagnostic_with_file(make_diagnostic(kVerifyContext, error.message()), *args.context);
  const VerifyReportTarget target{args.output, {*args.context}};
  return verify_report_json(target, std::move(report), "context_error", {std::move(d)});
}

CommandResult run_context_mode(const VerifyArgs& args, const VerifyServices& services,
                               const ProductionImages& images) {
  json report = report_header(args);
  auto context = load_compile_context(*args.context, [](std::string_view build_id) {
    return build_compatibility_report(build_id);
  });
  if (!context) return context_failure(args, std::move(report), context.error());
  auto profile = context_profile_builder(*context);
  if (!profile) return context_failure(args, std::move(report), profile.error());
  const std::vector<std::filesystem::path>& scenes = context->scenes;
  VerifyReportTarget target{args.output,
                            compile_input_paths(scenes, context->components_dir, std::nullopt,
                                                 context->localization ? &*context->localization : nullptr)};
  target.inputs.push_back(*args.context);
  return with_localized_sources(target, report, context->localization, scenes, [&](std::vector<Diagnostic> found) {
    add_layout_findings(args, services, scenes, context->components_dir, found);
    // The application is checked as the build that wrote the context checked it.
    const ProjectPlanInputs compile = context_check_inputs(ContextCapacityInputs{scenes, *context, *profile}, images);
    return verify_application(args, target, report, compile, std::move(found), services);
  });
}

CommandResult run_direct_mode(const VerifyArgs& args, const VerifyServices& services,
                              const ProductionImages& images) {
  auto profile = resolve_target_profile(args.target, args.resource_overrides);
  if (!profile) {
    if (profile.error().has_diagnostics())
      return exit_with_diagnostics(std::get<std::vector<Diagnostic>>(std::move(profile.error().detail)));
    return command_error(std::get<std::string>(std::move(profile.error().detail)));
  }
  std::vector<std::filesystem::path> scenes;
  for (const std::filesystem::path& scene : args.scenes) {
    auto absolute = absolute_path_from_cwd(scene);
    if (!absolute) return command_error(absolute.error());
    scenes.push_back(std::move(*absolute));
  }
  json report = report_header(args);
  auto localization = resolve_localization_args(args.i18n);
  if (!localization) return std::unexpected(std::move(localization.error()));
  const SlotLimits slot_limits = slot_limits_from_args(args.slot_limits);
  const VerifyReportTarget target{
      args.output,
      compile_input_paths(args.scenes, args.components_dir, args.target.profile,
                           *localization ? &**localization : nullptr)};
  std::vector<Diagnostic> repaired;
  if (args.fix) {
    // The repairs rewrite scenes: a report that would replace an input is refused before them.
    if (auto apart = check_output_apart(args.output, target.inputs); !apart) return apart;
    auto fixed = run_fix_passes(scenes, [&]() -> std::expected<std::vector<Diagnostic>, CommandError> {
      return diagnose_scene_list(scenes, args.components_dir, *profile, slot_limits, images);
    });
    if (!fixed) return std::unexpected(std::move(fixed.error()));
    // Localised sources are checked again by the compile, so their repair findings go.
    if (!*localization) repaired = std::move(*fixed);
  }
  return with_localized_sources(target, report, *localization, scenes, [&](std::vector<Diagnostic> warnings) {
    std::vector<Diagnostic> found = std::move(repaired);
    found.insert(found.end(), std::make_move_iterator(warnings.begin()), std::make_move_iterator(warnings.end()));
    add_layout_findings(args, services, scenes, args.components_dir, found);
    // Every pass on, components deployable, the limits of the options.
    const ProjectPlanInputs compile{.scenes = scenes,
                                     .components_dir = args.components_dir,
                                     .profile = *profile,
                                     .images = images,
                                     .passes = PassOptions{true, true, true, true},
                                     .slot_limits = slot_limits,
                                     .project_limits = project_limits_from_args(args.project_limits),
                                     .deployable = true,
                                     .jobs = project_compile_jobs(),
                                     .layout = NoFilesLayout{}};
    return verify_application(args, target, report, compile, std::move(found), services);
  });
}

}  // namespace

VerifySceneFacts verify_scene_facts(const CompiledScene& scene, const TargetProfile& profile) {
  const SceneManifest manifest = scene_manifest_input(scene, profile, std::string(), std::string_view());
  VerifySceneFacts facts;
  facts.screen = scene.screen.screen;
  facts.stem = scene.screen.screen_identifier;
  facts.scene_id = scene.scene_index;
  facts.ksb_bytes = scene.ksb.size();
  facts.commands = manifest.commands;
  facts.public_binds = manifest.public_binds.size();
  facts.callbacks = manifest.callbacks.size();
  facts.text_slots = scene.requirements.text_slots;
  // Only the image objects: a grid's cells are the application's to fill.
  facts.direct_image_targets = scene.lowered.image_object_count;
  facts.storage = scene_storage(scene);
  return facts;
}

json verify_scene_json(const VerifySceneFacts& facts) {
  // The baked tiles are images of the image member, so their bytes count there as well.
  const std::uint64_t font_bytes = facts.storage.font_bytes;
  const std::uint64_t image_bytes = facts.storage.image_bytes;
  const std::uint64_t baked_bytes = facts.storage.baked_bytes;
  json advice = json::array();
  if (baked_bytes > kBakedAdviceBytes)
    advice.push_back("static-baked tiles use " + std::to_string(baked_bytes) +
                     " bytes; evaluate STATIC_BAKE_MAX_BYTES 131072 to reduce Flash");
  if (font_bytes > kFontAdviceBytes)
    advice.push_back("font packs use " + std::to_string(font_bytes) +
                     " bytes; narrow font_charset or evaluate FONT_CODEC a8_rle for large static fonts");
  return json{{"advice", std::move(advice)},
              {"callbacks", facts.callbacks},
              {"commands", facts.commands},
              {"direct_image_targets", facts.direct_image_targets},
              {"ksb_bytes", facts.ksb_bytes},
              {"public_binds", facts.public_binds},
              {"scene_baked_bytes", baked_bytes},
              {"scene_font_bytes", font_bytes},
              {"scene_id", facts.scene_id},
              {"scene_image_bytes", image_bytes},
              {"screen", facts.screen},
              {"stem", facts.stem},
              {"text_slots", facts.text_slots}};
}

json verify_profile_summary(const TargetProfile& profile) {
  return json{{"font_codec", profile.font_codec == FontCodec::A8Rle ? "a8_rle" : "a8"},
              {"name", profile.name},
              {"pixel_format", pixel_format_file_name(profile.pixel_format)},
              {"static_bake_max_bytes", profile.static_bake_max_bytes}};
}

std::vector<std::string> verify_storage_advice(const json* storage) {
  std::vector<std::string> advice;
  const std::uint64_t krb = storage ? json_field_u64_or(*storage, "krb_bytes", 0) : 0;
  const std::uint64_t kfb = storage ? json_field_u64_or(*storage, "kfb_bytes", 0) : 0;
  if (krb > kKrbAdviceBytes)
    advice.push_back("KRB graphics payload is " + std::to_string(krb) +
                     " bytes; run `kavc image-audit` to inspect store/lossless/size trade-offs");
  if (kfb > kKfbAdviceBytes)
    advice.push_back("KFB font payload is " + std::to_string(kfb) +
                     " bytes; tighten font_charset or share font sizes across scenes");
  return advice;
}

CommandResult run_verify(const VerifyArgs& args, const VerifyServices& services, const ProductionImages& images) {
  if (!args.context && args.scenes.empty())
    return command_error("provide either --context <PATH> or one or more scene JSON files");
  // The layout checks and the API cards belong to areas this build may not have.
  if ((args.layout_check || args.round_safe_area) && !services.layout_checks)
    return not_available("verify --layout-check");
  if (args.include_api && !services.api_cards) return not_available("verify --include-api");
  // The files the compile reads are kept until the report is checked against them.
  const DependencyRecordingScope recording;
  return args.context ? run_context_mode(args, services, images) : run_direct_mode(args, services, images);
}

}  // namespace kav::cli
