// The verification report: from the outcome of one compile of the application, its bundle's
// identity and storage, its requirements, each scene's figures, the sizing advice past fixed
// thresholds, the API cards on request, the flash budget and the status.

#include "compiler/verify/verify.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/authoring/authoring.h"
#include "compiler/bundle/bundle.h"
#include "compiler/bundle/bundle_codes.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/profile.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "format/catalog.h"

namespace kav {
namespace {

using nlohmann::json;

/// Sizes past which a scene or a bundle gets advice.
constexpr std::uint64_t kBakedAdviceBytes = 131072;
// The limits are exclusive: a scene with exactly 65536 font bytes gets no advice, one with 65537
// does.
constexpr std::uint64_t kFontAdviceBytes = 65536;
// This limit and the next apply to the whole bundle, while the two before apply to each scene.
constexpr std::uint64_t kKrbAdviceBytes = 262144;
constexpr std::uint64_t kKfbAdviceBytes = 131072;

// The keys and the fields they read come from one table, so a counter added to the table appears
// in the report without a change here.
json requirements_value(const ProjectRequirements& needs) {
  json object = json::object();
  for (const RequirementCounter& counter : kRequirementCounters) object[std::string(counter.key)] = needs.*counter.member;
  return object;
}

}  // namespace

std::string_view verify_status_name(VerifyStatus status) {
  switch (status) {
    case VerifyStatus::Ok:
      return "ok";
    case VerifyStatus::DiagnoseError:
      return "diagnose_error";
    case VerifyStatus::CompileError:
      return "compile_error";
    case VerifyStatus::ContextError:
      return "context_error";
    case VerifyStatus::BudgetExceeded:
      return "budget_exceeded";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new status lacks its case.
  return "ok";
}

// Absent values are written as null instead of being left out, so a reader finds the same keys in
// both modes.
json verify_report_header(const VerifyEntry& entry) {
  json report = json::object();
  report["schema_version"] = 1;
  report["entry"] = entry.context ? "context" : "scenes";
  report["context"] = entry.context ? json(*entry.context) : json(nullptr);
  report["budget_flash_bytes"] = entry.budget_flash ? json(*entry.budget_flash) : json(nullptr);
  report["project_bundle_max_bytes"] = nullptr;
  return report;
}

void put_verify_profile(json& report, const TargetProfile& profile) {
  report["profile"] = verify_profile_summary(profile);
  // A profile limit of 0 is reported as null, not as a limit of zero bytes.
  report["project_bundle_max_bytes"] = profile.bundle_max_bytes != 0 ? json(profile.bundle_max_bytes) : json(nullptr);
}

std::string verify_report_text(const VerifyReport& report) {
  // The status and findings go into a copy, so the report itself stays unchanged and can be
  // rendered again.
  json document = report.document;
  document["status"] = verify_status_name(report.status);
  document["diagnostics"] = diagnostics_to_json_value(report.diagnostics);
  return write_json(document, JsonStyle::Pretty) + "\n";
}

void merge_verify_diagnostics(std::vector<Diagnostic>& list, std::vector<Diagnostic> more) {
  append_unseen_diagnostics(list, std::move(more));
}

// Takes the compile result by value because it empties it piece by piece as it goes. What later
// steps need, such as the scene facts and the bundle size, must be read before the part that holds
// it is released.
std::expected<VerifyReport, std::string> verify_compiled_application(json report, ProjectCompileResult compiled,
                                                                     const VerifyRequest& request) {
  // Done before the outcome is looked at, so that a report of a failed compile carries the profile
  // too.
  put_verify_profile(report, request.profile);
  std::vector<Diagnostic> diagnostics;
  if (!compiled) {
    merge_verify_diagnostics(diagnostics, std::move(compiled.error()));
    return VerifyReport{std::move(report), VerifyStatus::CompileError, std::move(diagnostics)};
  }
  // The report keeps a few figures of each scene: they are taken first, and the compiled scenes
  // (unless the API cards read them) and the linked members go before the bundle is inspected,
  // so a project of many screens does not hold them beside the inspection and the report.
  std::vector<VerifySceneFacts> facts;
  facts.reserve(compiled->scenes.size());
  for (const CompiledScene& scene : compiled->scenes) facts.push_back(verify_scene_facts(scene, request.profile));
  // Swapping with an empty temporary gives the memory back at once, whereas clear() would keep the
  // capacity.
  if (!request.include_api) std::vector<CompiledScene>().swap(compiled->scenes);
  std::vector<BundleMember>().swap(compiled->members);
  // The budget check needs this size after the bundle's bytes are gone.
  const std::uint64_t bundle_bytes = compiled->bundle.size();
  std::vector<std::string> advice;
  {
    // The inspection lives only in this block. The parts to keep are copied into the report, and
    // the remainder is freed before the scene objects are built.
    auto inspection = bundle_info_inspect(format_catalog(), compiled->bundle);
    if (!inspection) return std::unexpected(inspection.error().message());
    // What the inspection lacks is copied as null.
    for (const char* key : {"identity", "storage", "unresolved_external_fonts"}) {
      const json* value = json_member(*inspection, key);
      report[key] = value ? *value : json(nullptr);
    }
    advice = verify_storage_advice(json_member(*inspection, "storage"));
  }
  // The inspection was the last reader of these bytes.
  ByteBuffer().swap(compiled->bundle);
  report["requirements"] = requirements_value(compiled->requirements);
  json per_scene = json::array();
  for (const VerifySceneFacts& scene : facts) per_scene.push_back(verify_scene_json(scene));
  report["per_scene"] = std::move(per_scene);

  // This is advice, not a diagnostic, so it has no effect on the status.
  if (!request.layout_check)
    advice.emplace_back("pass --layout-check to detect overlapping controls and out-of-bounds text");
  merge_verify_diagnostics(diagnostics, std::move(compiled->diagnostics));
  if (request.include_api) {
    // Every object and callback of every scene; with two or more scenes each card also says
    // how to switch to its scene.
    const bool several = compiled->scenes.size() >= 2;
    auto cards = agent_scene_api_cards(compiled->scenes, {}, several, request.context);
    if (!cards) return std::unexpected(std::move(cards.error()));
    report["api"] = std::move(*cards);
  }

  // Read before the budget finding is added, so at this point the status reflects the compile's
  // own findings alone.
  VerifyStatus status = has_error(diagnostics) ? VerifyStatus::DiagnoseError : VerifyStatus::Ok;
  // A bundle of exactly the budget fits. Since the branch is entered only when the bundle is
  // larger, the unsigned subtraction below cannot wrap: 100512 bytes against 100000 is reported as
  // 512 over.
  if (request.budget_flash && bundle_bytes > *request.budget_flash) {
    const std::string over = std::to_string(bundle_bytes);
    const std::string budget = std::to_string(*request.budget_flash);
    diagnostics.push_back(
        make_diagnostic(kVerifyBudget, "KAVB requires " + over + " bytes, exceeding --budget-flash " + budget));
    advice.push_back("bundle (" + over + " B) exceeds --budget-flash (" + budget + " B) by " +
                     std::to_string(bundle_bytes - *request.budget_flash) +
                     " B; inspect storage.largest_items and run `kavc image-audit`");
    // This replaces a diagnose error as well; the errors themselves remain in the list of
    // findings.
    status = VerifyStatus::BudgetExceeded;
  }
  // Written last because the budget check may still add an entry.
  report["advice"] = json(advice);
  return VerifyReport{std::move(report), status, std::move(diagnostics)};
}

// Builds the scene's manifest to count its commands, binds and callbacks, so the report's figures
// match those of the manifest. Only numbers and names are kept, which lets the caller release the
// compiled scene afterwards.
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
  // The two checks are independent, so a scene may get both pieces of advice or an empty array.
  json advice = json::array();
  if (baked_bytes > kBakedAdviceBytes)
    advice.push_back("static-baked tiles use " + std::to_string(baked_bytes) +
                     " bytes; evaluate STATIC_BAKE_MAX_BYTES 131072 to reduce Flash");
  if (font_bytes > kFontAdviceBytes)
    advice.push_back("font packs use " + std::to_string(font_bytes) +
                     " bytes; narrow font_charset or evaluate FONT_CODEC a8_rle for large static fonts");
  // nlohmann::json keeps object keys sorted, so the order of this list does not shape the report.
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
  // Any codec other than A8Rle is shown as "a8", so a further codec would need its own name here.
  return json{{"font_codec", profile.font_codec == FontCodec::A8Rle ? "a8_rle" : "a8"},
              {"name", profile.name},
              {"pixel_format", pixel_format_file_name(profile.pixel_format)},
              {"static_bake_max_bytes", profile.static_bake_max_bytes}};
}

// A null `storage` or a missing figure counts as 0 and so gives no advice instead of an error.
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

}  // namespace kav
